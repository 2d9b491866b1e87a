/*
 * Checks two helpers that shorten values for display: relativo, which turns the distance between
 * two instants into a short age, and abreviar, which writes the home directory as ~. Ages are
 * tried on both sides of each change of unit and at the ends of the clock's range, where the
 * expected text comes from diasEntre instead of from clock subtraction.
 */
#include "core/text/Presentacion.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessary::texto {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(Presentacion, RelativeAtItsBoundaries) {
    const system_clock::time_point ahora = sys_days{2025y / March / 30} + 2h;
    // hace is the age, subtracted from ahora; a negative one lies in the future and gives the
    // "ahora" text. Units round down, so 119s is still "1m".
    struct Caso {
        system_clock::duration hace;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {0s, "ahora"},
        {59s, "ahora"},
        {59s + 999ms, "ahora"},
        {60s, "1m"},
        {119s, "1m"},
        {3599s, "59m"},
        {3600s, "1h"},
        {86399s, "23h"},
        {86400s, "1d"},
        {400 * 24h + 23h, "400d"},
        {10000 * 24h, "10000d"},
        {-1ns, "ahora"},
        {-3600s, "ahora"},
        {-400 * 24h, "ahora"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.esperado);
        EXPECT_EQ(relativo(ahora - caso.hace, ahora, "ahora"), caso.esperado);
    }
}

// Whole days from a to b, computed without the clock's own arithmetic.
std::string diasEntre(system_clock::time_point a, system_clock::time_point b) {
    using Periodo = system_clock::period;
    // Each count is converted before subtracting, because max minus min does not fit in the
    // clock's integer ticks.
    const long double segundos = (static_cast<long double>(b.time_since_epoch().count()) -
                                  static_cast<long double>(a.time_since_epoch().count())) *
                                 Periodo::num / Periodo::den;
    // The cast drops the fraction, leaving whole days: with 64-bit nanosecond ticks, min to max
    // gives "213503d".
    return std::to_string(static_cast<unsigned long long>(segundos / 86400)) + "d";
}

TEST(Presentacion, RelativeAtTheExtremesDoesNotOverflow) {
    const auto min = system_clock::time_point::min();
    const auto max = system_clock::time_point::max();
    const system_clock::time_point epoca{};
    EXPECT_EQ(relativo(min, max, "ahora"), diasEntre(min, max));
    EXPECT_EQ(relativo(min, epoca, "ahora"), diasEntre(min, epoca));
    EXPECT_EQ(relativo(epoca, max, "ahora"), diasEntre(epoca, max));
    EXPECT_EQ(relativo(max, min, "ahora"), "ahora");
    EXPECT_EQ(relativo(min, min, "ahora"), "ahora");
    // The limit between 59s and 60s must hold next to the ends of the range too.
    EXPECT_EQ(relativo(max - 59s, max, "ahora"), "ahora");
    EXPECT_EQ(relativo(min, min + 60s, "ahora"), "1m");
}

// The home directory counts only at the start and as whole path components, so "/home/devtools"
// stays as it is. An empty home abbreviates nothing.
TEST(Presentacion, Abbreviating) {
    struct Caso {
        std::string ruta;
        std::string home;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {"/home/dev", "/home/dev", "~"},
        {"/home/dev/", "/home/dev", "~/"},
        {"/home/dev/code", "/home/dev", "~/code"},
        {"/home/dev/code/home/dev", "/home/dev", "~/code/home/dev"},
        {"/home/devtools", "/home/dev", "/home/devtools"},
        {"/home/de", "/home/dev", "/home/de"},
        {"/srv/home/dev", "/home/dev", "/srv/home/dev"},
        {"/", "/home/dev", "/"},
        {"", "/home/dev", ""},
        {"/home/dev", "", "/home/dev"},
        {"", "", ""},
        {"/home/dévé/código", "/home/dévé", "~/código"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ruta + " | " + caso.home);
        EXPECT_EQ(abreviar(caso.ruta, caso.home), caso.esperado);
    }
}

} // namespace
} // namespace tessary::texto
