#pragma once

#include <string>
#include <string_view>

namespace tessary::texto {

// The text on one line: split at every line break (U+000A-000D, CR LF,
// U+0085, U+2028, U+2029), empty pieces dropped, joined with single spaces.
// Any other white space, at the ends too, stays as it was.
std::string unaLinea(std::string_view texto);

} // namespace tessary::texto
