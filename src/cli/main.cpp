// tessary-cli: Tessary's core from a terminal.

#include "Comandos.hpp"
#include "Terminal.hpp"

#include "core/Version.hpp"
#include "core/index/SessionIndex.hpp"

#include <string>
#include <string_view>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tessary::cli {

namespace {

constexpr std::string_view uso =
    "usage: tessary-cli <command> [arguments]\n"
    "       tessary-cli help [COMMAND]\n"
    "       tessary-cli --version\n"
    "\n"
    "Commands:\n"
    "  list [--json] [--machines] [--no-cache] [QUERY...]\n"
    "                             the Claude Code sessions, latest first\n"
    "  plan SESSION... [--terminal TERMINAL] [--json]\n"
    "                             what opening a session would run\n"
    "  open SESSION... [--terminal TERMINAL]\n"
    "                             open a session in a terminal, as the panel does\n"
    "  resume SESSION             resume a session in this terminal\n"
    "  terminals                  the terminals Tessary knows here and which one it uses\n"
    "  defaults read|write|delete|list [KEY] [-string|-bool|-array VALUE...]\n"
    "                             Tessary's preferences\n"
    "\n"
    "Options take their value as the next word or after '=': --terminal=xterm.\n"
    "Run 'tessary-cli help COMMAND' or 'tessary-cli COMMAND --help' for a command's help.\n";

// One row per command. `ayuda` is the address of the help text, so the constexpr table needs no
// more than that address at compile time.
struct Comando {
    std::string_view nombre;
    int (*correr)(Argumentos);
    const std::string_view* ayuda;
};

// The usage text lists the commands separately, so a new row here needs its own line there too.
// Row order does not affect the lookup.
constexpr Comando comandos[] = {
    {"list", &comandoList, &ayudaDeList},
    {"plan", &comandoPlan, &ayudaDePlan},
    {"open", &comandoOpen, &ayudaDeOpen},
    {"resume", &comandoResume, &ayudaDeResume},
    {"terminals", &comandoTerminals, &ayudaDeTerminals},
    {"defaults", &comandoDefaults, &ayudaDeDefaults},
};

// Exact, case-sensitive match; nullptr when no command has that name. The result points into the
// static table, so it stays valid for the whole run.
const Comando* comandoLlamado(std::string_view nombre) {
    for (const Comando& c : comandos) {
        if (c.nombre == nombre) {
            return &c;
        }
    }
    return nullptr;
}

// Picks what to run from the first word and returns the process's exit status before
// terminarSalida has its say. Help that was asked for goes to stdout with status 0; a call without
// arguments gets the same text on stderr with status 2.
int correr(Argumentos args) {
    if (args.empty()) {
        escribirTodo(stderr, uso);
        return 2;
    }
    const std::string_view primero = args[0];
    if (primero == "--help" || primero == "-h" || primero == "help") {
        if (args.size() == 1) {
            escribirTodo(stdout, uso);
            return 0;
        }
        if (primero == "help" && args.size() == 2) {
            if (const Comando* c = comandoLlamado(args[1])) {
                escribirTodo(stdout, *c->ayuda);
                return 0;
            }
            return errorDeUso("help: unknown command '" + std::string(args[1]) + "'");
        }
        return errorDeUso("help takes at most one command");
    }
    if (primero == "--version") {
        escribirTodo(stdout, "tessary-cli " + std::string(versionDeTessary) + "\n");
        return 0;
    }
    if (const Comando* c = comandoLlamado(primero)) {
        // The command sees only the words after its own name: `list --json foo` hands over
        // `--json` and `foo`. The slice is valid because `args` was found not empty above.
        return c->correr(args.subspan(1));
    }
    // Tested after the table, so the dash only decides how the error is worded.
    if (primero.starts_with("-")) {
        return errorDeUso("unknown option '" + std::string(primero) + "'");
    }
    return errorDeUso("unknown command '" + std::string(primero) + "'");
}

} // namespace

} // namespace tessary::cli

int main(int argc, char** argv) {
    using namespace tessary::cli;
#ifdef __GLIBC__
    // A short-lived process whose reading threads each grow a heap of their
    // own: by default every few pages of growth cost an mprotect call, under
    // the lock that page faults also take (some 6,000 calls for 20,000
    // transcripts). Growing by 32 MiB at a time costs address space, not memory.
    ::mallopt(M_TOP_PAD, 32 << 20);
#endif
    tessary::SessionIndex::dejarRestosAlSalir();
    // Drops the program's name. The views point into argv, which lasts as long as the process, so
    // no text is copied.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // `correr` has to finish first, since terminarSalida looks at the write error it may have left
    // behind. A listing that returned 0 but met a full disk on stdout ends with 1; one whose
    // reader closed the pipe still ends with 0.
    return terminarSalida(correr(args));
}
