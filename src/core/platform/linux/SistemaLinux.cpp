/*
 * Finds programs, services, the shell to start and the configuration and data directories.
 * Environment variables, the account's shell and the directories to search come from members of
 * SistemaLinux, which delProceso fills for the running process. Variables are read through valor,
 * which treats an empty one as unset, so code that gets a value may call front() on it. Program
 * and service searches end in buscarEn, where the first directory holding an executable of that
 * name wins.
 */
#include "core/platform/linux/SistemaLinux.hpp"

#include "core/platform/Hogar.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tessary {

namespace {

// Empty parts are kept: "a::b" gives "a", "" and "b", "a:" gives "a" and "", and an empty text
// gives one empty part. The <= in the loop is what yields the part after a final separator.
std::vector<std::string> partir(std::string_view texto, char separador) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (inicio <= texto.size()) {
        std::size_t fin = texto.find(separador, inicio);
        if (fin == std::string_view::npos) {
            fin = texto.size();
        }
        partes.emplace_back(texto.substr(inicio, fin - inicio));
        inicio = fin + 1;
    }
    return partes;
}

std::optional<std::string> buscarEn(const std::vector<std::string>& directorios,
                                    std::string_view nombre) {
    for (const auto& d : directorios) {
        // In PATH an empty entry means the current directory. It is skipped like relative ones, so
        // the result does not depend on where the process runs.
        if (d.empty() || d.front() != '/') {
            continue;
        }
        std::string ruta = d;
        if (ruta.back() != '/') {
            ruta += '/';
        }
        ruta += nombre;
        if (esEjecutable(ruta)) {
            return ruta;
        }
    }
    return std::nullopt;
}

// The XDG base directory rule: the personal directory (absolute, else the
// default under home), then the system list (absolute entries, else the default).
std::vector<std::string> baseXdg(const SistemaLinux& s, std::string_view variableCasa,
                                 std::string_view bajoCasa, std::string_view variableLista,
                                 std::string_view listaPorDefecto) {
    std::vector<std::string> dirs;
    // A relative personal directory counts as unset and falls through to HOME. If HOME is not
    // usable either, the list starts with the system directories.
    if (auto propio = s.valor(variableCasa); propio && propio->front() == '/') {
        dirs.push_back(*propio);
    } else if (auto casa = s.valor("HOME"); casa && casa->front() == '/') {
        dirs.push_back(*casa + std::string(bajoCasa));
    }
    auto lista = s.valor(variableLista);
    std::vector<std::string> sistema;
    for (auto& d : partir(lista ? *lista : std::string(listaPorDefecto), ':')) {
        if (!d.empty() && d.front() == '/') {
            sistema.push_back(std::move(d));
        }
    }
    // Reached when the variable is set but has no absolute entry: "etc:conf" as the list brings
    // back the default.
    if (sistema.empty()) {
        sistema = partir(listaPorDefecto, ':');
    }
    dirs.insert(dirs.end(), sistema.begin(), sistema.end());
    return dirs;
}

} // namespace

bool esEjecutable(const std::string& ruta) {
    // stat follows symbolic links, so a link to a program counts. The regular file test is needed
    // because access with X_OK also succeeds on a directory that may be entered.
    struct stat st {};
    return ::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(ruta.c_str(), X_OK) == 0;
}

