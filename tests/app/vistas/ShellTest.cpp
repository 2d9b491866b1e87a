// The shell's pieces that need no tray: where the panel goes, and one
// instance per user over a local socket.

#include "app/Colocacion.hpp"
#include "app/InstanciaUnica.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessary::app {
namespace {

// Checks the corner colocarPanel picks for a 440 by 560 panel. An icon centres the panel on
// itself: QRect(1500, 2, 24, 24) has its integer centre at x 1511, so the left edge is 1511 - 220
// = 1291, and the top is 4 pixels below the icon, at 30. Without an icon the pointer plays that
// part, and with neither the panel sits 8 pixels in from the top-right corner.
TEST(Colocacion, UnderTheIconAboveItOrNearThePointer) {
    const QSize panel(440, 560);
    const QRect pantalla(0, 0, 1920, 1080);
    // The same screen less a bar 28 pixels high, so no panel may start above y 28.
    const QRect conBarraArriba(0, 28, 1920, 1052);
    struct Caso {
        const char* nombre;
        QRect icono;
        std::optional<QPoint> puntero;
        QRect disponible;
        QPoint esquina;
    };
    // The edge cases show the clamping. The icon at x 1900 would give 1909 - 220 = 1689, which
    // runs past 1920, so the panel moves back to 1480; its top would be 26 and is pushed down to
    // 28. When the panel is larger than the screen both ends cannot fit, and the top-left corner
    // wins.
    const Caso casos[] = {
        {"under an icon at the top", QRect(1500, 2, 24, 24), std::nullopt, conBarraArriba,
         QPoint(1511 - 220, 26 + 4)},
        {"above an icon at the bottom", QRect(1500, 1056, 24, 24), std::nullopt,
         QRect(0, 0, 1920, 1052), QPoint(1511 - 220, 1056 - 4 - 560)},
        {"kept on screen at the right edge", QRect(1900, 2, 20, 20), std::nullopt, conBarraArriba,
         QPoint(1920 - 440, 28)},
        {"kept on screen at the left edge", QRect(0, 2, 20, 20), std::nullopt, conBarraArriba,
         QPoint(0, 28)},
        {"near the pointer without an icon", QRect(), QPoint(800, 10), pantalla,
         QPoint(800 - 220, 14)},
        {"above the pointer in the lower half", QRect(), QPoint(800, 1070), pantalla,
         QPoint(800 - 220, 1070 - 4 - 560)},
        {"the top-right corner otherwise", QRect(), std::nullopt, conBarraArriba,
         QPoint(1920 - 8 - 440, 28 + 8)},
        {"a screen smaller than the panel", QRect(), std::nullopt, QRect(0, 0, 400, 500),
         QPoint(0, 0)},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(colocarPanel(panel, c.icono, c.puntero, c.disponible), c.esquina) << c.nombre;
    }
}

class Instancia : public ::testing::Test {
protected:
    // Gives the same path on every call within a test, which is how two instances, or an instance
    // and a leftover file, meet. The directory is new for each test and is deleted with the
    // fixture.
    QString ruta() const { return QDir(dir_.path()).filePath(QStringLiteral("t.socket")); }
    QTemporaryDir dir_;
};

TEST_F(Instancia, ASecondLaunchAsksTheFirstToShowItsPanel) {
    InstanciaUnica primera(ruta());
    ASSERT_EQ(primera.arrancar(), InstanciaUnica::Arranque::primera);
    QSignalSpy pedidos(&primera, &InstanciaUnica::mostrarPedido);

    // The second launch blocks on its answer: it runs on a thread of its own
    // while this one's event loop serves the first.
    std::expected<InstanciaUnica::Arranque, QString> segunda;
    // The second instance is created inside the thread because Qt objects belong to the thread
    // that makes them.
    std::thread hilo([&] {
        InstanciaUnica otra(ruta());
        segunda = otra.arrancar();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pedidos.size() == 1; }, 5000));
    // Keeps the event loop turning a little longer so the first instance can finish its answer;
    // join stops this loop from running.
    QTest::qWait(20);
    // The join also orders the thread's write to segunda before the read below, so no lock is
    // needed.
    hilo.join();
    EXPECT_EQ(segunda, InstanciaUnica::Arranque::otraCorriendo);
}

TEST_F(Instancia, AStaleSocketDoesNotBlockTheNextStart) {
    // A socket file nobody listens on, as a crashed run leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un dir{};
    dir.sun_family = AF_UNIX;
    const QByteArray r = QFile::encodeName(ruta());
    std::memcpy(dir.sun_path, r.constData(), std::size_t(r.size()));
    // Binding creates the file and closing the descriptor does not remove it. The path was copied
    // without its final null, which the zeroed structure supplies.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(ruta()));

    InstanciaUnica nueva(ruta());
    EXPECT_EQ(nueva.arrancar(), InstanciaUnica::Arranque::primera);
}

// Whatever else stands at the socket's path is left alone and named.
TEST_F(Instancia, SomethingElseAtTheSocketsPathIsNamedNotRemoved) {
    // Both rounds use the same path, so each removes its own obstacle at the end or the next could
    // not create its own.
    for (const bool directorio : {true, false}) {
        if (directorio) {
            ASSERT_TRUE(QDir().mkdir(ruta()));
        } else {
            // The block ends before the instance starts, so the file is already written and closed
            // by then.
            QFile archivo(ruta());
            ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
            archivo.write("kept");
        }
        InstanciaUnica nueva(ruta());
        const auto r = nueva.arrancar();
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().contains(directorio ? QStringLiteral("a directory")
                                                  : QStringLiteral("a file")))
            << r.error().toStdString();
        EXPECT_TRUE(QFileInfo::exists(ruta()));
        if (directorio) {
            ASSERT_TRUE(QDir().rmdir(ruta()));
        } else {
            ASSERT_TRUE(QFile::remove(ruta()));
        }
    }
}

TEST_F(Instancia, TheSocketIsPrivate) {
    const QByteArray antes = qgetenv("XDG_RUNTIME_DIR");
    // A runtime directory others can enter is not used.
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    const auto abierta = InstanciaUnica::rutaDelSocket();
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0700);
    const auto cerrada = InstanciaUnica::rutaDelSocket();
    // Restored before the assertions, since a failed ASSERT leaves the test at once.
    qputenv("XDG_RUNTIME_DIR", antes);
    ASSERT_TRUE(abierta.has_value()) << abierta.error().toStdString();
    // An open directory is not an error: another location is returned.
    EXPECT_FALSE(abierta->startsWith(dir_.path()));
    ASSERT_TRUE(cerrada.has_value());
    EXPECT_TRUE(cerrada->startsWith(dir_.path()));
}

} // namespace
} // namespace tessary::app
