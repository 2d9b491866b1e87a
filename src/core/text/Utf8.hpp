#pragma once
// UTF-8 checking and repair for bytes that come from outside the program
// (child process output, files written by other tools).

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::texto {

// True when `bytes` is well-formed UTF-8: shortest forms only, no surrogates,
// nothing above U+10FFFF.
bool esUtf8Valido(std::string_view bytes);

// The index of the first byte from `desde` on that is not ASCII, or
// bytes.size(); runs of ASCII are skipped eight bytes at a time.
std::size_t finDeAscii(std::string_view bytes, std::size_t desde = 0);

// `bytes` with every ill-formed sequence replaced by U+FFFD, one replacement per
// maximal subpart (a truncated but otherwise valid prefix counts as one; any
// other offending byte counts alone). Valid input comes back unchanged.
std::string reemplazarInvalidos(std::string_view bytes);

} // namespace tessary::texto
