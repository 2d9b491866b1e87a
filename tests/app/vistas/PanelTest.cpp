// The panel as a user drives it: keys, clicks, the counter, the empty-list
// line, the notice band, the footer and what assistive technology reads.

#include "app/vistas/ApoyoDeVistas.hpp"

#include "app/look/Estilo.hpp"
#include "app/panel/BandaDeAvisos.hpp"
#include "app/panel/Botones.hpp"
#include "app/panel/Etiqueta.hpp"
#include "app/panel/ListaDeSesiones.hpp"
#include "app/panel/VentanaDelPanel.hpp"

#include "core/index/SessionIndex.hpp"
#include "core/platform/Hogar.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessary::app {
namespace {

using prueba::PanelDePrueba;
using prueba::sesion;
using prueba::sesionesDeEjemplo;

// The tests' own home (a temporary directory), so that paths are shortened.
std::string hogar() {
    return directorioPersonal();
}

// The count covers the whole life of the fixture and never resets, so a test that opens twice
// expects 1 and then 2, not 1 each time.
std::size_t aperturas(PanelDePrueba& p) {
    return p.escenario.apertura->llamadas().size();
}

// Lets queued work (a finished opening, a published refresh) arrive.
void asentar() {
    // Several short turns of the event loop instead of one long wait: work that queues more work
    // gets a later round to arrive in. It adds up to about 50 ms, so a check that nothing happened
    // is only as strong as that window.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(10);
    }
}

// Each half of this test waits for the opening to arrive, then settles and compares exactly. The
// wait shows that the key worked; the exact count shows that it worked once.
TEST(Panel, ReturnOpensTheSelectionOncePerPress) {
    PanelDePrueba p;
    p.cargar(sesionesDeEjemplo(3, hogar()));
    QTest::keyClick(&p.panel->campo(), Qt::Key_Down); // a session that is not running
    QTest::keyClick(&p.panel->campo(), Qt::Key_Return);
    // Waits for at least one rather than exactly one: two openings arriving together would jump
    // past an equality, and the test would fail by timing out instead of by showing the wrong
    // count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return aperturas(p) >= 1; }, 5000))
        << p.modelo().errorDeApertura().value_or("");
    // A second opening from the same press would arrive late, so it gets time to show up before
    // the exact count.
    asentar();
    EXPECT_EQ(aperturas(p), 1u);
    // The keypad's Enter is Return too; a held key's repeats open nothing more.
    QTest::keyClick(&p.panel->campo(), Qt::Key_Enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return aperturas(p) >= 2; }, 5000));
    // The last argument marks the event as an auto-repeat. keyClick has no parameter for that, so
    // the event is built by hand and sent straight to the field.
    QKeyEvent repeticion(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&p.panel->campo(), &repeticion);
    // No change is expected, so there is no condition to wait for; settling is what gives a wrong
    // third opening the chance to be seen.
    asentar();
    EXPECT_EQ(aperturas(p), 2u);
}

