#pragma once
// One Tessary per user: the first launch listens on a local socket that only
// the user can reach; a later launch asks it to show its panel and exits.
// A socket left by a crashed run is found dead and replaced. Plain sockets
// under Qt's event loop: QtNetwork and the libraries it loads (Kerberos,
// proxies) would cost a tray application megabytes of memory for one line.

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <deque>
#include <expected>
#include <memory>

class QSocketNotifier;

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
    // The connections being served now.
    std::size_t conexionesAbiertas() const { return abiertas_.size(); }

signals:
    // A later launch asked for the panel.
    void mostrarPedido();

private:
    class Conexion;
    std::expected<Arranque, QString> escuchar();
    void atender();
    void leer(Conexion* c);
    void cerrar(Conexion* c);

    QString ruta_;
    int servidor_ = -1;
    // The socket file this instance made, to remove only that one.
    dev_t dispositivo_ = 0;
    ino_t inodo_ = 0;
    QSocketNotifier* avisoDelServidor_ = nullptr;
    std::deque<std::unique_ptr<Conexion>> abiertas_; // connections being served, oldest first
};

} // namespace tessary::app
