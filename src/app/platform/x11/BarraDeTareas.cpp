/*
 * Adds the two skip hints to the _NET_WM_STATE list of an X11 window, straight through Qt's own
 * xcb connection. The property is replaced as a whole, so the current list is read first and
 * written back with the missing hints appended; calling again adds no duplicates. Each reply is
 * waited for and freed here.
 */
#include "app/platform/BarraDeTareas.hpp"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tessary::app {

namespace {

// The 0 asks the server to create a name it does not know yet, so XCB_NONE here stands for a
// failed request.
xcb_atom_t atomo(xcb_connection_t* conexion, std::string_view nombre) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        conexion, xcb_intern_atom(conexion, 0, uint16_t(nombre.size()), nombre.data()), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t(XCB_NONE);
    std::free(r);
    return a;
}

} // namespace

void fueraDeLaBarraDeTareas(QWidget& ventana) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conexion = x11 != nullptr ? x11->connection() : nullptr;
    if (conexion == nullptr) {
        return;
    }
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first show.
    const auto id = xcb_window_t(ventana.winId());
    const xcb_atom_t estado = atomo(conexion, "_NET_WM_STATE");
    if (estado == XCB_NONE) {
        return;
    }
    std::vector<xcb_atom_t> estados;
    xcb_get_property_reply_t* actual = xcb_get_property_reply(
        conexion, xcb_get_property(conexion, 0, id, estado, XCB_ATOM_ATOM, 0, 1024), nullptr);
    // A property that was never set comes back with another type and format 0, which leaves the
    // list empty.
    if (actual != nullptr && actual->format == 32 && actual->type == XCB_ATOM_ATOM) {
        const auto* valores = static_cast<const xcb_atom_t*>(xcb_get_property_value(actual));
        // The length is in bytes and an atom takes 4: 12 bytes are 3 atoms.
        estados.assign(valores, valores + xcb_get_property_value_length(actual) / 4);
    }
    std::free(actual);
    for (const std::string_view nombre :
         {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t a = atomo(conexion, nombre);
        if (a != XCB_NONE && std::find(estados.begin(), estados.end(), a) == estados.end()) {
            estados.push_back(a);
        }
    }
    xcb_change_property(conexion, XCB_PROP_MODE_REPLACE, id, estado, XCB_ATOM_ATOM, 32,
                        uint32_t(estados.size()), estados.data());
    // xcb only queues the change; flushing sends it now.
    xcb_flush(conexion);
}

} // namespace tessary::app
