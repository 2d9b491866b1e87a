#pragma once
// What the panel asks of the shell around it: today, only to open the settings
// window (which first takes the panel off the screen).

#include <functional>

namespace tessary::app {

struct EstadoDelPanel {
    std::function<void()> abrirLaVentanaDeAjustes = [] {};
};

} // namespace tessary::app
