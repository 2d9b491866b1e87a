#include "core/text/Controles.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessary::texto {
namespace {

TEST(Controles, OneRuleAtItsEdges) {
    const std::pair<char32_t, bool> casos[] = {
        {0x00, true},   {0x1F, true},    {0x20, false},   {0x7E, false},   {0x7F, true},
        {0x9F, true},   {0xA0, false},   {0x2027, false}, {0x2028, true},  {0x2029, true},
        {0x202A, true}, {0x202E, true},  {0x202F, false}, {0x2065, false}, {0x2066, true},
        {0x2069, true}, {0x206A, false}, {0xFFFD, false},
    };
    for (const auto& [c, control] : casos) {
        EXPECT_EQ(esControl(c), control) << std::hex << static_cast<unsigned>(c);
    }
}

// Byte by byte, as the callers step: a control's length at its first byte,
// nothing inside a character or on invalid UTF-8.
TEST(Controles, LengthsRemovalAndInvalidText) {
    const std::string t = "a\x1b\u0085\u2028\u202E\u2069\u00E9\xC2";
    const std::size_t largos[] = {0, 1, 2, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 0, 0, 0};
    ASSERT_EQ(t.size(), std::size(largos));
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(largoDeControl(t, i), largos[i]) << i;
    }
    EXPECT_EQ(largoDeControl(t, t.size()), 0u);
    EXPECT_EQ(sinControles(t), "a\u00E9\uFFFD");
    EXPECT_TRUE(tieneControles("x\u2066y"));
    EXPECT_FALSE(tieneControles("caf\u00E9 \xFF"));
}

} // namespace
} // namespace tessary::texto
