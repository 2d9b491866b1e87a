// tessary-cli plan: what opening a session would run, without running it.

#include "Comandos.hpp"
#include "Eleccion.hpp"
#include "Redaccion.hpp"
#include "SalidaJson.hpp"
#include "Terminal.hpp"

#include "core/json/Json.hpp"
#include "core/opening/Apertura.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/opening/Comillas.hpp"
#include "core/opening/Launcher.hpp"
#include "core/opening/Plataforma.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/text/Controles.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace tessary::cli {

// The JSON shapes promised here are built by planEnJson for a plan and by falloEnJson for the
// failures reported in this command; a change to either has to be made in this text too.
const std::string_view ayudaDePlan =
    "usage: tessary-cli plan SESSION... [--terminal TERMINAL] [--json]\n"
    "\n"
    "Prints what opening SESSION would run, without running it: the program and its\n"
    "arguments as shell words (a word that holds control characters in the $'...' form\n"
    "of bash), or why a running session cannot be brought to the front.\n"
    "A running session's tty and host terminal are looked up with /bin/ps.\n"
    "\n"
    "SESSION is a sessionId, the short id that `list` shows or any other start of a\n"
    "sessionId that no other session shares, or a claude: id as `list --json` prints it;\n"
    "or words, as `list` takes them, that find exactly one session (several found are\n"
    "listed).\n"
    "\n"
    "  --terminal TERMINAL  use this terminal instead of resolving one: an identifier\n"
    "                       or a program name from `tessary-cli terminals` (any\n"
    "                       letter case); it need not be installed. The macOS\n"
    "                       terminals are named with a macos: prefix, for example\n"
    "                       macos:com.apple.Terminal\n"
    "  --json               print "
    "{\"plan\":\"comandos\",\"comandos\":[{\"ejecutable\":...,\"args\":[...]}]}\n"
    "                       or {\"plan\":\"noSePuedeEnfocar\",\"tty\":...}; every failure\n"
    "                       prints {\"error\":{\"fuente\":...,\"mensaje\":...}}, with\n"
    "                       \"candidatos\" when several sessions match and \"errores\"\n"
    "                       for the problems met while reading\n"
    "\n"
    "Exit status: 0 planned, 1 failed, 2 usage error.\n";

namespace {

// Decides which words are printed bare: non-empty ones made of ASCII letters, digits and the ten
// signs listed. "/usr/bin/env" passes; "a b" does not.
bool palabraSegura(std::string_view w) {
    // An empty word printed bare would vanish from the command line, so it has to be quoted.
    if (w.empty()) {
        return false;
    }
    for (char c : w) {
        // Compared by ranges, so the locale has no say; the bytes of an accented letter fall
        // outside them and send the word to the quoted forms.
        const bool letra =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letra && std::string_view("_./:=@%+,-").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// A word holding control characters, in the $'...' form of bash, zsh and ksh:
// shown as it is, such a word could not be told from what the terminal makes
// of it, and replaced it would no longer be the word that runs.
std::string comillasConEscapes(std::string_view w) {
    constexpr char hex[] = "0123456789abcdef";
    std::string r = "$'";
    for (std::size_t i = 0; i < w.size(); ++i) {
        const auto c = static_cast<unsigned char>(w[i]);
        // Backslash and single quote have a meaning inside $'...' itself, so they are escaped
        // before any other case is tried.
        if (c == '\\' || c == '\'') {
            r += '\\';
            r += w[i];
        } else if (c == '\n') {
            r += "\\n";
        } else if (c == '\t') {
            r += "\\t";
        } else if (c == '\r') {
            r += "\\r";
        } else if (const std::size_t n = texto::largoDeControl(w, i)) {
            // A control character may take several bytes, and each is written as \x and two hex
            // digits: ESC, 0x1b, gives 1 from the high half and 11, the digit b, from the low
            // half, hence \x1b.
            for (std::size_t k = 0; k < n; ++k) {
                // Unsigned, because a negative char would make the shift index before the start of
                // `hex`.
                const auto b = static_cast<unsigned char>(w[i + k]);
                r += "\\x";
                r += hex[b >> 4];
                r += hex[b & 0xF];
            }
            // The loop adds one more: for a control of 2 bytes this adds 1 and ++i the other.
            i += n - 1;
        } else {
            r += w[i];
        }
    }
    r += '\'';
    return r;
}

// Picks the plainest form that still reads back as the same word: bare, then single quotes, then
// escapes. A word with a blank gets single quotes; one with a tab gets $'...', and any line feed
// in it is then escaped as well.
std::string enPalabra(std::string_view w) {
    if (palabraSegura(w)) {
        return std::string(w);
    }
    // A line feed reads back from plain single quotes in every shell, and AppleScript
    // is written in lines: only other controls take the escaped form.
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] != '\n' && texto::largoDeControl(w, i) > 0) {
            return comillasConEscapes(w);
        }
    }
    return comillasDeShell(w);
}

