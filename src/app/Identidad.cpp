/*
 * Supplies the application's identity strings from one place, so socket file names and icon
 * lookups share the same id.
 */
#include "app/Identidad.hpp"

#include "core/Version.hpp"

namespace tessary::app {

QString idDeAplicacion() {
    return QStringLiteral(TESSARY_BUNDLE_ID);
}

QString nombreDeAplicacion() {
    return QStringLiteral("Tessary");
}

QString versionDeAplicacion() {
    return QString::fromUtf8(versionDeTessary.data(), qsizetype(versionDeTessary.size()));
}

} // namespace tessary::app
