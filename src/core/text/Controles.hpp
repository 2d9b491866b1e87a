#pragma once
// Which characters of text read from files must not be shown as they are.

#include <cstddef>
#include <string_view>

namespace tessary::texto {

// The length in bytes of the UTF-8 character at `i` when it is one that text
// from files must not show as it is: a C0 or C1 control, DEL, or a
// bidirectional embedding, override or isolate (U+202A-202E, U+2066-2069),
// which would reorder the rest of a line; else 0.
std::size_t largoDeControl(std::string_view texto, std::size_t i);

} // namespace tessary::texto
