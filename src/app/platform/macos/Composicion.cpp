#include "app/platform/Composicion.hpp"

namespace tessary::app {

// The window server always blends windows with the desktop.
bool hayCompositor() {
    return true;
}

} // namespace tessary::app
