#pragma once
// One Tessary per user: the first launch listens on a local socket that only
// the user can reach; a later launch asks it to show its panel and exits.
// A socket left by a crashed run is found dead and replaced.

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <expected>

class QLocalServer;

namespace tessary::app {

class InstanciaUnica : public QObject {
    Q_OBJECT

public:
    enum class Arranque { primera, otraCorriendo };

    // $XDG_RUNTIME_DIR/<application id>.socket when XDG_RUNTIME_DIR is an
    // absolute path to a directory of ours that nobody else can enter; else a
    // private directory of ours in the user's cache ($XDG_CACHE_HOME or
    // ~/.cache), made if needed.
    static std::expected<QString, QString> rutaDelSocket();

    explicit InstanciaUnica(QString ruta, QObject* parent = nullptr);
    ~InstanciaUnica() override;

    // Asks a running instance to show its panel (otraCorriendo once it has
    // answered, within `esperaMs`), or else becomes the one instance and listens.
    std::expected<Arranque, QString> arrancar(int esperaMs = 800);

    const QString& ruta() const { return ruta_; }

signals:
    // A later launch asked for the panel.
    void mostrarPedido();

private:
    std::expected<Arranque, QString> escuchar();
    void atender();

    QString ruta_;
    QLocalServer* servidor_ = nullptr;
    std::deque<QPointer<QLocalSocket>> abiertas_; // connections being served, oldest first
};

} // namespace tessary::app
