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
    // Opacity of the tinteBase fill. No compositor here blurs what is behind a
    // client's window, and at 0.94 the text of a window behind could be read
    // through the card (measured under xcompmgr: 11 levels of 255 between a
    // white and a busy window behind): the base is opaque, and only the rounded
    // corners' edges blend. With square corners it is opaque whatever this says.
    qreal opacidadDeBase = 1.0;
    bool conBorde = true;
};

// The card's outline for `rect`: radius-18 continuous corners, or the plain rectangle.
QPainterPath contornoDeTarjeta(const QRectF& rect, Esquinas esquinas);

// Paints the whole card into `rect`: base, tint, highlight, border.
void pintarVidrio(QPainter& painter, const QRectF& rect, const Vidrio& vidrio = {});

} // namespace tessary::app
