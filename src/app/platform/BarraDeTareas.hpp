#pragma once
// Keeps a window out of the taskbar and the pager: the panel is reached from
// the tray icon and the hotkey, and an entry of its own beside the user's
// windows would only be a second, confusing way in.

class QWidget;

namespace tessary::app {

// On X11: adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER to the
// window's _NET_WM_STATE. Window managers read that state when the window is
// mapped and drop it when it is withdrawn, so call it before every show. Qt
// merges its own states into the ones it finds there. On other Qt platforms
// (Wayland, offscreen) nothing; on macOS LSUIElement does it.
void fueraDeLaBarraDeTareas(QWidget& ventana);

} // namespace tessary::app
