#pragma once
// Writing to the user's terminal.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::cli {

// Colour only for a terminal that shows it: never when NO_COLOR is set or
// TERM is "dumb".
bool usarColores(std::FILE* f);

// The width in columns of the terminal `f` writes to; none when `f` is not a
// terminal or the terminal does not say.
std::optional<std::size_t> anchoDeTerminal(std::FILE* f);

// Control characters (escape sequences included) and the bidirectional
// overrides become U+FFFD, so text read from files cannot drive the terminal
// nor reorder what it shows.
std::string paraTerminal(std::string_view texto);

// Text for the user's terminal that keeps its line feeds: every other control
// character is replaced, so outside text cannot drive the terminal.
std::string paraTerminalConLineas(std::string_view texto);

// Writes all of `texto`; on a terminal, stderr's lines are broken between
// words to fit it. A failed write to stdout is remembered for terminarSalida;
// later writes to stdout are then skipped.
void escribirTodo(std::FILE* f, std::string_view texto);

// The exit status once a command is done: `codigo`, or 1 after a failed
// write to stdout, which is then reported on stderr. A reader that went away
// (EPIPE) is not a failure worth a message.
int terminarSalida(int codigo);

} // namespace tessary::cli
