#include "core/text/Graficos.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessary::texto {
namespace {

// The shapes the stateless break call gets wrong, and the ordinary ones.
TEST(Graficos, Counting) {
    const std::vector<std::pair<std::string, std::size_t>> casos = {
        {"", 0},
        {"abc", 3},
        {"e\u0301", 1},                                                    // e + combining acute
        {"e\u0301\u0323x", 2},                                             // two marks on one base
        {"\u0301", 1},                                                     // a mark with no base
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1}, // family
        {"\U0001F44D\U0001F3FD", 1},                                       // skin tone modifier
        {"\u2764\uFE0F", 1},                                               // variation selector
        {"\U0001F1EA\U0001F1F8", 1},                                       // one flag
        {"\U0001F1EA\U0001F1F8\U0001F1EB\U0001F1F7", 2},                   // two flags
        {"\U0001F1EA\U0001F1F8\U0001F1EB", 2},                             // flag + lone indicator
        {"a\U0001F1EA\U0001F1F8\U0001F1EB\U0001F1F7b", 4},
        {"\U0001F468\u200D\U0001F469 \U0001F1EA\U0001F1F8", 3},
        {"한국어", 3},                               // precomposed syllables
        {"\u1112\u1161\u11AB\u1100\u116E\u11A8", 2}, // the same as conjoining jamo
        {"\r\n", 1},
        {"\r\r\n\n", 3},
        {"a\r\nb", 3},
        // Each invalid byte is a cluster by itself, even before a mark or
        // inside what would otherwise be a flag or a ZWJ sequence.
        {"\xFF", 1},
        {"a\xFFz", 3},
        {"\xE2\x82", 2},
        {"\xFF\u0301", 2},
        {"\U0001F1EA\xFF\U0001F1F8", 3},
        {"\U0001F468\u200D\xFF\U0001F469", 3},
        {"\xC0\xAF", 2},     // overlong '/'
        {"\xED\xA0\x80", 3}, // encoded surrogate
    };
    for (const auto& [texto, esperado] : casos) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(contarGraficos(texto), esperado);
    }
}

// The library's state is skipped around an invalid byte; if it went stale
// there, a later letter would join the emoji or indicator after it.
TEST(Graficos, TheStateDoesNotCrossAnInvalidByte) {
    EXPECT_EQ(contarGraficos("\U0001F468\u200D\xFFx\U0001F469"), 4u);
    EXPECT_EQ(contarGraficos("x\U0001F1EA\xFFx\U0001F1F8"), 5u);
}

TEST(Graficos, EndOfGraphemes) {
    const std::string familia = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string texto = "e\u0301" + familia + "x"; // three clusters
    EXPECT_EQ(finDeGraficos(texto, 0), std::optional<std::size_t>(0));
    EXPECT_EQ(finDeGraficos(texto, 1), std::optional<std::size_t>(3));
    EXPECT_EQ(finDeGraficos(texto, 2), std::optional<std::size_t>(3 + familia.size()));
    EXPECT_EQ(finDeGraficos(texto, 3), std::nullopt);
    EXPECT_EQ(finDeGraficos(texto, 4), std::nullopt);
    EXPECT_EQ(finDeGraficos("", 0), std::nullopt);
    EXPECT_EQ(finDeGraficos("\r\n", 1), std::nullopt);
    EXPECT_EQ(finDeGraficos("\r\n\r\n", 1), std::optional<std::size_t>(2));
}

// Below U+0250 every code point is a cluster of its own (CR before LF aside),
// which lets Latin text be counted without the grapheme rules; a mark or a
// joiner that follows still joins the code point before it.
TEST(Graficos, LatinTextIsOneClusterPerCodePoint) {
    const auto utf8 = [](char32_t c) {
        std::string s;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
        return s;
    };
    std::string todo;
    std::vector<std::size_t> fines;
    for (char32_t c = 1; c < 0x250; ++c) {
        if (c != '\r') {
            todo += utf8(c);
            fines.push_back(todo.size());
        }
    }
    // Every such code point after every other (the text holds each pair once
    // as neighbours only in order, so every pair is checked on its own).
    for (char32_t a = 1; a < 0x250; a += 7) {
        for (char32_t b = 1; b < 0x250; ++b) {
            if (!(a == '\r' && b == '\n')) {
                ASSERT_EQ(contarGraficos(utf8(a) + utf8(b)), 2u)
                    << std::hex << static_cast<std::uint32_t>(a) << " "
                    << static_cast<std::uint32_t>(b);
            }
        }
    }
    EXPECT_EQ(contarGraficos(todo), fines.size());
    for (const std::size_t n : {1u, 2u, 81u, 82u, 300u}) {
        EXPECT_EQ(finDeGraficos(todo, n), std::optional<std::size_t>(fines[n - 1])) << n;
    }
    EXPECT_EQ(finDeGraficos(todo, fines.size()), std::nullopt);
    // The end of the first two clusters, when there are more.
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> casos = {
        {"a\u00e9b", 3},            // é precomposed: a, é, b
        {"ae\u0301b", 4},           // e + combining acute: a, é, b
        {"ae\u0301", std::nullopt}, // the mark joins the second
        {"ab\u200d\u00e9", 5},      // b + joiner, then é
        {"ab\r\nc", 2},             // CR LF, one cluster, after the second
        {"ab\xC3", 2},              // a cut sequence: one invalid byte
        {"abcd", 2},
        {"ab", std::nullopt},
    };
    for (const auto& [texto, fin] : casos) {
        EXPECT_EQ(finDeGraficos(texto, 2), fin) << texto;
    }
}

