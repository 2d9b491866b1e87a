/*
 * Finds the desktop's preferred terminal by asking one source after another until a Veredicto
 * decides. The readers for lists and KDE settings turn a desktop-entry id into a profile directly
 * or, failing that, through the program its desktop file runs; the other two sources start from a
 * program. Text is cut into views over a string the caller keeps alive, and copied only where it
 * must last. A source that names an unknown terminal still decides, so the search stops there with
 * no result.
 */
#include "core/terminals/linux/TerminalDelSistema.hpp"

#include "core/terminals/linux/TerminalLinux.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace tessary {

namespace {

// What one source says: nothing there, one of our terminals, or another one.
struct Veredicto {
    // False sends the search on to the next source. True with a null `perfil` ends it: a terminal
    // was named, but none that has a profile.
    bool decide = false;
    const PerfilLinux* perfil = nullptr;
};

constexpr Veredicto nadaDicho{};

Veredicto nombra(const PerfilLinux* p) {
    return Veredicto{true, p};
}

std::string_view recortar(std::string_view s) {
    const auto inicio = s.find_first_not_of(" \t\r\n");
    if (inicio == std::string_view::npos) {
        return {};
    }
    const auto fin = s.find_last_not_of(" \t\r\n");
    return s.substr(inicio, fin - inicio + 1);
}

// The S_ISREG test keeps out directories and FIFOs, whose opening or reading could fail or block;
// stat follows links, so a linked file is read. An empty file gives an empty string, not nullopt.
std::optional<std::string> leer(const std::string& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    std::ifstream f(ruta, std::ios::binary);
    if (!f) {
        return std::nullopt;
    }
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
}

// The views point into `texto`, which must outlive them. "a\n\nb\n" gives "a", "" and "b": a final
// newline adds no empty line. Both min calls cover a last line without a newline, where find
// returns npos.
std::vector<std::string_view> lineas(std::string_view texto) {
    std::vector<std::string_view> r;
    while (!texto.empty()) {
        const auto fin = std::min(texto.find('\n'), texto.size());
        r.push_back(texto.substr(0, fin));
        texto.remove_prefix(std::min(fin + 1, texto.size()));
    }
    return r;
}

// The first word of a command line, without the quotes a desktop file may put around it.
std::string primeraPalabra(std::string_view linea) {
    linea = recortar(linea);
    if (!linea.empty() && (linea.front() == '"' || linea.front() == '\'')) {
        const char comilla = linea.front();
        // With quotes, spaces belong to the word: "/opt/my term/x" -e gives /opt/my term/x. If the
        // closing quote is missing, everything after the opening one is taken.
        const auto cierre = linea.find(comilla, 1);
        return std::string(
            linea.substr(1, cierre == std::string_view::npos ? linea.size() - 1 : cierre - 1));
    }
    return std::string(linea.substr(0, std::min(linea.find_first_of(" \t"), linea.size())));
}

// The keys of one group of an ini-style file ("[General]"). A key may carry a
// KDE flag ("Key[$e]"); localised keys ("Name[de]") are left out.
std::vector<std::pair<std::string, std::string>> grupo(std::string_view texto,
                                                       std::string_view nombre) {
    std::vector<std::pair<std::string, std::string>> claves;
    bool dentro = false;
    for (auto l : lineas(texto)) {
        l = recortar(l);
        if (l.empty() || l.front() == '#' || l.front() == ';') {
            continue;
        }
        if (l.front() == '[') {
            // Only an exact header opens the group and any other header closes it, so a group that
            // appears twice contributes the keys of both parts.
            dentro = l == "[" + std::string(nombre) + "]";
            continue;
        }
        const auto igual = l.find('=');
        if (!dentro || igual == std::string_view::npos) {
            continue;
        }
        std::string_view clave = recortar(l.substr(0, igual));
        // The flag has to go before the '[' test below, which would otherwise drop the key as a
        // localised one. Both flags are four characters long.
        if (clave.ends_with("[$e]") || clave.ends_with("[$i]")) {
            clave.remove_suffix(4);
        }
        if (clave.find('[') != std::string_view::npos) {
            continue;
        }
        claves.emplace_back(std::string(clave), std::string(recortar(l.substr(igual + 1))));
    }
    return claves;
}

// With a duplicate key the first one in the file wins.
std::optional<std::string> clave(const std::vector<std::pair<std::string, std::string>>& g,
                                 std::string_view nombre) {
    for (const auto& [k, v] : g) {
        if (k == nombre) {
            return v;
        }
    }
    return std::nullopt;
}

// A blank line says nothing and leaves the next source its turn; a program without a profile
// decides, with a null one.
Veredicto porPrograma(std::string_view linea) {
    const std::string programa = primeraPalabra(linea);
    if (programa.empty()) {
        return nadaDicho;
    }
    return nombra(perfilPorPrograma(programa));
}

// The program a desktop entry runs, when its file is in one of the data directories.
std::optional<std::string> programaDeLaEntrada(const SistemaLinux& s, const std::string& archivo) {
    for (const auto& d : s.directoriosDeDatos()) {
        for (const char* sub : {"/xdg-terminals/", "/applications/"}) {
            if (auto texto = leer(d + sub + archivo)) {
                const auto g = grupo(*texto, "Desktop Entry");
                auto exec = clave(g, "Exec");
                if (!exec) {
                    exec = clave(g, "TryExec");
                }
                // The first file found settles the matter, even without Exec or TryExec. The empty
                // string then tells the caller that the entry exists, as opposed to nullopt for no
                // file at all.
                return exec ? primeraPalabra(*exec) : std::string();
            }
        }
    }
    return std::nullopt;
}

Veredicto deLista(const SistemaLinux& s, std::string_view texto) {
    for (auto l : lineas(texto)) {
        l = recortar(l);
        if (l.empty() || l.front() == '#') {
            continue;
        }
        // "-entry" leaves an entry out; "+entry" is the same as "entry".
        if (l.front() == '-') {
            continue;
        }
        if (l.front() == '+') {
            l.remove_prefix(1);
        }
        // "id.desktop:action" names an action of the entry.
        if (const auto dos = l.find(".desktop:"); dos != std::string_view::npos) {
            // The 8 is the length of ".desktop": in "foot.desktop:new" the match is at 4, so the
            // first 12 characters, "foot.desktop", remain.
            l = l.substr(0, dos + 8);
        }
        if (!l.ends_with(".desktop")) {
            continue;
        }
        // A known entry that is not installed is not rejected yet: its desktop file may run
        // another program, which is tried next.
        if (const auto* p = perfilPorEntrada(l); p != nullptr && perfilInstalado(*p, s)) {
            return nombra(p);
        }
        if (const auto programa = programaDeLaEntrada(s, std::string(l))) {
            const auto* p = perfilPorPrograma(*programa);
            // An existing entry for an unknown program decides against every profile. A known
            // program that is not installed only passes the turn to the next line.
            if (p == nullptr || perfilInstalado(*p, s)) {
                return nombra(p);
            }
        }
    }
    return nadaDicho;
}

// "ubuntu:GNOME" gives "ubuntu", "gnome", "GNOME". The names become parts of file names, so one
// with a '/' is skipped: it would lead into another directory.
std::vector<std::string> escritorios(const SistemaLinux& s) {
    std::vector<std::string> r;
    const auto actual = s.valor("XDG_CURRENT_DESKTOP");
    if (!actual) {
        return r;
    }
    std::string_view resto(*actual);
    while (!resto.empty()) {
        const auto fin = std::min(resto.find(':'), resto.size());
        std::string nombre(resto.substr(0, fin));
        resto.remove_prefix(std::min(fin + 1, resto.size()));
        if (nombre.empty() || nombre.find('/') != std::string::npos) {
            continue;
        }
        std::string minusculas = nombre;
        std::transform(minusculas.begin(), minusculas.end(), minusculas.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // xdg-terminal-exec looks for the lower-case name.
        r.push_back(minusculas);
        if (minusculas != nombre) {
            r.push_back(nombre);
        }
    }
    return r;
}

Veredicto deListasXdg(const SistemaLinux& s) {
    const auto nombres = escritorios(s);
    // Directories are the outer loop: a general list in an earlier directory beats a desktop's own
    // list in a later one. A list with no usable entry does not stop the search.
    for (const auto& d : s.directoriosDeConfiguracion()) {
        std::vector<std::string> archivos;
        for (const auto& e : nombres) {
            archivos.push_back(d + "/" + e + "-xdg-terminals.list");
        }
        archivos.push_back(d + "/xdg-terminals.list");
        for (const auto& a : archivos) {
            if (auto texto = leer(a)) {
                if (auto v = deLista(s, *texto); v.decide) {
                    return v;
                }
            }
        }
    }
    return nadaDicho;
}

Veredicto deKde(const SistemaLinux& s) {
    bool enKde = false;
    for (const auto& e : escritorios(s)) {
        // Comparing with lower case is enough, since escritorios adds the lower-case form of every
        // name it keeps.
        enKde = enKde || e == "kde";
    }
    if (!enKde) {
        return nadaDicho;
    }
    for (const auto& d : s.directoriosDeConfiguracion()) {
        const auto texto = leer(d + "/kdeglobals");
        if (!texto) {
            continue;
        }
        const auto g = grupo(*texto, "General");
        if (const auto servicio = clave(g, "TerminalService"); servicio && !servicio->empty()) {
            // Unlike in the lists, being installed is not required here.
            if (const auto* p = perfilPorEntrada(*servicio)) {
                return nombra(p);
            }
            if (const auto programa = programaDeLaEntrada(s, *servicio)) {
                return porPrograma(*programa);
            }
            // The service is set but leads nowhere, so the search ends; TerminalApplication is not
            // consulted.
            return nombra(nullptr);
        }
        if (const auto aplicacion = clave(g, "TerminalApplication");
            aplicacion && !aplicacion->empty()) {
            return porPrograma(*aplicacion);
        }
    }
    return nadaDicho;
}

Veredicto deAlternativa(const SistemaLinux& s) {
    const auto enlace = s.programa("x-terminal-emulator");
    if (!enlace) {
        return nadaDicho;
    }
    // Given a null buffer, realpath allocates the result with malloc, hence the free deleter. It
    // fails on a dangling link, and then this source says nothing.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(enlace->c_str(), nullptr),
                                                     &std::free);
    if (!real) {
        return nadaDicho;
    }
    return porPrograma(real.get());
}

} // namespace

std::optional<std::string> terminalDelSistema(const SistemaLinux& sistema) {
    Veredicto v;
    if (const auto terminal = sistema.valor("TERMINAL")) {
        v = porPrograma(*terminal);
    }
    // The order of this array is the order of precedence. When $TERMINAL is unset or blank, `v` is
    // still undecided and the first source is asked.
    for (auto fuente : {&deListasXdg, &deKde, &deAlternativa}) {
        if (v.decide) {
            break;
        }
        v = fuente(sistema);
    }
    if (!v.decide || v.perfil == nullptr) {
        return std::nullopt;
    }
    return v.perfil->identificador;
}

} // namespace tessary
