#pragma once
// The glass card. Linux has no behind-window blur a client can ask for
// portably, so the glass is a dark, mostly opaque tinteBase fill under the
// tint and the top highlight, edged by a 1-pixel gradient border.

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace tessary::app {

// Rounded corners need a compositor; without one the card is square, since
// translucent corners would show black.
enum class Esquinas { redondeadas, rectas };

struct Vidrio {
    Esquinas esquinas = Esquinas::redondeadas;
    // Opacity of the tinteBase fill. With square corners there is no
    // compositor to blend it, so it is painted fully opaque whatever this says.
    qreal opacidadDeBase = 0.94;
    bool conBorde = true;
};

// The card's outline for `rect`: radius-18 continuous corners, or the plain rectangle.
QPainterPath contornoDeTarjeta(const QRectF& rect, Esquinas esquinas);

// Paints the whole card into `rect`: base, tint, highlight, border.
void pintarVidrio(QPainter& painter, const QRectF& rect, const Vidrio& vidrio = {});

} // namespace tessary::app
