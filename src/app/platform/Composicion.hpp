#pragma once
// Whether a compositor blends our windows with the desktop, which decides
// between rounded, translucent corners and square, opaque ones.

namespace tessary::app {

// On X11: whether some client owns the _NET_WM_CM_S<screen> selection (asked
// anew on every call, as a compositor can start or stop at any time).
// Wayland and macOS always composite; other platforms (offscreen) draw into images
// that keep their alpha: true.
bool hayCompositor();

} // namespace tessary::app
