/*
 * Draws label text itself instead of leaving it to QLabel, either as one elided line or wrapped
 * onto a limited number of lines. setLineasMaximas picks the mode. In the wrapped mode partir
 * splits the text for both heightForWidth and paintEvent, so the height reserved for a width
 * matches the lines drawn at it. Neither mode changes text(), which keeps the whole message.
 */
#include "app/panel/Etiqueta.hpp"

#include "app/look/TextoLegible.hpp"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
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
    // A minimum width of 0 lets a layout make the label narrower than its text, and the text is
    // then cut. With ElideNone nothing may be cut, so the full size is the minimum.
    return {0, sizeHint().height()};
}

void Etiqueta::setLineasMaximas(int lineas) {
    lineas_ = std::max(1, lineas);
    QSizePolicy politica = sizePolicy();
    // The policy flag follows the same condition as hasHeightForWidth, and updateGeometry makes
    // the parent layout ask again.
    politica.setHeightForWidth(lineas_ > 1);
    setSizePolicy(politica);
    updateGeometry();
}

QStringList Etiqueta::partir(qreal ancho) const {
    QTextLayout layout(text(), font());
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcion);
    QStringList lineas;
    layout.beginLayout();
    while (lineas.size() < lineas_) {
        QTextLine linea = layout.createLine();
        if (!linea.isValid()) {
            break;
        }
        linea.setLineWidth(ancho);
        const int fin = linea.textStart() + linea.textLength();
        // With three lines allowed and text for five, the first two are kept whole and the third
        // takes everything from its start, elided. If the text ends exactly on the last line, it
        // is kept uncut.
        if (lineas.size() == lineas_ - 1 && fin < text().size()) {
            // The last line allowed takes the rest, cut at its end.
            lineas << QFontMetricsF(font()).elidedText(text().mid(linea.textStart()),
                                                       Qt::ElideRight, ancho);
        } else {
            lineas << text().mid(linea.textStart(), linea.textLength()).trimmed();
        }
    }
    layout.endLayout();
    // There is at least one line, even if an empty one, so the label keeps its height.
    return lineas.isEmpty() ? QStringList{QString()} : lineas;
}

int Etiqueta::heightForWidth(int ancho) const {
    const QMargins m = contentsMargins();
    const qsizetype n = partir(ancho - m.left() - m.right()).size();
    // Three lines of 14.5 pixels make 43.5, rounded up to 44, plus the margins and one spare
    // pixel.
    return int(std::ceil(n * QFontMetricsF(font()).height())) + m.top() + m.bottom() + 1;
}

void Etiqueta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font());
    const QRectF r = contentsRect();
    if (lineas_ > 1) {
        const qreal alto = QFontMetricsF(font()).height();
        const QStringList lineas = partir(r.width());
        for (qsizetype i = 0; i < lineas.size(); ++i) {
            pintarTextoLegible(p, QRectF(r.left(), r.top() + qreal(i) * alto, r.width(), alto),
                               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lineas[i],
                               color_);
        }
        return;
    }
    const QString visible = recorte_ == Qt::ElideNone
                                ? text()
                                : p.fontMetrics().elidedText(text(), recorte_, int(r.width()));
    pintarTextoLegible(p, r, int(alignment()) | Qt::TextSingleLine, visible, color_);
}

} // namespace tessary::app
