// tessary: the tray application. A second launch shows the running one's
// panel and exits.

#include "app/Delegado.hpp"
#include "app/Identidad.hpp"
#include "app/InstanciaUnica.hpp"
#include "app/idioma/PreferenciaDeIdioma.hpp"

#include "app/settings/ControladorDeAjustes.hpp"
#include "app/settings/ModeloDeAjustes.hpp"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// On a Wayland session with XWayland, X11 is preferred: only there can a
// client place its panel under the tray icon and give it the focus. Without
// XWayland, Qt's native Wayland platform runs and the compositor places the
// panel. A platform the user chose is kept.
void elegirPlataforma() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return;
    }
    const bool wayland =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (wayland && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

void decir(const QString& mensaje) {
    std::fprintf(stderr, "tessary: %s\n", mensaje.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    using namespace tessary;
    using namespace tessary::app;
    elegirPlataforma();
    QApplication::setApplicationName(nombreDeAplicacion());
    QApplication::setApplicationVersion(versionDeAplicacion());
    QApplication::setDesktopFileName(idDeAplicacion());
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication aplicacion(argc, argv);

    const auto ruta = InstanciaUnica::rutaDelSocket();
    if (!ruta) {
        decir(ruta.error());
        return EXIT_FAILURE;
    }
    InstanciaUnica instancia(*ruta);
    const auto arranque = instancia.arrancar();
    if (!arranque) {
        decir(arranque.error());
        return EXIT_FAILURE;
    }
    if (*arranque == InstanciaUnica::Arranque::otraCorriendo) {
        return EXIT_SUCCESS;
    }

    PreferenciaDeIdioma& idioma = PreferenciaDeIdioma::compartida();
    BanderasDeUsuario banderas(idioma.defaults());
    AccionesDeAjustes acciones;
    ModeloDeAjustes modeloDeAjustes;
    ControladorDeAjustes ajustes(modeloDeAjustes, idioma);
    acciones.mostrar = [&ajustes] { ajustes.mostrar(); };
    acciones.ocultar = [&ajustes] { ajustes.ocultar(); };
    QObject::connect(&ajustes, &ControladorDeAjustes::salirPedido, &aplicacion,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    Delegado delegado(std::move(acciones), banderas);
    QObject::connect(&instancia, &InstanciaUnica::mostrarPedido, &delegado, &Delegado::reabrir);
    delegado.arrancar();
    return aplicacion.exec();
}
