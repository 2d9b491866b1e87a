#pragma once
// Text read from Claude Code's files, as the panel may draw it.

#include <QString>

#include <string_view>

namespace tessary::app {

// The UTF-8 text with every C0 or C1 control, DEL, and every bidirectional
// embedding, override or isolate (U+202A-202E, U+2066-2069) replaced by
// U+FFFD; a tab or a line break becomes a space. A title must not draw an
// escape sequence as boxes, nor turn the rest of its row around.
QString mostrable(std::string_view texto);

} // namespace tessary::app
