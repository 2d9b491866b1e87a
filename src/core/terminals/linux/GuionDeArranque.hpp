#pragma once
// The start script of a new terminal window: it enters the session's
// directory, starts the login shell for its PATH, and resumes the session.

#include <string>
#include <string_view>
#include <vector>

namespace tessary {

namespace arranque {
// The resume command proper; $i is the session id, $l the login shell. A
// claude that the login shell's PATH lacks is said in one line, not left to
// sh's "claude: not found".
inline constexpr std::string_view claude =
    "if command -v claude >/dev/null 2>&1; then claude -r \"$i\"; else echo \"tessary: claude is "
    "not on the PATH that the login shell $l sets, so the session was not resumed; the "
    "README of Tessary says where to set it (a login profile such as ~/.profile, not ~/.bashrc)\" "
    ">&2; fi";
} // namespace arranque

// What a new window runs: /bin/sh with a fixed script and the directory, the
// session id and the login shell as arguments of their own; `codigo` is POSIX
// sh text run after the cd, with the session id in $i. The login shell is
// started in between, for its PATH, with a command of fixed text. `aviso`, when
// not empty, is shown in the window first.
std::vector<std::string> palabrasDeArranque(const std::string& cwd, const std::string& sessionId,
                                            const std::string& shell, std::string_view codigo,
                                            const std::string& aviso = "");
// The same as one string, for the terminals that split their command
// themselves (GLib) or hand it to the user's shell, whichever that is: only
// fixed text and plain words in it; the directory goes by the terminal's own
// option. `codigo` must hold no single quote, backslash, '!' or line end.
std::string cadenaDeArranque(const std::string& sessionId, const std::string& shell,
                             std::string_view codigo, const std::string& aviso = "");

} // namespace tessary
