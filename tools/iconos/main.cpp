// tessary-iconos DIRECTORY ID SIZE...: writes the application's icons into
// DIRECTORY as a hicolor theme tree: scalable/apps/ID.svg,
// symbolic/apps/ID-symbolic.svg and SIZExSIZE/apps/ID.png for every SIZE.

#include "Icono.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <string>

namespace {

using namespace tessary::iconos;

// The tile is designed on a 128 grid, the symbolic glyph on a 16 one.
constexpr qreal ladoDelIcono = 128.0;
constexpr qreal ladoSimbolico = 16.0;

// The byte count alone is not enough: QFile buffers writes, so an error such as a full disk may
// appear only at flush.
bool escribirTexto(const QString& ruta, const std::string& texto) {
    QFile f(ruta);
    if (!QDir().mkpath(QFileInfo(ruta).path()) || !f.open(QIODevice::WriteOnly) ||
        f.write(texto.data(), qint64(texto.size())) != qint64(texto.size()) || !f.flush()) {
        std::fprintf(stderr, "tessary-iconos: cannot write %s: %s\n", qPrintable(ruta),
                     qPrintable(f.errorString()));
        return false;
    }
    return true;
}

bool escribirImagen(const QString& ruta, const QImage& img) {
    if (!QDir().mkpath(QFileInfo(ruta).path()) || !img.save(ruta, "PNG")) {
        std::fprintf(stderr, "tessary-iconos: cannot write %s\n", qPrintable(ruta));
        return false;
    }
    return true;
}

} // namespace

// Returns 0 when every file was written, 1 when some write failed, and 2 for bad arguments.
int main(int argc, char** argv) {
    QCoreApplication aplicacion(argc, argv);
    const QStringList args = aplicacion.arguments();
    // The program name counts as one, so DIRECTORY and ID are required; with no sizes only the two
    // SVG files are written.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: tessary-iconos DIRECTORY ID SIZE...\n");
        return 2;
    }
    const QString dir = args[1];
    const QString id = args[2];

    bool bien = escribirTexto(dir + "/scalable/apps/" + id + ".svg",
                              svg(capasDelIcono(ladoDelIcono), ladoDelIcono));
    // The call stands left of && so that it runs even after an earlier failure, and `bien` still
    // remembers that failure.
    bien = escribirTexto(dir + "/symbolic/apps/" + id + "-symbolic.svg",
                         svg(capasSimbolicas(ladoSimbolico), ladoSimbolico)) &&
           bien;
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool esNumero = false;
        const int n = args[i].toInt(&esNumero);
        // Sizes are checked as they are reached: with "48 0" the SVG files and the 48 PNG are
        // attempted before the exit with 2.
        if (!esNumero || n <= 0 || n > 1024) {
            std::fprintf(stderr, "tessary-iconos: not an icon size: %s\n", qPrintable(args[i]));
            return 2;
        }
        const QString tam = QString::number(n);
        // The layers stay on the 128 grid and are scaled while drawing: at n = 32 the factor is
        // 0.25, so the tile's margin of 4 becomes 1 pixel.
        bien = escribirImagen(dir + "/" + tam + "x" + tam + "/apps/" + id + ".png",
                              imagen(capasDelIcono(ladoDelIcono), ladoDelIcono, n)) &&
               bien;
    }
    return bien ? 0 : 1;
}
