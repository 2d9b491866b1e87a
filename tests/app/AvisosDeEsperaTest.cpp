// Which sessions bring a notification, and when.

#include "app/ApoyoDelPanel.hpp"

#include "app/AvisosDeEspera.hpp"

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

using namespace std::chrono_literals;

// The id also ends the title, so con("b", ...) is titled "T-b". Only a session that is not dead
// gets a pid.
Session con(const char* id, LiveState estado, std::string cwd = "/w") {
    Session s = prueba::sesion(std::string("T-") + id, std::move(cwd), id);
    s.liveState = estado;
    if (estado != LiveState::dead) {
        s.pid = 10;
    }
    return s;
}

// Members initialise in declaration order, so escenario must precede modelo, and modelo and
// preferencias must precede avisos. The two callbacks hold `this`, so an Avisos must stay where it
// was built. The clock is the plain field ahora, which moves only when a test moves it.
struct Avisos {
    prueba::Escenario escenario;
    PreferenciasEnMemoria preferencias;
    ModeloDeVista modelo{escenario.entorno()};
    std::chrono::steady_clock::time_point ahora{};
    std::vector<std::tuple<std::string, std::string, std::string>> enviados;
    AvisosDeEspera avisos{modelo, preferencias,
                          [this](const QString& r, const QString& c, const std::string& id) {
                              enviados.emplace_back(r.toStdString(), c.toStdString(), id);
                          },
                          [this] { return ahora; }};

    // One reading: it replaces the whole index and waits for the refresh, so a test can look at
    // enviados as soon as this returns.
    void leer(std::vector<Session> sesiones) {
        escenario.indice.poner(IndexResult{std::move(sesiones), {}});
        prueba::refrescarYEsperar(modelo);
    }
};

TEST(AvisosDeEspera, OnlySessionsThatStartWaitingOncePerMinute) {
    Avisos a;
    // Already waiting at the first reading: no notification.
    a.leer({con("a", LiveState::waiting), con("b", LiveState::busy)});
    EXPECT_TRUE(a.enviados.empty());
    a.leer({con("a", LiveState::waiting), con("b", LiveState::waiting, "/srv/<b>&")});
    ASSERT_EQ(a.enviados.size(), 1u);
    EXPECT_EQ(a.enviados[0], std::make_tuple(std::string("T-b needs you"), std::string("/srv/<b>&"),
                                             std::string("claude:b")));
    // Back to work and waiting again within the minute: nothing; after it, again.
    a.leer({con("a", LiveState::waiting), con("b", LiveState::busy)});
    // b's notification went out at 0 s, so at 59 s a new start of waiting still falls inside its
    // minute.
    a.ahora += 59s;
    a.leer({con("a", LiveState::waiting), con("b", LiveState::waiting)});
    EXPECT_EQ(a.enviados.size(), 1u);
    // Both must be seen not waiting first, or the next reading would hold no start. At 59 + 2 = 61
    // s b's minute is over, while a, waiting since the baseline, has had no notification yet.
    a.leer({con("a", LiveState::idle), con("b", LiveState::busy)});
    a.ahora += 2s;
    a.leer({con("a", LiveState::waiting), con("b", LiveState::waiting)});
    ASSERT_EQ(a.enviados.size(), 3u);
    EXPECT_EQ(std::get<2>(a.enviados[1]), "claude:a");
    EXPECT_EQ(std::get<2>(a.enviados[2]), "claude:b");
}

TEST(AvisosDeEspera, TheSettingTurnsThemOffAndTheLanguageIsTheInterfaces) {
    Avisos a;
    EXPECT_TRUE(avisarEspera(a.preferencias));
    a.leer({con("a", LiveState::busy)});
    ASSERT_TRUE(a.preferencias.escribir(claveAvisarEspera, false));
    EXPECT_FALSE(avisarEspera(a.preferencias));
    a.leer({con("a", LiveState::waiting)});
    EXPECT_TRUE(a.enviados.empty());
    // Turned on while it waits: it was not a start of waiting any more.
    ASSERT_TRUE(a.preferencias.escribir(claveAvisarEspera, true));
    // The change from busy to waiting was read while the setting was off, so this reading finds no
    // change to announce.
    a.leer({con("a", LiveState::waiting)});
    EXPECT_TRUE(a.enviados.empty());
    a.escenario.idioma.setIdioma(Idioma::es);
    a.leer({con("a", LiveState::busy)});
    a.leer({con("a", LiveState::waiting)});
    ASSERT_EQ(a.enviados.size(), 1u);
    EXPECT_EQ(std::get<0>(a.enviados[0]), "T-a te necesita");
    // A string where a boolean belongs is not "off".
    ASSERT_TRUE(a.preferencias.escribir(claveAvisarEspera, std::string("false")));
    EXPECT_TRUE(avisarEspera(a.preferencias));
}

TEST(AvisosDeEspera, AnEmptyFirstListIsTheBaselineToo) {
    Avisos a;
    a.leer({});
    // The empty list was the first reading, so a session that appears already waiting in the
    // second counts as a start.
    a.leer({con("a", LiveState::waiting)});
    EXPECT_EQ(a.enviados.size(), 1u);
}

} // namespace
} // namespace tessary::app
