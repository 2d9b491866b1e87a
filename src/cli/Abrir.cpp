// tessary-cli open: what the panel does on Return, with its English texts.

#include "Comandos.hpp"
#include "Eleccion.hpp"
#include "Terminal.hpp"

#include "core/opening/Apertura.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/opening/EjecutorDeProcesos.hpp"
#include "core/opening/Plataforma.hpp"

#include <optional>
#include <string>

namespace tessary::cli {

namespace {

constexpr std::string_view ayuda =
    "usage: tessary-cli open SESSION [--terminal ID]\n"
    "\n"
    "Opens SESSION as the panel would: a session that is not running is resumed with\n"
    "`claude -r` in a new terminal window; a running one is brought to the front in\n"
    "the terminal that hosts it. SESSION is as for `plan`.\n"
    "\n"
    "  --terminal ID   use the terminal with this identifier (any letter case) instead\n"
    "                  of resolving it; it need not be installed\n"
    "\n"
    "The macOS terminals run their AppleScript with /usr/bin/osascript, or with the\n"
    "program named by $TESSARY_OSASCRIPT when --terminal picks one of them.\n"
    "Prints nothing when the session was opened; why it was not goes to stderr.\n"
    "Exit status: 0 opened, 1 not opened, 2 usage error.\n";

int noAbierta(std::string_view texto) {
    std::string m = paraTerminalConLineas(texto);
    m += '\n';
    escribirTodo(stderr, m);
    return 1;
}

} // namespace

int comandoOpen(Argumentos args) {
    const auto pedido = leerPedido("open", args, ayuda, false);
    if (!pedido) {
        return pedido.error();
    }
    const auto encontrada = sesionPedida("open", pedido->sesion);
    if (!encontrada) {
        return encontrada.error();
    }
    const auto& identificador = pedido->identificador;

    const Textos textos(Idioma::en);
    const EjecutorDeProcesos ejecutor; // runs `ps`
    DecisionDeApertura decision;
    if (identificador) {
        auto t = terminalPorIdentificador(*identificador);
        if (!t) {
            escribirTodo(stderr, "tessary-cli: open: " + t.error() + "\n");
            return 1;
        }
        decision =
            decidirApertura(*encontrada, *t, CatalogoDeTerminales::todas(), ejecutor, textos);
    } else {
        decision = decidirApertura(*encontrada, CatalogoDeTerminales(CatalogoDeTerminales::todas()),
                                   ejecutor, textos);
    }

    if (const auto* correr = std::get_if<DecisionDeApertura::Correr>(&decision.caso)) {
        // Not the runner of `ps`: on some systems a terminal lives as long as its window.
        const auto ejecutorDeApertura = plataforma::ejecutorDeApertura();
        if (auto fallo = ejecutarComandos(correr->comandos, *ejecutorDeApertura, textos)) {
            return noAbierta(*fallo);
        }
        return 0;
    }
    if (const auto* aviso = std::get_if<DecisionDeApertura::Aviso>(&decision.caso)) {
        return noAbierta(aviso->texto);
    }
    return noAbierta(std::get<DecisionDeApertura::Error>(decision.caso).texto);
}

} // namespace tessary::cli
