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

} // namespace
} // namespace tessary
