/*
 * Sends desktop notifications over D-Bus and turns a click on one into activada with the caller's
 * key. The constructor subscribes to the server's signals and asks for its capabilities; avisar
 * sends the text and, when the reply brings the server's id, stores the key under it in claves_. A
 * later click looks the key up by that id, and the closing signal removes it. The replies arrive
 * through the event loop, after the calls have returned.
 */
#include "app/bus/Notificaciones.hpp"

#include "app/Identidad.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tessary::app {

namespace {

const QString servicio = QStringLiteral("org.freedesktop.Notifications");
const QString ruta = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaz = QStringLiteral("org.freedesktop.Notifications");

} // namespace

Notificaciones::Notificaciones(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        return;
    }
    // Signals of the server only: another client cannot claim our clicks.
    bus_.connect(servicio, ruta, interfaz, QStringLiteral("ActionInvoked"), this,
                 SLOT(alInvocarAccion(uint, QString)));
    // SLOT matches by text at run time, so renaming the slot or changing its parameters without
    // changing this string breaks the connection without a compile error.
    bus_.connect(servicio, ruta, interfaz, QStringLiteral("NotificationClosed"), this,
                 SLOT(alCerrar(uint, uint)));
    auto* vigia = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(servicio, ruta, interfaz,
                                                      QStringLiteral("GetCapabilities"))),
        this);
    // An error reply leaves marcado_ as it was, so the body is still escaped. The watcher is freed
    // with deleteLater because it is still emitting its own signal here.
    connect(vigia, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> r = *w;
        if (r.isValid()) {
            marcado_ = r.value().contains(QStringLiteral("body-markup"));
        }
    });
}

void Notificaciones::avisar(const QString& resumen, const QString& cuerpo, const QString& clave) {
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage m =
        QDBusMessage::createMethodCall(servicio, ruta, interfaz, QStringLiteral("Notify"));
    QVariantMap pistas;
    pistas.insert(QStringLiteral("desktop-entry"), idDeAplicacion());
    // The urgency hint is a byte in the notification specification; a plain int would travel as
    // another D-Bus type.
    pistas.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // The summary is never markup; the body may be.
    const QString texto = marcado_ ? cuerpo.toHtmlEscaped() : cuerpo;
    // The casts fix the D-Bus types of the arguments. The 0 replaces no earlier notification, and
    // -1 leaves the duration to the server.
    m << nombreDeAplicacion() << uint(0) << idDeAplicacion() << resumen << texto
      << QStringList{QStringLiteral("default"), nombreDeAplicacion()} << pistas << int(-1);
    auto* vigia = new QDBusPendingCallWatcher(bus_.asyncCall(m), this);
    // The key is captured by copy, since the reply comes after avisar has returned and its
    // reference may be gone.
    connect(vigia, &QDBusPendingCallWatcher::finished, this,
            [this, clave](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> r = *w;
                if (r.isValid()) {
                    claves_.insert(r.value(), clave);
                }
                // No server (or a failing one): the notification is simply not shown.
            });
}

void Notificaciones::alInvocarAccion(uint id, const QString& accion) {
    const auto c = claves_.constFind(id);
    if (c == claves_.constEnd() || accion != QStringLiteral("default")) {
        return; // not ours, or not the click on it
    }
    // Copied before emitting, because a slot that lets claves_ change would leave the iterator
    // dangling. The entry itself stays until the server reports the closing.
    const QString clave = *c;
    emit activada(clave);
}

// Whatever the reason for closing, the key goes; an id that is not in the table changes nothing.
void Notificaciones::alCerrar(uint id, uint) {
    claves_.remove(id);
}

} // namespace tessary::app
