// tessary-cli open: what the panel does on Return, with its English texts.

#include "Comandos.hpp"
#include "Eleccion.hpp"
#include "Redaccion.hpp"
#include "Terminal.hpp"

#include "core/opening/Apertura.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/opening/Plataforma.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"

#include <optional>
#include <string>

namespace tessary::cli {

const std::string_view ayudaDeOpen =
    "usage: tessary-cli open SESSION... [--terminal TERMINAL]\n"
    "\n"
    "Opens SESSION as the panel would: a session that is not running is resumed with\n"
    "`claude -r` in a new terminal window; a running one is brought to the front in\n"
    "the terminal that hosts it. SESSION is as for `plan`.\n"
    "\n"
    "  --terminal TERMINAL  use this terminal instead of resolving one: an identifier\n"
    "                       or a program name from `tessary-cli terminals` (any\n"
    "                       letter case); it need not be installed\n"
    "\n"
    "Prints nothing when the session was opened; why it was not goes to stderr.\n"
    "Exit status: 0 opened, 1 not opened, 2 usage error.\n";

namespace {

// Reports on stderr why the session wasn't opened and returns exit status 1, so that a caller can
// end with it directly. The line end is added after paraTerminalConLineas() has done its work.
int noAbierta(std::string_view texto) {
    std::string m = paraTerminalConLineas(texto);
    m += '\n';
    escribirTodo(stderr, m);
    return 1;
}

} // namespace

// Reads the request, finds the session, decides how to open it and then carries that out. Each
// stage returns at its first failure, so no opening command runs unless the earlier stages
// succeeded.
int comandoOpen(Argumentos args) {
    const auto pedido = leerPedido("open", args, false);
    if (!pedido) {
        return responderFallo(pedido.error(), ayudaDeOpen);
    }
    const auto encontrada = sesionPedida("open", pedido->sesion, false);
    if (!encontrada) {
        // The error is already an exit status, so it is returned as it is.
        return encontrada.error();
    }

    const Textos textos(Idioma::en);
    const EjecutorDeProcesos ejecutor; // runs `ps`
    DecisionDeApertura decision;
    if (pedido->terminal) {
        auto t = terminalPedida(*pedido->terminal, true);
        if (!t) {
            escribirTodo(stderr, "tessary-cli: open: " + t.error() + "\n");
            return 1;
        }
        decision =
            decidirApertura(*encontrada, *t, CatalogoDeTerminales::todas(), ejecutor, textos);
    } else {
        // Only this branch has to resolve a terminal, so unreadable preferences are worth a
        // warning here and not when --terminal names one.
        avisarSiLasPreferenciasNoSeLeen("open");
        decision = decidirApertura(*encontrada, CatalogoDeTerminales(CatalogoDeTerminales::todas()),
                                   ejecutor, textos);
    }

    if (const auto* correr = std::get_if<DecisionDeApertura::Correr>(&decision.caso)) {
        // Not the runner of `ps`: on some systems a terminal lives as long as its window.
        const auto ejecutorDeApertura = plataforma::ejecutorDeApertura();
        // A returned text is the failure; no value means success, and the command ends silently
        // with 0.
        if (auto fallo = ejecutarComandos(correr->comandos, *ejecutorDeApertura, textos)) {
            return noAbierta(*fallo);
        }
        return 0;
    }
    if (const auto* aviso = std::get_if<DecisionDeApertura::Aviso>(&decision.caso)) {
        return noAbierta(avisoParaLaCli(aviso->texto, textos, *encontrada));
    }
    // The last alternative is taken without a test: std::get throws if the decision holds another,
    // so a new case needs its own branch above.
    return noAbierta(resolucionParaLaCli(std::get<DecisionDeApertura::Error>(decision.caso).texto));
}

} // namespace tessary::cli