std::string repetir(const std::string& pieza, std::size_t veces) {
    std::string texto;
    for (std::size_t i = 0; i < veces; ++i) {
        texto += pieza;
    }
    return texto;
}

TEST(Graficos, TruncatingTo80) {
    for (const std::string& pieza : {std::string("a"), std::string("e\u0301"),
                                     std::string("\U0001F1EA\U0001F1F8"), std::string("\r\n")}) {
        SCOPED_TRACE(pieza);
        EXPECT_EQ(truncarGraficos(repetir(pieza, 81), 80), repetir(pieza, 80) + "\u2026");
        EXPECT_EQ(truncarGraficos(repetir(pieza, 80), 80), repetir(pieza, 80));
        EXPECT_EQ(truncarGraficos(repetir(pieza, 79), 80), repetir(pieza, 79));
    }
    // Never cuts inside a cluster: the mark stays with its base.
    EXPECT_EQ(truncarGraficos("ae\u0301b", 2), "ae\u0301\u2026");
    EXPECT_EQ(truncarGraficos("ab", 0), "\u2026");
    EXPECT_EQ(truncarGraficos("", 0), "");
}

// One cluster can join any number of marks: what it carries into a cut text is capped.
TEST(Graficos, TruncatingBoundsWhatOneGraphemeCarries) {
    const std::string marcas = repetir("\u0301", 200000);
    const std::string cortado = truncarGraficos("a" + marcas + "b", 80);
    EXPECT_EQ(cortado, "a" + repetir("\u0301", puntosPorGrafico - 1) + "b");
    EXPECT_EQ(truncarGraficos(repetir("a" + marcas, 2), 1),
              "a" + repetir("\u0301", puntosPorGrafico - 1) + "\u2026");
    // A cluster within the cap is kept whole: a family of seven code points.
    const std::string familia = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    EXPECT_EQ(truncarGraficos(familia + "x", 1), familia + "\u2026");
}

// A tower of marks keeps its first eight; what real scripts stack, emoji
// sequences and bytes that are not UTF-8 are kept as they are.
TEST(Graficos, LimitarMarcas) {
    std::string torre = "e";
    for (int i = 0; i < 5000; ++i) {
        torre += "\u0301";
    }
    std::string ocho = "e";
    for (int i = 0; i < 8; ++i) {
        ocho += "\u0301";
    }
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", ""},
        {"plain caf\u00E9", "plain caf\u00E9"},
        {torre, ocho},
        {torre + "x" + torre, ocho + "x" + ocho},
        {"\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301",
         "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"}, // marks with no base
        {"Vie\u0323\u0302t", "Vie\u0323\u0302t"},             // Vietnamese, decomposed
        {"\u05E9\u05C1\u05B8\u0591",
         "\u05E9\u05C1\u05B8\u0591"}, // Hebrew points, a cantillation mark
        {"\u0F66\u0F92\u0FB2\u0F7C\u0F7E", "\u0F66\u0F92\u0FB2\u0F7C\u0F7E"}, // a Tibetan stack
        {"\U0001F468\U0001F3FD\u200D\U0001F469\u200D\U0001F467",
         "\U0001F468\U0001F3FD\u200D\U0001F469\u200D\U0001F467"},
        {"a\xFF\u0301b", "a\xFF\u0301b"},
    };
    for (const auto& [entrada, esperado] : casos) {
        EXPECT_EQ(limitarMarcas(entrada), esperado) << entrada.substr(0, 40);
    }
    EXPECT_EQ(limitarMarcas(torre, 2), "e\u0301\u0301");
}

} // namespace
} // namespace tessary::texto
