/*
 * Holds the colours of the look and builds the card's two gradients from them. A colour accessor
 * makes its value in a function-local static on the first call and returns a reference to it, so
 * other files' static initialisation order does not matter. The translucent colours go through
 * blanco or conOpacidad, and both gradients blend whites of different opacity.
 */
#include "app/look/Estilo.hpp"

namespace tessary::app::Estilo {

namespace {

QColor blanco(qreal opacidad) {
    QColor c(255, 255, 255);
    c.setAlphaF(float(opacidad));
    return c;
}

QColor conOpacidad(QColor c, qreal opacidad) {
    c.setAlphaF(float(opacidad));
    return c;
}

} // namespace

const QColor& borde() {
    static const QColor c = blanco(0.12);
    return c;
}

const QColor& bordeSuperior() {
    static const QColor c = blanco(0.18);
    return c;
}

const QColor& linea() {
    static const QColor c = blanco(0.08);
    return c;
}

const QColor& lineaFila() {
    static const QColor c = blanco(0.04);
    return c;
}

const QColor& filaSeleccionada() {
    // Repeats acento's numbers instead of calling it, so a new accent colour has to be changed in
    // both places.
    static const QColor c = conOpacidad(QColor(45, 212, 191), 0.10);
    return c;
}

const QColor& textoAlto() {
    static const QColor c(244, 246, 250);
    return c;
}

const QColor& texto() {
    static const QColor c(231, 234, 240);
    return c;
}

const QColor& textoTenue() {
    static const QColor c(138, 147, 166);
    return c;
}

const QColor& textoDebil() {
    static const QColor c(107, 115, 131);
    return c;
}

const QColor& acento() {
    static const QColor c(45, 212, 191);
    return c;
}

const QColor& ember() {
    static const QColor c(232, 169, 76);
    return c;
}

// Violet: apart from the teal, amber and coral the card already uses, and
// over 4.5:1 against the card's dark tone.
const QColor& espera() {
    static const QColor c(196, 140, 255);
    return c;
}

const QColor& error() {
    static const QColor c(224, 121, 106);
    return c;
}

const QColor& tinteBase() {
    static const QColor c = QColor::fromRgbF(0.048471f, 0.085961f, 0.105255f);
    return c;
}

const QColor& tinte() {
    static const QColor c = conOpacidad(tinteBase(), 0.26);
    return c;
}

const QColor& sombraLegible() {
    // pintarTextoLegible halves this alpha and draws two offset copies, each at 25 %.
    static const QColor c = conOpacidad(QColor(0, 0, 0), 0.5);
    return c;
}

QLinearGradient luzSuperior(const QRectF& rect) {
    const qreal x = rect.center().x();
    // Below the last stop the gradient pads with its final colour: in a rect 500 high with its top
    // at 0, the fade ends at 160 and white 4.5 % fills the rest.
    QLinearGradient g(QPointF(x, rect.top()), QPointF(x, rect.top() + 0.32 * rect.height()));
    g.setColorAt(0.0, blanco(0.10));
    g.setColorAt(1.0, blanco(0.045));
    return g;
}

QLinearGradient bordeDeLuz(const QRectF& rect) {
    const qreal x = rect.center().x();
    QLinearGradient g(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
    g.setColorAt(0.0, bordeSuperior());
    g.setColorAt(1.0, borde());
    return g;
}

} // namespace tessary::app::Estilo
