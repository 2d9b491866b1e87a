#pragma once
// The application's icon, drawn from the brand glyph: the same layers become
// the SVG files and the PNG sizes, so no size can drift from another or from
// the glyph the application draws.

#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <string>
#include <vector>

namespace tessary::iconos {

struct Capa {
    QPainterPath trazo;
    QColor color;
};

// The full-colour icon on a square of side `lado`: the glyph in the accent
// colour on a dark rounded tile.
std::vector<Capa> capasDelIcono(qreal lado);

// The symbolic icon: the glyph alone in one colour, which the desktop recolours.
std::vector<Capa> capasSimbolicas(qreal lado);

// An SVG document of the layers, in a view box of `lado` × `lado`.
std::string svg(const std::vector<Capa>& capas, qreal lado);

// The layers drawn at `pixeles` × `pixeles`, scaled from a square of side `lado`.
QImage imagen(const std::vector<Capa>& capas, qreal lado, int pixeles);

} // namespace tessary::iconos
