#pragma once
// UTF-8 checking and repair for bytes that come from outside the program
// (child process output, files written by other tools).

#include <string>
#include <string_view>

namespace tessary::texto {

// True when `bytes` is well-formed UTF-8: shortest forms only, no surrogates,
// nothing above U+10FFFF.
bool esUtf8Valido(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD, one replacement per
// maximal subpart (a truncated but otherwise valid prefix counts as one; any
// other offending byte counts alone). Valid input comes back unchanged.
std::string reemplazarInvalidos(std::string_view bytes);

} // namespace tessary::texto
