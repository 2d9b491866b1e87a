// The row's layout and texts: what is drawn where, and what grows the row.

#include "app/vistas/ApoyoDeVistas.hpp"

#include "app/look/Estilo.hpp"
#include "app/panel/Fila.hpp"
#include "app/panel/ListaDeSesiones.hpp"
#include "app/panel/ModeloDeLista.hpp"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <tuple>

namespace tessary::app {
namespace {

// Only the prompt and its count vary between cases. The count has a default so that the right
// column is complete unless a test asks for nullopt.
Session conPrompt(std::optional<std::string> prompt, std::optional<std::int64_t> conteo = 4) {
    Session s = prueba::sesion("A title", "/srv/x", "id", std::nullopt);
    s.ultimoPrompt = std::move(prompt);
    s.conteoPrompts = conteo;
    return s;
}

TEST(Fila, LayoutFollowsTheRowsGrid) {
    const DisposicionDeFila d = disponerFila(conPrompt("p"), false, 440);
    EXPECT_EQ(d.punto, QRectF(12, 10, 7, 7));
    // The dot spans 12 to 19, so the text column starts 12 pixels after it.
    EXPECT_EQ(d.titulo.left(), 31);
    EXPECT_EQ(d.titulo.top(), 5);
    EXPECT_EQ(d.ruta.top(), d.titulo.bottom() + 2);
    // The right column: 86 wide against the right inset, at least 8 from the text.
    EXPECT_EQ(d.tiempo.right(), 440 - 12);
    // The time column therefore runs from 342 to 428 in a row 440 wide, and the title has to end
    // at 334 or earlier.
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
    // Two unbroken words of 400 letters: far more than two lines can hold, so the last case shows
    // that the height is capped and does not follow the text.
    const std::string largo(400, 'w');
    const Caso casos[] = {
        {"unselected", "fix it", false, 0},
        {"selected", "fix it", true, 1},
        {"selected, no prompt", std::nullopt, true, 0},
        {"selected, empty prompt", "", true, 0},
        {"only line breaks: the arrow with nothing", "\n\n", true, 1},
        {"long: two lines at most", largo + " " + largo, true, 2},
    };
    // The height of an unselected row without a prompt. Rows that show no prompt line must match
    // it exactly: being selected does not in itself make a row taller.
    const qreal base = disponerFila(conPrompt(std::nullopt), false, 440).alto;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const DisposicionDeFila d = disponerFila(conPrompt(c.prompt), c.seleccionada, 440);
        // A null rectangle is how the layout says that there is no prompt line; the height must
        // then not reserve room for one.
        EXPECT_EQ(d.prompt.isNull(), c.lineas == 0);
        if (c.lineas == 0) {
            EXPECT_EQ(d.alto, base);
            continue;
        }
        // The arrow is aligned with the title's left edge, 31.
        EXPECT_EQ(d.flecha.left(), 12 + 19);
        EXPECT_GE(d.flecha.top(), d.ruta.bottom() + 4);
        const qreal linea = QFontMetricsF(FuentesDeFila::las().prompt).height();
        // One line of text is one font height; two are two font heights plus a gap of 1.5 between
        // them. The font's height is read from the metrics, as it depends on the machine.
        EXPECT_NEAR(d.prompt.height(), c.lineas * linea + (c.lineas - 1) * 1.5, 0.01);
        EXPECT_GT(d.alto, base);
    }
    // Without a prompt count the right column has only the time.
    EXPECT_TRUE(disponerFila(conPrompt("x", std::nullopt), false, 440).conteo.isNull());
}

// Only the start of a long prompt is measured: the lines must be what the
// whole text gives, also when what fits is long, or when emoji are in it.
TEST(Fila, ALongPromptsLinesAreThoseOfTheWholeText) {
    const QFont& fuente = FuentesDeFila::las().prompt;
    const QFontMetricsF medidas(fuente);
    const auto repetido = [](const QString& trozo, int veces) {
        QString t;
        for (int i = 0; i < veces; ++i) {
            t += trozo;
        }
        return t;
    };
    struct Caso {
        const char* nombre;
        QString texto;
    };
    const Caso casos[] = {
        {"words", repetido(QStringLiteral("fix the parser "), 200)},
        {"emoji", repetido(QStringLiteral("ship it \u2705\U0001F680 "), 300)},
        {"no break", repetido(QStringLiteral("w"), 3000)},
        // Marks of no width: far more than the usual start fits on a line.
        {"zero width",
         repetido(QStringLiteral(
                      "a\u200B\u200B\u200B\u200B\u200B\u200B\u200B\u200B\u200B\u200B\u200B\u200B"),
                  200) +
             repetido(QStringLiteral("tail "), 100)},
    };
    // What measuring the whole text gives.
    const auto enteras = [&](const QString& texto, qreal ancho) {
        QTextLayout layout(texto, fuente);
        QTextOption opcion;
        opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opcion);
        layout.beginLayout();
        QTextLine primera = layout.createLine();
        primera.setLineWidth(ancho);
        const int corte = primera.textStart() + primera.textLength();
        layout.endLayout();
        return QStringList{texto.left(corte).trimmed(),
                           medidas.elidedText(texto.mid(corte), Qt::ElideRight, ancho)};
    };
    for (const qreal ancho : {60.0, 350.0}) {
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(c.nombre) + " at " + std::to_string(int(ancho)));
            EXPECT_EQ(lineasDelPrompt(c.texto, ancho, true),
                      QStringList{medidas.elidedText(c.texto, Qt::ElideRight, ancho)});
            const QStringList dos = lineasDelPrompt(c.texto, ancho, false);
            EXPECT_EQ(dos, enteras(c.texto, ancho));
            ASSERT_EQ(dos.size(), 2);
            EXPECT_TRUE(dos[1].endsWith(QChar(0x2026)));
        }
    }
    // A short prompt is kept whole.
    EXPECT_EQ(lineasDelPrompt(QStringLiteral("fix it"), 350, false), QStringList{"fix it"});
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

