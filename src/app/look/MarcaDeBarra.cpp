#include "app/look/MarcaDeBarra.hpp"

#include "app/Identidad.hpp"
#include "app/look/Estilo.hpp"
#include "app/look/Marca.hpp"

#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <cmath>

namespace tessary::app {

QRectF insigniaEn(int lado) {
    // Almost half the side, so that it reads at 16 pixels too.
    const qreal d = std::max(7.0, lado * 0.46);
    return QRectF(lado - d, 0, d, d);
}

QImage imagenDeBarra(int lado, qreal escala, bool insignia) {
    if (lado <= 0 || !(escala > 0.0)) {
        return {};
    }
    const int pixeles = int(std::lround(lado * escala));
    QImage imagen(pixeles, pixeles, QImage::Format_ARGB32_Premultiplied);
    if (imagen.isNull()) {
        return {};
    }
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
    const QRectF caja(rim, rim, lado - 2 * rim, lado - 2 * rim);
    const QPainterPath glifo = trazoDeMarca(caja);

    QColor oscuro = Estilo::tinteBase();
    oscuro.setAlphaF(0.85f);
    painter.setPen(QPen(oscuro, 2 * rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glifo.simplified());
    painter.setPen(Qt::NoPen);
    painter.fillPath(glifo, Estilo::textoAlto());
    if (insignia) {
        // The violet of a waiting session's dot, inside a dark rim that also
        // cuts it off from the glyph: light bars see the rim, dark ones the fill.
        const QRectF donde = insigniaEn(lado);
        const qreal borde = std::max(lado / 16.0, 1.0 / escala) * 1.5;
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setBrush(oscuro);
        painter.drawEllipse(donde);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(Estilo::espera());
        painter.drawEllipse(donde.adjusted(borde, borde, -borde, -borde));
    }
    painter.end();
    // A copy without the paint engine the image keeps once painted on, and
    // the stroker's buffers with it: the icons are kept for the whole run.
    return imagen.copy();
}

namespace {

QIcon construirIcono(bool insignia) {
    QIcon icono;
    for (const int lado : tamanosDeBandeja) {
        for (const qreal escala : {1.0, 2.0}) {
            const QImage imagen = imagenDeBarra(lado, escala, insignia);
            if (imagen.isNull()) {
                return {};
            }
            icono.addPixmap(QPixmap::fromImage(imagen));
        }
    }
    return icono;
}

} // namespace

const QIcon& iconoDeBarra(bool insignia) {
    const auto hacer = [](bool conInsignia) {
        QIcon dibujado = construirIcono(conInsignia);
        if (!dibujado.isNull()) {
            return dibujado;
        }
        // The installed application icon, else a generic themed one.
        return QIcon::fromTheme(idDeAplicacion(),
                                QIcon::fromTheme(QStringLiteral("utilities-terminal")));
    };
    static const QIcon sin = hacer(false);
    static const QIcon con = hacer(true);
    return insignia ? con : sin;
}

} // namespace tessary::app
