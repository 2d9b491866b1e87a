#pragma once
// The start script of a new terminal window: it enters the session's
// directory, starts the login shell for its PATH, and resumes the session.

#include <string>
#include <string_view>
#include <vector>

namespace tessary {

namespace arranque {
// The resume command proper; $i is the session id.
inline constexpr std::string_view claude = "claude -r \"$i\"";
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
