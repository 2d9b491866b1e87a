// The brand glyph's geometry, the tray image and the glass card's corners.

#include "app/look/Estilo.hpp"
#include "app/look/Marca.hpp"
#include "app/look/MarcaDeBarra.hpp"
#include "app/look/Vidrio.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

struct CasoDeMarca {
    QRectF rect;
    QRectF cuadrado; // the square the glyph must fit in and be centred in
};

TEST(Marca, SitsCentredInTheLargestSquare) {
    const CasoDeMarca casos[] = {
        {QRectF(0, 0, 40, 20), QRectF(10, 0, 20, 20)},
        {QRectF(0, 0, 20, 40), QRectF(0, 10, 20, 20)},
        {QRectF(5, 7, 18, 18), QRectF(5, 7, 18, 18)},
        {QRectF(-100, 50, 300, 60), QRectF(20, 50, 60, 60)},
    };
    for (const auto& caso : casos) {
        const QRectF caja = trazoDeMarca(caso.rect).boundingRect();
        EXPECT_TRUE(caso.cuadrado.contains(caja)) << caso.rect.x() << "," << caso.rect.y();
        EXPECT_NEAR(caja.center().x(), caso.cuadrado.center().x(), caso.cuadrado.width() * 0.03);
        // Proportions hold: the glyph fills most of its square.
        EXPECT_GT(caja.width(), 0.7 * caso.cuadrado.width());
        EXPECT_GT(caja.height(), 0.7 * caso.cuadrado.height());
    }
}

TEST(Marca, ScalesUniformly) {
    const QRectF chica = trazoDeMarca(QRectF(0, 0, 10, 10)).boundingRect();
    const QRectF grande = trazoDeMarca(QRectF(0, 0, 40, 40)).boundingRect();
    EXPECT_NEAR(grande.width(), 4 * chica.width(), 1e-9);
    EXPECT_NEAR(grande.height(), 4 * chica.height(), 1e-9);
    EXPECT_NEAR(grande.top(), 4 * chica.top(), 1e-9);
}

TEST(Marca, IsOneNonZeroSilhouette) {
    const QPainterPath glifo = trazoDeMarca(QRectF(0, 0, 100, 100));
    EXPECT_EQ(glifo.fillRule(), Qt::WindingFill);
    // Where the beak overlaps the head and the neck overlaps head and base, the
    // overlap is filled, not cut out.
    for (const QPointF dentro : {QPointF(50, 31), QPointF(66, 31), QPointF(50, 46), QPointF(50, 78),
                                 QPointF(20, 83), QPointF(80, 83)}) {
        EXPECT_TRUE(glifo.contains(dentro)) << dentro.x() << "," << dentro.y();
    }
    for (const QPointF fuera : {QPointF(5, 5), QPointF(20, 60), QPointF(80, 60), QPointF(50, 97)}) {
        EXPECT_FALSE(glifo.contains(fuera)) << fuera.x() << "," << fuera.y();
    }
    EXPECT_TRUE(trazoDeMarca(QRectF(0, 0, 0, 30)).isEmpty());
}

int alfaEn(const QImage& imagen, int x, int y) {
    return qAlpha(imagen.pixel(x, y));
}

TEST(MarcaDeBarra, RendersEverySizeAtBothScales) {
    for (const int lado : tamanosDeBandeja) {
        for (const qreal escala : {1.0, 2.0}) {
            const QImage imagen = imagenDeBarra(lado, escala);
            ASSERT_FALSE(imagen.isNull());
            EXPECT_EQ(imagen.width(), int(lado * escala));
            EXPECT_EQ(imagen.devicePixelRatio(), escala);
            // Corners clear; the middle of the neck light; the rim dark.
            EXPECT_EQ(alfaEn(imagen, 0, 0), 0);
            const QColor cuello =
                imagen.pixelColor(imagen.width() / 2, int(imagen.height() * 0.62));
            EXPECT_GT(cuello.lightness(), 200);
            bool hayBordeOscuro = false;
            for (int x = 0; x < imagen.width() / 2; ++x) {
                const QColor c = imagen.pixelColor(x, int(imagen.height() * 0.62));
                hayBordeOscuro = hayBordeOscuro || (c.alpha() > 110 && c.lightness() < 80);
            }
            EXPECT_TRUE(hayBordeOscuro) << lado << "@" << escala;
        }
    }
    EXPECT_TRUE(imagenDeBarra(0, 1).isNull());
    EXPECT_FALSE(iconoDeBarra().isNull());
    EXPECT_EQ(iconoDeBarra().availableSizes().size(), 2 * std::size(tamanosDeBandeja));
}