std::optional<std::string> ejecutableEn(std::string_view lista, std::string_view nombre) {
    // A slash would let a name such as "../x" lead outside the listed directories.
    if (nombre.empty() || nombre.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return buscarEn(partir(lista, ':'), nombre);
}

SistemaLinux SistemaLinux::delProceso() {
    SistemaLinux s;
    // The name is copied because getenv needs a terminating zero, which a string_view does not
    // promise. The value is copied because a later change to the environment may overwrite it.
    s.variable = [](std::string_view nombre) -> std::optional<std::string> {
        const char* v = std::getenv(std::string(nombre).c_str());
        if (v == nullptr) {
            return std::nullopt;
        }
        return std::string(v);
    };
    s.directoriosUsuales = {"/usr/bin", "/usr/local/bin"};
    if (const std::string casa = directorioPersonal(); !casa.empty() && casa.front() == '/') {
        s.directoriosUsuales.push_back(casa + "/.local/bin");
    }
    s.directoriosUsuales.push_back("/snap/bin");
    // Debian and Fedora, Arch, older Debian.
    s.directoriosDeServicios = {"/usr/libexec", "/usr/lib", "/usr/lib/gnome-terminal"};
    s.shellDeLaCuenta = []() -> std::optional<std::string> {
        passwd entrada{};
        passwd* resultado = nullptr;
        // getpwuid_r puts the entry's strings in this buffer, so pw_shell must be copied before
        // the lambda returns. A user without an entry gives 0 with a null resultado, hence the
        // separate test.
        std::vector<char> memoria(16384);
        if (::getpwuid_r(::getuid(), &entrada, memoria.data(), memoria.size(), &resultado) != 0 ||
            resultado == nullptr || resultado->pw_shell == nullptr) {
            return std::nullopt;
        }
        return std::string(resultado->pw_shell);
    };
    return s;
}

std::optional<std::string> SistemaLinux::valor(std::string_view nombre) const {
    // Calling an empty std::function throws, so an object without a lookup behaves as if no
    // variable were set.
    if (!variable) {
        return std::nullopt;
    }
    auto v = variable(nombre);
    if (!v || v->empty()) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::string> SistemaLinux::programa(std::string_view nombre) const {
    if (nombre.empty() || nombre.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    // PATH has priority; the usual directories are tried when it is unset or lacks the program.
    if (auto path = valor("PATH")) {
        if (auto r = ejecutableEn(*path, nombre)) {
            return r;
        }
    }
    return buscarEn(directoriosUsuales, nombre);
}

std::optional<std::string> SistemaLinux::servicio(std::string_view nombre) const {
    if (nombre.empty() || nombre.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return buscarEn(directoriosDeServicios, nombre);
}

namespace {

// A shell a window can start: a relative path would be looked up in whatever
// PATH the terminal has; nologin and false end the window at once.
bool esShellUsable(const std::optional<std::string>& ruta) {
    if (!ruta || ruta->empty() || ruta->front() != '/' || !esEjecutable(*ruta)) {
        return false;
    }
    // Only the last component is compared, so "/usr/sbin/nologin" and "/sbin/nologin" are both
    // refused.
    const std::string_view nombre = std::string_view(*ruta).substr(ruta->rfind('/') + 1);
    return nombre != "nologin" && nombre != "false";
}

} // namespace

// Tries $SHELL, then the account's shell, then /bin/sh. The account is looked up only when $SHELL
// is unusable.
SistemaLinux::ShellDeInicio SistemaLinux::shellDeInicio() const {
    const auto deSesion = valor("SHELL");
    if (esShellUsable(deSesion)) {
        return {*deSesion, ""};
    }
    const auto deCuenta = shellDeLaCuenta ? shellDeLaCuenta() : std::nullopt;
    ShellDeInicio r{esShellUsable(deCuenta) ? *deCuenta : "/bin/sh", ""};
    // An unset or empty $SHELL gives no notice, since no chosen shell was passed over.
    if (deSesion) {
        r.aviso = "tessary: the login shell " + *deSesion + " ($SHELL) cannot be used, so " +
                  r.ruta + (r.ruta == deCuenta ? " (the account's shell)" : "") +
                  " is used instead";
    }
    return r;
}

// Highest priority first: with HOME=/home/u and neither XDG variable set, the result is
// /home/u/.config, then /etc/xdg.
std::vector<std::string> SistemaLinux::directoriosDeConfiguracion() const {
    return baseXdg(*this, "XDG_CONFIG_HOME", "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
}

// The default list holds two directories, so with only HOME=/home/u set the result has three
// entries, /home/u/.local/share first.
std::vector<std::string> SistemaLinux::directoriosDeDatos() const {
    return baseXdg(*this, "XDG_DATA_HOME", "/.local/share", "XDG_DATA_DIRS",
                   "/usr/local/share:/usr/share");
}

} // namespace tessary
