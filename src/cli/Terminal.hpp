#pragma once
// Writing to the user's terminal.

#include <cstdio>
#include <string>
#include <string_view>

namespace tessary::cli {

// Colour only for a terminal, and never when NO_COLOR is set.
bool usarColores(std::FILE* f);

// Control characters (escape sequences included) become U+FFFD, so text read
// from files cannot drive the terminal.
std::string paraTerminal(std::string_view texto);

// Text for the user's terminal that keeps its line feeds: every other control
// character is replaced, so outside text cannot drive the terminal.
std::string paraTerminalConLineas(std::string_view texto);

void escribirTodo(std::FILE* f, std::string_view texto);

} // namespace tessary::cli
