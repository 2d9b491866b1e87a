// What the tray icon's tooltip says of the sessions that wait.

#include "app/ApoyoDelPanel.hpp"

#include "app/Espera.hpp"

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

// Checks the tooltip text built by passing sessions through queEsperan and then consejoDelIcono,
// in English and Spanish, along with the cleaning of titles. The helper here returns two sessions
// per unit asked for, a waiting one titled from S1 up and a busy one.
std::vector<Session> esperando(std::size_t cuantas) {
    std::vector<Session> r;
    for (std::size_t i = 0; i < cuantas; ++i) {
        Session s = prueba::sesion("S" + std::to_string(i + 1), "/w", "id" + std::to_string(i));
        s.liveState = LiveState::waiting;
        r.push_back(std::move(s));
        // Busy sessions alternate with the waiting ones, so a filter that let them through would
        // change both the names and the count.
        Session otra = prueba::sesion("busy" + std::to_string(i), "/w", "b" + std::to_string(i));
        otra.liveState = LiveState::busy;
        r.push_back(std::move(otra));
    }
    return r;
}

TEST(Espera, TheTooltipNamesAtMostFiveWaitingSessionsThenCountsTheRest) {
    const Textos en(Idioma::en);
    struct Caso {
        std::size_t cuantas;
        const char* texto;
    };
    // With none waiting, the name stands alone with no trailing newline; with seven, five are
    // named and 7 - 5 = 2 are counted.
    const Caso casos[] = {
        {0, "Tessary"},
        {1, "Tessary\nS1 needs you"},
        {5, "Tessary\nS1 needs you\nS2 needs you\nS3 needs you\nS4 needs you\nS5 needs you"},
        {7, "Tessary\nS1 needs you\nS2 needs you\nS3 needs you\nS4 needs you\nS5 needs you\n"
            "and 2 more"},
    };
    for (const Caso& c : casos) {
        const auto sesiones = esperando(c.cuantas);
        EXPECT_EQ(consejoDelIcono(queEsperan(sesiones), en).toStdString(), c.texto);
    }
    const auto siete = esperando(7);
    EXPECT_EQ(consejoDelIcono(queEsperan(siete), Textos(Idioma::es)).toStdString(),
              "Tessary\nS1 te necesita\nS2 te necesita\nS3 te necesita\nS4 te necesita\n"
              "S5 te necesita\ny 2 m\u00E1s");
}

TEST(Espera, TitlesFromFilesAreCutAndMadeSafe) {
    // The escape sequence lies past the 60 characters kept, so only the ellipsis shows here.
    Session s = prueba::sesion(std::string(80, 'x') + "\x1b[31m", "/w", "a");
    s.liveState = LiveState::waiting;
    const std::vector<Session> sesiones{s};
    const std::string texto =
        consejoDelIcono(queEsperan(sesiones), Textos(Idioma::en)).toStdString();
    EXPECT_EQ(texto, "Tessary\n" + std::string(60, 'x') + "\u2026 needs you");
    // The newline becomes a space, while the override and the escape byte each become U+FFFD; the
    // printable "[2J" stays.
    Session rara = prueba::sesion("two\nlines \u202Eevil\x1b[2J", "/w", "a");
    EXPECT_EQ(tituloCorto(rara).toStdString(), "two lines \uFFFDevil\uFFFD[2J");
}

} // namespace
} // namespace tessary::app
