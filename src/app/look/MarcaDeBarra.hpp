#pragma once
// The tray icon made from the brand glyph. Linux trays do not tint template
// images, so the glyph is drawn light with a dark rim: it reads on dark and
// on light panels alike.

#include <QIcon>
#include <QImage>

namespace tessary::app {

// The sizes, in device-independent pixels, trays ask for.
inline constexpr int tamanosDeBandeja[] = {16, 22, 24, 32, 48};

// The glyph as a `lado` × `lado` image at `escala` device pixels per
// device-independent pixel (the image carries that ratio). Null on failure.
QImage imagenDeBarra(int lado, qreal escala);

// Every size of `tamanosDeBandeja` at scales 1 and 2; a themed icon when
// rendering failed. Made once.
const QIcon& iconoDeBarra();

} // namespace tessary::app
