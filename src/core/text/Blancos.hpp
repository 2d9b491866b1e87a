#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary::texto {

// The Unicode White_Space property (25 code points). It includes every line
// break, so "white space" here always means "white space and line breaks".
bool esBlanco(char32_t c) noexcept;

// Where the first White_Space character of `texto` begins, or npos.
std::size_t primerBlanco(std::string_view texto) noexcept;

// The pieces between White_Space characters, empty pieces dropped. The views
// point into the argument. Invalid UTF-8 bytes are never white space.
std::vector<std::string_view> dividirEnBlancos(std::string_view texto);

// The text without White_Space characters at either end.
std::string_view recortarBlancos(std::string_view texto) noexcept;

// dividirEnBlancos joined with single U+0020 spaces.
std::string unirConEspacios(std::string_view texto);

} // namespace tessary::texto
