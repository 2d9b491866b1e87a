// tessary-cli defaults: Tessary's preferences, shaped like macOS `defaults`
// for the one domain this tool knows.

#include "Comandos.hpp"
#include "Terminal.hpp"

#include "core/platform/Preferencias.hpp"

#include <optional>
#include <string>

namespace tessary::cli {

namespace {

constexpr std::string_view ayuda =
    "usage: tessary-cli defaults read KEY\n"
    "       tessary-cli defaults write KEY [-string] VALUE\n"
    "       tessary-cli defaults write KEY -bool true|false\n"
    "       tessary-cli defaults delete KEY\n"
    "\n"
    "Reads and changes the preferences Tessary shares with this tool, kept in\n"
    "$XDG_CONFIG_HOME/tessary/preferencias.json (default ~/.config/tessary/). Keys:\n"
    "  tessary.idioma                            \"en\" or \"es\"\n"
    "  tessary.terminalElegida                   a terminal's identifier\n"
    "  lumbrack.panelMostradoEnPrimerArranque    a boolean\n"
    "read prints a string as it is and a boolean as 1 or 0. A value given without a\n"
    "type is a string. -bool also takes yes and no, in any letter case.\n"
    "Exit status: 0 done, 1 failed (a missing key included), 2 usage error.\n";

std::optional<bool> booleano(std::string_view texto) {
    std::string t(texto);
    for (char& c : t) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (t == "true" || t == "yes") {
        return true;
    }
    if (t == "false" || t == "no") {
        return false;
    }
    return std::nullopt;
}

int fallo(std::string_view mensaje) {
    escribirTodo(stderr, "tessary-cli: defaults: " + paraTerminal(mensaje) + "\n");
    return 1;
}

std::string noExiste(std::string_view clave) {
    return "the key " + std::string(clave) + " is not set";
}

} // namespace

int comandoDefaults(Argumentos args) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        escribirTodo(stdout, ayuda);
        return 0;
    }
    if (args.size() < 2) {
        return errorDeUso("defaults: give read, write or delete and a key");
    }
    const std::string_view accion = args[0];
    const std::string_view clave = args[1];
    if (clave.empty()) {
        return errorDeUso("defaults: the key is empty");
    }

    std::optional<ValorDePreferencia> nuevo;
    if (accion == "write") {
        if (args.size() == 3 && args[2] != "-string" && args[2] != "-bool") {
            nuevo = std::string(args[2]);
        } else if (args.size() == 4 && args[2] == "-string") {
            nuevo = std::string(args[3]);
        } else if (args.size() == 4 && args[2] == "-bool") {
            const auto b = booleano(args[3]);
            if (!b) {
                return errorDeUso("defaults: -bool takes true or false, not '" +
                                  std::string(args[3]) + "'");
            }
            nuevo = *b;
        } else {
            return errorDeUso("defaults: write KEY [-string VALUE | -bool true|false]");
        }
    } else if (accion == "read" || accion == "delete") {
        if (args.size() != 2) {
            return errorDeUso("defaults: " + std::string(accion) + " takes one key");
        }
    } else {
        return errorDeUso("defaults: unknown action '" + std::string(accion) + "'");
    }

    auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
    if (!ruta) {
        return fallo(ruta.error());
    }
    PreferenciasEnArchivo defaults(std::move(*ruta));

    if (nuevo) {
        if (auto r = defaults.escribir(clave, std::move(*nuevo)); !r) {
            return fallo(r.error());
        }
        return 0;
    }
    const auto valor = defaults.leer(clave);
    if (!valor) {
        return fallo(noExiste(clave));
    }
    if (accion == "delete") {
        if (auto r = defaults.borrar(clave); !r) {
            return fallo(r.error());
        }
        return 0;
    }
    if (const auto* b = std::get_if<bool>(&*valor)) {
        escribirTodo(stdout, *b ? "1\n" : "0\n");
    } else {
        escribirTodo(stdout, std::get<std::string>(*valor) + "\n");
    }
    return 0;
}

} // namespace tessary::cli