// A title of "e" and 5,000 combining acutes is one grapheme: drawn, it keeps
// a few marks, and nothing of the row lands outside the row's rectangle.
TEST(Fila, ARowDrawsOnlyInsideItsRectangle) {
    prueba::Escenario escenario;
    ModeloDeVista modelo(escenario.entorno());
    ModeloDeLista lista(modelo, [] { return prueba::ahoraFijo(); });
    const PintorDeFila delegado(lista);
    std::string torre = "e";
    for (int i = 0; i < 5000; ++i) {
        torre += "\u0301\u0323";
    }
    Session s = prueba::sesion(torre, "/srv/" + torre, "a");
    s.ultimoPrompt = torre;
    EXPECT_EQ(tituloMostrado(s).size(), 1 + 8);
    const QRect fila(0, 60, 440, 60);
    const QColor fondo(1, 2, 3);
    for (const bool seleccionada : {false, true}) {
        QImage imagen(440, 180, QImage::Format_ARGB32_Premultiplied);
        imagen.fill(fondo);
        {
            QPainter p(&imagen);
            delegado.pintar(p, QRectF(fila), s, seleccionada, Textos(Idioma::en));
        }
        int fuera = 0;
        int dentro = 0;
        for (int y = 0; y < imagen.height(); ++y) {
            for (int x = 0; x < imagen.width(); ++x) {
                const bool cambiado = imagen.pixelColor(x, y) != fondo;
                (fila.contains(x, y) ? dentro : fuera) += cambiado ? 1 : 0;
            }
        }
        EXPECT_GT(dentro, 100) << seleccionada;
        EXPECT_EQ(fuera, 0) << seleccionada;
    }
}

