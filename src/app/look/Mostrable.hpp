#pragma once
// The two ways UTF-8 text becomes a QString: text read from files, made safe
// to draw, and the program's own texts, converted as they are.

#include <QString>

#include <string_view>

namespace tessary::app {

// The UTF-8 text with every control (texto::esControl) replaced by U+FFFD;
// a tab or a line break, U+2028 and U+2029 included, becomes a space; each
// grapheme keeps at most texto::marcasPorGrafico combining marks. A title
// must not draw an escape sequence as boxes, nor turn the rest of its row
// around, nor stack accents over the rows above it.
QString mostrable(std::string_view texto);

// The conversion alone: for texts of our own (Textos, identifiers, versions).
QString desdeUtf8(std::string_view texto);

} // namespace tessary::app
