/*
 * Paints the card as layers over one outline: the base colour, the tint and the top highlight fill
 * the same path, and the border is stroked last on a path of its own. The painter's state is saved
 * first and restored at the end, so the caller's pen, brush and hints survive.
 */
#include "app/look/Vidrio.hpp"

#include "app/look/Estilo.hpp"
#include "app/look/Marca.hpp"

#include <QPainter>
#include <QPen>

namespace tessary::app {

QPainterPath contornoDeTarjeta(const QRectF& rect, Esquinas esquinas) {
    QPainterPath camino;
    if (esquinas == Esquinas::redondeadas) {
        anadirRectanguloContinuo(camino, rect, Estilo::radioDeTarjeta);
    } else {
        camino.addRect(rect);
    }
    return camino;
}

void pintarVidrio(QPainter& painter, const QRectF& rect, const Vidrio& vidrio) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath tarjeta = contornoDeTarjeta(rect, vidrio.esquinas);

    QColor base = Estilo::tinteBase();
    base.setAlphaF(vidrio.esquinas == Esquinas::rectas ? 1.0f : float(vidrio.opacidadDeBase));
    painter.fillPath(tarjeta, base);
    painter.fillPath(tarjeta, Estilo::tinte());
    painter.fillPath(tarjeta, Estilo::luzSuperior(rect));

    if (vidrio.conBorde) {
        // A 1-pixel stroke centred half a pixel inside keeps the whole line on the card.
        const qreal medio = Estilo::anchoDeBorde / 2.0;
        const QRectF dentro = rect.adjusted(medio, medio, -medio, -medio);
        QPainterPath filo;
        if (vidrio.esquinas == Esquinas::redondeadas) {
            // The radius shrinks by the same inset as the rectangle, so the border's curve stays
            // parallel to the card's edge: a 1-pixel border turns 18 into 17.5.
            anadirRectanguloContinuo(filo, dentro, Estilo::radioDeTarjeta - medio);
        } else {
            filo.addRect(dentro);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QBrush(Estilo::bordeDeLuz(rect)), Estilo::anchoDeBorde));
        painter.drawPath(filo);
    }
    painter.restore();
}

} // namespace tessary::app