// The image over a bar of colour `barra`, as the tray shows it.
QImage sobre(const QImage& imagen, QColor barra) {
    QImage r(imagen.size(), QImage::Format_ARGB32_Premultiplied);
    r.fill(barra);
    QImage pixeles = imagen;
    pixeles.setDevicePixelRatio(1); // pixel for pixel
    QPainter p(&r);
    p.drawImage(QPoint(0, 0), pixeles);
    return r;
}

bool violeta(QColor c) {
    const QColor e = Estilo::espera();
    return std::abs(c.red() - e.red()) < 40 && std::abs(c.green() - e.green()) < 40 &&
           std::abs(c.blue() - e.blue()) < 40;
}

TEST(MarcaDeBarra, TheBadgeReadsAtEverySizeAndScaleOnDarkAndLightBars) {
    for (const int lado : tamanosDeBandeja) {
        for (const qreal escala : {1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(lado) + "@" + std::to_string(escala));
            const QImage con = imagenDeBarra(lado, escala, true);
            const QImage sin = imagenDeBarra(lado, escala, false);
            ASSERT_FALSE(con.isNull());
            const QRectF d = insigniaEn(lado);
            const QRect zona(int(d.left() * escala), int(d.top() * escala), int(d.width() * escala),
                             int(d.height() * escala));
            for (const QColor barra : {QColor(0x20, 0x20, 0x20), QColor(0xf2, 0xf2, 0xf2)}) {
                const QImage a = sobre(con, barra);
                const QImage b = sobre(sin, barra);
                int relleno = 0, sinInsignia = 0, contraste = 0;
                for (int y = zona.top(); y <= zona.bottom() && y < a.height(); ++y) {
                    for (int x = zona.left(); x <= zona.right() && x < a.width(); ++x) {
                        relleno += violeta(a.pixelColor(x, y)) ? 1 : 0;
                        sinInsignia += violeta(b.pixelColor(x, y)) ? 1 : 0;
                        // Against the bar: the fill on a dark one, the rim on a light one.
                        const int dl = std::abs(a.pixelColor(x, y).lightness() - barra.lightness());
                        contraste += dl > 90 ? 1 : 0;
                    }
                }
                const int area = zona.width() * zona.height();
                EXPECT_GE(relleno, area / 8) << barra.name().toStdString();
                EXPECT_EQ(sinInsignia, 0);
                EXPECT_GE(contraste, area / 8) << barra.name().toStdString();
            }
            // The glyph is still there outside the badge.
            EXPECT_EQ(con.pixelColor(con.width() / 2, int(con.height() * 0.62)),
                      sin.pixelColor(sin.width() / 2, int(sin.height() * 0.62)));
        }
    }
    EXPECT_EQ(iconoDeBarra(true).availableSizes().size(), 2 * std::size(tamanosDeBandeja));
    EXPECT_NE(iconoDeBarra(true).cacheKey(), iconoDeBarra(false).cacheKey());
}

QImage tarjeta(Esquinas esquinas) {
    QImage imagen(100, 80, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    QPainter painter(&imagen);
    pintarVidrio(painter, QRectF(0, 0, 100, 80), Vidrio{.esquinas = esquinas});
    return imagen;
}

TEST(Vidrio, CornersFollowTheCompositor) {
    const QImage redonda = tarjeta(Esquinas::redondeadas);
    EXPECT_EQ(alfaEn(redonda, 1, 1), 0);
    // Opaque inside: no compositor here blurs behind a client, and what shows
    // through unblurred can be read.
    EXPECT_EQ(alfaEn(redonda, 50, 40), 255);
    const int borde = alfaEn(redonda, 2, 9);
    EXPECT_GT(borde, 0) << "the rounded corner's edge blends";
    EXPECT_LT(borde, 255) << "the rounded corner's edge blends";

    // Square corners mean nothing blends the card with the desktop: opaque.
    const QImage cuadrada = tarjeta(Esquinas::rectas);
    EXPECT_EQ(alfaEn(cuadrada, 0, 0), 255);
    EXPECT_EQ(alfaEn(cuadrada, 50, 40), 255);

    // The top is lighter than the middle (the highlight), and the border lighter still.
    const int arriba = cuadrada.pixelColor(50, 3).lightness();
    const int centro = cuadrada.pixelColor(50, 60).lightness();
    const int filo = cuadrada.pixelColor(50, 0).lightness();
    EXPECT_GT(arriba, centro);
    EXPECT_GT(filo, arriba);
}

} // namespace
} // namespace tessary::app
