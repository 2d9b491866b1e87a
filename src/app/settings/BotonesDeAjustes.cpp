/*
 * Draws the settings window's buttons by hand: options with a marker and a note, sidebar rows and
 * small outlined buttons. The base class notes whether focus came from the keyboard, and the
 * painting code reads that to show it. Rows and small buttons mark focus inside their own
 * rectangle, while an option's ring is drawn by the FondoDeOpciones beneath it, so a focus change
 * repaints the whole window. For each control, sizeHint() and paintEvent() repeat the same margins
 * and font sizes and have to be changed together.
 */
#include "app/settings/BotonesDeAjustes.hpp"

#include "app/look/Estilo.hpp"
#include "app/look/Fuentes.hpp"
#include "app/settings/Pintura.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTransform>

#include <cmath>

namespace tessary::app {

namespace {

constexpr int anchoDelMarcador = 12; // the marker's frame
constexpr int separacion = 8;        // marker to title, symbol to title
constexpr qreal entreTituloYNota = 2;
constexpr int anchoDelSimbolo = 16;

// Text widths are fractional; rounding up keeps a title from being elided in a widget of exactly
// its hinted size: 41.2 becomes 42.
int redondearArriba(qreal v) {
    return int(std::ceil(v));
}

// Stand-ins for the theme's symbols, drawn in the row's text colour into a
// square `caja`.
void dibujarSimbolo(QPainter& p, FilaDeSeccion::Dibujo dibujo, const QRectF& caja,
                    const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = caja.center();
    const qreal r = caja.width() / 2;
    switch (dibujo) {
    case FilaDeSeccion::Dibujo::engranaje: {
        // For a 14-pixel box r is 7: a disc of radius 5.04, with eight teeth 45 degrees apart
        // reaching from 7 in to 3.5, so each overlaps the disc and united() leaves one outline.
        // The hole, of radius 2.1, is cut last.
        QPainterPath rueda;
        rueda.addEllipse(c, r * 0.72, r * 0.72);
        for (int i = 0; i < 8; ++i) {
            QPainterPath diente;
            diente.addRect(QRectF(-r * 0.19, -r, r * 0.38, r * 0.5));
            rueda = rueda.united(QTransform().translate(c.x(), c.y()).rotate(45.0 * i).map(diente));
        }
        QPainterPath hueco;
        hueco.addEllipse(c, r * 0.3, r * 0.3);
        p.fillPath(rueda.subtracted(hueco), color);
        break;
    }
    case FilaDeSeccion::Dibujo::terminal: {
        p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QRectF marco(caja.left() + 0.6, caja.top() + r * 0.2, caja.width() - 1.2, r * 1.6);
        p.drawRoundedRect(marco, 2, 2);
        const qreal x = marco.left() + r * 0.35;
        const qreal y = marco.center().y();
        p.drawPolyline(QPolygonF{QPointF(x, y - r * 0.35), QPointF(x + r * 0.35, y),
                                 QPointF(x, y + r * 0.35)});
        p.drawLine(QPointF(x + r * 0.6, y + r * 0.38), QPointF(x + r * 1.15, y + r * 0.38));
        break;
    }
    case FilaDeSeccion::Dibujo::maquinas: {
        // Two servers, one above the other, each with its light.
        p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const qreal y : {caja.top() + r * 0.25, caja.top() + r * 1.1}) {
            const QRectF caja1(caja.left() + 0.6, y, caja.width() - 1.2, r * 0.65);
            p.drawRoundedRect(caja1, 1.5, 1.5);
            p.drawPoint(QPointF(caja1.right() - r * 0.35, caja1.center().y()));
        }
        break;
    }
    case FilaDeSeccion::Dibujo::informacion: {
        p.setPen(QPen(color, 1.2));
        p.drawEllipse(c, r - 0.6, r - 0.6);
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x(), c.y() - r * 0.1), QPointF(c.x(), c.y() + r * 0.5));
        p.setPen(Qt::NoPen);
        // The brush is set only now, after the ring, which would otherwise be filled.
        p.setBrush(color);
        p.drawEllipse(QPointF(c.x(), c.y() - r * 0.45), 0.95, 0.95);
        break;
    }
    }
    p.restore();
}

// The icon's shape in `color`, as symbolic icons are meant to be shown.
QPixmap enColor(const QIcon& icono, int lado, qreal escala, const QColor& color) {
    QPixmap px = icono.pixmap(QSize(lado, lado), escala);
    if (px.isNull()) {
        return px;
    }
    QPainter p(&px);
    // SourceIn keeps the icon's alpha and replaces its colour. The rectangle is in logical units:
    // at scale 2 a 32-pixel pixmap is filled as 16 by 16.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(px.size()) / px.devicePixelRatio()), color);
    return px;
}

bool sePuedePintar(const QIcon& icono) {
    // A theme icon can be non-null and still yield no pixmap at this size; the constructor then
    // goes on to its next choice.
    return !icono.isNull() && !icono.pixmap(anchoDelSimbolo).isNull();
}

} // namespace

