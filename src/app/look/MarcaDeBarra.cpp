/*
 * Draws the tray icon in code: imagenDeBarra renders the brand glyph at one size and scale, light
 * with a dark rim, construirIcono gathers the tray sizes at scales 1 and 2, and iconoDeBarra
 * builds the icon once and keeps it. One null image empties the whole icon, which sends
 * iconoDeBarra to the themed fallbacks.
 */
#include "app/look/MarcaDeBarra.hpp"

#include "app/Identidad.hpp"
#include "app/look/Estilo.hpp"
#include "app/look/Marca.hpp"

#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <cmath>

namespace tessary::app {

QImage imagenDeBarra(int lado, qreal escala) {
    if (lado <= 0 || !(escala > 0.0)) {
        return {};
    }
    const int pixeles = int(std::lround(lado * escala));
    QImage imagen(pixeles, pixeles, QImage::Format_ARGB32_Premultiplied);
    if (imagen.isNull()) {
        return {};
    }
    // Set before painting starts, so the painter works in logical units from 0 to lado while the
    // image holds lado * escala pixels a side.
    imagen.setDevicePixelRatio(escala);
    imagen.fill(Qt::transparent);

    QPainter painter(&imagen);
    if (!painter.isActive()) {
        return {};
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The rim is a little over a pixel at 16 and grows with the size; the glyph is inset
    // by it so the rim stays inside the image.
    const qreal rim = std::max(lado / 14.0, 1.25 / escala);
    // With lado 16 and escala 1, rim is max(1.14, 1.25) = 1.25, which leaves a box 13.5 wide.
    const QRectF caja(rim, rim, lado - 2 * rim, lado - 2 * rim);
    const QPainterPath glifo = trazoDeMarca(caja);

    QColor oscuro = Estilo::tinteBase();
    oscuro.setAlphaF(0.85f);
    // The pen is centred on the outline: half of its 2 * rim width shows outside the glyph, and
    // the fill drawn afterwards covers the inner half.
    painter.setPen(QPen(oscuro, 2 * rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glifo.simplified());
    painter.setPen(Qt::NoPen);
    painter.fillPath(glifo, Estilo::textoAlto());
    painter.end();
    return imagen;
}

namespace {

QIcon construirIcono() {
    QIcon icono;
    for (const int lado : tamanosDeBandeja) {
        for (const qreal escala : {1.0, 2.0}) {
            const QImage imagen = imagenDeBarra(lado, escala);
            if (imagen.isNull()) {
                return {};
            }
            icono.addPixmap(QPixmap::fromImage(imagen));
        }
    }
    return icono;
}

} // namespace

const QIcon& iconoDeBarra() {
    static const QIcon icono = [] {
        QIcon dibujado = construirIcono();
        if (!dibujado.isNull()) {
            return dibujado;
        }
        // The installed application icon, else a generic themed one.
        return QIcon::fromTheme(idDeAplicacion(),
                                QIcon::fromTheme(QStringLiteral("utilities-terminal")));
    }();
    return icono;
}

} // namespace tessary::app
