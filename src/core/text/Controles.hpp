#pragma once
// Which characters of text read from files must not be shown, typed or passed
// on as they are: one rule for the panel, the command line and the launcher.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::texto {

// A C0 or C1 control, DEL, the line or paragraph separator (U+2028, U+2029),
// or a bidirectional embedding, override or isolate (U+202A-202E,
// U+2066-2069), which would reorder the rest of a line.
bool esControl(char32_t c);

// The length in bytes of the UTF-8 character at `i` when it is a control
// (esControl); else 0, invalid UTF-8 included.
std::size_t largoDeControl(std::string_view texto, std::size_t i);

bool tieneControles(std::string_view texto);

// `texto` without its controls; invalid UTF-8 becomes U+FFFD.
std::string sinControles(std::string_view texto);

} // namespace tessary::texto
