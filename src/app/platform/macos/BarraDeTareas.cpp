#include "app/platform/BarraDeTareas.hpp"

namespace tessary::app {

// The bundle's LSUIElement keeps every window of the application out of the Dock.
void fueraDeLaBarraDeTareas(QWidget&) {}

} // namespace tessary::app
