#include "app/look/Fuentes.hpp"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace tessary::app {

namespace {

// QFont only takes whole pixel sizes; a point size keeps 11.5 px exact at the
// screen's logical resolution.
QFont conTamano(QFont fuente, qreal pixeles, QFont::Weight peso) {
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    const qreal dpi = pantalla != nullptr ? pantalla->logicalDotsPerInchY() : 96.0;
    fuente.setPointSizeF(pixeles * 72.0 / (dpi > 0 ? dpi : 96.0));
    fuente.setWeight(peso);
    fuente.setKerning(true);
    return fuente;
}

} // namespace

QFont fuenteFija(qreal pixeles, QFont::Weight peso) {
    static const QFont base = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return conTamano(base, pixeles, peso);
}

QFont fuenteDelSistema(qreal pixeles, QFont::Weight peso) {
    static const QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    return conTamano(base, pixeles, peso);
}

} // namespace tessary::app
