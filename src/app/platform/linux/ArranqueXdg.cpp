/*
 * Keeps login start as a single desktop entry file that is also the whole record of it: estado()
 * reads and parses it afresh, registrar() replaces it whole, and desregistrar() unlinks it.
 * arranqueDelSistema() settles the entry's path and the program's path once and hands both to the
 * object; without a usable path it returns an object that refuses to register. What contenido()
 * quotes through escritorio, estado() undoes through the same namespace, so the two sides must
 * change together. System errors travel as errno numbers or as "path: description" strings.
 */
#include "app/platform/linux/ArranqueXdg.hpp"

#include "app/Identidad.hpp"
#include "app/platform/linux/EntradaDeEscritorio.hpp"
#include "core/platform/Archivos.hpp"
#include "core/platform/Hogar.hpp"
#include "core/platform/Reemplazo.hpp"
#include "core/platform/linux/SistemaLinux.hpp"
#include "core/text/Utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

namespace tessary::app {

namespace fs = std::filesystem;

namespace {

// The number is taken by value, so building the string cannot disturb it even when the caller
// passes errno.
std::string fallo(const fs::path& ruta, int numero) {
    return ruta.string() + ": " + archivos::descripcion(numero);
}

// A bare name is looked for on PATH, as the session starting the entry would.
bool existePrograma(const std::string& programa) {
    // A slash makes it a path, checked as it stands: "/usr/bin/tessary" never consults PATH, while
    // "tessary" does.
    if (programa.find('/') != std::string::npos) {
        return esEjecutable(programa);
    }
    // getenv gives null for an unset variable, which must not become a string; an unset PATH is
    // searched as an empty one.
    const char* path = std::getenv("PATH");
    return ejecutableEn(path != nullptr ? path : "", programa).has_value();
}

// Fails with an errno number, not a message, because estado() has to tell a missing file from one
// it cannot read.
std::expected<std::string, int> leerTodo(const fs::path& ruta) {
    auto d = archivos::abrirParaLeer(ruta.string());
    if (!d) {
        return std::unexpected(d.error());
    }
    struct stat st {};
    if (::fstat(d->get(), &st) != 0) {
        return std::unexpected(errno);
    }
    // Linux lets a directory be opened for reading, so it is turned away here and estado() reports
    // it as unreadable.
    if (S_ISDIR(st.st_mode)) {
        return std::unexpected(EISDIR);
    }
    // An autostart entry is a few lines; anything much larger is not one.
    constexpr std::size_t maximo = 64 * 1024;
    // One byte more than the limit tells a full file from an oversized one: 65536 bytes pass,
    // while a longer file fills all 65537 and ends in EFBIG.
    std::string texto(maximo + 1, '\0');
    auto leidos = archivos::leerCompleto(d->get(), texto.data(), texto.size());
    if (!leidos) {
        return std::unexpected(leidos.error());
    }
    if (*leidos > maximo) {
        return std::unexpected(EFBIG);
    }
    // Drops the zero bytes left over from the buffer, which would otherwise be parsed as text.
    texto.resize(*leidos);
    return texto;
}

// Directories that already exist are no error, so registering again passes through here unharmed.
std::expected<void, std::string> crearDirectorios(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        return std::unexpected(dir.string() + ": " + ec.message());
    }
    return {};
}

// Readable by everyone, as autostart entries are. A directory that cannot
// sync is no failure: the entry itself was written.
std::expected<void, std::string> reemplazar(const fs::path& archivo, std::string_view texto) {
    const auto r = archivos::reemplazarArchivo(archivo.string(), texto, 0644);
    if (r || r.error().paso == archivos::FalloDeReemplazo::Paso::abrirDirectorio ||
        r.error().paso == archivos::FalloDeReemplazo::Paso::sincronizarDirectorio) {
        return {};
    }
    // The directory itself when no temporary file could be made in it.
    const bool enElDirectorio = r.error().paso == archivos::FalloDeReemplazo::Paso::crearTemporal;
    return std::unexpected(
        fallo(enElDirectorio ? archivo.parent_path() : fs::path(r.error().ruta), r.error().numero));
}

// No home directory: nothing can be registered, and nothing is.
class ArranqueSinLugar final : public ArranqueAlIniciarSesion {
public:
    explicit ArranqueSinLugar(std::string motivo) : motivo_(std::move(motivo)) {}
    EstadoDeArranque estado() const override { return EstadoDeArranque::noRegistrado; }
    std::expected<void, std::string> registrar() override { return std::unexpected(motivo_); }
    std::expected<void, std::string> desregistrar() override { return {}; }

private:
    std::string motivo_;
};

} // namespace

