#pragma once
// The shell: the tray icon with its menu, the panel's window, the first
// launch, and a later launch's request to show the panel. Where no tray is
// available the panel itself is how the application is reached: it opens at
// every launch.

#include "app/panel/EstadoDelPanel.hpp"
#include "app/panel/ModeloDeVista.hpp"
#include "core/platform/Preferencias.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;
class QTimer;

namespace tessary::app {

class AvisosDeEspera;
class Notificaciones;
class VentanaDelPanel;

// What the shell does with the settings window.
struct AccionesDeAjustes {
    std::function<void()> mostrar = [] {};
    std::function<void()> ocultar = [] {};
};

class Delegado : public QObject {
    Q_OBJECT

public:
    // How long after start the first launch opens the panel by itself.
    static constexpr int esperaDelPrimerArranque = 350;

    Delegado(AccionesDeAjustes ajustes, AlmacenDeBanderas& banderas, EntornoDelPanel entorno = {},
             QObject* parent = nullptr);
    ~Delegado() override;

    // Launch finished: the panel's window, the tray icon, the first-launch
    // decision (and, without a tray, the panel at once).
    void arrancar();

    // Tray click: toggles the panel, or the menu with Ctrl held.
    void clickEnLaBarra(Qt::KeyboardModifiers modificadores);
    // Shows the panel with keyboard focus; `desdeLaBandeja` when a tray click
    // asked for it (then the pointer is near the icon).
    void mostrar(bool desdeLaBandeja = false);
    void ocultarElPanel();
    // The panel and the settings window (Escape, a successful opening).
    void ocultarLaAplicacion();
    // Pops the menu up beside the tray icon, else at `donde`.
    void mostrarMenu(QPoint donde);
    void abrirAjustes();
    void salir();
    // A later launch of tessary asked for the panel.
    void reabrir();

    VentanaDelPanel& ventana() { return *ventana_; }
    QSystemTrayIcon& icono() { return *icono_; }
    QMenu& menu() { return *menu_; }
    bool hayBandeja() const;

    // Opens the session `id` as a click on its notification or a desktop search
    // result asks: as Return would (a running session's terminal brought
    // forward); where that cannot be done, the panel with the session
    // selected and the reason. An id that is not among the current sessions
    // is ignored: it came from outside.
    void activarSesion(const std::string& id);
    // The panel with `consulta` typed in the search field.
    void buscar(const std::string& consulta);
    // Serves the desktops' search (GNOME Shell, KRunner) on `bus` under the
    // application's id as bus name; false when the name is taken or there is
    // no bus. arrancar() does it on the session bus.
    bool servirEnElBus(QDBusConnection bus);
    // The object paths served: "/" + the id with dots as slashes + "/" + what.
    static QString rutaEnElBus(const char* que);

    // Whether the icon carries the badge of a waiting session.
    bool conInsignia() const { return conInsignia_; }

private:
    void rehacerMenu();
    // The menu's top-left corner: beside the tray icon where the tray tells
    // where it is, else by `puntero`; inside the screen.
    QPoint dondeVaElMenu(QPoint puntero) const;
    // The icon's badge and tooltip, from the sessions that wait now.
    void actualizarIcono();
    void alActivarIcono(QSystemTrayIcon::ActivationReason razon);

    AccionesDeAjustes ajustes_;
    AlmacenDeBanderas& banderas_;
    EstadoDelPanel estado_;
    std::unique_ptr<VentanaDelPanel> ventana_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icono_ = nullptr;
    QTimer* primeraVez_ = nullptr;
    bool conInsignia_ = false;
    Notificaciones* notificaciones_ = nullptr;
    AvisosDeEspera* avisos_ = nullptr;
};

} // namespace tessary::app
