#pragma once
// The brand glyph: a head with a beak on a neck over a wide base, one
// silhouette filled with the non-zero rule in whatever colour the caller picks.

#include <QPainterPath>
#include <QRectF>

namespace tessary::app {

// The glyph in the largest square centred in `rect`; it scales uniformly.
QPainterPath trazoDeMarca(const QRectF& rect);

// Adds to `camino` a closed rounded rectangle with continuous corners: each
// corner eases out of the straight edge over 1.4 radii instead of meeting a
// circular arc abruptly (the glyph's and the card's corner style).
void anadirRectanguloContinuo(QPainterPath& camino, const QRectF& rect, qreal radio);

} // namespace tessary::app
