#pragma once
// Where Claude Code keeps its state: $CLAUDE_CONFIG_DIR when set and not
// empty (Claude Code honours it too), else ~/.claude.

#include <string>
#include <string_view>

namespace tessary {

std::string raizDeClaude();

// `base` + "/" + `nombre`, without doubling a slash that `base` already ends with.
std::string unirRuta(const std::string& base, std::string_view nombre);

} // namespace tessary
