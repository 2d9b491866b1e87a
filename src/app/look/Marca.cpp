#include "app/look/Marca.hpp"

#include <algorithm>

namespace tessary::app {

void anadirRectanguloContinuo(QPainterPath& camino, const QRectF& r, qreal radio) {
    const qreal e = std::min({radio * 1.4, r.width() / 2.0, r.height() / 2.0});
    const qreal k = e * 0.22; // control points close to the corner: a flatter, smoother turn
    const qreal l = r.left(), t = r.top(), d = r.right(), b = r.bottom();
    camino.moveTo(l + e, t);
    camino.lineTo(d - e, t);
    camino.cubicTo(d - k, t, d, t + k, d, t + e);
    camino.lineTo(d, b - e);
    camino.cubicTo(d, b - k, d - k, b, d - e, b);
    camino.lineTo(l + e, b);
    camino.cubicTo(l + k, b, l, b - k, l, b - e);
    camino.lineTo(l, t + e);
    camino.cubicTo(l, t + k, l + k, t, l + e, t);
    camino.closeSubpath();
}

QPainterPath trazoDeMarca(const QRectF& rect) {
    const qreal s = std::min(rect.width(), rect.height());
    QPainterPath camino;
    camino.setFillRule(Qt::WindingFill);
    if (!(s > 0.0)) {
        return camino;
    }
    const qreal x0 = rect.left() + (rect.width() - s) / 2.0;
    const qreal y0 = rect.top() + (rect.height() - s) / 2.0;
    const auto p = [&](qreal fx, qreal fy) { return QPointF(x0 + fx * s, y0 + fy * s); };
    const auto r = [&](qreal fx, qreal fy, qreal fw, qreal fh) {
        return QRectF(x0 + fx * s, y0 + fy * s, fw * s, fh * s);
    };

    // The head: a circle in the upper middle.
    camino.addEllipse(p(0.5, 0.31), 0.20 * s, 0.20 * s);
    // The beak: a small triangle pointing right from the head's right side.
    camino.moveTo(p(0.64, 0.21));
    camino.lineTo(p(0.88, 0.31));
    camino.lineTo(p(0.64, 0.41));
    camino.closeSubpath();
    // The neck: a narrow upright rounded rectangle under the head.
    anadirRectanguloContinuo(camino, r(0.41, 0.44, 0.18, 0.36), 0.06 * s);
    // The base: a wide, low rounded rectangle across the bottom.
    anadirRectanguloContinuo(camino, r(0.14, 0.76, 0.72, 0.14), 0.06 * s);
    return camino;
}

} // namespace tessary::app
