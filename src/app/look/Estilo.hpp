#pragma once
// Tessary's one look: fixed colours (the same in light and dark desktops) and
// the two gradients of the glass card. Each value is made once, on first use.

#include <QColor>
#include <QLinearGradient>
#include <QPointF>
#include <QRectF>

namespace tessary::app::Estilo {

const QColor& borde();            // white 12 %: lower stop of the card's border
const QColor& bordeSuperior();    // white 18 %: upper stop of the card's border
const QColor& linea();            // white 8 %: separators
const QColor& lineaFila();        // white 4 %: hairline under every row
const QColor& filaSeleccionada(); // accent at 10 %: selected row / entry
const QColor& textoAlto();        // brightest text
const QColor& texto();            // normal text
const QColor& textoTenue();       // dim text: hint labels, counters
const QColor& textoDebil();       // faintest text
const QColor& acento();           // teal accent
const QColor& ember();            // busy-session dot
const QColor& espera();           // the dot and badge of a session that needs the user
const QColor& error();            // error lines, unresolved terminal
const QColor& tinteBase();        // the dark base tone of the glass
const QColor& tinte();            // tinteBase at 26 %

// White 10 % to white 4.5 %, from the top centre of `rect` down to 0.32 of its height.
QLinearGradient luzSuperior(const QRectF& rect);
// bordeSuperior to borde, from the top of `rect` to its bottom.
QLinearGradient bordeDeLuz(const QRectF& rect);

// The card's corner radius and border width, in device-independent pixels.
inline constexpr qreal radioDeTarjeta = 18.0;
inline constexpr qreal anchoDeBorde = 1.0;

// The legibility shadow under text on glass: black 50 %, radius 1.5, 0.5 down.
const QColor& sombraLegible();
inline constexpr qreal radioDeSombra = 1.5;
inline const QPointF desplazamientoDeSombra{0.0, 0.5};

} // namespace tessary::app::Estilo
