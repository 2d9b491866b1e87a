#pragma once
// The tray icon made from the brand glyph. Linux trays do not tint template
// images, so the glyph is drawn light with a dark rim: it reads on dark and
// on light panels alike.

#include <QIcon>
#include <QImage>
#include <QRectF>

namespace tessary::app {

// The sizes, in device-independent pixels, trays ask for.
inline constexpr int tamanosDeBandeja[] = {16, 22, 24, 32, 48};

// The glyph as a `lado` × `lado` image at `escala` device pixels per
// device-independent pixel (the image carries that ratio). Null on failure.
// With `insignia`, a badge in its top right corner: a session needs the user.
QImage imagenDeBarra(int lado, qreal escala, bool insignia = false);

// Where the badge is drawn in an image of `lado` (device-independent pixels).
QRectF insigniaEn(int lado);

// Every size of `tamanosDeBandeja` at scales 1 and 2; a themed icon when
// rendering failed. Made once, with and without the badge.
const QIcon& iconoDeBarra(bool insignia = false);

} // namespace tessary::app
