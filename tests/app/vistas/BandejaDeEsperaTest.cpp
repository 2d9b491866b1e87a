// The tray icon follows a live-session file rewritten from busy to waiting and
// back: its badge and its tooltip, with no refresh asked for.

#include "app/ApoyoDelPanel.hpp"

#include "app/Delegado.hpp"
#include "app/panel/PanelView.hpp"
#include "app/panel/VentanaDelPanel.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tessary::app {
namespace {

class SinBanderas final : public AlmacenDeBanderas {
public:
    // Not a first launch: no panel opens by itself.
    bool bandera(std::string_view) const override { return true; }
    // Nothing is kept: bandera gives the same answer whatever has been marked.
    void marcar(std::string_view) override {}
};

// The id must match the first session given to the index, as that is what ties the file to it. The
// rename makes the new content appear whole.
void escribirViva(const std::filesystem::path& dir, const char* status) {
    const auto tmp = dir / "1.json.tmp";
    std::ofstream(tmp) << "{\"pid\":" << ::getpid()
                       << ",\"sessionId\":\"aaaaaaaa-1111-4111-8111-111111111111\",\"cwd\":\"/w\","
                          "\"status\":\""
                       << status << "\"}";
    std::filesystem::rename(tmp, dir / "1.json");
}

// Starts the application's delegate over a scripted index and a real directory, then rewrites the
// live file and checks badge, tooltip and icon after each change.
TEST(BandejaDeEspera, TheBadgeAndTheTooltipFollowTheFile) {
    // No notification may reach the desktop of whoever runs the tests.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Declared before the delegate, like the scenario and the flags, so that all of them outlive
    // it.
    prueba::DirectorioTemporal dir;
    const auto sesiones = dir.ruta() / "sessions";
    std::filesystem::create_directories(sesiones);
    escribirViva(sesiones, "busy");

    prueba::Escenario escenario;
    escenario.directorioDeSesiones = sesiones.string();
    Session s = prueba::sesion("Fix the login loop", "/w", "aaaaaaaa-1111-4111-8111-111111111111");
    // State and pid agree with the file already written, so the start is quiet and the first
    // change seen is the test's own.
    s.liveState = LiveState::busy;
    s.pid = ::getpid();
    escenario.indice.poner(IndexResult{{s, prueba::sesion("Other", "/v", "b")}, {}});
    SinBanderas banderas;
    Delegado delegado(AccionesDeAjustes{}, banderas, escenario.entorno());
    delegado.arrancar(); // reads the list once
    // First the build is counted, then the refresh must end: checking only one of the two could
    // look at a list not yet published.
    ASSERT_TRUE(QTest::qWaitFor([&] { return escenario.indice.construcciones() == 1; }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !delegado.ventana().panel().modelo().refrescando(); }, 5000));
    EXPECT_FALSE(delegado.conInsignia());
    EXPECT_EQ(delegado.icono().toolTip(), QStringLiteral("Tessary"));
    // Identifies the icon's contents, so the comparisons below need no look at pixels.
    const qint64 sinInsignia = delegado.icono().icon().cacheKey();

    escribirViva(sesiones, "waiting");
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegado.conInsignia(); }, 5000));
    // Only the waiting session is named; "Other" adds no line.
    EXPECT_EQ(delegado.icono().toolTip(), QStringLiteral("Tessary\nFix the login loop needs you"));
    EXPECT_NE(delegado.icono().icon().cacheKey(), sinInsignia);

    escribirViva(sesiones, "busy");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegado.conInsignia(); }, 5000));
    EXPECT_EQ(delegado.icono().toolTip(), QStringLiteral("Tessary"));
    // The same key means the very icon from before is back, not a new one drawn to look alike.
    EXPECT_EQ(delegado.icono().icon().cacheKey(), sinInsignia);
    // Still the build made at the start: both changes came through the live file alone.
    EXPECT_EQ(escenario.indice.construcciones(), 1);
}

} // namespace
} // namespace tessary::app
