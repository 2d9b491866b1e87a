// Folding with remembered runs gives the folder's result, whatever it
// remembered before.

#include "core/index/PlegadorConMemoria.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(PlegadorConMemoria, FoldsAsThePlegadorDoes) {
    const std::string casos[] = {
        "",
        "Plain ASCII, Upper And lower: 0-9 {}",
        "Caf\u00e9 CAF\u00c9 cafe\u0301",
        "Stra\u00dfe \u1e9e",
        // The Turkish rule: an 'I' and the dot above that may follow it.
        "ISTANBUL \u0130stanbul I\u0307x xI\u0307 I\u0316\u0307 I\u0301 \u0131I",
        "I",
        "\u0307I",
        // Invalid bytes, alone, cut short before ASCII or at the end.
        "\xff",
        "a\xc3"
        "b",
        "\xe2\x82",
        "\xc3\xa9\xff\xc3\xa9",
        "\xed\xa0\x80 surrogate",
        "\xf0\x9f\x98 cut emoji \xf0\x9f\x98\x80",
        // Marks out of canonical order, and marks with nothing before them.
        "a\u0301\u0316 \u0301\u0316a",
        "\u01c5 \ufb01 \u03a3\u0391\u03a3 \ud55c\uad6d\uc5b4",
        "\u00c6r\u00f8 \u0141\u00f3d\u017a \u00f1\u00a0\u00d1\u3000\u00d1",
        // A run too long to be kept.
        std::string(40, 'x') + "\u6e2c\u8a66\u6e2c\u8a66\u6e2c\u8a66\u6e2c\u8a66\u6e2c\u8a66"
                               "\u6e2c\u8a66\u6e2c\u8a66\u6e2c\u8a66\u6e2c\u8a66\u6e2c\u8a66"
                               "\u6e2c\u8a66\u6e2c\u8a66 end",
    };
    for (const bool turca : {false, true}) {
        texto::Plegador plegador(turca);
        detalle::PlegadorConMemoria conMemoria(turca);
        std::string todo;
        // Twice: the second time from what it remembered.
        for (int vez = 0; vez < 2; ++vez) {
            for (const std::string& c : casos) {
                std::string r = "kept ";
                conMemoria.anadirPlegado(c, r);
                EXPECT_EQ(r, "kept " + plegador.plegar(c)) << c << (turca ? " (Turkish)" : "");
                todo += c;
            }
        }
        // The texts end to end fold as one.
        std::string r;
        conMemoria.anadirPlegado(todo, r);
        EXPECT_EQ(r, plegador.plegar(todo)) << (turca ? "Turkish" : "");
    }
}

// More distinct runs than it keeps: it starts over, and still folds right.
TEST(PlegadorConMemoria, FoldsRightPastWhatItKeeps) {
    texto::Plegador plegador(false);
    detalle::PlegadorConMemoria conMemoria(false);
    for (int i = 0; i < 60000; ++i) {
        // Two code points from the Latin-1 and Latin Extended blocks, by i.
        std::string c;
        for (const int punto : {0xC0 + i % 0x180, 0xC0 + (i / 0x180) % 0x180}) {
            c += static_cast<char>(0xC0 | (punto >> 6));
            c += static_cast<char>(0x80 | (punto & 0x3F));
        }
        c += "x" + std::to_string(i);
        std::string r;
        conMemoria.anadirPlegado(c, r);
        ASSERT_EQ(r, plegador.plegar(c)) << i;
    }
}

} // namespace
} // namespace tessary
