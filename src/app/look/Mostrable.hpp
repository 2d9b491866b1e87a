#pragma once
// Text read from Claude Code's files, as the panel may draw it.

#include <QString>

#include <string_view>

namespace tessary::app {

// The UTF-8 text with every control (texto::esControl) replaced by U+FFFD;
// a tab or a line break, U+2028 and U+2029 included, becomes a space. A title
// must not draw an escape sequence as boxes, nor turn the rest of its row around.
QString mostrable(std::string_view texto);

} // namespace tessary::app
