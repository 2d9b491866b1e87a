#include "Icono.hpp"

#include "app/look/Estilo.hpp"
#include "app/look/Marca.hpp"

#include <QPainter>

#include <cmath>
#include <cstdio>

namespace tessary::iconos {

namespace {

// The tile leaves a small margin, as desktop icons do, and the glyph sits well
// inside the tile's rounded corners.
constexpr qreal margen = 4.0 / 128.0;
constexpr qreal radio = 26.0 / 128.0;
constexpr qreal interior = 22.0 / 128.0;

std::string numero(qreal v) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.3f", std::abs(v) < 0.0005 ? 0.0 : v);
    std::string s(texto);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') {
        s.pop_back();
    }
    return s;
}

std::string punto(qreal x, qreal y) {
    return numero(x) + " " + numero(y);
}

std::string hex(const QColor& c) {
    char texto[8];
    std::snprintf(texto, sizeof texto, "#%02x%02x%02x", c.red(), c.green(), c.blue());
    return texto;
}

// Path data for every subpath; a subpath that ends where it began is closed,
// as the glyph's parts all are.
std::string datosDe(const QPainterPath& trazo) {
    std::string d;
    QPointF inicio;
    QPointF actual;
    const auto cerrarSiVuelve = [&] {
        if (!d.empty() && actual == inicio) {
            d += "Z";
        }
    };
    for (int i = 0; i < trazo.elementCount(); ++i) {
        const QPainterPath::Element e = trazo.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            cerrarSiVuelve();
            d += "M" + punto(e.x, e.y);
            inicio = actual = e;
            break;
        case QPainterPath::LineToElement:
            d += "L" + punto(e.x, e.y);
            actual = e;
            break;
        case QPainterPath::CurveToElement: {
            // A cubic: this control point, then two data elements (the second
            // control point and the end point).
            const QPainterPath::Element c2 = trazo.elementAt(i + 1);
            const QPainterPath::Element fin = trazo.elementAt(i + 2);
            d += "C" + punto(e.x, e.y) + " " + punto(c2.x, c2.y) + " " + punto(fin.x, fin.y);
            actual = fin;
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break; // consumed with its curve
        }
    }
    cerrarSiVuelve();
    return d;
}

} // namespace

std::vector<Capa> capasDelIcono(qreal lado) {
    QPainterPath tile;
    const qreal m = margen * lado;
    tile.addRoundedRect(QRectF(m, m, lado - 2 * m, lado - 2 * m), radio * lado, radio * lado);
    const qreal i = interior * lado;
    QColor fondo = app::Estilo::tinteBase();
    fondo.setAlpha(255);
    return {{tile, fondo},
            {app::trazoDeMarca(QRectF(i, i, lado - 2 * i, lado - 2 * i)), app::Estilo::acento()}};
}

std::vector<Capa> capasSimbolicas(qreal lado) {
    // The colour symbolic icons are drawn in; the desktop replaces it with its own.
    return {{app::trazoDeMarca(QRectF(0, 0, lado, lado)), QColor(0x2e, 0x34, 0x36)}};
}

std::string svg(const std::vector<Capa>& capas, qreal lado) {
    const std::string l = numero(lado);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    l + "\" height=\"" + l + "\" viewBox=\"0 0 " + l + " " + l + "\">\n";
    for (const Capa& c : capas) {
        const bool parOImpar = c.trazo.fillRule() == Qt::OddEvenFill;
        s += "  <path fill=\"" + hex(c.color) + "\"";
        if (c.color.alpha() != 255) {
            s += " fill-opacity=\"" + numero(c.color.alphaF()) + "\"";
        }
        s += std::string(" fill-rule=\"") + (parOImpar ? "evenodd" : "nonzero") + "\" d=\"" +
             datosDe(c.trazo) + "\"/>\n";
    }
    s += "</svg>\n";
    return s;
}

QImage imagen(const std::vector<Capa>& capas, qreal lado, int pixeles) {
    QImage img(pixeles, pixeles, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(pixeles / lado, pixeles / lado);
    p.setPen(Qt::NoPen);
    for (const Capa& c : capas) {
        p.setBrush(c.color);
        p.drawPath(c.trazo);
    }
    p.end();
    return img;
}

} // namespace tessary::iconos
