#include "app/Delegado.hpp"

#include "app/AvisosDeEspera.hpp"
#include "app/Colocacion.hpp"
#include "app/Espera.hpp"
#include "app/Identidad.hpp"
#include "app/bus/EjecutorDeKRunner.hpp"
#include "app/bus/Notificaciones.hpp"
#include "app/bus/ProveedorDeBusqueda.hpp"
#include "app/look/Estilo.hpp"
#include "app/look/Fuentes.hpp"
#include "app/look/MarcaDeBarra.hpp"
#include "app/look/Mostrable.hpp"
#include "app/panel/VentanaDelPanel.hpp"
#include "core/PrimerArranque.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace tessary::app {

namespace {

// "Hide the application" is the panel and the settings window, and nothing
// else: the tray icon is a top-level window too and must stay.
class ControlDelDelegado final : public ControlDeAplicacion {
public:
    explicit ControlDelDelegado(Delegado& delegado) : delegado_(delegado) {}
    void ocultar() override { delegado_.ocultarLaAplicacion(); }
    void salir() override { delegado_.salir(); }

private:
    Delegado& delegado_;
};

QScreen* pantallaEn(QPoint punto) {
    QScreen* s = QGuiApplication::screenAt(punto);
    return s != nullptr ? s : QGuiApplication::primaryScreen();
}

// The menu in the card's dark look (a StatusNotifierItem host draws its own).
void vestirMenu(QMenu& menu) {
    const auto rgba = [](QColor c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)")
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue())
            .arg(c.alpha());
    };
    QColor fondo = Estilo::tinteBase();
    fondo.setAlpha(255);
    menu.setFont(fuenteFija(12));
    menu.setStyleSheet(
        QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                       "QMenu::item { padding: 5px 16px 5px 12px; border-radius: 5px; }"
                       "QMenu::item:selected { background: %4; color: %5; }"
                       "QMenu::separator { height: 1px; background: %6; margin: 4px 8px; }")
            .arg(rgba(fondo), rgba(Estilo::texto()), rgba(Estilo::bordeSuperior()),
                 rgba(Estilo::filaSeleccionada()), rgba(Estilo::textoAlto()),
                 rgba(Estilo::linea())));
}

} // namespace

Delegado::Delegado(AccionesDeAjustes ajustes, AlmacenDeBanderas& banderas, EntornoDelPanel entorno,
                   QObject* parent)
    : QObject(parent), ajustes_(std::move(ajustes)), banderas_(banderas) {
    estado_.abrirLaVentanaDeAjustes = [this] { abrirAjustes(); };
    if (!entorno.aplicacion) {
        entorno.aplicacion = std::make_shared<ControlDelDelegado>(*this);
    }
    ventana_ = std::make_unique<VentanaDelPanel>(estado_, std::move(entorno));
    menu_ = std::make_unique<QMenu>();
    menu_->setAccessibleName(QStringLiteral("Tessary"));
    vestirMenu(*menu_);
    connect(menu_.get(), &QMenu::aboutToShow, this, &Delegado::rehacerMenu);
    connect(&ventana_->panel().modelo().idioma(), &PreferenciaDeIdioma::idiomaCambiado, this,
            &Delegado::rehacerMenu);
    rehacerMenu();
}

Delegado::~Delegado() = default;

