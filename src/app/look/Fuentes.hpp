#pragma once
// Fonts by their size in device-independent pixels (the look's "points"):
// the system's fixed-pitch family for nearly everything, the default UI
// family for titles.

#include <QFont>

namespace tessary::app {

// The system's fixed-pitch family at `pixeles` (fractions kept).
QFont fuenteFija(qreal pixeles, QFont::Weight peso = QFont::Normal);
// The default UI family at `pixeles`.
QFont fuenteDelSistema(qreal pixeles, QFont::Weight peso = QFont::Normal);

} // namespace tessary::app
