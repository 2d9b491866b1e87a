/*
 * Answers the application's id, fixed at build time by TESSARY_BUNDLE_ID, its name and its version
 * as QStrings.
 */
#include "app/Identidad.hpp"

#include "app/look/Mostrable.hpp"
#include "core/Version.hpp"

namespace tessary::app {

QString idDeAplicacion() {
    return QStringLiteral(TESSARY_BUNDLE_ID);
}

QString nombreDeAplicacion() {
    return QStringLiteral("Tessary");
}

QString versionDeAplicacion() {
    return desdeUtf8(versionDeTessary);
}

} // namespace tessary::app