// One row per key, each on a fresh panel, and every counter is checked in every row. A shortcut
// that does its own job but also hides the application or types a letter therefore fails too.
TEST(Panel, KeyTable) {
    struct Caso {
        const char* nombre;
        Qt::Key tecla;
        Qt::KeyboardModifiers modificadores;
        int refrescos;      // index builds after the key
        int ocultada;       // application hidden
        int salidas;        // application quit
        int ajustes;        // settings asked for
        std::size_t copias; // identifiers copied
        const char* texto;  // what the field holds afterwards
    };
    // Loading the sessions already costs one index build, so 1 in the first number means that the
    // key refreshed nothing and 2 that it did. The two R rows without Ctrl show that Shift may
    // accompany the shortcut but Ctrl is required: otherwise the letter reaches the field.
    const Caso casos[] = {
        {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, 2, 0, 0, 0, 0, ""},
        {"Ctrl+Shift+R", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, 2, 0, 0, 0, 0, ""},
        {"Alt+R types", Qt::Key_R, Qt::AltModifier, 1, 0, 0, 0, 0, "r"},
        {"R types", Qt::Key_R, Qt::NoModifier, 1, 0, 0, 0, 0, "r"},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 1, 1, 0, 0, 0, ""},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, 1, 0, 1, 0, 0, ""},
        {"Ctrl+,", Qt::Key_Comma, Qt::ControlModifier, 1, 0, 0, 1, 0, ""},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, 1, 0, 0, 0, 1, ""},
        {"Ctrl+Shift+C", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, 1, 0, 0, 0, 1, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        PanelDePrueba p;
        p.cargar(sesionesDeEjemplo(3, hogar()));
        QTest::keyClick(&p.panel->campo(), c.tecla, c.modificadores);
        asentar();
        // A refresh may still be running after the settling above. For keys that start none this
        // returns at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.modelo().refrescando(); }, 5000));
        EXPECT_EQ(p.escenario.indice.construcciones(), c.refrescos);
        EXPECT_EQ(p.escenario.aplicacion->ocultada, c.ocultada);
        EXPECT_EQ(p.escenario.aplicacion->salidas, c.salidas);
        EXPECT_EQ(p.ajustesPedidos, c.ajustes);
        EXPECT_EQ(p.escenario.portapapeles->textos.size(), c.copias);
        EXPECT_EQ(p.panel->campo().text().toStdString(), c.texto);
        // None of the keys in the table may launch a session, whatever else they do.
        EXPECT_EQ(aperturas(p), 0u);
    }
}

TEST(Panel, ArrowsMoveAndStopAtTheEnds) {
    PanelDePrueba p;
    p.cargar(sesionesDeEjemplo(3, hogar()));
    // 99 lies outside the three rows, so a lost selection fails the comparison with a readable
    // number instead of reading an empty optional.
    const auto seleccion = [&] { return p.modelo().filaSeleccionada().value_or(99); };
    EXPECT_EQ(seleccion(), 0u);
    QTest::keyClick(&p.panel->campo(), Qt::Key_Up);
    EXPECT_EQ(seleccion(), 0u);
    // One press more than it takes to leave the list: from row 0 the selection goes 1, 2, and the
    // last two presses must leave it at 2 rather than wrap to the top.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&p.panel->campo(), Qt::Key_Down);
    }
    EXPECT_EQ(seleccion(), 2u);
    // Holding the key repeats it.
    QKeyEvent repeticion(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    // Repeats count for the arrows, unlike for Return: one repeated Up moves the selection from 2
    // to 1.
    QCoreApplication::sendEvent(&p.panel->campo(), &repeticion);
    EXPECT_EQ(seleccion(), 1u);
    // The list's own selection (what screen readers follow) is the model's.
    EXPECT_EQ(p.panel->lista().currentIndex().row(), 1);
    // Moving must replace the view's selection, not extend it; after all these steps exactly one
    // index remains selected.
    EXPECT_EQ(p.panel->lista().selectionModel()->selectedIndexes().size(), 1);
}

TEST(Panel, FocusStaysInTheSearchField) {
    PanelDePrueba p;
    p.cargar(sesionesDeEjemplo(3, hogar()));
    // With NoFocus neither a click nor Tab can move the keyboard away from the field, which is
    // where the panel's keys are sent in these tests.
    EXPECT_EQ(p.panel->lista().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(p.panel->botonDeAjustes().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(p.panel->botonSalir().focusPolicy(), Qt::NoFocus);
    // Only the Tab bit is compared, because a line edit's policy normally combines it with others
    // such as focus by click.
    EXPECT_EQ(p.panel->campo().focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

TEST(Panel, ASingleClickSelectsAndOpens) {
    PanelDePrueba p;
    p.cargar(sesionesDeEjemplo(5, hogar()));
    ListaDeSesiones& lista = p.panel->lista();
    // visualRect answers in the viewport's coordinates, which is why the clicks below go to the
    // viewport and not to the list widget itself.
    const QRect cuarta = lista.visualRect(lista.model()->index(3, 0));
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, cuarta.center());
    EXPECT_EQ(p.modelo().filaSeleccionada(), 3u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return aperturas(p) == 1; }, 5000));
    // It opened the clicked session, in its directory.
    EXPECT_EQ(p.escenario.apertura->llamadas()[0].second.at(0), hogar() + "/code/web/cafe");
    // A double click (and a click right after it) opens it once more, not twice.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // The wait above outlasts the system's double-click interval, so this gesture cannot merge
    // with the first click. The double click and the click that follows it together may add one
    // opening, taking the total from 1 to 2.
    QTest::mouseDClick(lista.viewport(), Qt::LeftButton, {}, cuarta.center());
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, cuarta.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return aperturas(p) >= 2; }, 5000));
    asentar();
    EXPECT_EQ(aperturas(p), 2u);
}