void Delegado::arrancar() {
    icono_ = new QSystemTrayIcon(iconoDeBarra(), this);
    icono_->setToolTip(QStringLiteral("Tessary"));
    // A StatusNotifierItem host draws the menu itself from the exported one: it
    // must be set, and right, before it is asked for.
    icono_->setContextMenu(menu_.get());
    connect(icono_, &QSystemTrayIcon::activated, this, &Delegado::alActivarIcono);
    icono_->show();

    // The icon tells of waiting sessions before the panel was ever opened: the
    // list is read once now, and the watcher keeps its live states current.
    ModeloDeVista& modelo = ventana_->panel().modelo();
    connect(&modelo, &ModeloDeVista::resultadoCambiado, this, &Delegado::actualizarIcono);
    connect(&modelo.idioma(), &PreferenciaDeIdioma::idiomaCambiado, this,
            &Delegado::actualizarIcono);
    notificaciones_ = new Notificaciones(QDBusConnection::sessionBus(), this);
    connect(notificaciones_, &Notificaciones::activada, this,
            [this](const QString& id) { activarSesion(id.toStdString()); });
    avisos_ = new AvisosDeEspera(
        modelo, modelo.idioma().defaults(),
        [this](const QString& resumen, const QString& cuerpo, const std::string& id) {
            notificaciones_->avisar(resumen, cuerpo, QString::fromStdString(id));
        },
        &std::chrono::steady_clock::now, this);
    servirEnElBus(QDBusConnection::sessionBus());
    modelo.refrescar();

    PrimerArranque primerArranque(banderas_);
    if (primerArranque.debeMostrarElPanel()) {
        primeraVez_ = new QTimer(this);
        primeraVez_->setSingleShot(true);
        connect(primeraVez_, &QTimer::timeout, this, [this] { mostrar(); });
        primeraVez_->start(esperaDelPrimerArranque);
    }
    if (!hayBandeja()) {
        // Nothing else would ever show the application. (Mapped at once, before
        // the event loop has run a little, openbox left the window unmapped.)
        QTimer::singleShot(esperaDelPrimerArranque, this, [this] { mostrar(); });
    }
}

bool Delegado::hayBandeja() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void Delegado::alActivarIcono(QSystemTrayIcon::ActivationReason razon) {
    if (razon == QSystemTrayIcon::Trigger) {
        clickEnLaBarra(QGuiApplication::queryKeyboardModifiers());
    } else if (razon == QSystemTrayIcon::Context && menu_->isVisible()) {
        // An XEmbed tray: Qt has just popped the menu up at the pointer, over
        // the icon; it goes beside the icon, as the panel does. (A
        // StatusNotifierItem host shows the menu itself, never this widget.)
        menu_->move(dondeVaElMenu(QCursor::pos()));
    }
    // A double click has already toggled once through its first Trigger.
}

void Delegado::clickEnLaBarra(Qt::KeyboardModifiers modificadores) {
    if (modificadores.testFlag(Qt::ControlModifier)) {
        mostrarMenu(QCursor::pos());
        return;
    }
    if (ventana_->isVisible()) {
        ocultarElPanel();
    } else if (!ventana_->seOcultoHaceUnInstante()) {
        // (A click on the icon while the panel was open took the focus away and
        // so already hid it: that click meant "close".)
        mostrar(true);
    }
}

void Delegado::mostrar(bool desdeLaBandeja) {
    const QRect icono = icono_ != nullptr ? icono_->geometry() : QRect();
    std::optional<QPoint> puntero;
    if (desdeLaBandeja) {
        puntero = QCursor::pos();
    }
    const QPoint referencia = icono.isValid() && !icono.isEmpty() ? icono.center()
                              : puntero                           ? *puntero
                                                                  : QCursor::pos();
    const QScreen* pantalla = pantallaEn(referencia);
    if (pantalla != nullptr) {
        ventana_->caberEn(pantalla->availableGeometry().height());
    }
    const QSize tamano = ventana_->size();
    const QRect disponible =
        pantalla != nullptr ? pantalla->availableGeometry() : QRect(QPoint(0, 0), tamano);
    ventana_->mostrarEn(colocarPanel(tamano, icono, puntero, disponible));
}

void Delegado::ocultarElPanel() {
    ventana_->hide();
}

void Delegado::ocultarLaAplicacion() {
    ocultarElPanel();
    ajustes_.ocultar();
}

void Delegado::activarSesion(const std::string& id) {
    ModeloDeVista& modelo = ventana_->panel().modelo();
    if (modelo.sesionConId(id) == nullptr) {
        return;
    }
    // Visible whatever was typed before, then opened as Return opens it.
    modelo.setConsulta({});
    modelo.setSeleccion(id);
    if (!modelo.abrirSeleccionada()) {
        mostrar(); // the notice says why it could not be brought forward
    }
}