// One command as a shell would take it back: every word that needs it quoted.
std::string enPalabras(const ComandoDeApertura& c) {
    // The program's path is quoted by the same rule as the arguments, since it may hold blanks
    // too.
    std::string r = enPalabra(c.ejecutable);
    for (const std::string& a : c.args) {
        r += ' ';
        r += enPalabra(a);
    }
    return r;
}

// A plan is either a list of commands or a refusal to focus: a null comandos() is taken to mean
// the second, whose pointer is then used without a test. A further kind of plan would need its own
// branch here and in planEnTexto.
std::string planEnJson(const PlanDeApertura& plan) {
    std::string s;
    if (const auto* comandos = plan.comandos()) {
        s = "{\"plan\":\"comandos\",\"comandos\":[";
        for (std::size_t i = 0; i < comandos->size(); ++i) {
            const ComandoDeApertura& c = (*comandos)[i];
            // The comma goes before each element except the first, so an empty list still gives
            // valid JSON.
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
    // A session without a known terminal device gives a JSON null, not an empty text, so that a
    // reader can tell the two apart.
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
            // One command after another, each ended by a line feed; a quoted argument that holds
            // line feeds spreads its command over several lines.
            s += enPalabras(c);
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

// With JSON the failure goes to stdout, where the plan would have been, so a program reading it
// finds an object in both cases. The result is the exit status, for the caller to return directly.
int falloDelPlan(const std::string& mensaje, bool enJson, std::string_view fuente = "launcher") {
    if (enJson) {
        escribirTodo(stdout, falloEnJson(fuente, mensaje));
    } else {
        escribirTodo(stderr, "tessary-cli: plan: " + paraTerminalConLineas(mensaje) + "\n");
    }
    return 1;
}

} // namespace

// Finds the session, settles on a terminal and asks the Launcher for its plan, which is printed
// and not carried out. Each step that fails ends the command with its own status.
int comandoPlan(Argumentos args) {
    const auto pedido = leerPedido("plan", args, true);
    if (!pedido) {
        // Asked for JSON, even in words that could not be read.
        const bool enJson = std::any_of(args.begin(), args.end(), [](std::string_view a) {
            return a == "--json" || a.starts_with("--json=");
        });
        // A request for help, code 0, is answered with the help text even next to --json; only
        // usage errors become JSON. The status stays 2, not the 1 of falloDelPlan.
        if (pedido.error().codigo == 2 && enJson) {
            escribirTodo(stdout, falloEnJson("uso", pedido.error().mensaje));
            return 2;
        }
        return responderFallo(pedido.error(), ayudaDePlan);
    }
    const bool enJson = pedido->enJson;
    const auto encontrada = sesionPedida("plan", pedido->sesion, enJson);
    // The error is already an exit status, so it is returned as it is and no message is added
    // here.
    if (!encontrada) {
        return encontrada.error();
    }

    TerminalCompartida terminal;
    if (pedido->terminal) {
        auto t = terminalPedida(*pedido->terminal, false);
        if (!t) {
            // A terminal named on the command line and not accepted is reported under "cli", apart
            // from failures to resolve or plan, which keep the default "launcher".
            return falloDelPlan(t.error(), enJson, "cli");
        }
        terminal = std::move(*t);
    } else {
        // Called before resolving, and just on this path: a terminal given with --terminal skips
        // both this notice and the resolution.
        avisarSiLasPreferenciasNoSeLeen("plan");
        auto resuelta = CatalogoDeTerminales(CatalogoDeTerminales::todas()).resolver();
        if (!resuelta) {
            return falloDelPlan(resolucionParaLaCli(resuelta.error().mensaje), enJson);
        }
        terminal = std::move(resuelta->terminal);
    }

    const EjecutorDeProcesos ejecutor;
    // `terminal` is passed without being moved, because its name is needed again when the plan is
    // printed as text.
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
