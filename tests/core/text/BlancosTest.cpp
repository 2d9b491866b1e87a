/*
 * Fixes which code points count as white space and how the UTF-8 helpers split, trim, join and
 * search by that rule. The set is checked first over the whole code point range; tables then run
 * the same texts, broken UTF-8 included, through the helpers. Another test checks that pieces and
 * trimmed text are views into the caller's string, which must therefore outlive them.
 */
#include "core/text/Blancos.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::texto {
namespace {

using ::testing::ElementsAreArray;

TEST(Blancos, EsBlancoIsExactlyWhiteSpace) {
    const std::vector<char32_t> blancos = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                           0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                           0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                           0x2029, 0x202F, 0x205F, 0x3000};
    // Each hit must be in the list and the number of hits must equal its 25 distinct entries, so
    // the two sets are equal. The second loop adds no strictness, but names the code point that is
    // missing.
    std::size_t cuenta = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (esBlanco(c)) {
            ++cuenta;
            EXPECT_NE(std::find(blancos.begin(), blancos.end(), c), blancos.end())
                << "U+" << std::hex << static_cast<std::uint32_t>(c);
        }
    }
    EXPECT_EQ(cuenta, blancos.size());
    for (char32_t c : blancos) {
        EXPECT_TRUE(esBlanco(c)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

// One input with its three expected results. Trimming keeps inner runs as they are, while joining
// turns each run into one space: two spaces between uno and dos survive in recortado and become
// one in unido.
struct CasoDivision {
    std::string texto;
    std::vector<std::string> piezas;
    std::string recortado;
    std::string unido;
};

TEST(Blancos, SplitTrimAndJoin) {
    const std::vector<CasoDivision> casos = {
        {"", {}, "", ""},
        {" \t\r\n ", {}, "", ""},
        {"uno", {"uno"}, "uno", "uno"},
        {"  uno  dos\t\ttres  ", {"uno", "dos", "tres"}, "uno  dos\t\ttres", "uno dos tres"},
        {"a\r\nb", {"a", "b"}, "a\r\nb", "a b"},
        {"\u00A0a\u00A0b\u00A0", {"a", "b"}, "a\u00A0b", "a b"},
        {"\u3000全角\u3000空白\u3000", {"全角", "空白"}, "全角\u3000空白", "全角 空白"},
        {"a\u0085b\u2028c\u2029d\u202Fe\u205Ff\u1680g\u2007h",
         {"a", "b", "c", "d", "e", "f", "g", "h"},
         "a\u0085b\u2028c\u2029d\u202Fe\u205Ff\u1680g\u2007h",
         "a b c d e f g h"},
        // Looks like a space but is not White_Space.
        {"a\u200Bb", {"a\u200Bb"}, "a\u200Bb", "a\u200Bb"},
        {"\u200B", {"\u200B"}, "\u200B", "\u200B"},
        // Invalid bytes are never white space, and a truncated sequence does
        // not swallow the space after it.
        {" \xFF ", {"\xFF"}, "\xFF", "\xFF"},
        {"a\xE2 b\xC2", {"a\xE2", "b\xC2"}, "a\xE2 b\xC2", "a\xE2 b\xC2"},
        // The bytes of U+00A0 apart are not U+00A0.
        {"\xA0x\xC2", {"\xA0x\xC2"}, "\xA0x\xC2", "\xA0x\xC2"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        EXPECT_THAT(dividirEnBlancos(caso.texto), ElementsAreArray(caso.piezas));
        EXPECT_EQ(recortarBlancos(caso.texto), caso.recortado);
        EXPECT_EQ(unirConEspacios(caso.texto), caso.unido);
    }
}

TEST(Blancos, ThePiecesPointIntoTheText) {
    // A named string, since views into a temporary would dangle. The leading space puts uno at
    // byte 1 and dos at byte 5.
    const std::string texto = " uno dos ";
    const auto piezas = dividirEnBlancos(texto);
    ASSERT_EQ(piezas.size(), 2u);
    EXPECT_EQ(piezas[0].data(), texto.data() + 1);
    EXPECT_EQ(piezas[1].data(), texto.data() + 5);
    EXPECT_EQ(recortarBlancos(texto).data(), texto.data() + 1);
}

TEST(Blancos, WhereTheFirstWhiteSpaceBegins) {
    // Positions are bytes, not characters: in the fourth row caf takes three bytes and é two, so
    // the no-break space begins at 5.
    const std::pair<std::string_view, std::size_t> casos[] = {
        {"", std::string_view::npos},
        {"plain", std::string_view::npos},
        {"two words", 3},
        {"caf\u00E9\u00A0x", 5},
        {"\xE2\x80 \u3000", 2}, // a cut sequence is no white space; the space after it is
        {"\u3000", 0},
    };
    for (const auto& [texto, donde] : casos) {
        EXPECT_EQ(primerBlanco(texto), donde) << texto;
    }
}

} // namespace
} // namespace tessary::texto
