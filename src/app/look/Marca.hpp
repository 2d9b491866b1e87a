#pragma once
// The brand glyph: a head with a beak on a neck over a wide base, one
// silhouette filled with the non-zero rule in whatever colour the caller picks.

#include <QPainterPath>
#include <QRectF>

namespace tessary::app {

// The glyph in the largest square centred in `rect`; it scales uniformly.
QPainterPath trazoDeMarca(const QRectF& rect);

} // namespace tessary::app