TEST(Fila, TooltipsOfTheTitle) {
    prueba::Escenario escenario;
    Session ai = prueba::sesion("Refactor the index", "/x", "a");
    Session derivada = prueba::sesion("fix the bug", "/y", "b");
    derivada.tituloOrigen = TitleSource::derivedFromFirstPrompt;
    escenario.indice.poner(IndexResult{{ai, derivada}, {}});
    ModeloDeVista modelo(escenario.entorno());
    // Built before the refresh, so its two rows also show that the list follows what the model
    // publishes.
    ModeloDeLista lista(modelo, [] { return prueba::ahoraFijo(); });
    prueba::refrescarYEsperar(modelo);
    ASSERT_EQ(lista.rowCount(), 2);
    // An AI title's tooltip is the title itself; a derived title's tooltip explains instead where
    // the title comes from.
    EXPECT_EQ(lista.index(0).data(Qt::ToolTipRole).toString().toStdString(), "Refactor the index");
    EXPECT_EQ(lista.index(1).data(Qt::ToolTipRole).toString().toStdString(),
              std::string(Textos(Idioma::en).tituloDerivado));
    EXPECT_EQ(lista.index(1).data(Qt::DisplayRole).toString().toStdString(), "~ fix the bug");
}

// Pixels of the accent colour (or near it, antialiased) inside `r`.
int pixelesDeAcento(const QImage& img, const QRectF& r) {
    const QColor a = Estilo::acento();
    int n = 0;
    for (int y = int(r.top()); y < int(r.bottom()); ++y) {
        for (int x = int(r.left()); x < int(r.right()); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - a.red()) + std::abs(c.green() - a.green()) +
                    std::abs(c.blue() - a.blue()) <
                60) {
                ++n;
            }
        }
    }
    return n;
}

// The row's matched prompt once read: it is read on a worker when first asked for.
std::optional<std::string> leido(ModeloDeVista& modelo, std::size_t fila) {
    modelo.promptCoincidente(fila);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !modelo.promptPendiente(fila); }, 10000));
    return modelo.promptCoincidente(fila);
}

// A session found through an older prompt shows that prompt under its row,
// introduced as such, with the matched words in the accent colour; the
// accessible text says where the query matched.
TEST(Fila, ARowFoundThroughAnOlderPromptShowsItWithTheWordsEmphasised) {
    prueba::DirectorioTemporal dir;
    prueba::Escenario escenario;
    escenario.indice.poner(prueba::conPromptsAnteriores(
        prueba::sesionesDeEjemplo(8, "/home/dev"), (dir.ruta() / "history.jsonl").string(),
        {{"the parser crashes on emoji", "tidy"}, {}}));
    ModeloDeVista modelo(escenario.entorno());
    ModeloDeLista lista(modelo, [] { return prueba::ahoraFijo(); });
    PintorDeFila delegado(lista);
    prueba::refrescarYEsperar(modelo);
    const Textos en(Idioma::en);
    const auto resalte = [&](int fila, bool conPalabras = true) {
        ResalteDeFila r;
        r.palabras = conPalabras ? &modelo.palabras() : nullptr;
        r.porPromptAnterior = lista.porPromptAnterior(fila);
        r.prompt = lista.promptCoincidente(fila);
        r.introduccion = QString::fromUtf8(en.enUnPromptAnterior.data());
        return r;
    };
    const auto pintada = [&](int fila, const ResalteDeFila& r, DisposicionDeFila* d) {
        QImage img(440, 80, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(20, 20, 24));
        QPainter p(&img);
        const Session& s = lista.sesion(fila);
        const bool sel = lista.filaSeleccionada() == fila;
        *d = disponerFila(s, sel, 440, r);
        delegado.pintar(p, QRectF(0, 0, 440, d->alto), s, sel, en, r);
        return img;
    };

    modelo.setConsulta("CRASHES");
    ASSERT_EQ(lista.rowCount(), 4); // the even ones
    EXPECT_TRUE(lista.porPromptAnterior(1));
    EXPECT_EQ(leido(modelo, 1), "the parser crashes on emoji");
    EXPECT_EQ(lineaCoincidente(resalte(1)).toStdString(),
              "in an earlier prompt: the parser crashes on emoji");
    EXPECT_NE(lista.index(1)
                  .data(Qt::AccessibleTextRole)
                  .toString()
                  .toStdString()
                  .find("in an earlier prompt: the parser crashes on emoji"),
              std::string::npos);
    // Unselected, it still shows that prompt, on one line.
    DisposicionDeFila d;
    const QImage conPalabras = pintada(1, resalte(1), &d);
    ASSERT_FALSE(d.prompt.isNull());
    EXPECT_GT(d.alto, disponerFila(lista.sesion(1), false, 440).alto);
    EXPECT_EQ(delegado.sizeHint(QStyleOptionViewItem(), lista.index(1)).height(), int(d.alto));
    EXPECT_GT(pixelesDeAcento(conPalabras, d.prompt), 20);
    const QImage sinPalabras = pintada(1, resalte(1, false), &d);
    EXPECT_EQ(pixelesDeAcento(sinPalabras, d.prompt), 0);
    if (const char* captura = std::getenv("TESSARY_CAPTURA_DE_FILA")) {
        conPalabras.save(QString::fromLocal8Bit(captura));
    }

    // Fewer letters, the same rows found the same way: repainted with the
    // new words, not laid out again.
    QSignalSpy reinicios(&modelo, &ModeloDeVista::visiblesCambiados);
    QSignalSpy palabras(&modelo, &ModeloDeVista::palabrasCambiadas);
    modelo.setConsulta("CRASHE");
    EXPECT_EQ(reinicios.count(), 0);
    EXPECT_EQ(palabras.count(), 1);
    EXPECT_EQ(modelo.palabras(), std::vector<std::string>{"crashe"});

    // Matched through its own texts: the row as before, the title's words emphasised.
    modelo.setConsulta("login tidy");
    ASSERT_GE(lista.rowCount(), 1);
    EXPECT_FALSE(lista.porPromptAnterior(0));
    const QImage titulo = pintada(0, resalte(0), &d);
    EXPECT_GT(pixelesDeAcento(titulo, d.titulo), 20);
    EXPECT_EQ(pixelesDeAcento(pintada(0, resalte(0, false), &d), d.titulo), 0);
    const std::string accesible =
        lista.index(0).data(Qt::AccessibleTextRole).toString().toStdString();
    EXPECT_NE(accesible.find("matches in the title, the last prompt"), std::string::npos)
        << accesible;
    EXPECT_EQ(accesible.find("earlier prompt"), std::string::npos) << accesible;
}

