#pragma once
// The panel's own top-level window: the 440 × 560 card, frameless,
// kept off the taskbar, with keyboard focus whenever it is shown; it hides
// when another window becomes active.

#include "app/panel/PanelView.hpp"

#include <QElapsedTimer>
#include <QWidget>

namespace tessary::app {

class VentanaDelPanel : public QWidget {
    Q_OBJECT

public:
    VentanaDelPanel(EstadoDelPanel& estado, EntornoDelPanel entorno = {},
                    Reloj reloj = relojDelSistema());

    PanelView& panel() { return *panel_; }

    // Shows the window with its top-left at `esquina`, in front and focused.
    void mostrarEn(QPoint esquina);
    // The card is 560 high where the screen has room; on a shorter one (a high
    // scale factor on a small screen) it takes the height there is, so that the
    // footer stays on the screen, and only the list gets shorter.
    void caberEn(int altoDisponible);
    static constexpr int altoMinimo = 240;
    // Whether it hid itself (another window took the focus) in the last few
    // hundred milliseconds: a tray click that caused that hide means "close".
    bool seOcultoHaceUnInstante() const;

protected:
    bool event(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    PanelView* panel_;
    QElapsedTimer desdeQueSeOculto_;
};

} // namespace tessary::app