ArranqueXdg::ArranqueXdg(fs::path archivo, fs::path ejecutable)
    : archivo_(std::move(archivo)), ejecutable_(std::move(ejecutable)) {}

std::expected<fs::path, std::string> ArranqueXdg::archivoPorDefecto() {
    const fs::path nombre = idDeAplicacion().toStdString() + ".desktop";
    // A relative or empty value is ignored and the home directory is used: "/home/u/cfg" gives
    // /home/u/cfg/autostart/, but "cfg" falls through to ~/.config/autostart/.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return fs::path(xdg) / "autostart" / nombre;
    }
    if (const std::string home = directorioPersonal(); !home.empty()) {
        return fs::path(home) / ".config" / "autostart" / nombre;
    }
    return std::unexpected("cannot find the home directory: HOME is not an absolute path and "
                           "user " +
                           std::to_string(::getuid()) +
                           " has no home directory in the user database");
}

fs::path ArranqueXdg::ejecutableParaArranque(std::string enCurso, const fs::path& instalado) {
    // The kernel's name for an executable replaced since it started (an upgrade).
    constexpr std::string_view borrado = " (deleted)";
    // Must come before the comparison below, since no file bears the marked name:
    // "/usr/bin/tessary (deleted)" is cut from 26 characters to 16, leaving "/usr/bin/tessary".
    if (enCurso.ends_with(borrado)) {
        enCurso.resize(enCurso.size() - borrado.size());
    }
    std::error_code ec;
    // Compares the files themselves, not their names, so an installed symlink to the running
    // program matches and its own name is what gets registered. If either file cannot be examined,
    // ec is set and the running path is kept.
    if (!instalado.empty() && fs::equivalent(instalado, enCurso, ec) && !ec) {
        return instalado;
    }
    return enCurso;
}

fs::path ArranqueXdg::ejecutableParaArranque() {
    std::error_code ec;
    const fs::path enCurso = fs::read_symlink("/proc/self/exe", ec);
    return ejecutableParaArranque(enCurso.string(), fs::path(TESSARY_BINDIR) / "tessary");
}

std::string ArranqueXdg::contenido(const fs::path& ejecutable) {
    std::string t = "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Name=";
    t += nombreDeAplicacion().toStdString();
    t += "\nExec=";
    // Exec= is a command line and TryExec= a plain path, so they are escaped differently: /opt/mi
    // app/tessary becomes "/opt/mi app/tessary", with its quotes, in the first and stays bare in
    // the second. Quotes in TryExec= would be taken as part of the file name.
    t += escritorio::argumentoDeExec(ejecutable.string());
    t += "\nTryExec=";
    t += escritorio::valorDeTexto(ejecutable.string());
    t += "\nX-GNOME-Autostart-enabled=true\n";
    return t;
}

std::optional<std::string> ArranqueXdg::motivoParaNoRegistrar(const fs::path& ejecutable) {
    const std::string& ruta = ejecutable.native();
    // Checked first because the later messages embed the path unchanged; here the invalid bytes
    // are replaced so that the message itself can be shown.
    if (!texto::esUtf8Valido(ruta)) {
        return texto::reemplazarInvalidos(ruta) +
               ": the path is not valid UTF-8, and desktops ignore an autostart entry that is "
               "not; move Tessary to a path that is";
    }
    // Written as the format asks, GLib and systemd's autostart generator
    // still look for the program with %% doubled, and the generator unescapes
    // a backslash twice.
    for (const auto& [caracter, nombre] :
         {std::pair{'%', "a '%'"}, std::pair{'\\', "a backslash"}}) {
        if (ruta.find(caracter) != std::string::npos) {
            return ruta + ": desktops cannot start a program whose path holds " + nombre +
                   " at login; move Tessary to a path without one";
        }
    }
    return std::nullopt;
}