// The history is read off the main thread: a row shows its matched prompt
// once read, what was read for the query's earlier words meanwhile, and never
// what a read for words typed over gives.
TEST(Fila, ARowsMatchedPromptArrivesAfterItIsAskedFor) {
    prueba::DirectorioTemporal dir;
    const std::string largo = "the parser hangs on tabs " + std::string(300, 'x');
    const IndexResult estado = prueba::conPromptsAnteriores(
        prueba::sesionesDeEjemplo(8, "/home/dev"), (dir.ruta() / "history.jsonl").string(),
        {{"the parser crashes on emoji", largo}, {}});
    {
        // No view draws the rows here: what comes is told.
        prueba::Escenario escenario;
        escenario.indice.poner(estado);
        ModeloDeVista modelo(escenario.entorno());
        ModeloDeLista lista(modelo, [] { return prueba::ahoraFijo(); });
        prueba::refrescarYEsperar(modelo);
        QSignalSpy llegados(&lista, &ModeloDeLista::promptLlegado);
        QSignalSpy cambiados(&lista, &QAbstractItemModel::dataChanged);
        const auto llegadosA = [&](int fila) {
            return std::count_if(llegados.begin(), llegados.end(),
                                 [&](const QList<QVariant>& a) { return a.at(0).toInt() == fila; });
        };

        modelo.setConsulta("crashes");
        ASSERT_EQ(lista.rowCount(), 4);
        ASSERT_TRUE(lista.porPromptAnterior(0));
        // Nothing read yet for this session: the line waits.
        EXPECT_EQ(modelo.promptCoincidente(0), std::nullopt);
        EXPECT_TRUE(modelo.promptPendiente(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return llegadosA(0) == 1; }, 10000));
        EXPECT_FALSE(modelo.promptPendiente(0));
        EXPECT_EQ(modelo.promptCoincidente(0), "the parser crashes on emoji");
        // Drawn again, and a screen reader told what the row says now.
        ASSERT_FALSE(cambiados.isEmpty());
        EXPECT_EQ(cambiados.last().at(0).value<QModelIndex>().row(), 0);
        EXPECT_NE(lista.index(0)
                      .data(Qt::AccessibleTextRole)
                      .toString()
                      .toStdString()
                      .find("in an earlier prompt: the parser crashes on emoji"),
                  std::string::npos);
        // The rows below it were read with it, and found so when asked for.
        EXPECT_FALSE(modelo.promptPendiente(1));
        EXPECT_EQ(modelo.promptCoincidente(1), "the parser crashes on emoji");
        EXPECT_EQ(llegadosA(1), 0);

        // Other words: the prompt read before stands in while the new one is read.
        modelo.setConsulta("parser");
        EXPECT_EQ(modelo.promptCoincidente(0), "the parser crashes on emoji");
        EXPECT_TRUE(modelo.promptPendiente(0));
        EXPECT_EQ(leido(modelo, 0), largo);

        // A read asked for words typed over since never lands.
        modelo.setConsulta("crashes");
        modelo.promptCoincidente(0);
        modelo.setConsulta("hangs");
        modelo.promptCoincidente(0);
        llegados.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !modelo.leyendoPrompts(); }, 10000));
        EXPECT_FALSE(modelo.promptPendiente(0));
        EXPECT_EQ(modelo.promptCoincidente(0), largo);
        EXPECT_EQ(llegadosA(0), 1);
    }
    {
        // On screen, the selected row grows to the new prompt's two lines once it has come.
        prueba::PanelDePrueba p;
        p.cargar(estado);
        ModeloDeVista& modelo = p.modelo();
        const auto& lista = static_cast<const ModeloDeLista&>(*p.panel->lista().model());
        modelo.setConsulta("crashes");
        ASSERT_EQ(leido(modelo, 0), "the parser crashes on emoji");
        ASSERT_EQ(lista.filaSeleccionada(), 0);
        modelo.setConsulta("parser");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !modelo.leyendoPrompts(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(modelo.promptCoincidente(0), largo);
        ListaDeSesiones& vista = p.panel->lista();
        vista.destinoParaCentrar(0); // (lays the rows out)
        ResalteDeFila r;
        r.palabras = &modelo.palabras();
        r.porPromptAnterior = true;
        r.prompt = largo;
        r.introduccion = QString::fromUtf8(Textos(Idioma::en).enUnPromptAnterior.data());
        const DisposicionDeFila d =
            disponerFila(lista.sesion(0), true, vista.viewport()->width(), r);
        EXPECT_EQ(d.prompt.height(), 2 * QFontMetricsF(FuentesDeFila::las().prompt).height() + 1.5);
        EXPECT_EQ(vista.visualRect(lista.index(0)).height(), int(d.alto));
    }
}

