// tessary-cli list: the session index, as the panel would show it.

#include "Comandos.hpp"
#include "SalidaJson.hpp"
#include "Terminal.hpp"

#include "core/index/Filtro.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/platform/Hogar.hpp"
#include "core/text/Presentacion.hpp"
#include "core/text/UnaLinea.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace tessary::cli {

namespace {

std::string_view marca(LiveState e) {
    switch (e) {
    case LiveState::dead:
        return "\u25CB"; // ○
    case LiveState::idle:
        return "\u25CF"; // ●
    case LiveState::busy:
        return "\u25C9"; // ◉
    }
    return "?";
}

std::string_view color(LiveState e) {
    switch (e) {
    case LiveState::dead:
        return "\x1b[2m";
    case LiveState::idle:
        return "\x1b[32m";
    case LiveState::busy:
        return "\x1b[33m";
    }
    return "";
}

std::string lineaDeTexto(const Session& s, Instante ahora, const std::string& home, bool colores) {
    const auto pinta = [&](std::string_view codigo, std::string_view texto) {
        std::string r;
        if (colores) {
            r += codigo;
        }
        r += texto;
        if (colores) {
            r += "\x1b[0m";
        }
        return r;
    };
    std::string tiempo = texto::relativo(s.ultimaActividad, ahora, "now");
    if (tiempo.size() < 4) {
        tiempo.insert(0, 4 - tiempo.size(), ' ');
    }
    std::string titulo = s.tituloOrigen == TitleSource::derivedFromFirstPrompt ? "~ " : "";
    titulo += texto::unaLinea(s.titulo);

    std::string l = pinta(color(s.liveState), marca(s.liveState));
    l += ' ';
    l += pinta("\x1b[2m", tiempo);
    l += "  ";
    l += pinta("\x1b[1m", paraTerminal(titulo));
    l += "  ";
    l += pinta("\x1b[36m", paraTerminal(texto::abreviar(s.cwd, home)));
    if (s.conteoPrompts) {
        l += "  ";
        l += pinta("\x1b[2m", std::to_string(*s.conteoPrompts) + " prompts");
    }
    l += '\n';
    return l;
}

constexpr std::string_view ayuda =
    "usage: tessary-cli list [--json] [QUERY...]\n"
    "\n"
    "Lists the Claude Code sessions found under $CLAUDE_CONFIG_DIR (default ~/.claude),\n"
    "latest activity first. QUERY words filter the list: every word must occur, ignoring\n"
    "case and accents, in the title, the directory or the last prompt.\n"
    "\n"
    "  --json   print {\"sesiones\":[...],\"errores\":[...]} instead of text\n"
    "\n"
    "Text lines: state (\u25CB not running, \u25CF running, \u25C9 working), time since the last\n"
    "activity, title (\"~ \" when derived from the first prompt), directory, prompt count.\n"
    "Problems met while reading go to stderr.\n";

} // namespace

int comandoList(Argumentos args) {
    bool enJson = false;
    bool soloPalabras = false;
    std::string consulta;
    for (std::string_view a : args) {
        if (!soloPalabras && a == "--") {
            soloPalabras = true;
        } else if (!soloPalabras && (a == "--help" || a == "-h")) {
            std::fwrite(ayuda.data(), 1, ayuda.size(), stdout);
            return 0;
        } else if (!soloPalabras && a == "--json") {
            enJson = true;
        } else if (!soloPalabras && a.size() > 1 && a.front() == '-') {
            return errorDeUso("list: unknown option '" + std::string(a) + "'");
        } else {
            consulta += a;
            consulta += ' ';
        }
    }

    const IndexResult r = SessionIndex::construirPorDefecto();
    const std::vector<Session> visibles = filtrar(r.sesiones, consulta);
    if (enJson) {
        escribirTodo(stdout, resultadoEnJson(visibles, r.errores));
        return 0;
    }
    const bool colores = usarColores(stdout);
    const std::string home = directorioPersonal();
    const Instante ahora = std::chrono::system_clock::now();
    std::string salida;
    for (const Session& s : visibles) {
        salida += lineaDeTexto(s, ahora, home, colores);
    }
    escribirTodo(stdout, salida);
    std::string problemas;
    for (const IndexError& e : r.errores) {
        problemas += rawValue(e.fuente);
        problemas += ": ";
        problemas += paraTerminal(texto::unaLinea(e.mensaje));
        problemas += '\n';
    }
    escribirTodo(stderr, problemas);
    return 0;
}

} // namespace tessary::cli