TEST(Panel, TheSelectedRowIsLaidOutAgainWhenTheListWidens) {
    // The app's first list is laid out before the window is shown, at the list's first, narrow
    // width, where the selected row's prompt takes two lines; at the panel's width it takes one,
    // and the next row must follow it without a gap.
    PanelDePrueba p;
    // Every row gets the same prompt, chosen by its length: it must wrap at the narrow width and
    // fit on one line at the panel's own width for the test to mean anything.
    auto sesiones = sesionesDeEjemplo(3, hogar());
    for (auto& s : sesiones) {
        s.ultimoPrompt = "make the header sticky on small screens";
    }
    p.cargar(sesiones);
    ListaDeSesiones& lista = p.panel->lista();
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the extra 1. A first
    // row at top 0 with height 60 has bottom 59; if the next starts at 60, the gap is 60 - 59 - 1
    // = 0. A positive result is a gap, a negative one an overlap.
    const auto hueco = [&] {
        (void)lista.destinoParaCentrar(0); // runs the pending layout
        const QRect primera = lista.visualRect(lista.model()->index(0, 0));
        return lista.visualRect(lista.model()->index(1, 0)).top() - primera.bottom() - 1;
    };
    // Taken before the width is changed, as the reference for the last check.
    const int alto = lista.visualRect(lista.model()->index(0, 0)).height();
    // The order matters: narrow first, then the panel's width, so that the final state is reached
    // by widening.
    for (const int ancho : {160, int(PanelView::ancho)}) {
        SCOPED_TRACE(ancho);
        p.panel->setFixedWidth(ancho);
        QCoreApplication::processEvents();
        EXPECT_EQ(hueco(), 0);
    }
    // The gap alone would not notice a row that kept its two-line height with the next one placed
    // neatly below it; comparing heights does.
    EXPECT_EQ(lista.visualRect(lista.model()->index(0, 0)).height(), alto);
}

TEST(Panel, CounterAndEmptyListLine) {
    struct Caso {
        const char* nombre;
        std::size_t sesiones;
        const char* consulta;
        const char* contador;
        const char* linea; // empty: none
    };
    // The counter is matches over total. The two blank-query rows separate two rules: spaces
    // filter nothing out, so 4 sessions stay 4/4, yet with no sessions the typed spaces are enough
    // for the line to say "no matches" instead of "no sessions".
    const Caso casos[] = {
        {"all listed", 40, "", "40/40", ""},
        {"three match", 40, "billing", "5/40", ""},
        {"nothing matches", 40, "zzz", "0/40", "no matches"},
        {"no sessions", 0, "", "0/0", "no sessions"},
        {"blank query, nothing loaded", 0, "   ", "0/0", "no matches"},
        {"blank query filters nothing", 4, "   ", "4/4", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        PanelDePrueba p;
        p.cargar(sesionesDeEjemplo(c.sesiones, hogar()));
        QTest::keyClicks(&p.panel->campo(), QString::fromUtf8(c.consulta));
        EXPECT_EQ(p.panel->contador().text().toStdString(), c.contador);
        const Etiqueta& linea = p.panel->lista().lineaVacia();
        // A hidden label may still hold an old text, so hidden counts as empty. isHidden looks at
        // the label's own state, while isVisible would also depend on its parents being shown.
        EXPECT_EQ(linea.isHidden() ? std::string() : linea.text().toStdString(), c.linea);
    }
}

TEST(Panel, LooksForSessionsWhileTheFirstRefreshRuns) {
    PanelDePrueba p;
    // Closed before the panel is shown, so that the first refresh cannot finish until the gate
    // opens; otherwise the passing text could be gone before it is read.
    p.escenario.indice.compuerta.cerrar();
    p.panel->show();
    p.panel->alMostrar();
    const Etiqueta& linea = p.panel->lista().lineaVacia();
    EXPECT_EQ(linea.text().toStdString(), "looking for sessions\u2026");
    EXPECT_EQ(linea.color(), Estilo::texto());
    p.escenario.indice.compuerta.abrir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.modelo().refrescando(); }, 5000));
    // The same label now carries the final answer, in the dimmer colour: the wait and the result
    // differ in tone as well as in words.
    EXPECT_EQ(linea.text().toStdString(), "no sessions");
    EXPECT_EQ(linea.color(), Estilo::textoTenue());
    // The field has the focus after every showing.
    EXPECT_TRUE(p.panel->campo().hasFocus() || !QApplication::focusWindow());
}