// Typing on searches only the rows shown: every step must find what the
// whole list searched afresh finds, found the same way.
TEST(Fila, TypingOnFindsWhatAFreshSearchFinds) {
    prueba::DirectorioTemporal dir;
    prueba::Escenario escenario;
    escenario.indice.poner(prueba::conPromptsAnteriores(
        prueba::sesionesDeEjemplo(12, "/home/dev"), (dir.ruta() / "history.jsonl").string(),
        {{"the parser crashes on emoji", "tidy"}, {"parse the café menu"}, {}}));
    ModeloDeVista tecleado(escenario.entorno());
    ModeloDeVista deNuevo(escenario.entorno());
    prueba::refrescarYEsperar(tecleado);
    prueba::refrescarYEsperar(deNuevo);
    std::string consulta;
    const auto comparar = [&] {
        SCOPED_TRACE("\"" + consulta + "\"");
        deNuevo.setConsulta("");
        deNuevo.setConsulta(consulta);
        ASSERT_EQ(tecleado.visibles(), deNuevo.visibles());
        for (std::size_t f = 0; f < tecleado.cuantasVisibles(); ++f) {
            EXPECT_EQ(tecleado.porPromptAnterior(f), deNuevo.porPromptAnterior(f)) << f;
        }
    };
    // Typed one character at a time, then taken back, then words in another order.
    for (const std::string escrito :
         {"the parser crashes", "cafe  tidy", "0000100", "parse crash"}) {
        consulta.clear();
        tecleado.setConsulta("");
        for (const char c : escrito) {
            consulta += c;
            tecleado.setConsulta(consulta);
            comparar();
        }
        while (!consulta.empty()) {
            consulta.pop_back();
            tecleado.setConsulta(consulta);
            comparar();
        }
    }
    consulta = "crashes";
    tecleado.setConsulta(consulta);
    consulta = "parser crashes";
    tecleado.setConsulta(consulta);
    comparar();
    EXPECT_GT(tecleado.cuantasVisibles(), 0u);
}

