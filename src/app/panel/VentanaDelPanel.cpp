#include "app/panel/VentanaDelPanel.hpp"

#include "app/platform/BarraDeTareas.hpp"
#include "app/platform/Composicion.hpp"

#include <QAccessibleWidget>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tessary::app {

namespace {

constexpr qint64 instante = 400;

// Screen readers are told the panel is a window (for a plain top-level widget
// Qt answers "client", which AT-SPI shows as a filler).
QAccessibleInterface* comoVentana(const QString& clase, QObject* objeto) {
    if (clase == QLatin1String("tessary::app::VentanaDelPanel") && objeto != nullptr &&
        objeto->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(objeto), QAccessible::Window);
    }
    return nullptr;
}

} // namespace

VentanaDelPanel::VentanaDelPanel(EstadoDelPanel& estado, EntornoDelPanel entorno, Reloj reloj)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    static const bool instalada = [] {
        QAccessible::installFactory(comoVentana);
        return true;
    }();
    (void)instalada;
    setWindowTitle(QStringLiteral("Tessary"));
    setAccessibleName(QStringLiteral("Tessary"));
    // The card draws its own corners: translucent where a compositor blends
    // them, square and opaque where none does.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    panel_ = new PanelView(estado, std::move(entorno), std::move(reloj), this);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(panel_);
    setFixedSize(PanelView::ancho, PanelView::alto);
}

void VentanaDelPanel::mostrarEn(QPoint esquina) {
    move(esquina);
    if (!isVisible()) {
        show();
    } else {
        panel_->alMostrar();
    }
    raise();
    activateWindow();
}

void VentanaDelPanel::caberEn(int altoDisponible) {
    const int alto = std::clamp(altoDisponible, altoMinimo, int(PanelView::alto));
    panel_->setFixedSize(PanelView::ancho, alto);
    setFixedSize(PanelView::ancho, alto);
}

bool VentanaDelPanel::seOcultoHaceUnInstante() const {
    return desdeQueSeOculto_.isValid() && desdeQueSeOculto_.elapsed() < instante;
}

void VentanaDelPanel::showEvent(QShowEvent* evento) {
    // (A top-level widget hears of its showing before the window is mapped.)
    fueraDeLaBarraDeTareas(*this);
    QWidget::showEvent(evento);
    panel_->setEsquinas(hayCompositor() ? Esquinas::redondeadas : Esquinas::rectas);
    panel_->alMostrar();
}

bool VentanaDelPanel::event(QEvent* evento) {
    if (evento->type() == QEvent::WindowDeactivate && isVisible()) {
        // Hiding sends a deactivation too: only a window still shown on the next
        // turn of the loop lost the focus to another one.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !isActiveWindow()) {
                hide();
                desdeQueSeOculto_.start();
            }
        });
    }
    return QWidget::event(evento);
}

} // namespace tessary::app
