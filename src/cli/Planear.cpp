// tessary-cli plan: what opening a session would run, without running it.

#include "Comandos.hpp"
#include "Eleccion.hpp"
#include "Terminal.hpp"

#include "core/json/Json.hpp"
#include "core/opening/Apertura.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/opening/Comillas.hpp"
#include "core/opening/EjecutorDeProcesos.hpp"
#include "core/opening/Launcher.hpp"
#include "core/opening/Plataforma.hpp"

#include <cstdio>
#include <optional>
#include <string>

namespace tessary::cli {

namespace {

constexpr std::string_view ayuda =
    "usage: tessary-cli plan SESSION [--terminal ID] [--json]\n"
    "\n"
    "Prints what opening SESSION would run, without running it: the program and its\n"
    "arguments as shell words, or why a running session cannot be brought to the front.\n"
    "A running session's tty and host terminal are looked up with /bin/ps.\n"
    "\n"
    "SESSION is a sessionId, a claude: id as `list --json` prints it, or the start of a\n"
    "sessionId that no other session shares.\n"
    "\n"
    "  --terminal ID   use the terminal with this identifier (any letter case), for\n"
    "                  example com.apple.Terminal, instead of resolving it; it need not\n"
    "                  be installed\n"
    "  --json          print "
    "{\"plan\":\"comandos\",\"comandos\":[{\"ejecutable\":...,\"args\":[...]}]}\n"
    "                  or {\"plan\":\"noSePuedeEnfocar\",\"tty\":...}; a failure to plan prints\n"
    "                  {\"error\":{\"fuente\":\"launcher\",\"mensaje\":...}}\n"
    "\n"
    "Exit status: 0 planned, 1 failed, 2 usage error.\n";

bool palabraSegura(std::string_view w) {
    if (w.empty()) {
        return false;
    }
    for (char c : w) {
        const bool letra =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letra && std::string_view("_./:=@%+,-").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// One command as a shell would take it back: every word that needs it quoted.
std::string enPalabras(const ComandoDeApertura& c) {
    std::string r = palabraSegura(c.ejecutable) ? c.ejecutable : comillasDeShell(c.ejecutable);
    for (const std::string& a : c.args) {
        r += ' ';
        r += palabraSegura(a) ? a : comillasDeShell(a);
    }
    return r;
}

std::string planEnJson(const PlanDeApertura& plan) {
    std::string s;
    if (const auto* comandos = plan.comandos()) {
        s = "{\"plan\":\"comandos\",\"comandos\":[";
        for (std::size_t i = 0; i < comandos->size(); ++i) {
            const ComandoDeApertura& c = (*comandos)[i];
            s += i > 0 ? "," : "";
            s += "{\"ejecutable\":";
            json::escribirTexto(s, c.ejecutable);
            s += ",\"args\":[";
            for (std::size_t j = 0; j < c.args.size(); ++j) {
                s += j > 0 ? "," : "";
                json::escribirTexto(s, c.args[j]);
            }
            s += "]}";
        }
        s += "]}\n";
        return s;
    }
    s = "{\"plan\":\"noSePuedeEnfocar\",\"tty\":";
    if (const auto& tty = plan.noSePuedeEnfocar()->tty) {
        json::escribirTexto(s, *tty);
    } else {
        s += "null";
    }
    s += "}\n";
    return s;
}

std::string planEnTexto(const PlanDeApertura& plan, const Terminal& terminal) {
    std::string s;
    if (const auto* comandos = plan.comandos()) {
        for (const ComandoDeApertura& c : *comandos) {
            s += paraTerminalConLineas(enPalabras(c));
            s += '\n';
        }
        return s;
    }
    const auto& tty = plan.noSePuedeEnfocar()->tty;
    if (!tty) {
        return "nothing to run: the session is alive but has no controlling terminal\n";
    }
    return "nothing to run: the session is alive on " + paraTerminal(*tty) + " and " +
           terminal.nombre() + " cannot bring its window to the front\n";
}

int falloDelPlan(const std::string& mensaje, bool enJson) {
    if (enJson) {
        std::string s = "{\"error\":{\"fuente\":\"launcher\",\"mensaje\":";
        json::escribirTexto(s, mensaje);
        s += "}}\n";
        escribirTodo(stdout, s);
    } else {
        escribirTodo(stderr, "tessary-cli: plan: " + paraTerminalConLineas(mensaje) + "\n");
    }
    return 1;
}

} // namespace

int comandoPlan(Argumentos args) {
    const auto pedido = leerPedido("plan", args, ayuda, true);
    if (!pedido) {
        return pedido.error();
    }
    const auto encontrada = sesionPedida("plan", pedido->sesion);
    if (!encontrada) {
        return encontrada.error();
    }
    const auto& identificador = pedido->identificador;
    const bool enJson = pedido->enJson;

    TerminalCompartida terminal;
    if (identificador) {
        auto t = terminalPorIdentificador(*identificador);
        if (!t) {
            escribirTodo(stderr, "tessary-cli: plan: " + t.error() + "\n");
            return 1;
        }
        terminal = std::move(*t);
    } else {
        auto resuelta = CatalogoDeTerminales(CatalogoDeTerminales::todas()).resolver();
        if (!resuelta) {
            return falloDelPlan(resuelta.error().mensaje, enJson);
        }
        terminal = std::move(resuelta->terminal);
    }

    const EjecutorDeProcesos ejecutor;
    const Launcher launcher(terminal, ejecutor, std::string(rutaDePs),
                            CatalogoDeTerminales::todas(), plataforma::buscadorDeAnfitrion());
    auto plan = launcher.plan(*encontrada);
    if (!plan) {
        return falloDelPlan(textoDeFallo(plan.error(), Textos(Idioma::en)), enJson);
    }
    escribirTodo(stdout, enJson ? planEnJson(*plan) : planEnTexto(*plan, *terminal));
    return 0;
}

} // namespace tessary::cli
