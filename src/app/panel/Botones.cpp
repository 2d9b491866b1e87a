/*
 * Draws a button as coloured runs of text on one line, with no frame. setPartes stores the runs
 * and asks for a new layout and a repaint; sizeHint and paintEvent then walk the same runs with
 * the same font metrics, so the space asked for matches what is drawn.
 */
#include "app/panel/Botones.hpp"

#include "app/look/TextoLegible.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tessary::app {

BotonPlano::BotonPlano(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BotonPlano::setPartes(std::vector<Parte> partes, qreal separacion) {
    partes_ = std::move(partes);
    separacion_ = separacion;
    QString todo;
    for (const auto& p : partes_) {
        // The trimmed runs, joined by spaces, become the button's text, which paintEvent does not
        // draw: " 3 " and "new" give "3 new".
        todo += (todo.isEmpty() ? QString() : QStringLiteral(" ")) + p.texto.trimmed();
    }
    setText(todo);
    updateGeometry();
    update();
}

QSize BotonPlano::sizeHint() const {
    const QFontMetricsF fm(font());
    qreal ancho = 0;
    for (std::size_t i = 0; i < partes_.size(); ++i) {
        ancho += fm.horizontalAdvance(partes_[i].texto) + (i > 0 ? separacion_ : 0);
    }
    // Rounding up plus one pixel leaves room for the extra pixel paintEvent gives the last run:
    // 64.3 becomes 66, and that run ends at 65.3.
    return {int(std::ceil(ancho)) + 1, int(std::ceil(fm.height())) + 1};
}

void BotonPlano::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font());
    const QFontMetricsF fm(font());
    qreal x = 0;
    for (const auto& parte : partes_) {
        QColor color = parte.color;
        if (isDown()) {
            color = color.lighter(130);
        }
        const qreal ancho = fm.horizontalAdvance(parte.texto);
        pintarTextoLegible(p, QRectF(x, 0, ancho + 1, height()),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parte.texto,
                           color);
        x += ancho + separacion_;
    }
}

} // namespace tessary::app
