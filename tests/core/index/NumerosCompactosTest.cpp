#include "core/index/NumerosCompactos.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tessary {
namespace {

TEST(NumerosPorAncho, GivesBackEveryValueAtEveryWidth) {
    const std::vector<std::vector<std::uint32_t>> casos = {
        {},
        {0},
        {3, 0, 255, 7},    // one byte each
        {255, 256, 0},     // the first that needs two
        {65535, 1, 65536}, // the first that needs four
        {std::numeric_limits<std::uint32_t>::max(), 0, 42},
    };
    for (const auto& valores : casos) {
        const NumerosPorAncho n(valores);
        ASSERT_EQ(n.size(), valores.size());
        for (std::size_t i = 0; i < valores.size(); ++i) {
            EXPECT_EQ(n[i], valores[i]) << i;
        }
        EXPECT_EQ(std::vector<std::uint32_t>(n.begin(), n.end()), valores);
        EXPECT_EQ(n.valores(), valores);
    }
    // Equal values are equal lists, whatever they were made from; others are not.
    EXPECT_EQ(NumerosPorAncho({1, 2}), NumerosPorAncho(std::vector<std::uint32_t>{1, 2}));
    EXPECT_NE(NumerosPorAncho({1, 2}), NumerosPorAncho({1, 2, 0}));
    EXPECT_NE(NumerosPorAncho({1, 256}), NumerosPorAncho({1, 255}));
}

TEST(SerieCompacta, GivesBackEveryValueInOrder) {
    constexpr auto menor = std::numeric_limits<std::int64_t>::min();
    constexpr auto mayor = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::vector<std::int64_t>> conSigno = {
        {},
        {0},
        {1717000000000, 1717000000000, 1717000060000, 1717003600000}, // times, equal ones too
        {500, 20, 499, -3, 0},                                        // steps back and forth
        {menor, mayor, menor, 0, mayor, -1},                          // steps beyond 63 bits
    };
    for (const auto& valores : conSigno) {
        const SerieCompacta<std::int64_t> s(valores);
        ASSERT_EQ(s.size(), valores.size());
        EXPECT_EQ(s.valores(), valores);
        for (std::size_t i = 0; i < valores.size(); ++i) {
            EXPECT_EQ(s[i], valores[i]) << i;
        }
    }
    const std::vector<std::uint64_t> offsets = {
        0, 127, 128, 16383, 16384, 1u << 30, std::numeric_limits<std::uint64_t>::max(), 5};
    const SerieCompacta<std::uint64_t> s(offsets);
    EXPECT_EQ(std::vector<std::uint64_t>(s.begin(), s.end()), offsets);
    EXPECT_EQ(s, SerieCompacta<std::uint64_t>(offsets));
    EXPECT_NE(s, SerieCompacta<std::uint64_t>({0, 127}));
}

// Lists of up to 16 bytes are held within the object, longer ones outside it:
// both survive copies, moves and assignments between them.
TEST(NumerosPorAncho, KeepsItsValuesThroughCopiesAndMoves) {
    std::vector<std::uint32_t> dieciseis;  // one byte each: held within
    std::vector<std::uint32_t> diecisiete; // one byte each: held outside
    for (std::uint32_t i = 0; i < 17; ++i) {
        if (i < 16) {
            dieciseis.push_back(200 + i);
        }
        diecisiete.push_back(100 + i);
    }
    for (const auto& valores : {dieciseis, diecisiete, std::vector<std::uint32_t>(9, 70000)}) {
        const NumerosPorAncho original(valores);
        NumerosPorAncho copia = original;
        NumerosPorAncho movida = std::move(copia);
        EXPECT_EQ(movida.valores(), valores);
        EXPECT_TRUE(copia.empty()); // NOLINT: what a move leaves is defined here
        NumerosPorAncho otra({1});
        otra = movida;
        EXPECT_EQ(otra, original);
        otra = NumerosPorAncho({5, 6});
        EXPECT_EQ(otra.valores(), (std::vector<std::uint32_t>{5, 6}));
        movida = NumerosPorAncho(diecisiete);
        EXPECT_EQ(movida.valores(), diecisiete);
        movida = original;
        EXPECT_EQ(movida, original);
    }
    // A series whose bytes are held outside, copied and compared.
    std::vector<std::int64_t> tiempos;
    for (std::int64_t t = 0; t < 40; ++t) {
        tiempos.push_back(1717000000000 + t * 3600000);
    }
    const SerieCompacta<std::int64_t> s(tiempos);
    SerieCompacta<std::int64_t> c = s;
    EXPECT_EQ(c, s);
    c = SerieCompacta<std::int64_t>({1});
    EXPECT_NE(c, s);
    c = std::move(SerieCompacta<std::int64_t>(s));
    EXPECT_EQ(c.valores(), tiempos);
}

} // namespace
} // namespace tessary
