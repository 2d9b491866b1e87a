#include "core/text/UnaLinea.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tessary::texto {
namespace {

TEST(UnaLinea, Cases) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", ""},
        {"una", "una"},
        {"a\nb", "a b"},
        {"a\n\nb", "a b"},
        {"\n\n", ""},
        {"\na\n", "a"},
        {"a\r\nb", "a b"},
        {"a\r\n\r\nb", "a b"},
        {"a\rb\vc\fd", "a b c d"},
        {"a\u0085b\u2028c\u2029d", "a b c d"},
        // Other white space is kept, at the ends too.
        {" a \r\n b ", " a   b "},
        {"  ", "  "},
        {"a\tb\u00A0c", "a\tb\u00A0c"},
        {"\t\n\t", "\t \t"},
        // Invalid bytes are text, never a break; the bytes of U+2028 apart
        // are not U+2028.
        {"a\xFF\nb", "a\xFF b"},
        {"a\xE2\x80\nb", "a\xE2\x80 b"},
        {"\x85", "\x85"},
    };
    for (const auto& [texto, esperado] : casos) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(unaLinea(texto), esperado);
    }
}

} // namespace
} // namespace tessary::texto
