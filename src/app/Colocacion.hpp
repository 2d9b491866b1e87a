#pragma once
// Where the panel appears: under the tray icon when the tray tells where it
// is (flipped above when the tray is at the bottom of the screen), else near
// the pointer, else in the top-right corner; always inside the screen's
// available area.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace tessary::app {

// Gap between the icon (or the pointer) and the panel, and the panel's
// distance from the screen's edges when placed in the corner.
inline constexpr int separacionDelIcono = 4;
inline constexpr int margenDeEsquina = 8;

// `icono`: the tray icon's global rectangle, empty when unknown; `puntero`:
// the pointer's global position, when known; `disponible`: the available
// area of the screen the panel goes on. Answers the panel's top-left corner.
QPoint colocarPanel(QSize panel, QRect icono, std::optional<QPoint> puntero, QRect disponible);

} // namespace tessary::app
