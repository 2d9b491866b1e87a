#include "app/Colocacion.hpp"

#include <algorithm>

namespace tessary::app {

namespace {

// Keeps the panel inside `area`; a panel larger than the area keeps its top-left inside.
QPoint dentroDe(QPoint p, QSize panel, QRect area) {
    const int x = std::max(area.left(), std::min(p.x(), area.right() + 1 - panel.width()));
    const int y = std::max(area.top(), std::min(p.y(), area.bottom() + 1 - panel.height()));
    return {x, y};
}

// Centred horizontally on `x`, under `abajo` or, in the lower half of the
// area, above `arriba`.
QPoint junto(int x, int arriba, int abajo, QSize panel, QRect area) {
    const bool enLaMitadDeAbajo = (arriba + abajo) / 2 > area.center().y();
    const int y = enLaMitadDeAbajo ? arriba - separacionDelIcono - panel.height()
                                   : abajo + separacionDelIcono;
    return {x - panel.width() / 2, y};
}

} // namespace

QPoint colocarPanel(QSize panel, QRect icono, std::optional<QPoint> puntero, QRect disponible) {
    QPoint p;
    if (icono.isValid() && !icono.isEmpty()) {
        p = junto(icono.center().x(), icono.top(), icono.bottom() + 1, panel, disponible);
    } else if (puntero) {
        p = junto(puntero->x(), puntero->y(), puntero->y(), panel, disponible);
    } else {
        p = {disponible.right() + 1 - margenDeEsquina - panel.width(),
             disponible.top() + margenDeEsquina};
    }
    return dentroDe(p, panel, disponible);
}

} // namespace tessary::app
