#pragma once
// Whether a session's directory is still there to resume it in.

#include <optional>
#include <string>

namespace tessary {

// Why a window cannot be opened in `cwd` on this machine (it is gone, or is
// not a directory), or none. Other failures to look (no permission on a
// parent) are left to the terminal, which reports them in its window.
std::optional<std::string> directorioQueFalta(const std::string& cwd);

} // namespace tessary
