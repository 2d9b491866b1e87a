#include "app/look/TextoLegible.hpp"

#include "app/look/Estilo.hpp"

#include <QPainter>

namespace tessary::app {

void pintarTextoLegible(QPainter& painter, const QRectF& rect, int flags, const QString& texto,
                        const QColor& color) {
    // A true 1.5-pixel blur per text run costs more than a frame over a long
    // list; two offset copies at lower opacity spread the shadow the same way.
    QColor sombra = Estilo::sombraLegible();
    sombra.setAlphaF(sombra.alphaF() * 0.5f);
    painter.setPen(sombra);
    painter.drawText(rect.translated(Estilo::desplazamientoDeSombra), flags, texto);
    painter.drawText(rect.translated(Estilo::desplazamientoDeSombra * 2.0), flags, texto);
    painter.setPen(color);
    painter.drawText(rect, flags, texto);
}

} // namespace tessary::app
