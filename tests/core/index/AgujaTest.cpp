#include "core/index/Aguja.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tessary {
namespace {

using detalle::Aguja;
using detalle::buscarAguja;

std::size_t buscar(std::string_view pajar, Aguja a, std::size_t desde = 0) {
    const char* r = buscarAguja(pajar.data() + desde, pajar.data() + pajar.size(), a);
    return r == nullptr ? std::string_view::npos : static_cast<std::size_t>(r - pajar.data());
}

TEST(Aguja, FindsTheFirstOccurrence) {
    const std::string largo = std::string(100, 'x') + "aiTitle" + std::string(50, 'x') + "aiTitle";
    const struct {
        std::string pajar;
        Aguja aguja;
        std::size_t esperado;
    } casos[] = {
        {largo, {"aiTitle", 1, 2}, 100},
        {largo, {"aiTitle"}, 100},
        {std::string(63, 'x') + "\"cwd\"", {"\"cwd\"", 1, 2}, 63}, // right after the 64-byte loop
        {std::string(64, 'a') + "ab", {"ab"}, 64},
        {"aiTitl", {"aiTitle"}, std::string_view::npos}, // shorter than the needle
        {"a\"cwd", {"\"cwd\""}, std::string_view::npos}, // cut at the end
        {"xyz", {"y"}, 1},
        {"xyz", {""}, 0},
        {std::string(200, 'e') + "aiTitlf", {"aiTitle", 1, 2}, std::string_view::npos},
        {"caf\xC3\xA9", {"\xC3\xA9"}, 3}, // bytes above 0x7F
    };
    for (const auto& c : casos) {
        EXPECT_EQ(buscar(c.pajar, c.aguja), c.esperado) << c.pajar << " / " << c.aguja.texto;
    }
}

// Against std::string_view::find and rfind on texts of a small alphabet, where partial
// matches abound, with every choice of the two bytes tested first; backwards
// both with the CPU's wide vectors and without.
TEST(Aguja, AgreesWithFindAndRfindEverywhere) {
    std::mt19937 azar(12345);
    for (int caso = 0; caso < 40000; ++caso) {
        detalle::busquedaAncha() = caso % 2 == 0;
        std::string pajar(azar() % 300, 'a');
        for (char& c : pajar) {
            c = "ab\n"[azar() % 3];
        }
        std::string aguja(1 + azar() % 6, 'a');
        for (char& c : aguja) {
            c = "ab"[azar() % 2];
        }
        const std::size_t desde = azar() % (pajar.size() + 1);
        const Aguja a{aguja, azar() % 7, azar() % 7};
        ASSERT_EQ(buscar(pajar, a, desde), std::string_view(pajar).find(aguja, desde))
            << pajar << " / " << aguja << " from " << desde;
        // And the last one, in [desde, end).
        const char* r =
            detalle::buscarAgujaAtras(pajar.data() + desde, pajar.data() + pajar.size(), a);
        const std::size_t ultima = std::string_view(pajar).substr(desde).rfind(aguja);
        ASSERT_EQ(r == nullptr ? std::string_view::npos
                               : static_cast<std::size_t>(r - pajar.data()) - desde,
                  ultima)
            << pajar << " / " << aguja << " backwards from " << desde << ", wide "
            << detalle::busquedaAncha();
    }
    detalle::busquedaAncha() = true;
}

} // namespace
} // namespace tessary