BotonDeAjustes::BotonDeAjustes(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
}

void BotonDeAjustes::focusInEvent(QFocusEvent* e) {
    // Coming back with the window keeps whatever the ring was.
    if (e->reason() != Qt::ActiveWindowFocusReason) {
        // Any reason but the mouse counts as keyboard here, including a setFocus() from code with
        // its default reason.
        focoDeTeclado_ = e->reason() != Qt::MouseFocusReason;
    }
    QAbstractButton::focusInEvent(e);
    // An option's ring lies outside the option, so updating the button alone would not redraw it.
    window()->update();
}

void BotonDeAjustes::focusOutEvent(QFocusEvent* e) {
    // Losing focus with the window leaves the flag alone, so focusInEvent() finds it unchanged
    // when the window comes back.
    if (e->reason() != Qt::ActiveWindowFocusReason) {
        focoDeTeclado_ = false;
    }
    QAbstractButton::focusOutEvent(e);
    window()->update();
}

// --- OpcionDeAjuste

OpcionDeAjuste::OpcionDeAjuste(Forma forma, QWidget* parent)
    : BotonDeAjustes(parent), forma_(forma) {
    setCheckable(true);
    setAutoExclusive(forma == Forma::eleccion);
}

void OpcionDeAjuste::setNota(const QString& nota) {
    if (nota == nota_) {
        return;
    }
    nota_ = nota;
    setAccessibleDescription(nota);
    // The note adds a line to sizeHint(), so the layout has to ask for the size again.
    updateGeometry();
    update();
}

void OpcionDeAjuste::mostrarMarcada(bool marcada) {
    if (marcada == isChecked()) {
        return;
    }
    // An exclusive group refuses to uncheck its checked member; the model may
    // well mark none.
    const QSignalBlocker bloqueo(this);
    const bool exclusiva = autoExclusive();
    // With exclusivity off, checking this option does not uncheck its siblings either, so a caller
    // showing a new choice has to set every option of the group.
    setAutoExclusive(false);
    setChecked(marcada);
    setAutoExclusive(exclusiva);
    update();
}

QString OpcionDeAjuste::marcador() const {
    if (forma_ == Forma::cuadro) {
        return isChecked() ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
    }
    return isChecked() ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB");
}

QSize OpcionDeAjuste::sizeHint() const {
    const QFontMetricsF mt(fuenteDelSistema(13));
    qreal ancho = mt.horizontalAdvance(text());
    qreal alto = mt.height();
    if (!nota_.isEmpty()) {
        const QFontMetricsF mn(fuenteDelSistema(11));
        ancho = std::max(ancho, mn.horizontalAdvance(nota_));
        alto += entreTituloYNota + mn.height();
    }
    return {anchoDelMarcador + separacion + redondearArriba(ancho), redondearArriba(alto)};
}

QSize OpcionDeAjuste::minimumSizeHint() const {
    // The texts may shrink to nothing, since paintEvent() elides them, but the height is kept
    // whole.
    return {anchoDelMarcador + separacion, sizeHint().height()};
}

void OpcionDeAjuste::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (isDown()) {
        p.setOpacity(0.7);
    }
    const QFont ft = fuenteDelSistema(13);
    const QFontMetricsF mt(ft);
    const qreal base = mt.ascent();
    const qreal x = anchoDelMarcador + separacion;
    const qreal anchoDeTexto = std::max<qreal>(0, width() - x);

    // The marker sits on the title's baseline. Fixed-pitch fonts squeeze these
    // symbols into their narrow cell (a 4-pixel box in DejaVu Sans Mono), so
    // the interface font draws them, at full size, as the design's font does.
    const QFont fm = fuenteDelSistema(11.5);
    const QString m = marcador();
    p.setFont(fm);
    p.setPen(isChecked() ? Estilo::acento() : Estilo::textoDebil());
    const qreal am = QFontMetricsF(fm).horizontalAdvance(m);
    p.drawText(QPointF((anchoDelMarcador - am) / 2, base), m);

    p.setFont(ft);
    p.setPen(isChecked() ? Estilo::textoAlto() : Estilo::texto());
    p.drawText(QPointF(x, base), mt.elidedText(text(), Qt::ElideRight, anchoDeTexto));

    if (!nota_.isEmpty()) {
        const QFont fn = fuenteDelSistema(11);
        const QFontMetricsF mn(fn);
        p.setFont(fn);
        p.setPen(Estilo::textoDebil());
        p.drawText(QPointF(x, mt.height() + entreTituloYNota + mn.ascent()),
                   mn.elidedText(nota_, Qt::ElideRight, anchoDeTexto));
    }
}

