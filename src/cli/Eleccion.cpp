#include "Eleccion.hpp"

#include "Terminal.hpp"

#include "core/index/SessionIndex.hpp"
#include "core/opening/Plataforma.hpp"
#include "core/opening/TerminalApple.hpp"
#include "core/opening/TerminalGhostty.hpp"
#include "core/opening/TerminalITerm.hpp"
#include "core/text/Ascii.hpp"

#include <cstdlib>
#include <memory>

namespace tessary::cli {

namespace {

constexpr std::string_view prefijoDeId = "claude:";
constexpr std::size_t candidatosMostrados = 5;

std::string citado(std::string_view dado) {
    return "'" + paraTerminal(dado) + "'";
}

} // namespace

std::expected<Pedido, int> leerPedido(std::string_view comando, Argumentos args,
                                      std::string_view ayuda, bool aceptaJson) {
    Pedido p;
    bool conSesion = false;
    const std::string prefijo = std::string(comando) + ": ";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--help" || a == "-h") {
            escribirTodo(stdout, ayuda);
            return std::unexpected(0);
        }
        if (aceptaJson && a == "--json") {
            p.enJson = true;
        } else if (a == "--terminal") {
            if (i + 1 == args.size()) {
                return std::unexpected(errorDeUso(prefijo + "--terminal needs an identifier"));
            }
            p.identificador = args[++i];
        } else if (a.size() > 1 && a.front() == '-') {
            return std::unexpected(errorDeUso(prefijo + "unknown option '" + std::string(a) + "'"));
        } else if (conSesion) {
            return std::unexpected(errorDeUso(prefijo + "give one session"));
        } else {
            p.sesion = a;
            conSesion = true;
        }
    }
    if (!conSesion) {
        return std::unexpected(errorDeUso(prefijo + "which session?"));
    }
    return p;
}

std::expected<Session, int> sesionPedida(std::string_view comando, std::string_view dado) {
    const IndexResult indice = SessionIndex::construirPorDefecto();
    auto encontrada = buscarSesion(indice.sesiones, dado);
    if (!encontrada) {
        return std::unexpected(errorDeSesion(comando, encontrada.error(), indice.errores));
    }
    return std::move(*encontrada);
}

std::expected<Session, std::string> buscarSesion(const std::vector<Session>& sesiones,
                                                 std::string_view dado) {
    if (dado.empty()) {
        return std::unexpected(std::string("the session is empty; give a sessionId, a "
                                           "claude: id or a prefix of a sessionId"));
    }
    for (const Session& s : sesiones) {
        if (s.id() == dado || (s.sessionId && *s.sessionId == dado)) {
            return s;
        }
    }
    std::string_view prefijo = dado;
    if (prefijo.starts_with(prefijoDeId)) {
        prefijo.remove_prefix(prefijoDeId.size());
    }
    std::vector<const Session*> encontradas;
    if (!prefijo.empty()) {
        for (const Session& s : sesiones) {
            if (s.sessionId && s.sessionId->starts_with(prefijo)) {
                encontradas.push_back(&s);
            }
        }
    }
    if (encontradas.size() == 1) {
        return *encontradas.front();
    }
    if (encontradas.empty()) {
        return std::unexpected("no session matches " + citado(dado));
    }
    std::string m = citado(dado) + " matches " + std::to_string(encontradas.size()) + " sessions: ";
    for (std::size_t i = 0; i < encontradas.size() && i < candidatosMostrados; ++i) {
        m += i > 0 ? ", " : "";
        m += paraTerminal(*encontradas[i]->sessionId);
    }
    if (encontradas.size() > candidatosMostrados) {
        m += ", \u2026";
    }
    m += "; give more of the sessionId";
    return std::unexpected(std::move(m));
}

int errorDeSesion(std::string_view comando, std::string_view mensaje,
                  const std::vector<IndexError>& problemas) {
    std::string m = "tessary-cli: ";
    m += comando;
    m += ": ";
    m += mensaje;
    m += '\n';
    for (const IndexError& e : problemas) {
        m += rawValue(e.fuente);
        m += ": ";
        m += paraTerminalConLineas(e.mensaje);
        m += '\n';
    }
    escribirTodo(stderr, m);
    return 1;
}

std::expected<TerminalCompartida, std::string>
terminalPorIdentificador(std::string_view identificador) {
    const char* variable = std::getenv(variableOsascript);
    const std::string osascript =
        variable != nullptr && *variable != '\0' ? variable : "/usr/bin/osascript";
    ListaDeTerminales candidatas{std::make_shared<const TerminalITerm>(osascript),
                                 std::make_shared<const TerminalGhostty>(osascript),
                                 std::make_shared<const TerminalApple>(osascript)};
    for (auto& t : plataforma::terminales()) {
        candidatas.push_back(std::move(t));
    }
    std::string conocidas;
    for (const auto& t : candidatas) {
        if (texto::igualesSinMayusculas(t->identificador(), identificador)) {
            return t;
        }
        // On macOS the platform's list repeats the three adapters.
        if (conocidas.find(t->identificador()) == std::string::npos) {
            conocidas += conocidas.empty() ? "" : ", ";
            conocidas += t->identificador();
        }
    }
    return std::unexpected("no terminal is called " + citado(identificador) +
                           " (known: " + conocidas + ")");
}

} // namespace tessary::cli
