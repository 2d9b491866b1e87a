#include "app/settings/ControladorDeAjustes.hpp"

#include "app/settings/ModeloDeAjustes.hpp"
#include "app/settings/VentanaAjustes.hpp"
#include "app/settings/VistaAjustes.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tessary::app {

ControladorDeAjustes::ControladorDeAjustes(ModeloDeAjustes& modelo, PreferenciaDeIdioma& idioma,
                                           QObject* parent)
    : QObject(parent), modelo_(modelo), idioma_(idioma) {}

ControladorDeAjustes::~ControladorDeAjustes() {
    delete ventana_.data();
}

void ControladorDeAjustes::construir() {
    auto* ventana = new VentanaAjustes;
    QPointer<VentanaAjustes> debil(ventana);
    auto* vista = new VistaAjustes(modelo_, idioma_, [debil] {
        if (debil) {
            debil->close();
        }
    });
    auto* l = new QVBoxLayout(ventana);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(vista);
    connect(ventana, &VentanaAjustes::salirPedido, this, &ControladorDeAjustes::salirPedido);

    // Centred once; after that the window stays wherever the user puts it.
    QScreen* pantalla = QGuiApplication::screenAt(QCursor::pos());
    if (pantalla == nullptr) {
        pantalla = QGuiApplication::primaryScreen();
    }
    if (pantalla != nullptr) {
        const QRect disponible = pantalla->availableGeometry();
        ventana->move(disponible.center() - QPoint(ventana->width() / 2, ventana->height() / 2));
    }
    ventana_ = ventana;
}

void ControladorDeAjustes::mostrar() {
    if (!ventana_) {
        construir();
    }
    // A hidden view reloads the model as it comes on screen; a visible one is
    // reloaded here, so every showing loads exactly once.
    if (ventana_->isVisible()) {
        modelo_.cargar();
    }
    ventana_->setWindowState(ventana_->windowState() & ~Qt::WindowMinimized);
    ventana_->show();
    ventana_->raise();
    ventana_->activateWindow();
}

void ControladorDeAjustes::ocultar() {
    if (ventana_) {
        ventana_->hide();
    }
}

} // namespace tessary::app
