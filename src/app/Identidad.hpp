#pragma once
// Who the application is to the desktop: its id (the desktop file's name, the
// autostart file's name, the tray's id), its name and its version.

#include <QString>

namespace tessary::app {

QString idDeAplicacion();
QString nombreDeAplicacion();
QString versionDeAplicacion();

} // namespace tessary::app
