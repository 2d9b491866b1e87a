// tessary: the tray application. A second launch shows the running one's
// panel and exits.

#include "app/Delegado.hpp"
#include "app/Identidad.hpp"
#include "app/InstanciaUnica.hpp"
#include "app/idioma/PreferenciaDeIdioma.hpp"

#include "app/settings/ControladorDeAjustes.hpp"
#include "app/settings/ModeloDeAjustes.hpp"

#include "core/index/cache/Escritora.hpp"
#include "core/platform/EntornoPropio.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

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
        // Ours only: a shell resumed from here must not put Konsole and every
        // Qt program it starts on XWayland.
        tessary::entorno::fijarSoloParaTessary("QT_QPA_PLATFORM", "xcb");
    }
}

std::unique_ptr<QCommandLineParser> opcionesDeLinea() {
    auto r = std::make_unique<QCommandLineParser>();
    r->setApplicationDescription(QStringLiteral(
        "The tray application of Tessary. A second launch shows the running one's panel."));
    r->addHelpOption();
    r->addVersionOption();
    return r;
}

// `tessary --version` and `--help` answer, even without a display, and never
// raise the running panel.
bool respondioSinPantalla(int argc, char** argv) {
    QStringList argumentos;
    for (int i = 0; i < argc; ++i) {
        argumentos << QString::fromLocal8Bit(argv[i]);
    }
    auto opciones = opcionesDeLinea();
    if (!opciones->parse(argumentos)) {
        return false; // judged again once Qt has taken its own options
    }
    if (opciones->isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", tessary::app::nombreDeAplicacion().toLocal8Bit().constData(),
                    tessary::app::versionDeAplicacion().toLocal8Bit().constData());
        return true;
    }
    if (opciones->isSet(QStringLiteral("help"))) {
        // (Without an application object Qt cannot name the program itself.)
        const QString ayuda = opciones->helpText().replace(
            QStringLiteral("<executable_name>"), QFileInfo(argumentos.front()).fileName());
        std::printf("%s", ayuda.toLocal8Bit().constData());
        return true;
    }
    return false;
}

void decir(const QString& mensaje) {
    std::fprintf(stderr, "tessary: %s\n", mensaje.toLocal8Bit().constData());
}

// Qt without a display to connect to ends the program with abort() and a
// paragraph that suggests reinstalling it. While the application object is
// made, its messages are held back: a fatal one becomes one line saying what
// is missing and exit status 1; otherwise they are let through once it stands.
QStringList retenidos;

QString sinSesionGrafica() {
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if (!plataforma.isEmpty() && plataforma != "xcb" && !plataforma.startsWith("wayland")) {
        return QStringLiteral("cannot start Qt's platform \"%1\" (QT_QPA_PLATFORM)")
            .arg(QString::fromLocal8Bit(plataforma));
    }
    QString donde;
    if (display.isEmpty() && wayland.isEmpty()) {
        donde = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    } else if (!display.isEmpty()) {
        donde =
            QStringLiteral("cannot connect to the display %1").arg(QString::fromLocal8Bit(display));
    } else {
        donde = QStringLiteral("cannot connect to the Wayland display %1")
                    .arg(QString::fromLocal8Bit(wayland));
    }
    return QStringLiteral("needs a graphical session (%1); start it from your desktop, "
                          "or use tessary-cli in a terminal")
        .arg(donde);
}

void retener(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensaje) {
    if (tipo == QtFatalMsg) {
        decir(sinSesionGrafica());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    retenidos << qFormatLogMessage(tipo, contexto, mensaje);
}

void soltarRetenidos() {
    qInstallMessageHandler(nullptr);
    for (const QString& m : std::as_const(retenidos)) {
        std::fprintf(stderr, "%s\n", m.toLocal8Bit().constData());
    }
    retenidos.clear();
}

} // namespace

int main(int argc, char** argv) {
    using namespace tessary;
    using namespace tessary::app;
#ifdef __GLIBC__
    // Each thread of a refresh would otherwise get a heap of its own (up to
    // eight per CPU), and what those heaps keep after malloc_trim grew with
    // every refresh: two are as fast here and keep the size flat.
    ::mallopt(M_ARENA_MAX, 2);
    // A refresh's large buffers are mapped and unmapped whole. Left to glibc,
    // the threshold rises to the largest block freed, and later ones are cut
    // from the heaps, where they leave holes among the index's small,
    // long-lived strings: 2-5 MB more resident on large states, and 3 MB more
    // on the heavy state with the threshold at 128 KiB instead of 32 KiB; the
    // builds are as fast (bench/RESULTS.md).
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024);
#endif
    // Running for days and writing its cache seldom, off the list's path, the
    // tray keeps no encoded copy of the cache file to copy frames from.
    cache::conservarCodificaciones(false);
    if (respondioSinPantalla(argc, argv)) {
        return EXIT_SUCCESS;
    }
    elegirPlataforma();
    QApplication::setApplicationName(nombreDeAplicacion());
    QApplication::setApplicationVersion(versionDeAplicacion());
    QApplication::setDesktopFileName(idDeAplicacion());
    QApplication::setQuitOnLastWindowClosed(false);
    qInstallMessageHandler(retener);
    QApplication aplicacion(argc, argv);
    soltarRetenidos();
    {
        // An unknown option is an error, not a launch (Qt's own options are
        // gone from the arguments by now).
        auto opciones = opcionesDeLinea();
        opciones->process(aplicacion);
    }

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
