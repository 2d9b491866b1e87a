// The two quoting rules. q(v) is read back by a model of how a POSIX shell
// parses quotes, ⟪v⟫ by a checker of AppleScript string literals; both must
// give v back. The terminals' programs are then taken apart: whatever the
// directory, the session id or the tty hold, each program keeps the shape it
// has for plain values, its literals hold exactly those values, and the shell
// line inside splits into exactly the words meant. On Linux the one string
// that Tilix and Terminator get splits into the fixed script and the values,
// and holds nothing but plain words when the id is one a session may have.
// Replays also ask /bin/sh.
//
// Input: two values separated by the first 0xFF byte.

#include "Soporte.hpp"

#include "core/opening/Comillas.hpp"
#include "core/terminals/macos/TerminalApple.hpp"
#include "core/terminals/macos/TerminalGhostty.hpp"
#include "core/terminals/macos/TerminalITerm.hpp"
#ifndef __APPLE__
#include "core/terminals/linux/TerminalLinux.hpp"
#endif

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using namespace tessary;

// The words of a shell line made only of plain words, single-quoted parts,
// backslash escapes and the operator &&; none otherwise. Anything a shell
// would expand, redirect or treat as an operator makes it none, so a line
// that passes means what its words say.
std::optional<std::vector<std::string>> palabrasDeShell(std::string_view linea) {
    std::vector<std::string> palabras;
    std::string actual;
    bool enPalabra = false;
    bool conComillas = false;
    const auto cerrar = [&]() -> bool {
        if (enPalabra) {
            // & is only allowed as the operator &&, standing alone.
            if (!conComillas && actual.find('&') != std::string::npos && actual != "&&") {
                return false;
            }
            palabras.push_back(actual);
        }
        actual.clear();
        enPalabra = conComillas = false;
        return true;
    };
    for (std::size_t i = 0; i < linea.size(); ++i) {
        const char c = linea[i];
        if (c == ' ' || c == '\t') {
            if (!cerrar()) {
                return std::nullopt;
            }
        } else if (c == '\'') {
            const auto fin = linea.find('\'', i + 1);
            if (fin == std::string_view::npos) {
                return std::nullopt; // unterminated
            }
            actual.append(linea.substr(i + 1, fin - i - 1));
            enPalabra = conComillas = true;
            i = fin;
        } else if (c == '\\') {
            // Outside quotes a backslash keeps the next character, but drops a line feed.
            if (i + 1 >= linea.size() || linea[i + 1] == '\n') {
                return std::nullopt;
            }
            actual += linea[++i];
            enPalabra = conComillas = true;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_' || c == '.' || c == '/' || c == '&') {
            actual += c;
            enPalabra = true;
        } else {
            return std::nullopt; // would be expanded, redirected or split
        }
    }
    if (!cerrar()) {
        return std::nullopt;
    }
    return palabras;
}

// The content of the AppleScript string literal at s[i] (which must be a
// double quote), and where it ends; none when it is not well formed. Inside,
// a backslash may only escape a backslash or a double quote.
std::optional<std::pair<std::string, std::size_t>> literal(std::string_view s, std::size_t i) {
    if (i >= s.size() || s[i] != '"') {
        return std::nullopt;
    }
    std::string contenido;
    for (++i; i < s.size(); ++i) {
        if (s[i] == '"') {
            return std::pair{contenido, i + 1};
        }
        if (s[i] == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
                return std::nullopt;
            }
            ++i;
        }
        contenido += s[i];
    }
    return std::nullopt; // unterminated
}

// A program split into its literals and the rest, each literal shown as ⟪⟫.
struct Programa {
    std::string forma;
    std::vector<std::string> literales;
};

Programa desarmar(std::string_view programa) {
    Programa p;
    for (std::size_t i = 0; i < programa.size();) {
        if (programa[i] == '"') {
            auto l = literal(programa, i);
            fuzz::exigir(l.has_value(), "every literal of a program is well formed");
            p.literales.push_back(l->first);
            p.forma += "\u27EA\u27EB";
            i = l->second;
        } else {
            p.forma += programa[i++];
        }
    }
    return p;
}

Programa programaDe(const PlanDeApertura& plan) {
    const auto* comandos = plan.comandos();
    fuzz::exigir(comandos != nullptr && comandos->size() == 1 && (*comandos)[0].args.size() == 2,
                 "a plan runs one program");
    return desarmar((*comandos)[0].args[1]);
}