// A refresh publishes its list first; the prompts it read are searched once
// they are ready, without a keystroke.
TEST(Fila, ARefreshsPromptsAreSearchedOnceReady) {
    prueba::DirectorioTemporal dir;
    const std::string ruta = (dir.ruta() / "history.jsonl").string();
    const IndexResult hecho = prueba::conPromptsAnteriores(
        prueba::sesionesDeEjemplo(8, "/home/dev"), ruta, {{"the parser crashes on emoji"}, {}});
    prueba::Escenario escenario;
    auto entorno = escenario.entorno();
    entorno.construirIndice = [ruta, sesiones = hecho.sesiones](const AvanceDelIndice&) {
        IndexResult r{sesiones, {}};
        PromptsCrudos crudos;
        HistoryStore::cargar(ruta, 2, 4096, &crudos);
        r.prompts.history = ruta;
        r.promptsPorPlegar = std::make_shared<const PromptsCrudos>(std::move(crudos));
        return r;
    };
    ModeloDeVista modelo(std::move(entorno));
    ModeloDeLista lista(modelo, [] { return prueba::ahoraFijo(); });
    QSignalSpy listos(&modelo, &ModeloDeVista::promptsListos);
    modelo.setConsulta("crashes");
    prueba::refrescarYEsperar(modelo);
    ASSERT_TRUE(listos.count() > 0 || listos.wait(10000));
    ASSERT_EQ(lista.rowCount(), 4);
    EXPECT_TRUE(lista.porPromptAnterior(0));
    EXPECT_EQ(leido(modelo, 0), "the parser crashes on emoji");
    ASSERT_TRUE(modelo.seleccion().has_value());
    EXPECT_EQ(*modelo.seleccion(), lista.sesion(0).id());
}

// A refresh that finds the list and the cache's folded prompts as they were
// keeps what is searched, and the prompts read for it: nothing is folded or
// read again.
TEST(Fila, ARefreshThatFindsNothingNewKeepsWhatWasRead) {
    prueba::DirectorioTemporal dir;
    const std::string ruta = (dir.ruta() / "history.jsonl").string();
    const IndexResult hecho = prueba::conPromptsAnteriores(
        prueba::sesionesDeEjemplo(8, "/home/dev"), ruta, {{"the parser crashes on emoji"}, {}});
    PromptsCrudos crudos;
    HistoryStore::cargar(ruta, 2, 4096, &crudos);
    const auto guardados =
        std::make_shared<const PromptsGuardados>(PromptsGuardados{}.con(crudos, 2));
    prueba::Escenario escenario;
    auto entorno = escenario.entorno();
    entorno.construirIndice = [ruta, guardados, sesiones = hecho.sesiones](const AvanceDelIndice&) {
        IndexResult r{sesiones, {}};
        r.prompts.history = ruta;
        r.promptsPorPlegar = std::make_shared<const PromptsCrudos>(PromptsCrudos::desde(guardados));
        return r;
    };
    ModeloDeVista modelo(std::move(entorno));
    QSignalSpy listos(&modelo, &ModeloDeVista::promptsListos);
    modelo.setConsulta("crashes");
    prueba::refrescarYEsperar(modelo);
    ASSERT_TRUE(listos.count() > 0 || listos.wait(10000));
    ASSERT_TRUE(modelo.porPromptAnterior(0));
    ASSERT_EQ(leido(modelo, 0), "the parser crashes on emoji");
    prueba::refrescarYEsperar(modelo);
    ASSERT_TRUE(listos.count() > 1 || listos.wait(10000));
    ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
    QCoreApplication::processEvents();
    EXPECT_FALSE(modelo.promptPendiente(0));
    EXPECT_EQ(modelo.promptCoincidente(0), "the parser crashes on emoji");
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
