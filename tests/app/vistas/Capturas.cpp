// Writes the screenshots of the panel and the tray icon into a directory:
// tessary-capturas <directory>. Offscreen; the same scenarios as the tests.

#include "app/vistas/ApoyoDeVistas.hpp"

#include "app/look/Estilo.hpp"
#include "app/look/MarcaDeBarra.hpp"
#include "app/panel/ListaDeSesiones.hpp"
#include "core/index/SessionIndex.hpp"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace tessary;
using namespace tessary::prueba;

// Used both as HOME and as the root of the example sessions' directories; the two must agree for
// the rows to shorten paths to "~".
const std::string home = "/home/dev";

// The card on a desktop-like backdrop, so that its glass and corners show.
QImage sobreFondo(const QPixmap& tarjeta) {
    const int margen = 28;
    const qreal escala = tarjeta.devicePixelRatio();
    // The pixmap's size is in device pixels but the margin is in logical ones, hence the factor. A
    // card of 880 by 1120 pixels at scale 2 gets 2 * 28 * 2 = 112 more each way: 992 by 1232.
    QImage fondo(int(tarjeta.width() + 2 * margen * escala),
                 int(tarjeta.height() + 2 * margen * escala), QImage::Format_ARGB32_Premultiplied);
    fondo.setDevicePixelRatio(escala);
    QPainter p(&fondo);
    // With the device pixel ratio set, the painter works in logical units, so the backdrop is
    // measured back: 992 / 2 = 496 wide in the same example.
    const QRectF r(0, 0, fondo.width() / escala, fondo.height() / escala);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(58, 76, 112));
    g.setColorAt(1, QColor(122, 88, 120));
    p.fillRect(r, g);
    p.drawPixmap(QPointF(margen, margen), tarjeta);
    return fondo;
}

