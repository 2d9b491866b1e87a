#pragma once
// Whether a session's directory is still there to resume it in.

#include <optional>
#include <string>

namespace tessary {

enum class FaltaDeDirectorio { noExiste, noEsDirectorio };

// Whether a window cannot be opened in `cwd` on this machine because it is
// gone or is not a directory. Other failures to look (no permission on a
// parent) are left to the terminal, which reports them in its window.
std::optional<FaltaDeDirectorio> faltaDeDirectorio(const std::string& cwd);
// The same, said in English, or none.
std::optional<std::string> directorioQueFalta(const std::string& cwd);

} // namespace tessary
