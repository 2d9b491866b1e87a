/*
 * Strokes a rounded focus outline and restores the painter's state afterwards.
 */
#include "app/settings/Pintura.hpp"

#include "app/look/Estilo.hpp"

#include <QPainter>
#include <QPen>

namespace tessary::app {

void pintarAnilloDeFoco(QPainter& p, const QRectF& rect, qreal radio) {
    p.save();
    QColor c = Estilo::acento();
    c.setAlphaF(0.6f);
    p.setPen(QPen(c, 1.0));
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, the 1-wide stroke stays within rect.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radio, radio);
    p.restore();
}

} // namespace tessary::app
