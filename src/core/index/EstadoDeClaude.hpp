#pragma once
// Where Claude Code keeps its state: $CLAUDE_CONFIG_DIR when set and not
// empty (Claude Code honours it too), else ~/.claude.

#include <expected>
#include <string>
#include <string_view>

namespace tessary {

std::string raizDeClaude();

// Whether Claude Code's state directory is there: true for a directory that
// can be searched, false when nothing is at the path. Anything else (a file,
// a link to nothing, a directory that cannot be searched or cannot be reached)
// fails with one message that says what is there instead, for nothing under
// it can be read.
std::expected<bool, std::string> hayEstadoDeClaude(const std::string& raiz);

// Whether `ruta` lies inside the directory `dir`.
bool estaDentroDe(std::string_view ruta, std::string_view dir);

// `base` + "/" + `nombre`, without doubling a slash that `base` already ends with.
std::string unirRuta(const std::string& base, std::string_view nombre);

} // namespace tessary
