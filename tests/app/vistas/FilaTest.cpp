// The row's layout and texts: what is drawn where, and what grows the row.

#include "app/vistas/ApoyoDeVistas.hpp"

#include "app/look/Estilo.hpp"
#include "app/panel/Fila.hpp"
#include "app/panel/ModeloDeLista.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <tuple>

namespace tessary::app {
namespace {

Session conPrompt(std::optional<std::string> prompt, std::optional<std::int64_t> conteo = 4) {
    Session s = prueba::sesion("A title", "/srv/x", "id", std::nullopt);
    s.ultimoPrompt = std::move(prompt);
    s.conteoPrompts = conteo;
    return s;
}

TEST(Fila, LayoutFollowsTheRowsGrid) {
    const DisposicionDeFila d = disponerFila(conPrompt("p"), false, 440);
    EXPECT_EQ(d.punto, QRectF(12, 10, 7, 7));
    EXPECT_EQ(d.titulo.left(), 31);
    EXPECT_EQ(d.titulo.top(), 5);
    EXPECT_EQ(d.ruta.top(), d.titulo.bottom() + 2);
    // The right column: 86 wide against the right inset, at least 8 from the text.
    EXPECT_EQ(d.tiempo.right(), 440 - 12);
    EXPECT_EQ(d.tiempo.width(), 86);
    EXPECT_EQ(d.conteo.top(), d.tiempo.bottom() + 2);
    EXPECT_LE(d.titulo.right() + 8, d.tiempo.left());
    EXPECT_GE(d.alto, d.ruta.bottom() + 5);
}

TEST(Fila, OnlyTheSelectedRowShowsItsLastPrompt) {
    struct Caso {
        const char* nombre;
        std::optional<std::string> prompt;
        bool seleccionada;
        int lineas; // of the last-prompt line; 0: none
    };
    const std::string largo(400, 'w');
    const Caso casos[] = {
        {"unselected", "fix it", false, 0},
        {"selected", "fix it", true, 1},
        {"selected, no prompt", std::nullopt, true, 0},
        {"selected, empty prompt", "", true, 0},
        {"only line breaks: the arrow with nothing", "\n\n", true, 1},
        {"long: two lines at most", largo + " " + largo, true, 2},
    };
    const qreal base = disponerFila(conPrompt(std::nullopt), false, 440).alto;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const DisposicionDeFila d = disponerFila(conPrompt(c.prompt), c.seleccionada, 440);
        EXPECT_EQ(d.prompt.isNull(), c.lineas == 0);
        if (c.lineas == 0) {
            EXPECT_EQ(d.alto, base);
            continue;
        }
        EXPECT_EQ(d.flecha.left(), 12 + 19);
        EXPECT_GE(d.flecha.top(), d.ruta.bottom() + 4);
        const qreal linea = QFontMetricsF(FuentesDeFila::las().prompt).height();
        EXPECT_NEAR(d.prompt.height(), c.lineas * linea + (c.lineas - 1) * 1.5, 0.01);
        EXPECT_GT(d.alto, base);
    }
    // Without a prompt count the right column has only the time.
    EXPECT_TRUE(disponerFila(conPrompt("x", std::nullopt), false, 440).conteo.isNull());
}

TEST(Fila, Texts) {
    const Textos en(Idioma::en);
    Session s = prueba::sesion("Refactor", "/home/dev/code/api", "id");
    struct Caso {
        LiveState estado;
        const char* ruta;
    };
    for (const auto& c :
         {Caso{LiveState::dead, "~/code/api"}, Caso{LiveState::idle, "~/code/api · active"},
          Caso{LiveState::busy, "~/code/api · working"},
          Caso{LiveState::waiting, "~/code/api · needs you"}}) {
        s.liveState = c.estado;
        EXPECT_EQ(lineaDeRuta(s, en, "/home/dev").toStdString(), c.ruta);
    }
    s.liveState = LiveState::waiting;
    EXPECT_EQ(lineaDeRuta(s, Textos(Idioma::es), "/home/dev").toStdString(),
              "~/code/api · te necesita");
    s.liveState = LiveState::busy;
    EXPECT_EQ(lineaDeRuta(s, en, "/home/de").toStdString(), "/home/dev/code/api · working");
    EXPECT_EQ(tituloMostrado(s).toStdString(), "Refactor");
    s.tituloOrigen = TitleSource::derivedFromFirstPrompt;
    EXPECT_EQ(tituloMostrado(s).toStdString(), "~ Refactor");
    for (const auto& [cuantos, ingles, espanol] :
         {std::tuple{1, "1 prompt", "1 prompt"}, std::tuple{0, "0 prompts", "0 prompts"},
          std::tuple{12, "12 prompts", "12 prompts"}}) {
        s.conteoPrompts = cuantos;
        EXPECT_EQ(conteoDePrompts(s, en).toStdString(), ingles);
        EXPECT_EQ(conteoDePrompts(s, Textos(Idioma::es)).toStdString(), espanol);
    }
    s.conteoPrompts.reset();
    EXPECT_TRUE(conteoDePrompts(s, en).isEmpty());
}

TEST(Fila, TextFromFilesCannotDriveTheDrawing) {
    // Escape sequences would draw as boxes; a bidirectional override would
    // turn the rest of the title around.
    struct Caso {
        const char* titulo;
        const char* mostrado;
    };
    const Caso casos[] = {
        {"plain caf\u00E9 \u05E9\u05DC\u05D5\u05DD", "plain caf\u00E9 \u05E9\u05DC\u05D5\u05DD"},
        {"red \x1b[31mtext", "red \uFFFD[31mtext"},
        {"bell\a del\x7f", "bell\uFFFD del\uFFFD"},
        {"c1 \u009B2J", "c1 \uFFFD2J"},
        {"\u202Eevil \u2066iso\u2069", "\uFFFDevil \uFFFDiso\uFFFD"},
        {"tab\there", "tab here"},
        {"multi\nline\r\ntitle\u0085end", "multi line  title end"},
        {"line\u2028and\u2029paragraph", "line and paragraph"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.titulo);
        const Session s = prueba::sesion(c.titulo, std::string("/srv/") + c.titulo, "id");
        EXPECT_EQ(tituloMostrado(s).toStdString(), c.mostrado);
        EXPECT_EQ(lineaDeRuta(s, Textos(Idioma::en), "/home/dev").toStdString(),
                  std::string("/srv/") + c.mostrado);
    }
}

TEST(Fila, TooltipsOfTheTitle) {
    prueba::Escenario escenario;
    Session ai = prueba::sesion("Refactor the index", "/x", "a");
    Session derivada = prueba::sesion("fix the bug", "/y", "b");
    derivada.tituloOrigen = TitleSource::derivedFromFirstPrompt;
    escenario.indice.poner(IndexResult{{ai, derivada}, {}});
    ModeloDeVista modelo(escenario.entorno());
    ModeloDeLista lista(modelo, [] { return prueba::ahoraFijo(); });
    prueba::refrescarYEsperar(modelo);
    ASSERT_EQ(lista.rowCount(), 2);
    EXPECT_EQ(lista.index(0).data(Qt::ToolTipRole).toString().toStdString(), "Refactor the index");
    EXPECT_EQ(lista.index(1).data(Qt::ToolTipRole).toString().toStdString(),
              std::string(Textos(Idioma::en).tituloDerivado));
    EXPECT_EQ(lista.index(1).data(Qt::DisplayRole).toString().toStdString(), "~ fix the bug");
}

TEST(Fila, AWaitingSessionSaysSoInItsTooltipAndToAScreenReader) {
    prueba::Escenario escenario;
    Session s = prueba::sesion("Refactor the index", "/x", "a");
    s.liveState = LiveState::waiting;
    s.pid = 7;
    escenario.indice.poner(IndexResult{{s}, {}});
    ModeloDeVista modelo(escenario.entorno());
    ModeloDeLista lista(modelo, [] { return prueba::ahoraFijo(); });
    prueba::refrescarYEsperar(modelo);
    ASSERT_EQ(lista.rowCount(), 1);
    const Textos en(Idioma::en);
    EXPECT_EQ(lista.index(0).data(Qt::ToolTipRole).toString().toStdString(),
              "Refactor the index\n" + std::string(en.esperaExplicada));
    EXPECT_TRUE(lista.index(0)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(QStringLiteral(", needs you")));
}

TEST(Fila, TheWaitingDotHasItsOwnColourAndARing) {
    // Drawn rows, the dot's area only: waiting differs from busy, in colour and shape.
    prueba::Escenario escenario;
    ModeloDeVista modelo(escenario.entorno());
    ModeloDeLista lista(modelo, [] { return prueba::ahoraFijo(); });
    const PintorDeFila delegado(lista);
    const auto punto = [&](LiveState estado) {
        Session s = prueba::sesion("t", "/x", "a");
        s.liveState = estado;
        s.pid = 1;
        QImage imagen(440, 60, QImage::Format_ARGB32_Premultiplied);
        imagen.fill(Estilo::tinteBase());
        QPainter p(&imagen);
        delegado.pintar(p, QRectF(0, 0, 440, 60), s, false, Textos(Idioma::en));
        return imagen;
    };
    const QImage espera = punto(LiveState::waiting);
    const QImage ocupada = punto(LiveState::busy);
    ASSERT_FALSE(espera.isNull());
    int violetas = 0;
    int diferentes = 0;
    for (int y = 0; y < std::min(espera.height(), 30); ++y) {
        for (int x = 0; x < 30; ++x) {
            const QColor a = espera.pixelColor(x, y);
            violetas += a.blue() > 200 && a.red() > 150 && a.green() < 170 ? 1 : 0;
            diferentes += a != ocupada.pixelColor(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(violetas, 10);
    EXPECT_GT(diferentes, 40);
}

} // namespace
} // namespace tessary::app