// Prints the path of each image written to standard output and failures to standard error. The
// result lets the caller go on with the other images and still report the failure at the end.
bool guardar(const QImage& imagen, const QDir& dir, const char* nombre) {
    const QString ruta = dir.filePath(QString::fromUtf8(nombre));
    if (!imagen.save(ruta)) {
        std::fprintf(stderr, "tessary-capturas: cannot write %s\n", ruta.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s\n", ruta.toLocal8Bit().constData());
    return true;
}

QImage panel(PanelDePrueba& p) {
    QCoreApplication::processEvents();
    p.panel->repaint();
    // The rows' matched prompts are read back once drawn, off the main thread.
    // The selected row may grow by a line for its prompt: laid out again.
    if (QTest::qWaitFor([&] { return !p.modelo().leyendoPrompts(); }, 10000)) {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    return sobreFondo(p.panel->grab());
}

// The tray icon at its common sizes on a dark and a light panel, at `escala`;
// with `insignia`, as it shows while a session waits.
QImage bandeja(qreal escala, bool insignia = false) {
    const int alto = 32;
    const int lados[] = {16, 22, 24, 32};
    const int ancho = 16 + 4 * (32 + 16);
    QImage img(int(ancho * escala), int(2 * alto * escala), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(escala);
    QPainter p(&img);
    p.fillRect(QRectF(0, 0, ancho, alto), QColor(32, 33, 36));
    p.fillRect(QRectF(0, alto, ancho, alto), QColor(236, 236, 236));
    for (int fila = 0; fila < 2; ++fila) {
        int x = 16;
        for (const int lado : lados) {
            const QImage icono = app::imagenDeBarra(lado, escala, insignia);
            p.drawImage(QPointF(x, fila * alto + (alto - lado) / 2.0), icono);
            x += 32 + 16;
        }
    }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::setenv("HOME", home.c_str(), 1);
    QApplication aplicacion(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessary-capturas <directory>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "tessary-capturas: cannot create %s\n", argv[1]);
        return 1;
    }
    bool bien = true;
    {
        // Looking for sessions: the first refresh still running.
        PanelDePrueba p;
        p.escenario.indice.compuerta.cerrar();
        p.panel->show();
        p.modelo().refrescar();
        bien &= guardar(panel(p), dir, "panel-buscando.png");
        p.escenario.indice.compuerta.abrir();
        bien &= QTest::qWaitFor([&] { return !p.modelo().refrescando(); }, 10000);
    }
    {
        // 40 sessions, the second one selected with its last prompt.
        PanelDePrueba p;
        p.cargar(sesionesDeEjemplo(40, home));
        p.modelo().mover(1);
        bien &= guardar(panel(p), dir, "panel-sesiones.png");
        p.modelo().idioma().setIdioma(Idioma::es);
        p.modelo().setConsulta("api");
        bien &= guardar(panel(p), dir, "panel-sesiones-es.png");
    }
    {
        // A search that finds sessions through older prompts: the words
        // emphasised, the prompt each was found through under its row.
        QTemporaryDir temporal;
        PanelDePrueba p;
        p.cargar(conPromptsAnteriores(
            sesionesDeEjemplo(24, home),
            temporal.filePath(QStringLiteral("history.jsonl")).toStdString(),
            {{"why does the websocket test reconnect twice on slow networks?"},
             {"add a retry to the websocket client, with backoff and a test for the "
              "reconnect path"},
             {}}));
        p.panel->campo().setText(QStringLiteral("websocket test"));
        p.modelo().setConsulta("websocket test");
        p.modelo().mover(1);
        bien &= guardar(panel(p), dir, "panel-busqueda-en-prompts.png");
    }
    {
        // A notice and two errors.
        PanelDePrueba p;
        p.cargar(
            sesionesDeEjemplo(12, home),
            {IndexError{IndexSource::transcripts, "cannot read /home/dev/.claude/projects/"
                                                  "-home-dev-api/3f2a.jsonl: permission denied"},
             IndexError{IndexSource::history, "line 17: keyNotFound \"sessionId\""}});
        p.modelo().copiarIdentificador();
        bien &= guardar(panel(p), dir, "panel-avisos.png");
    }
    {
        // Thousands of problems: the band keeps its size.
        PanelDePrueba p;
        std::vector<IndexError> errores;
        for (int i = 0; i < 2500; ++i) {
            errores.push_back({IndexSource::transcripts,
                               "cannot read transcript " + std::to_string(i) + ".jsonl"});
        }
        p.cargar(sesionesDeEjemplo(30, home), std::move(errores));
        bien &= guardar(panel(p), dir, "panel-muchos-errores.png");
    }
    {
        // Other machines' sessions among this one's, and a machine that failed.
        PanelDePrueba p;
        auto sesiones = sesionesDeEjemplo(14, home);
        for (std::size_t i = 1; i < sesiones.size(); i += 3) {
            sesiones[i].maquina = i % 2 == 0 ? "dev@buildbox" : "gpu.lab";
            sesiones[i].cwd = "/srv/" + sesiones[i].cwd.substr(sesiones[i].cwd.rfind('/') + 1);
        }
        p.cargar(std::move(sesiones),
                 {IndexError{IndexSource::remote,
                             "nas: cannot connect (ssh: connect to host nas port 22: Connection "
                             "refused)"}});
        p.modelo().mover(1);
        bien &= guardar(panel(p), dir, "panel-maquinas.png");
    }
    {
        // No terminal installed.
        PanelDePrueba p;
        p.escenario.instaladas.clear();
        p.cargar(sesionesDeEjemplo(6, home));
        bien &= guardar(panel(p), dir, "panel-sin-terminal.png");
    }
    {
        // The first run: no Claude Code state yet.
        PanelDePrueba p;
        p.cargar({}, {IndexError{IndexSource::transcripts,
                                 SessionIndex::mensajeSinClaude(SessionIndex::raizDeClaude())}});
        bien &= guardar(panel(p), dir, "panel-primer-arranque.png");
        p.modelo().idioma().setIdioma(Idioma::es);
        bien &= guardar(panel(p), dir, "panel-primer-arranque-es.png");
    }
    bien &= guardar(bandeja(1), dir, "bandeja-1x.png");
    bien &= guardar(bandeja(2), dir, "bandeja-2x.png");
    bien &= guardar(bandeja(1, true), dir, "bandeja-espera-1x.png");
    bien &= guardar(bandeja(2, true), dir, "bandeja-espera-2x.png");
    return bien ? 0 : 1;
}
