/*
 * Turns what the user typed into one session and one terminal, or into a message that explains why
 * it could not. leerPedido splits the arguments into the session's words and the options;
 * sesionPedida builds an index and lets buscarSesion try an exact id, then the start of an id,
 * then words. terminalPedida resolves a terminal name against this platform's catalogue or, after
 * a prefix, against a fixed list of macOS adapters. Searches return their failures as values,
 * while sesionPedida and avisarSiLasPreferenciasNoSeLeen also print them. Stored preferences are
 * examined here but not changed.
 */
#include "Eleccion.hpp"

#include "SalidaJson.hpp"
#include "Terminal.hpp"

#include "core/index/Filtro.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/platform/Hogar.hpp"
#include "core/platform/Preferencias.hpp"
#include "core/terminals/macos/TerminalApple.hpp"
#include "core/terminals/macos/TerminalGhostty.hpp"
#include "core/terminals/macos/TerminalITerm.hpp"
#include "core/text/Ascii.hpp"
#include "core/text/Blancos.hpp"
#include "core/text/Presentacion.hpp"
#include "core/text/UnaLinea.hpp"

#include <memory>

namespace tessary::cli {

namespace {

constexpr std::string_view prefijoDeId = "claude:";

std::string citado(std::string_view dado) {
    return "'" + paraTerminal(dado) + "'";
}

// --json must stay last: leerPedido passes just the first entry when the command does not take it.
constexpr Opcion opcionesDePlan[] = {{"--terminal", true}, {"--json", false}};

} // namespace

std::expected<Pedido, FalloDeUso> leerPedido(std::string_view comando, Argumentos args,
                                             bool aceptaJson) {
    const auto leidas = leerOpciones(
        comando, args, std::span<const Opcion>(opcionesDePlan).first(aceptaJson ? 2 : 1));
    if (!leidas) {
        return std::unexpected(leidas.error());
    }
    const std::string prefijo = std::string(comando) + ": ";
    if (leidas->palabras.empty()) {
        return std::unexpected(FalloDeUso{2, prefijo + "which session?"});
    }
    // Joins the words so that quotes are optional: `plan fix the parser` looks for "fix the
    // parser", the same as one quoted argument.
    std::string sesion;
    for (std::string_view w : leidas->palabras) {
        if (!sesion.empty()) {
            sesion += ' ';
        }
        sesion += w;
    }
    return Pedido{std::move(sesion), leidas->valor("--terminal"), leidas->tiene("--json")};
}

std::expected<Session, SesionNoHallada>
buscarSesion(const std::vector<Session>& sesiones, std::string_view dado, std::string_view home,
             std::shared_ptr<const PromptsDelIndice> prompts) {
    // Refused first, so that blank text never reaches the matching below.
    if (texto::recortarBlancos(dado).empty()) {
        return std::unexpected(SesionNoHallada{"the session is empty; give a sessionId, a claude: "
                                               "id, the start of a sessionId or words",
                                               {}});
    }
    // A complete identifier wins before prefixes are tried, so it is not ambiguous even if another
    // one begins with it. This comparison minds letter case; the prefix one does not.
    for (const Session& s : sesiones) {
        if (s.id() == dado || (s.sessionId && *s.sessionId == dado)) {
            return s;
        }
    }
    std::string_view prefijo = dado;
    if (prefijo.starts_with(prefijoDeId)) {
        prefijo.remove_prefix(prefijoDeId.size());
    }
    std::vector<Session> encontradas;
    // "claude:" alone leaves an empty prefix, which would match every sessionId, so it goes on to
    // the word search instead.
    if (!prefijo.empty()) {
        for (const Session& s : sesiones) {
            // Identifiers are UUIDs, whose hexadecimal digits may be typed in either case.
            if (s.sessionId && s.sessionId->size() >= prefijo.size() &&
                texto::igualesSinMayusculas(
                    std::string_view(*s.sessionId).substr(0, prefijo.size()), prefijo)) {
                encontradas.push_back(s);
            }
        }
    }
    // Exactly one match settles it. Several end the search with the candidates, without trying
    // words; only no match at all goes on to them.
    if (encontradas.size() == 1) {
        return std::move(encontradas.front());
    }
    if (!encontradas.empty()) {
        return std::unexpected(SesionNoHallada{citado(dado) + " matches " +
                                                   std::to_string(encontradas.size()) +
                                                   " sessions; give more of the id",
                                               std::move(encontradas)});
    }
    // Words, as `list` takes them.
    std::vector<Session> porPalabras;
    // filtrar gives positions, not sessions; they index the same vector the searcher was built on.
    for (std::size_t i : BuscadorDeSesiones(sesiones, std::move(prompts), home).filtrar(dado)) {
        porPalabras.push_back(sesiones[i]);
    }
    if (porPalabras.size() == 1) {
        return std::move(porPalabras.front());
    }
    if (porPalabras.empty()) {
        return std::unexpected(
            SesionNoHallada{"no session matches " + citado(dado) +
                                "; tessary-cli list WORDS shows which sessions words find",
                            {}});
    }
    return std::unexpected(SesionNoHallada{citado(dado) + " matches " +
                                               std::to_string(porPalabras.size()) +
                                               " sessions; add words or give the start of an id",
                                           std::move(porPalabras)});
}

std::expected<Session, int> sesionPedida(std::string_view comando, std::string_view dado,
                                         bool enJson) {
    // With the prompts, so that words find what `list WORDS` finds.
    IndexResult indice = SessionIndex::construirPorDefecto({}, true);
    // Has to come before the prompts are moved out of the index below. The sessions and errors
    // stay in `indice` and are still used for the report.
    SessionIndex::plegarPrompts(indice);
    const std::string home = directorioPersonal();
    auto encontrada =
        buscarSesion(indice.sesiones, dado, home,
                     std::make_shared<const PromptsDelIndice>(std::move(indice.prompts)));
    if (encontrada) {
        return std::move(*encontrada);
    }
    const SesionNoHallada& no = encontrada.error();
    // With JSON the failure goes to stdout, where the caller reads the result, and nothing is
    // added on stderr.
    if (enJson) {
        escribirTodo(stdout, falloEnJson("cli", no.mensaje, no.candidatos, indice.errores));
        return std::unexpected(1);
    }
    std::string m = "tessary-cli: ";
    m += comando;
    m += ": ";
    m += no.mensaje;
    m += no.candidatos.empty() ? "\n" : ":\n";
    for (const Session& s : no.candidatos) {
        m += "  ";
        m += paraTerminal(*s.sessionId);
        m += "  ";
        m += paraTerminal(texto::unaLinea(s.titulo));
        m += "  ";
        m += paraTerminal(texto::abreviar(s.cwd, home));
        m += '\n';
    }
    // Problems met while indexing are shown along with the failure, since a source that could not
    // be read may be why the session was not found. When the session is found they are not printed
    // here.
    for (const IndexError& e : indice.errores) {
        m += rawValue(e.fuente);
        m += ": ";
        m += paraTerminalConLineas(e.mensaje);
        m += '\n';
    }
    escribirTodo(stderr, m);
    return std::unexpected(1);
}

std::string textoDePreferenciasCorruptas(const std::string& archivo, const std::string& destino) {
    return "the preferences file " + archivo +
           " is not one JSON object, so no key is set; before the next change it will be moved "
           "to " +
           destino;
}

// Only warns: it returns nothing, so the command goes on. It stays silent when the file is
// readable or when its path cannot be worked out.
void avisarSiLasPreferenciasNoSeLeen(std::string_view comando) {
    auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
    if (!ruta) {
        return;
    }
    const PreferenciasEnArchivo defaults(std::move(*ruta));
    const auto contenido = defaults.examinar();
    std::string problema;
    if (!contenido) {
        problema = contenido.error();
    } else if (contenido->corrupto) {
        problema = textoDePreferenciasCorruptas(defaults.archivo().string(),
                                                contenido->destinoDelCorrupto);
    } else {
        return;
    }
    escribirTodo(stderr, "tessary-cli: " + std::string(comando) + ": " + paraTerminal(problema) +
                             "; a stored choice of terminal is not used\n");
}

std::string identificadoresConocidos() {
    std::string r;
    for (const auto& t : CatalogoDeTerminales::todas()) {
        r += r.empty() ? "" : ", ";
        r += t->identificador();
    }
    return r;
}

std::expected<TerminalCompartida, std::string> terminalPedida(std::string_view dado,
                                                              bool paraEjecutar) {
    const std::string osascript = "/usr/bin/osascript";
    // The prefix is accepted in any letter case, and the size test keeps shorter names from being
    // compared. "MacOS:com.apple.Terminal" leaves "com.apple.Terminal" as the name to find.
    const bool deMac =
        dado.size() >= prefijoMacos.size() &&
        texto::igualesSinMayusculas(dado.substr(0, prefijoMacos.size()), prefijoMacos);
    if (deMac) {
        const std::string_view id = dado.substr(prefijoMacos.size());
#ifndef __APPLE__
        // Comes before the lookup, so on other systems running is refused even for a name that no
        // adapter has. On macOS this block is not compiled and the prefix works for running too.
        if (paraEjecutar) {
            return std::unexpected("the macOS terminals cannot run on this system; "
                                   "'tessary-cli plan SESSION --terminal " +
                                   paraTerminal(dado) + "' shows what they would run");
        }
#endif
        // Built by hand instead of taken from the catalogue, so that the adapters can be named on
        // any system and their plans shown there.
        const ListaDeTerminales deMacOs{std::make_shared<const TerminalITerm>(osascript),
                                        std::make_shared<const TerminalGhostty>(osascript),
                                        std::make_shared<const TerminalApple>(osascript)};
        if (auto t = CatalogoDeTerminales::buscarPorNombre(id, deMacOs)) {
            return t;
        }
        return std::unexpected("no macOS terminal is called " + citado(id) +
                               " (known: com.apple.Terminal, com.googlecode.iterm2, "
                               "com.mitchellh.ghostty)");
    }
    // Without the prefix only this platform's terminals are searched, which is why the message
    // below mentions the prefix on other systems.
    if (auto t = CatalogoDeTerminales::buscarPorNombre(dado, CatalogoDeTerminales::todas())) {
        return t;
    }
    std::string m = "no terminal is called " + citado(dado) +
                    " (known: " + identificadoresConocidos() +
                    "; 'tessary-cli terminals' lists them)";
#ifndef __APPLE__
    m += "; the macOS terminals take a macos: prefix, for plan only";
#endif
    return std::unexpected(std::move(m));
}

} // namespace tessary::cli
