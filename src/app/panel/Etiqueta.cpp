#include "app/panel/Etiqueta.hpp"

#include "app/look/TextoLegible.hpp"

#include <QPainter>

#include <cmath>

namespace tessary::app {

Etiqueta::Etiqueta(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Etiqueta::setColor(const QColor& color) {
    if (color_ != color) {
        color_ = color;
        update();
    }
}

QSize Etiqueta::sizeHint() const {
    const QFontMetricsF fm(font());
    const QMargins m = contentsMargins();
    return {int(std::ceil(fm.horizontalAdvance(text()))) + m.left() + m.right() + 1,
            int(std::ceil(fm.height())) + m.top() + m.bottom() + 1};
}

QSize Etiqueta::minimumSizeHint() const {
    if (recorte_ == Qt::ElideNone) {
        return sizeHint();
    }
    return {0, sizeHint().height()};
}

void Etiqueta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font());
    const QRectF r = contentsRect();
    const QString visible = recorte_ == Qt::ElideNone
                                ? text()
                                : p.fontMetrics().elidedText(text(), recorte_, int(r.width()));
    pintarTextoLegible(p, r, int(alignment()) | Qt::TextSingleLine, visible, color_);
}

} // namespace tessary::app
