#include "app/settings/VentanaAjustes.hpp"

#include "app/look/Estilo.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPalette>

namespace tessary::app {

namespace {

// A plain top-level widget reaches screen readers as a "filler"; this one is
// a window, announced with its name.
QAccessibleInterface* accesibleDeVentana(const QString& clase, QObject* objeto) {
    if (clase == QLatin1String(VentanaAjustes::staticMetaObject.className()) && objeto != nullptr &&
        objeto->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(objeto), QAccessible::Window);
    }
    return nullptr;
}

} // namespace

TeclaDeVentana teclaDeVentana(int tecla, Qt::KeyboardModifiers modificadores) {
    if (modificadores != Qt::ControlModifier) {
        return TeclaDeVentana::ninguna;
    }
    switch (tecla) {
    case Qt::Key_W:
        return TeclaDeVentana::cerrar;
    case Qt::Key_Q:
        return TeclaDeVentana::salir;
    default:
        return TeclaDeVentana::ninguna;
    }
}

// Titled, closable, minimisable; never resized, so no maximise button either.
constexpr Qt::WindowFlags banderasDeVentana =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

VentanaAjustes::VentanaAjustes(QWidget* parent) : QWidget(parent, banderasDeVentana) {
    static const bool fabricaInstalada = [] {
        QAccessible::installFactory(&accesibleDeVentana);
        return true;
    }();
    (void)fabricaInstalada;
    setWindowTitle(QStringLiteral("Tessary"));
    setAccessibleName(QStringLiteral("Tessary"));
    setFixedSize(ancho, alto);
    // Kept for the application's life: closing hides it and never ends the
    // application, even when it is the last window on screen.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, Estilo::tinteBase());
    paleta.setColor(QPalette::WindowText, Estilo::texto());
    setPalette(paleta);
}

void VentanaAjustes::keyPressEvent(QKeyEvent* e) {
    switch (teclaDeVentana(e->key(), e->modifiers())) {
    case TeclaDeVentana::cerrar:
        e->accept();
        close();
        return;
    case TeclaDeVentana::salir:
        e->accept();
        emit salirPedido();
        return;
    case TeclaDeVentana::ninguna:
        QWidget::keyPressEvent(e);
        return;
    }
}

} // namespace tessary::app
