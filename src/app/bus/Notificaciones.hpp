#pragma once
// Desktop notifications: org.freedesktop.Notifications on the session bus.
// Without a bus or without a notification server nothing is shown and
// nothing fails.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

namespace tessary::app {

class Notificaciones : public QObject {
    Q_OBJECT

public:
    explicit Notificaciones(QDBusConnection bus, QObject* parent = nullptr);

    // Shows a notification whose click (its default action) gives `clave` back
    // through `activada`. Plain text: escaped where the server reads markup.
    void avisar(const QString& resumen, const QString& cuerpo, const QString& clave);

    // Whether a notification can be sent at all (a connected bus).
    bool hayBus() const { return bus_.isConnected(); }

signals:
    void activada(const QString& clave);

private slots:
    void alInvocarAccion(uint id, const QString& accion);
    void alCerrar(uint id, uint razon);

private:
    QDBusConnection bus_;
    // The server's ids of the notifications still shown, and their keys.
    QHash<uint, QString> claves_;
    // Until the server says otherwise, text is escaped as for markup.
    bool marcado_ = true;
};

} // namespace tessary::app