#ifndef TESSARY_LIBFUZZER
// What /bin/sh makes of `printf %s q(v)`.
std::string segunElShell(std::string_view v) {
    const std::string guion = "printf %s " + comillasDeShell(v);
    int tubo[2];
    fuzz::exigir(::pipe(tubo) == 0, "a pipe");
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    posix_spawn_file_actions_addclose(&acciones, tubo[1]);
    char sh[] = "/bin/sh";
    char c[] = "-c";
    char* argv[] = {sh, c, const_cast<char*>(guion.c_str()), nullptr};
    pid_t pid = 0;
    fuzz::exigir(::posix_spawn(&pid, sh, &acciones, nullptr, argv, environ) == 0, "sh starts");
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    std::string salida;
    char buf[4096];
    for (ssize_t r; (r = ::read(tubo[0], buf, sizeof buf)) != 0;) {
        if (r < 0) {
            fuzz::exigir(errno == EINTR, "sh's output can be read");
            continue;
        }
        salida.append(buf, static_cast<std::size_t>(r));
    }
    ::close(tubo[0]);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    fuzz::exigir(WIFEXITED(estado) && WEXITSTATUS(estado) == 0, "sh runs the line");
    return salida;
}
#endif

void comprobarValor(std::string_view v) {
    const auto palabras = palabrasDeShell(comillasDeShell(v));
    fuzz::exigir(palabras && palabras->size() == 1 && (*palabras)[0] == v,
                 "q(v) is one shell word that reads as v");
    const std::string lit = literalAppleScript(v);
    const auto l = literal(lit, 0);
    fuzz::exigir(l && l->second == lit.size() && l->first == v,
                 "the AppleScript literal of v is one literal that reads as v");
#ifndef TESSARY_LIBFUZZER
    if (v.find('\0') == std::string_view::npos) { // a shell word cannot hold NUL
        fuzz::exigir(segunElShell(v) == v, "/bin/sh reads q(v) as v");
    }
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    fuzz::Entrada e(datos, n);
    const std::string cwd(e.hasta('\xFF'));
    const std::string id(e.resto());
    comprobarValor(cwd);
    comprobarValor(id);

    const std::string comando = "claude -r " + comillasDeShell(id);
    const std::string osascript = "/usr/bin/osascript";
    const std::vector<std::string> lineaEsperada{"cd", cwd, "&&", "claude", "-r", id};

    // Terminal and iTerm2: the application's name, then the shell line.
    for (const bool apple : {true, false}) {
        const auto plan = [&](const std::string& d, const std::string& c) {
            return apple ? TerminalApple(osascript).planParaAbrir(d, c)
                         : TerminalITerm(osascript).planParaAbrir(d, c);
        };
        const Programa p = programaDe(plan(cwd, comando));
        fuzz::exigir(p.forma == programaDe(plan("/d", "claude -r 'i'")).forma,
                     "the values do not change the program's shape");
        fuzz::exigir(p.literales.size() == 2, "the program has its two literals");
        fuzz::exigir(palabrasDeShell(p.literales[1]) == lineaEsperada,
                     "the shell line holds exactly cd, the directory, &&, claude, -r, the id");
    }

    // Ghostty: the directory and the command, raw.
    const Programa g = programaDe(TerminalGhostty(osascript).planParaAbrir(cwd, comando));
    fuzz::exigir(g.forma ==
                     programaDe(TerminalGhostty(osascript).planParaAbrir("/d", "claude")).forma,
                 "the values do not change Ghostty's program's shape");
    fuzz::exigir(g.literales == (std::vector<std::string>{"Ghostty", cwd, comando}),
                 "Ghostty's literals are the directory and the command");

#ifndef __APPLE__
    // Linux: the fixed texts around the values never change, and a checked
    // id is a plain word, so no shell's quoting rules come into it.
    {
        const std::string codigo = "claude -r \"$i\"";
        const std::string cadena = cadenaDeArranque(id, "/bin/zsh", codigo);
        const auto palabras = palabrasDeShell(cadena);
        const auto esperadas = palabrasDeArranque(".", id, "/bin/zsh", codigo);
        fuzz::exigir(palabras.has_value() && *palabras == esperadas,
                     "the one string splits into the fixed script and the values");
        if (esIdDeSesionSeguro(id)) {
            fuzz::exigir(cadena.find_first_of("\\!\n") == std::string::npos,
                         "with a checked id the string holds no backslash, '!' or line feed");
        }
    }
#endif

    // Focusing by tty: the device's two spellings and the message.
    for (const bool apple : {true, false}) {
        const auto plan = [&](const std::string& tty) {
            auto r = apple ? TerminalApple(osascript).planParaEnfocar(tty)
                           : TerminalITerm(osascript).planParaEnfocar(tty);
            fuzz::exigir(r.has_value(), "focusing is always planned");
            return programaDe(*r);
        };
        const Programa p = plan(cwd);
        fuzz::exigir(p.forma == plan("ttys001").forma,
                     "the tty does not change the focusing program's shape");
        const std::string b = nombreDeDispositivo(cwd);
        fuzz::exigir(p.literales.size() == 4 && p.literales[1] == "/dev/" + b &&
                         p.literales[2] == b && p.literales[3].find(b) != std::string::npos,
                     "the focusing program compares with both spellings of the tty");
    }
    return 0;
}
