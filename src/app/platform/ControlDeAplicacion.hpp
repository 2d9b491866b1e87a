#pragma once
// Hiding and quitting the whole application, behind a seam so that tests see
// the request instead of losing their windows or their event loop.

#include <memory>

namespace tessary::app {

class ControlDeAplicacion {
public:
    virtual ~ControlDeAplicacion() = default;
    // Takes every window of the application off the screen (the panel and the
    // settings window); the application keeps running in the tray.
    virtual void ocultar() = 0;
    // Ends the event loop.
    virtual void salir() = 0;
};

// Hides every visible top-level widget (window, without widgets) and quits
// through QCoreApplication.
std::shared_ptr<ControlDeAplicacion> controlDelSistema();

} // namespace tessary::app