QString Delegado::rutaEnElBus(const char* que) {
    return QLatin1Char('/') + idDeAplicacion().replace(QLatin1Char('.'), QLatin1Char('/')) +
           QLatin1Char('/') + QLatin1String(que);
}

bool Delegado::servirEnElBus(QDBusConnection bus) {
    if (!bus.isConnected()) {
        return false;
    }
    registrarTiposDeBusqueda();
    registrarTiposDeKRunner();
    ModeloDeVista& modelo = ventana_->panel().modelo();
    AccionesDeBusqueda acciones;
    acciones.abrir = [this](const std::string& id) { activarSesion(id); };
    acciones.buscarEnElPanel = [this](const std::string& consulta) { buscar(consulta); };
    auto* proveedor = new ProveedorDeBusqueda(modelo, acciones, this);
    auto* runner = new EjecutorDeKRunner(
        modelo, acciones, portapapelesDelSistema(),
        [](const std::string& cwd) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(cwd)));
        },
        this);
    const bool objetos =
        bus.registerObject(rutaEnElBus("SearchProvider"), proveedor,
                           QDBusConnection::ExportAllSlots) &&
        bus.registerObject(rutaEnElBus("KRunner"), runner, QDBusConnection::ExportAllSlots);
    return objetos && bus.registerService(idDeAplicacion());
}

void Delegado::buscar(const std::string& consulta) {
    ventana_->panel().modelo().setConsulta(consulta);
    mostrar();
}

void Delegado::actualizarIcono() {
    if (icono_ == nullptr) {
        return;
    }
    const ModeloDeVista& modelo = ventana_->panel().modelo();
    const auto esperan = queEsperan(modelo.resultado().sesiones);
    const bool insignia = !esperan.empty();
    if (insignia != conInsignia_) {
        conInsignia_ = insignia;
        icono_->setIcon(iconoDeBarra(insignia));
    }
    const QString consejo = consejoDelIcono(esperan, modelo.idioma().textos());
    if (consejo != icono_->toolTip()) {
        icono_->setToolTip(consejo);
    }
}

void Delegado::rehacerMenu() {
    const Textos t = ventana_->panel().modelo().idioma().textos();
    menu_->clear();
    QAction* ajustes = menu_->addAction(desdeUtf8(t.menuAjustes));
    ajustes->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Shown beside the item in the menu drawn here, whatever the desktop's
    // setting for shortcuts in context menus.
    ajustes->setShortcutVisibleInContextMenu(true);
    connect(ajustes, &QAction::triggered, this, &Delegado::abrirAjustes);
    menu_->addSeparator();
    QAction* salir = menu_->addAction(desdeUtf8(t.menuSalirDeTessary));
    salir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    salir->setShortcutVisibleInContextMenu(true);
    connect(salir, &QAction::triggered, this, &Delegado::salir);
}

void Delegado::mostrarMenu(QPoint donde) {
    rehacerMenu();
    menu_->popup(dondeVaElMenu(donde));
}

QPoint Delegado::dondeVaElMenu(QPoint puntero) const {
    const QRect icono = icono_ != nullptr ? icono_->geometry() : QRect();
    const QPoint referencia = icono.isValid() && !icono.isEmpty() ? icono.center() : puntero;
    const QScreen* pantalla = pantallaEn(referencia);
    const QSize tamano = menu_->sizeHint();
    const QRect disponible =
        pantalla != nullptr ? pantalla->availableGeometry() : QRect(QPoint(0, 0), tamano);
    return colocarPanel(tamano, icono, puntero, disponible);
}

void Delegado::abrirAjustes() {
    ocultarElPanel();
    ajustes_.mostrar();
}

void Delegado::salir() {
    QCoreApplication::quit();
}

void Delegado::reabrir() {
    mostrar();
}

} // namespace tessary::app
