#pragma once
// The keyboard-focus ring shared by the settings window's controls.

#include <QRectF>

class QPainter;

namespace tessary::app {

// A thin accent outline, for a control that has focus from the keyboard.
void pintarAnilloDeFoco(QPainter& p, const QRectF& rect, qreal radio);

} // namespace tessary::app
