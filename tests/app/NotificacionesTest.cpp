// Notifications over a session bus of the test's own (a real dbus-daemon),
// with a small notification server on another connection.

#include "app/bus/Notificaciones.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace tessary::app {

// What the desktop's notification server would be; it remembers each call.
class ServidorDeNotificaciones : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // What the tests compare of one call. The id to replace and the timeout are left unnamed in
    // Notify and dropped.
    struct Llamada {
        QString app, icono, resumen, cuerpo;
        QStringList acciones;
        QVariantMap pistas;
    };
    QList<Llamada> llamadas;
    // A test that wants another answer changes this before it builds the client, as the plain-text
    // one does.
    QStringList capacidades{QStringLiteral("actions"), QStringLiteral("body-markup")};

public slots:
    // QtDBus matches an incoming call to this slot by its argument types, so their order and types
    // must stay those of the standard Notify: changing one makes the call fail instead of being
    // recorded.
    uint Notify(const QString& app, uint, const QString& icono, const QString& resumen,
                const QString& cuerpo, const QStringList& acciones, const QVariantMap& pistas,
                int) {
        llamadas.append({app, icono, resumen, cuerpo, acciones, pistas});
        // Counted after the append, so the first notification gets 42, the second 43. The click
        // test relies on that 42.
        return uint(41 + llamadas.size());
    }
    QStringList GetCapabilities() { return capacidades; }
};

namespace {

// A dbus-daemon of the test's own; skipped where there is none.
class BusPropio : public ::testing::Test {
protected:
    void SetUp() override {
        const QString programa = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (programa.isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
        }
        // Without a fork the daemon stays the child that TearDown kills. It prints its address on
        // standard output, the only way the test learns where to connect.
        daemon_.start(programa, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon_.waitForStarted(5000));
        // Waits for a whole line, as a partial read would give a cut address. qWaitFor runs the
        // event loop meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 5000));
        direccion_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    void TearDown() override {
        // Qt keeps connections by name for the whole process. Unless they are dropped here, the
        // next test asking for "tessary" would get the old one, tied to a dead daemon.
        for (const QString& n : nombres_) {
            QDBusConnection::disconnectFromBus(n);
        }
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    // Each name must be used once per test; it is noted down so that TearDown can close it.
    QDBusConnection conectar(const QString& nombre) {
        nombres_ << nombre;
        return QDBusConnection::connectToBus(direccion_, nombre);
    }
    QDBusConnection servidor(ServidorDeNotificaciones& s) {
        QDBusConnection c = conectar(QStringLiteral("servidor"));
        // The object goes up before the name is taken, so whoever sees the name finds something
        // behind it. These are EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(c.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &s,
                                     QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(c.registerService(QStringLiteral("org.freedesktop.Notifications")));
        return c;
    }
    // Broadcasts a click as a server would. Any connection can send it, which is what lets a test
    // play an impostor.
    static void accion(QDBusConnection& c, uint id, const QString& clave) {
        QDBusMessage m = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        m << id << clave;
        c.send(m);
    }

    QProcess daemon_;
    QString direccion_;
    QStringList nombres_;
};

TEST_F(BusPropio, ANotificationAndItsClickComeBackWithTheirKey) {
    ServidorDeNotificaciones s;
    QDBusConnection srv = servidor(s);
    Notificaciones n(conectar(QStringLiteral("tessary")));
    QSignalSpy activadas(&n, &Notificaciones::activada);
    QTest::qWait(100); // the capabilities' answer
    n.avisar(QStringLiteral("Fix <it> needs you"), QStringLiteral("~/a&b <i>"),
             QStringLiteral("claude:abc"));
    // Notify runs as a slot in this same thread, so the call is only recorded while the event loop
    // turns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.llamadas.size() == 1; }, 5000));
    const auto& l = s.llamadas[0];
    EXPECT_EQ(l.app, QStringLiteral("Tessary"));
    EXPECT_EQ(l.resumen, QStringLiteral("Fix <it> needs you")); // the summary is never markup
    // The server announced "body-markup", so the body must arrive escaped: & becomes &amp; and <
    // becomes &lt;.
    EXPECT_EQ(l.cuerpo, QStringLiteral("~/a&amp;b &lt;i&gt;"));
    // Actions travel as pairs of key and label: this is a single action, "default", labelled
    // "Tessary".
    EXPECT_EQ(l.acciones, (QStringList{QStringLiteral("default"), QStringLiteral("Tessary")}));
    EXPECT_EQ(l.pistas.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral(TESSARY_BUNDLE_ID));
    QTest::qWait(100); // the reply with the server's id

    // Another client sending the server's signal is not the server.
    QDBusConnection intruso = conectar(QStringLiteral("intruso"));
    // Id and key are the right ones here, so the sender alone can make it be ignored.
    accion(intruso, 42, QStringLiteral("default"));
    // Another action, and another notification's id, are not a click on ours.
    accion(srv, 42, QStringLiteral("other"));
    accion(srv, 7, QStringLiteral("default"));
    // An absence cannot be waited for, hence a fixed pause. The valid click below then shows that
    // the subscription was working, so the zero means something.
    QTest::qWait(200);
    EXPECT_EQ(activadas.count(), 0);
    accion(srv, 42, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activadas.count() == 1; }, 5000));
    // The signal carries the key given to avisar as its third argument, not the server's id.
    EXPECT_EQ(activadas[0][0].toString(), QStringLiteral("claude:abc"));
}

TEST_F(BusPropio, PlainTextWhereTheServerReadsNoMarkup) {
    ServidorDeNotificaciones s;
    s.capacidades = {QStringLiteral("actions")};
    // The returned connection can be discarded: Qt holds it open under its name until TearDown
    // disconnects it.
    servidor(s);
    Notificaciones n(conectar(QStringLiteral("tessary")));
    QTest::qWait(200);
    n.avisar(QStringLiteral("t"), QStringLiteral("~/a&b"), QStringLiteral("k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.llamadas.size() == 1; }, 5000));
    EXPECT_EQ(s.llamadas[0].cuerpo, QStringLiteral("~/a&b"));
}

// hayBus speaks of the bus, not of a server on it: it is true with a daemon and nobody registered.
// The calls to avisar have no result to check; the test passes if they return and nothing breaks.
TEST_F(BusPropio, WithoutAServerOrWithoutABusNothingFails) {
    Notificaciones n(conectar(QStringLiteral("tessary")));
    EXPECT_TRUE(n.hayBus());
    n.avisar(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("k"));
    QTest::qWait(200);
    // No connection was ever opened under this name, so Qt hands back one that is not connected.
    Notificaciones sinBus(QDBusConnection(QStringLiteral("none")));
    EXPECT_FALSE(sinBus.hayBus());
    sinBus.avisar(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("k"));
}

} // namespace
} // namespace tessary::app

#include "NotificacionesTest.moc"
