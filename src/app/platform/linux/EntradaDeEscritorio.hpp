#pragma once
// The little of the freedesktop Desktop Entry format that the autostart entry
// needs: quoting a program's path for Exec=, and reading an entry back.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::app::escritorio {

// One argument of Exec=, quoted when it holds a reserved character, with `%`
// doubled, then escaped as a string value (backslashes, line ends, tabs).
std::string argumentoDeExec(std::string_view argumento);

// A string value escaped for the file (\\ \n \t \r, and \s for a leading space).
std::string valorDeTexto(std::string_view valor);

// The keys of the [Desktop Entry] group, values unescaped; none when the text
// is not a desktop entry (no such group first, or a line that is neither a
// comment, a group header nor key=value).
std::optional<std::map<std::string, std::string, std::less<>>> leerEntrada(std::string_view texto);

// Exec='s value (already unescaped as a string) split into its arguments,
// quotes and %% undone; none when the quoting is broken.
std::optional<std::vector<std::string>> argumentosDeExec(std::string_view exec);

} // namespace tessary::app::escritorio
