// tessary-cli: Tessary's core from a terminal.

#include "Comandos.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::cli {

namespace {

constexpr std::string_view uso =
    "usage: tessary-cli <command> [arguments]\n"
    "\n"
    "Commands:\n"
    "  list [--json] [QUERY...]   the Claude Code sessions, latest first\n"
    "  plan SESSION [--terminal ID] [--json]\n"
    "                             what opening a session would run\n"
    "  open SESSION [--terminal ID]\n"
    "                             open a session in a terminal, as the panel does\n"
    "  defaults read|write|delete KEY [-string VALUE | -bool true|false]\n"
    "                             Tessary's preferences\n"
    "\n"
    "Run 'tessary-cli <command> --help' for a command's own help.\n";

struct Comando {
    std::string_view nombre;
    int (*correr)(Argumentos);
};

constexpr Comando comandos[] = {
    {"list", &comandoList},
    {"plan", &comandoPlan},
    {"open", &comandoOpen},
    {"defaults", &comandoDefaults},
};

} // namespace

int errorDeUso(std::string_view mensaje) {
    std::string m = "tessary-cli: ";
    m += mensaje;
    m += "\nRun 'tessary-cli --help' for usage.\n";
    std::fwrite(m.data(), 1, m.size(), stderr);
    return 2;
}

} // namespace tessary::cli

int main(int argc, char** argv) {
    using namespace tessary::cli;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fwrite(uso.data(), 1, uso.size(), stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fwrite(uso.data(), 1, uso.size(), stdout);
        return 0;
    }
    for (const Comando& c : comandos) {
        if (c.nombre == args[0]) {
            return c.correr(Argumentos(args).subspan(1));
        }
    }
    return errorDeUso("unknown command '" + std::string(args[0]) + "'");
}