TEST(Panel, TheFirstRunIsAnEmptyStateNotAnError) {
    const char* largo = "/srv/a/rather/long/directory/of/state/shared/by/many/machines/claude";
    struct Caso {
        const char* configuracion; // CLAUDE_CONFIG_DIR; null: the tests' own
        Idioma idioma;
        const char* ruta;      // as shown
        const char* consejo;   // the tooltip; null: the full path
        const char* principio; // how the paragraph starts
    };
    // For the long directory the shown path is only its head, up to the cut; the tail after the
    // ellipsis is checked separately below. A null tooltip entry stands for the full root, which
    // the short "~/.claude" does not spell out.
    const Caso casos[] = {
        {nullptr, Idioma::en, "~/.claude", nullptr, "No Claude Code sessions on this computer yet"},
        {nullptr, Idioma::es, "~/.claude", nullptr, "Todav\u00EDa no hay sesiones de Claude Code"},
        {largo, Idioma::en, "/srv/a/rather/long/direct", largo, "No Claude Code sessions"},
    };
    // Needs the variable to be set already, since a std::string cannot be built from the null that
    // getenv returns otherwise. It is a copy because a later setenv may invalidate the pointer.
    const std::string antes = std::getenv("CLAUDE_CONFIG_DIR");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ruta);
        if (c.configuracion != nullptr) {
            ::setenv("CLAUDE_CONFIG_DIR", c.configuracion, 1);
        }
        // Read while the override is in force. The variable is put back before the first
        // assertion, so a fatal failure that leaves the test early cannot pass the override on to
        // later tests; the tooltip check then relies on this copy.
        const std::string raiz = SessionIndex::raizDeClaude();
        PanelDePrueba p;
        p.modelo().idioma().setIdioma(c.idioma);
        p.cargar({}, {IndexError{IndexSource::transcripts, SessionIndex::mensajeSinClaude(raiz)}});
        ::setenv("CLAUDE_CONFIG_DIR", antes.c_str(), 1);
        // The missing directory arrives as an index error, the same way as real problems, yet
        // neither the band nor the one-line label may show it: the paragraph takes the place of
        // both.
        EXPECT_TRUE(p.panel->banda().isHidden()) << "shown as an error";
        EXPECT_TRUE(p.panel->lista().lineaVacia().isHidden());
        const QLabel& parrafo = p.panel->lista().parrafoVacio();
        ASSERT_FALSE(parrafo.isHidden());
        const std::string html = parrafo.text().toStdString();
        // Two views of the same text: the document strips the tags, giving the words as they are
        // read, while the raw HTML is kept for the checks on colour and wrapping.
        QTextDocument documento;
        documento.setHtml(parrafo.text());
        const std::string texto = documento.toPlainText().toStdString();
        EXPECT_TRUE(texto.starts_with(c.principio)) << texto;
        EXPECT_EQ(texto.find('`'), std::string::npos) << texto;
        EXPECT_NE(texto.find("claude"), std::string::npos) << texto;
        // The path never breaks: it is one unbreakable run of the paragraph.
        EXPECT_NE(
            html.find("white-space:nowrap; color:" + Estilo::textoAlto().name().toStdString() +
                      ";\">" + std::string(c.ruta)),
            std::string::npos)
            << html;
        EXPECT_EQ(html.find(Estilo::error().name().toStdString()), std::string::npos) << html;
        // Wider than the list, it is cut in its middle.
        EXPECT_EQ(texto.find("\u2026ed/by/many/machines/claude") != std::string::npos,
                  c.consejo != nullptr)
            << texto;
        EXPECT_EQ(parrafo.toolTip().toStdString(), c.consejo ? c.consejo : raiz.c_str());
        // The unbreakable path must not push the paragraph wider than the area the list can show.
        EXPECT_LE(parrafo.width(), p.panel->lista().viewport()->width());
    }
    // Once there are sessions the paragraph goes.
    PanelDePrueba p;
    p.cargar({}, {IndexError{IndexSource::transcripts,
                             SessionIndex::mensajeSinClaude(SessionIndex::raizDeClaude())}});
    // The new result has to be in place before the refresh below, which is what brings it to the
    // panel.
    p.escenario.indice.poner(IndexResult{sesionesDeEjemplo(2, hogar()), {}});
    prueba::refrescarYEsperar(p.modelo());
    EXPECT_TRUE(p.panel->lista().parrafoVacio().isHidden());
}

