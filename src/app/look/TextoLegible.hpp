#pragma once
// Text on glass with its legibility shadow under it.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace tessary::app {

// Draws `texto` in `rect` with Qt alignment `flags`, in `color`, over a soft
// black shadow half a pixel down. The painter's font is used.
void pintarTextoLegible(QPainter& painter, const QRectF& rect, int flags, const QString& texto,
                        const QColor& color);

} // namespace tessary::app
