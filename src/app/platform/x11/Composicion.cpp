/*
 * Answers whether windows can be blended by asking the X server who owns the compositor selection
 * of the current screen. Platforms other than xcb are answered without any request. On xcb the
 * screen number comes from $DISPLAY and forms the selection's name; nothing is kept between calls.
 */
#include "app/platform/Composicion.hpp"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tessary::app {

namespace {

// The name carries the screen number: screen 1 gives _NET_WM_CM_S1. A failed request counts as no
// compositor, which leads to opaque corners.
bool hayDuenoDeSeleccionX11(xcb_connection_t* conexion, int pantalla) {
    const QByteArray nombre = "_NET_WM_CM_S" + QByteArray::number(pantalla);
    xcb_intern_atom_reply_t* atomo = xcb_intern_atom_reply(
        conexion, xcb_intern_atom(conexion, 0, uint16_t(nombre.size()), nombre.constData()),
        nullptr);
    if (atomo == nullptr) {
        return false;
    }
    xcb_get_selection_owner_reply_t* dueno = xcb_get_selection_owner_reply(
        conexion, xcb_get_selection_owner(conexion, atomo->atom), nullptr);
    std::free(atomo);
    const bool hay = dueno != nullptr && dueno->owner != XCB_NONE;
    std::free(dueno);
    return hay;
}

} // namespace

bool hayCompositor() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return true;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    // Qt keeps one X screen per connection here; its number is in $DISPLAY (":0.1").
    int pantalla = 0;
    const QByteArray display = qgetenv("DISPLAY");
    const int punto = display.lastIndexOf('.');
    const int dosPuntos = display.lastIndexOf(':');
    // A dot counts only after the colon, as host names hold dots too: ":0.1" gives screen 1, while
    // ":0" and "my.host:0" stay at 0.
    if (punto > dosPuntos && dosPuntos >= 0) {
        pantalla = display.mid(punto + 1).toInt();
    }
    return hayDuenoDeSeleccionX11(x11->connection(), pantalla);
}

} // namespace tessary::app