EstadoDeArranque ArranqueXdg::estado() const {
    auto texto = leerTodo(archivo_);
    if (!texto) {
        // ENOTDIR means that a component of the path is not a directory, so the entry cannot exist
        // either. Other errors, such as denied permission, leave something there that is not
        // understood.
        return texto.error() == ENOENT || texto.error() == ENOTDIR ? EstadoDeArranque::noRegistrado
                                                                   : EstadoDeArranque::ilegible;
    }
    // leerEntrada() does not look at the encoding, so it is checked before parsing.
    const auto entrada =
        texto::esUtf8Valido(*texto) ? escritorio::leerEntrada(*texto) : std::nullopt;
    if (!entrada) {
        return EstadoDeArranque::ilegible;
    }
    // A missing key yields nullopt, which equals neither "true" nor "false" below, so an absent
    // switch does not turn the entry off.
    auto valor = [&](std::string_view clave) -> std::optional<std::string> {
        const auto it = entrada->find(clave);
        return it != entrada->end() ? std::optional(it->second) : std::nullopt;
    };
    // Tested before Exec=, so an entry that is switched off counts as such even if its command is
    // broken. The match is exact: "True" does not hide it.
    if (valor("Hidden") == "true" || valor("X-GNOME-Autostart-enabled") == "false") {
        return EstadoDeArranque::desactivado;
    }
    const auto exec = valor("Exec");
    const auto args = exec ? escritorio::argumentosDeExec(*exec) : std::nullopt;
    // A blank Exec= parses to an empty list, not to a failure; both must stop here because
    // args->front() is used below.
    if (!args || args->empty()) {
        return EstadoDeArranque::ilegible;
    }
    // The session manager skips an entry whose TryExec is missing.
    if (const auto tryExec = valor("TryExec"); tryExec && !existePrograma(*tryExec)) {
        return EstadoDeArranque::ejecutableAusente;
    }
    // A '%' or a backslash in the path: the desktops look for another program.
    return existePrograma(args->front()) && args->front().find_first_of("%\\") == std::string::npos
               ? EstadoDeArranque::activado
               : EstadoDeArranque::ejecutableAusente;
}

std::expected<void, std::string> ArranqueXdg::registrar() {
    // Refusing comes before any disk access, so an earlier entry and the directories stay as they
    // were.
    if (auto motivo = motivoParaNoRegistrar(ejecutable_)) {
        return std::unexpected(std::move(*motivo));
    }
    // The replacement makes its temporary file in this directory, so it has to exist first.
    if (auto r = crearDirectorios(archivo_.parent_path()); !r) {
        return r;
    }
    return reemplazar(archivo_, contenido(ejecutable_));
}

std::expected<void, std::string> ArranqueXdg::desregistrar() {
    // The same two errors that estado() reads as not registered count as success, so removing
    // twice is harmless. The autostart directory stays.
    if (::unlink(archivo_.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
        return std::unexpected(fallo(archivo_, errno));
    }
    return {};
}

// The environment is read here and not again: a later change of XDG_CONFIG_HOME does not move the
// entry of an object already made.
std::shared_ptr<ArranqueAlIniciarSesion> arranqueDelSistema() {
    auto archivo = ArranqueXdg::archivoPorDefecto();
    if (!archivo) {
        return std::make_shared<ArranqueSinLugar>(std::move(archivo.error()));
    }
    return std::make_shared<ArranqueXdg>(std::move(*archivo),
                                         ArranqueXdg::ejecutableParaArranque());
}

} // namespace tessary::app