TEST(Panel, NoticeBandContentsAndTint) {
    const IndexError e1{IndexSource::history, "line 3: bad"};
    const IndexError e2{IndexSource::transcripts, "cannot read x.jsonl"};
    struct Caso {
        const char* nombre;
        std::vector<IndexError> errores;
        bool copiar; // a notice
        std::vector<std::string> lineas;
        bool tinteDeError;
    };
    // A notice alone leaves the band without the error tint; one error is enough to turn it on.
    // Lines come notice first, then the errors in the order given, each prefixed with its source.
    const Caso casos[] = {
        {"nothing", {}, false, {}, false},
        {"a notice", {}, true, {"Copied: 00001000-aaaa-4bbb-8ccc-dddddddddddd"}, false},
        {"notice first, then errors",
         {e1, e2},
         true,
         {"Copied: 00001000-aaaa-4bbb-8ccc-dddddddddddd", "history: line 3: bad",
          "transcripts: cannot read x.jsonl"},
         true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        PanelDePrueba p;
        p.cargar(sesionesDeEjemplo(2, hogar()), c.errores);
        // The notice is produced as a user would, by copying the selected session's identifier,
        // which is the first row's after loading.
        if (c.copiar) {
            QTest::keyClick(&p.panel->campo(), Qt::Key_C, Qt::ControlModifier);
        }
        const BandaDeAvisos& banda = p.panel->banda();
        EXPECT_EQ(banda.isHidden(), c.lineas.empty());
        std::vector<std::string> lineas;
        for (const auto& l : banda.lineas()) {
            lineas.push_back(l.toStdString());
        }
        EXPECT_EQ(lineas, c.lineas);
        EXPECT_EQ(banda.hayErrores(), c.tinteDeError);
    }
}

TEST(Panel, ThousandsOfProblemsKeepTheBandSmall) {
    PanelDePrueba p;
    std::vector<IndexError> errores;
    for (int i = 0; i < 3000; ++i) {
        errores.push_back({IndexSource::transcripts, "cannot read " + std::to_string(i)});
    }
    p.cargar(sesionesDeEjemplo(20, hogar()), errores);
    const BandaDeAvisos& banda = p.panel->banda();
    const QStringList lineas = banda.lineas();
    ASSERT_EQ(lineas.size(), BandaDeAvisos::lineasVisibles);
    // The fold line takes one of the visible lines itself: 3 problems are spelled out and 3000 - 3
    // = 2997 are folded.
    EXPECT_EQ(lineas.back().toStdString(), "\u2026 and 2997 more");
    EXPECT_LT(banda.height(), PanelView::alto / 4);
    // The list still has room for several rows.
    EXPECT_GT(p.panel->lista().height(), PanelView::alto / 2);
}

TEST(Panel, ThousandsOfProblemsNeverHideWhyNothingOpens) {
    // The terminal's and the last opening's errors come after every index
    // problem: folded with them, the answer to "why did Return do nothing?"
    // would be line 3002 of a box the user has to open.
    PanelDePrueba p;
    // Emptied before loading, so that the model has a terminal error to report alongside the index
    // problems.
    p.escenario.instaladas = {};
    std::vector<IndexError> errores;
    for (int i = 0; i < 3000; ++i) {
        errores.push_back({IndexSource::transcripts, "cannot read " + std::to_string(i)});
    }
    p.cargar(sesionesDeEjemplo(3, hogar()), errores);
    QTest::keyClick(&p.panel->campo(), Qt::Key_C, Qt::ControlModifier);
    // Fatal on purpose: the last check of the test dereferences this optional.
    ASSERT_TRUE(p.modelo().errorDeTerminal());
    const QStringList lineas = p.panel->banda().lineas();
    ASSERT_EQ(lineas.size(), BandaDeAvisos::lineasVisibles);
    EXPECT_TRUE(lineas.front().startsWith(QStringLiteral("Copied: ")));
    EXPECT_EQ(lineas[1].toStdString(), "transcripts: cannot read 0");
    // The notice and the terminal's error each take a line, and the fold line a third, leaving
    // room for a single index problem: 3000 - 1 = 2999.
    EXPECT_EQ(lineas[2].toStdString(), "\u2026 and 2999 more");
    EXPECT_EQ(lineas.back().toStdString(), *p.modelo().errorDeTerminal());
}

TEST(Panel, AScreenShorterThanTheCardKeepsTheFooterOnIt) {
    // 1280 × 800 at a scale of 1.5 leaves 533 pixels: Settings and Quit were
    // below the screen's edge.
    prueba::Escenario escenario;
    EstadoDelPanel estado;
    // Declared after the state and the scenario it is built from, so it is destroyed before them.
    VentanaDelPanel ventana(estado, escenario.entorno());
    struct Caso {
        int disponible;
        int alto;
    };
    // The height follows the available space between two bounds: 1052 is cut to the card's 560,
    // and 100 is raised to the minimum. 509 comes last because the checks after the loop use the
    // window at that height; it also shows that the card grows back after being at its smallest.
    for (const Caso c : {Caso{1052, 560}, Caso{560, 560}, Caso{100, VentanaDelPanel::altoMinimo},
                         Caso{509, 509}}) {
        SCOPED_TRACE(c.disponible);
        ventana.caberEn(c.disponible);
        EXPECT_EQ(ventana.size(), QSize(PanelView::ancho, c.alto));
        EXPECT_EQ(ventana.panel().size(), ventana.size());
    }
    ventana.show();
    QCoreApplication::processEvents();
    BotonPlano& salir = ventana.panel().botonSalir();
    // A widget's own geometry is relative to its parent, so the button's corner is mapped to the
    // window before it is compared with the window's height.
    const QRect enLaVentana(salir.mapTo(&ventana, QPoint(0, 0)), salir.size());
    EXPECT_TRUE(salir.isVisible());
    EXPECT_LE(enLaVentana.bottom(), 509);
    // The list is what gives up height when the card shrinks, but it must stay usable.
    EXPECT_GT(ventana.panel().lista().height(), 100);
}

TEST(Panel, FooterTerminalNameColour) {
    struct Caso {
        std::set<std::string> instaladas;
        std::string nombre;
        QColor color;
    };
    const Caso casos[] = {
        {{"a.one"}, "xterm (the only one)", Estilo::acento()},
        {{}, "no terminal", Estilo::error()},
    };
    for (const auto& c : casos) {
        PanelDePrueba p;
        // Set before loading, so that the footer is filled from this set and not from the
        // fixture's default.
        p.escenario.instaladas = c.instaladas;
        p.cargar(sesionesDeEjemplo(1, hogar()));
        EXPECT_EQ(p.panel->nombreDeTerminal().text().toStdString(), c.nombre);
        EXPECT_EQ(p.panel->nombreDeTerminal().color(), c.color);
    }
}

TEST(Panel, ButtonsAndLanguage) {
    PanelDePrueba p;
    // No sessions, so that the empty-list line is showing and its translation can be checked
    // further down.
    p.cargar(sesionesDeEjemplo(0, hogar()));
    QTest::mouseClick(&p.panel->botonDeAjustes(), Qt::LeftButton);
    QTest::mouseClick(&p.panel->botonAjustesDelPie(), Qt::LeftButton);
    // The header's button and the footer's lead to the same request, so two clicks count as 2.
    EXPECT_EQ(p.ajustesPedidos, 2);
    QTest::mouseClick(&p.panel->botonSalir(), Qt::LeftButton);
    // The scenario's application only counts the request, which lets the test go on after Quit.
    EXPECT_EQ(p.escenario.aplicacion->salidas, 1);

    EXPECT_EQ(p.panel->botonDeAjustes().toolTip().toStdString(), "Settings (Ctrl+,)");
    EXPECT_EQ(p.panel->lista().lineaVacia().text().toStdString(), "no sessions");
    // A change of language redraws every text at once.
    p.modelo().idioma().setIdioma(Idioma::es);
    // No event loop runs between the change and these checks, so the texts have to be updated
    // within the setIdioma call itself.
    EXPECT_EQ(p.panel->botonDeAjustes().toolTip().toStdString(), "Ajustes (Ctrl+,)");
    EXPECT_EQ(p.panel->lista().lineaVacia().text().toStdString(), "sin sesiones");
    EXPECT_EQ(p.panel->nombreDeTerminal().text().toStdString(), "xterm (la única)");
    EXPECT_EQ(p.panel->botonSalir().accessibleName().toStdString(), "Salir");
}

TEST(Panel, AccessibleNames) {
    PanelDePrueba p;
    p.cargar(sesionesDeEjemplo(3, hogar()));
    EXPECT_FALSE(p.panel->campo().accessibleName().isEmpty());
    EXPECT_FALSE(p.panel->lista().accessibleName().isEmpty());
    for (BotonPlano* b :
         {&p.panel->botonDeAjustes(), &p.panel->botonAjustesDelPie(), &p.panel->botonSalir()}) {
        EXPECT_FALSE(b->accessibleName().isEmpty());
    }
    // A label's name is its visible text; its role word goes in the description.
    EXPECT_TRUE(p.panel->contador().accessibleName().isEmpty());
    // The visible text doubles as the name, so it is checked here in place of an explicit one;
    // setting both could hide the count from a screen reader.
    EXPECT_EQ(p.panel->contador().text().toStdString(), "3/3");
    EXPECT_FALSE(p.panel->contador().accessibleDescription().isEmpty());

    // The row is read as one sentence: title, shortened directory, age, number of prompts and
    // state. The directory starts with ~ because the samples are created under the tests' home.
    const QModelIndex primera = p.panel->lista().model()->index(0, 0);
    EXPECT_EQ(primera.data(Qt::AccessibleTextRole).toString().toStdString(),
              "Fix the login redirect loop, ~/code/api, now, 3 prompts, working");
    const QModelIndex tercera = p.panel->lista().model()->index(2, 0);
    EXPECT_EQ(tercera.data(Qt::AccessibleTextRole).toString().toStdString(),
              "Migrate CI to the new runners, ~/code/infra/ci, 43m, 17 prompts, active");
}

TEST(Panel, SelectionIsScrolledToTheCentre) {
    PanelDePrueba p;
    p.cargar(sesionesDeEjemplo(60, hogar()));
    ListaDeSesiones& lista = p.panel->lista();
    // From row 0, thirty presses land on row 30, far enough from both ends of 60 rows for real
    // centring to be possible.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(&p.panel->campo(), Qt::Key_Down);
    }
    // The scroll bar may reach its place some time after the key. The target is asked for again at
    // each poll, so a layout that changes meanwhile does not leave the test waiting for an old
    // value.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lista.verticalScrollBar()->value() == lista.destinoParaCentrar(30); }, 3000));
    const QRect r = lista.visualRect(lista.model()->index(30, 0));
    // Two pixels of slack absorb the rounding of the halves in both centres.
    EXPECT_NEAR(r.center().y(), lista.viewport()->height() / 2, 2);
    // At the end of the list the scroll stops at its range.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(&p.panel->campo(), Qt::Key_Down);
    }
    // Forty more presses would pass the end, so the selection stops at 59. Centring that row would
    // need space below the list, so its target is clamped to the scroll bar's maximum.
    EXPECT_EQ(lista.destinoParaCentrar(59), lista.verticalScrollBar()->maximum());
}

} // namespace
} // namespace tessary::app
