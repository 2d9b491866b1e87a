// The desktops' search: the panel's matching, the best first, at most five.

#include "app/ApoyoDelPanel.hpp"

#include "app/bus/ResultadosDeBusqueda.hpp"

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

TEST(ResultadosDeBusqueda, TitlesHoldingEveryWordFirstThenListOrderAtMostFive) {
    prueba::Escenario escenario;
    std::vector<Session> sesiones;
    // Latest first: "api" in the directory only for the first three, in the title for the rest.
    for (int i = 0; i < 8; ++i) {
        sesiones.push_back(i < 3 ? prueba::sesion("Fix login " + std::to_string(i), "/srv/api",
                                                  "d" + std::to_string(i))
                                 : prueba::sesion("API login " + std::to_string(i), "/srv/x",
                                                  "t" + std::to_string(i)));
    }
    sesiones.push_back(prueba::sesion("Caf\u00E9 men\u00FA", "/srv/y", "c"));
    prueba::PanelCargado p(escenario, IndexResult{sesiones, {}});
    const ResultadosDeBusqueda r(p.modelo);
    const auto ids = [&](QStringList palabras) {
        std::vector<std::string> v;
        for (const Session* s : r.buscar(palabras)) {
            v.push_back(*s->sessionId);
        }
        return v;
    };
    EXPECT_EQ(ids({QStringLiteral("login"), QStringLiteral("api")}),
              (std::vector<std::string>{"t3", "t4", "t5", "t6", "t7"}));
    EXPECT_EQ(ids({QStringLiteral("fix"), QStringLiteral("API")}),
              (std::vector<std::string>{"d0", "d1", "d2"}));
    EXPECT_EQ(ids({QStringLiteral("CAFE"), QStringLiteral("menu")}), std::vector<std::string>{"c"});
    EXPECT_TRUE(ids({}).empty());
    EXPECT_TRUE(ids({QStringLiteral("  ")}).empty());
    EXPECT_TRUE(ids({QStringLiteral("zzz")}).empty());
    // The panel's own query plays no part.
    p.modelo.setConsulta("zzz");
    EXPECT_EQ(ids({QStringLiteral("cafe")}), std::vector<std::string>{"c"});
}

} // namespace
} // namespace tessary::app