void FondoDeOpciones::paintEvent(QPaintEvent*) {
    // Focus is application-wide, so the option may lie outside this widget; isAncestorOf() rules
    // that out and also meets the condition of mapTo(), which needs an ancestor.
    const auto* o = qobject_cast<const OpcionDeAjuste*>(QApplication::focusWidget());
    if (o != nullptr && o->conFocoDeTeclado() && isAncestorOf(o)) {
        QPainter p(this);
        const QRectF r(o->mapTo(this, QPoint(0, 0)), QSizeF(o->size()));
        // An option at (20, 40) sized 200 by 31 gets its ring at (15, 37) sized 210 by 37. Layouts
        // need to leave that margin free around options, or neighbouring widgets cover the ring.
        pintarAnilloDeFoco(p, r.adjusted(-5, -3, 5, 3), 4);
    }
}

// --- FilaDeSeccion

FilaDeSeccion::FilaDeSeccion(const QString& simbolo, Dibujo dibujo, QWidget* parent)
    : BotonDeAjustes(parent), dibujo_(dibujo) {
    setCheckable(true);
    setAutoExclusive(true);
    // The symbolic form takes the text's colour, as the design's symbols do;
    // a full-colour icon is shown as it is.
    // (The loader falls back from "x-symbolic" to "x": only the real symbolic one is tinted.)
    const QString simbolico = simbolo + QStringLiteral("-symbolic");
    // The real symbolic icon comes first, then the plain one; when neither can be painted, icono_
    // stays null and paintEvent() draws dibujo_ instead.
    if (const QIcon s = QIcon::fromTheme(simbolico); s.name() == simbolico && sePuedePintar(s)) {
        icono_ = s;
        iconoSimbolico_ = true;
    } else if (const QIcon i = QIcon::fromTheme(simbolo); sePuedePintar(i)) {
        icono_ = i;
    }
}

QSize FilaDeSeccion::sizeHint() const {
    // Measured in the semibold of a selected row, even when unselected, so selecting a row needs
    // no more room.
    const QFontMetricsF mt(fuenteDelSistema(13, QFont::DemiBold));
    const int alto = std::max(anchoDelSimbolo, redondearArriba(mt.height()));
    // A title 60.3 wide gives 8 + 16 + 8 + 61 + 8 = 101.
    return {8 + anchoDelSimbolo + separacion + redondearArriba(mt.horizontalAdvance(text())) + 8,
            6 + alto + 6};
}

void FilaDeSeccion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = rect();
    if (isChecked()) {
        QPainterPath fondo;
        fondo.addRoundedRect(r, 6, 6);
        p.fillPath(fondo, Estilo::filaSeleccionada());
    }
    if (isDown()) {
        // Set after the background, so a press fades only the symbol and the title; the opacity
        // goes back to 1 before the ring.
        p.setOpacity(0.7);
    }
    const QColor color = isChecked() ? Estilo::textoAlto() : Estilo::texto();

    const QRectF marco(8, (height() - anchoDelSimbolo) / 2.0, anchoDelSimbolo, anchoDelSimbolo);
    if (icono_.isNull()) {
        // About the size of a 13-pixel line's capitals and ascenders.
        dibujarSimbolo(p, dibujo_, marco.adjusted(1, 1, -1, -1), color);
    } else if (iconoSimbolico_) {
        p.drawPixmap(marco.topLeft(), enColor(icono_, anchoDelSimbolo, devicePixelRatioF(), color));
    } else {
        icono_.paint(&p, marco.toRect());
    }

    const QFont f = fuenteDelSistema(13, isChecked() ? QFont::DemiBold : QFont::Normal);
    const QFontMetricsF mt(f);
    const qreal x = 8 + anchoDelSimbolo + separacion;
    p.setFont(f);
    p.setPen(color);
    p.drawText(QPointF(x, (height() - mt.height()) / 2 + mt.ascent()),
               mt.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, width() - x - 8)));
    if (conFocoDeTeclado()) {
        p.setOpacity(1);
        pintarAnilloDeFoco(p, r, 6);
    }
}

// --- BotonPequeno

BotonPequeno::BotonPequeno(QWidget* parent) : BotonDeAjustes(parent) {}

QSize BotonPequeno::sizeHint() const {
    const QFontMetricsF m(fuenteDelSistema(11));
    return {8 + redondearArriba(m.horizontalAdvance(text())) + 8,
            5 + redondearArriba(m.height()) + 5};
}

void BotonPequeno::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A 1-pixel stroke is centred on its path; the half-pixel inset keeps it whole inside the
    // widget instead of clipping its outer half.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown()) {
        QPainterPath fondo;
        fondo.addRoundedRect(r, 5, 5);
        p.fillPath(fondo, Estilo::linea());
    }
    // Keyboard focus recolours the outline here; no separate ring is drawn.
    p.setPen(QPen(conFocoDeTeclado() ? Estilo::acento() : Estilo::linea(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 5, 5);
    const QFont f = fuenteDelSistema(11);
    const QFontMetricsF m(f);
    p.setFont(f);
    p.setPen(Estilo::textoTenue());
    p.drawText(QPointF(8, (height() - m.height()) / 2 + m.ascent()),
               m.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, width() - 16)));
}

} // namespace tessary::app
