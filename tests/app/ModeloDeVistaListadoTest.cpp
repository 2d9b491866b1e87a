/*
 * Exercises the panel's list model from query to notice: filtering, selection, moves, copying,
 * error lines, the terminal in the footer and background refreshes. Tests build a scenario of
 * fakes, give its index a result, construct a model from the scenario's environment and wait for a
 * refresh, then act as the view would and read back the state or count signals. Fixtures are
 * declared before the model, so that they outlive it. Where timing matters a gate holds the
 * background build, which lets a test look at the model halfway through a refresh or destroy it
 * there.
 */
#include "app/panel/ModeloDeVista.hpp"

#include "ApoyoDelPanel.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tessary::app {
namespace {

using prueba::Escenario;
using prueba::PanelCargado;
using prueba::refrescarYEsperar;
using prueba::sesion;

// Four sessions, newest first.
IndexResult cuatro() {
    // The tests below name these rows by id: claude:s1, claude:s2, claude:/srv/CAFE and claude:s4.
    // The third has no session id, so its cwd stands in. Accents and capitals are spread over
    // titles and paths on purpose, for the folding cases; changing a text or the order changes
    // expectations throughout the file.
    return {{
                sesion("Café menu", "/home/u/projects/bistro", "s1", "fix the prices"),
                sesion("Resume parser", "/home/u/work/cv", "s2"),
                sesion("tests", "/srv/CAFE", std::nullopt, "run them"),
                sesion("Ñandú", "/home/u/zoo", "s4", "añadir el ñandú"),
            },
            {}};
}

std::vector<std::string> titulos(const std::vector<Session>& s) {
    std::vector<std::string> r;
    for (const auto& x : s) {
        r.push_back(x.titulo);
    }
    return r;
}

// Reads through the row accessors the view uses, so it sees the filtered list and not the whole
// result.
std::vector<std::string> visibles(const ModeloDeVista& m) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < m.cuantasVisibles(); ++i) {
        r.push_back(m.visible(i).titulo);
    }
    return r;
}

TEST(ModeloDeVista, FiltersByEveryWordFoldedInAnyField) {
    using V = std::vector<std::string>;
    const V todas{"Café menu", "Resume parser", "tests", "Ñandú"};
    struct Caso {
        std::string consulta;
        V esperadas;
    };
    // Words are folded for case and accents, and each must be found, though not in the same field:
    // "PRICES menu" takes one word from the text and the other from the title. "cafe" finds two
    // rows, one by its title and one by the path /srv/CAFE; adding "proj" leaves only the one
    // under /home/u/projects. A no-break space separates words as a plain one does, so a query of
    // nothing else filters nothing.
    const Caso casos[] = {
        {"", todas},
        {" \t \n", todas},
        {"\u00A0", todas},
        {"Café", {"Café menu", "tests"}},
        {"CAFE", {"Café menu", "tests"}},
        {"cafe", {"Café menu", "tests"}},
        {"cafe proj", {"Café menu"}},
        {"proj\u00A0cafe", {"Café menu"}},
        {"PRICES menu", {"Café menu"}},
        {"nandu", {"Ñandú"}},
        {"AÑADIR", {"Ñandú"}},
        {"résumé", {"Resume parser"}},
        {"menu /home", {"Café menu"}},
        {"menu /home/u/projects", {"Café menu"}},
        // The space joining two fields is no part of any word.
        {"parser/home", {}},
        {"zzz", {}},
        {"cafe zzz", {}},
    };
    Escenario e;
    PanelCargado p(e, cuatro());
    ModeloDeVista& m = p.modelo;
    for (const auto& c : casos) {
        // The static filter and the model must agree, so each query goes through both.
        EXPECT_EQ(titulos(ModeloDeVista::filtrar(cuatro().sesiones, c.consulta)), c.esperadas)
            << c.consulta;
        // One model serves the whole table, so each query replaces the one before it, and the list
        // has to widen again as well as narrow.
        m.setConsulta(c.consulta);
        EXPECT_EQ(visibles(m), c.esperadas) << "the model's list, for " << c.consulta;
    }
}

TEST(ModeloDeVista, TheSelectionIsAlwaysAVisibleSessionOrNone) {
    struct Caso {
        const char* nombre;
        std::optional<std::string> seleccion; // set by the view before the query
        std::string consulta;
        std::optional<std::string> esperada;
    };
    // An empty query leaves four rows visible, so "claude:gone" and the bare "s2" fail for not
    // being ids of a row, and the first row, claude:s1, takes over.
    const Caso casos[] = {
        {"kept while visible", "claude:s2", "parser", "claude:s2"},
        {"a hidden one gives way to the first visible", "claude:s2", "cafe", "claude:s1"},
        {"no match, no selection", "claude:s1", "zzz", std::nullopt},
        {"none gets the first", std::nullopt, "", "claude:s1"},
        {"an id that is no session", "claude:gone", "", "claude:s1"},
        {"a session without sessionId by its cwd", "claude:/srv/CAFE", "cafe", "claude:/srv/CAFE"},
        {"a bare sessionId is no id", "s2", "", "claude:s1"},
    };
    // A fresh panel for each case, because the selection left by one would otherwise be the
    // starting point of the next.
    for (const auto& c : casos) {
        Escenario e;
        PanelCargado p(e, cuatro());
        ModeloDeVista& m = p.modelo;
        // Selection first, query second: it is setting the query that corrects a selection which
        // is not visible.
        m.setSeleccion(c.seleccion);
        m.setConsulta(c.consulta);
        EXPECT_EQ(m.seleccion(), c.esperada) << c.nombre;
        // The stored id and the session looked up from it must tell the same story, including when
        // there is none.
        EXPECT_EQ(m.seleccionada() ? std::optional(m.seleccionada()->id()) : std::nullopt,
                  c.esperada)
            << c.nombre;
    }
}

TEST(ModeloDeVista, AssigningTheSameQueryStillCorrectsTheSelection) {
    Escenario e;
    PanelCargado p(e, cuatro());
    ModeloDeVista& m = p.modelo;
    m.setConsulta("cafe");
    // The spies start after the first query, so their counts cover only what follows.
    QSignalSpy consulta(&m, &ModeloDeVista::consultaCambiada);
    QSignalSpy lista(&m, &ModeloDeVista::visiblesCambiados);
    // Setting a selection does not check it against the visible rows; the lookup does, and finds
    // nothing until the next query repairs it.
    m.setSeleccion("claude:s4"); // a row the view knows of but the query hides
    EXPECT_EQ(m.seleccionada(), std::nullopt) << "a filtered-out session is never returned";
    // The text is unchanged, so neither signal fires, yet the selection still moves from the
    // hidden s4 to the first visible row.
    m.setConsulta("cafe");
    EXPECT_EQ(m.seleccion(), "claude:s1");
    EXPECT_EQ(consulta.count(), 0);
    EXPECT_EQ(lista.count(), 0);
    m.setConsulta("cafe "); // another text, the same list
    EXPECT_EQ(consulta.count(), 1);
    EXPECT_EQ(lista.count(), 0);
}

TEST(ModeloDeVista, MovesClampWithoutWrapping) {
    struct Caso {
        const char* nombre;
        std::optional<std::string> desde;
        int paso;
        std::optional<std::string> esperada;
    };
    // A missing or unknown selection counts as row 0 before the step is added: none plus 1 is row
    // 1, claude:s2, and "claude:gone" plus 2 is row 2, claude:/srv/CAFE. The sum is then held
    // between the first and last rows, so 1 + 100 becomes 3, claude:s4.
    const Caso casos[] = {
        {"up from the first", "claude:s1", -1, "claude:s1"},
        {"down from the last", "claude:s4", 1, "claude:s4"},
        {"down from none starts at the first", std::nullopt, 1, "claude:s2"},
        {"up from none", std::nullopt, -1, "claude:s1"},
        {"down", "claude:s2", 1, "claude:/srv/CAFE"},
        {"a long jump stops at the end", "claude:s2", 100, "claude:s4"},
        {"and at the start", "claude:s4", -100, "claude:s1"},
        {"from a session that is not there", "claude:gone", 2, "claude:/srv/CAFE"},
        {"no step", "claude:s2", 0, "claude:s2"},
    };
    for (const auto& c : casos) {
        Escenario e;
        PanelCargado p(e, cuatro());
        ModeloDeVista& m = p.modelo;
        m.setSeleccion(c.desde);
        m.mover(c.paso);
        EXPECT_EQ(m.seleccion(), c.esperada) << c.nombre;
    }

    Escenario e; // nothing visible: nothing to move
    PanelCargado p(e, cuatro());
    ModeloDeVista& m = p.modelo;
    m.setConsulta("zzz");
    // Created after the query, so that whatever the query did to the selection is not counted as
    // the move's doing.
    QSignalSpy seleccion(&m, &ModeloDeVista::seleccionCambiada);
    m.mover(1);
    EXPECT_EQ(m.seleccion(), std::nullopt);
    EXPECT_EQ(seleccion.count(), 0);
}

TEST(ModeloDeVista, MovesWithinTheFilteredList) {
    Escenario e;
    PanelCargado p(e, cuatro());
    ModeloDeVista& m = p.modelo;
    // Leaves two rows, s1 and /srv/CAFE. The latter is row 1 here though it is row 2 of the whole
    // list, and the second move stops there instead of going on to the hidden s4.
    m.setConsulta("cafe");
    m.mover(1);
    EXPECT_EQ(m.seleccion(), "claude:/srv/CAFE");
    EXPECT_EQ(m.filaSeleccionada(), 1u);
    m.mover(1);
    EXPECT_EQ(m.seleccion(), "claude:/srv/CAFE");
}

TEST(ModeloDeVista, CopiesTheBareIdentifierAndSaysSoInTheCurrentLanguage) {
    Escenario e;
    PanelCargado p(e, cuatro());
    ModeloDeVista& m = p.modelo;

    // The panel starts with the first row selected. The copied text is the session's own
    // identifier, without the "claude:" prefix that selection ids carry.
    m.copiarIdentificador();
    EXPECT_EQ(e.portapapeles->textos, std::vector<std::string>{"s1"});
    EXPECT_EQ(m.avisoDeApertura(), "Copied: s1");

    m.setSeleccion("claude:/srv/CAFE");
    e.idioma.setIdioma(Idioma::es);
    m.copiarIdentificador();
    EXPECT_EQ(e.portapapeles->textos.back(), "/srv/CAFE") << "the cwd of a session without one";
    EXPECT_EQ(m.avisoDeApertura(), "Copiado: /srv/CAFE");
    EXPECT_EQ(m.errorDeApertura(), std::nullopt);

    // This query matches nothing, so it clears both the selection and the notice. The copy after
    // it has nothing to take: the fake clipboard stays at the two texts from before.
    m.setConsulta("zzz");
    m.copiarIdentificador();
    EXPECT_EQ(e.portapapeles->textos.size(), 2u) << "nothing selected, nothing copied";
    EXPECT_EQ(m.avisoDeApertura(), std::nullopt) << "the new query was the next action";
}

TEST(ModeloDeVista, TheCopyNoticeGoesWithTheNextActionOrAfterAWhile) {
    Escenario e;
    e.indice.poner(cuatro());
    auto entorno = e.entorno();
    // The environment is adjusted before the model is built from it. A short life for the notice
    // keeps the last action below quick: it waits 200 ms, four times as long.
    entorno.duracionDelAvisoDeCopia = std::chrono::milliseconds(50);
    ModeloDeVista m(std::move(entorno));
    refrescarYEsperar(m);
    const std::vector<std::pair<const char*, std::function<void()>>> acciones = {
        {"a move", [&] { m.mover(1); }},
        {"a new query", [&] { m.setConsulta("caf"); }},
        {"a refresh (Ctrl+R, or the panel shown again)", [&] { refrescarYEsperar(m); }},
        {"a language switch", [&] { e.idioma.setIdioma(Idioma::es); }},
        {"nothing, for a while", [&] { QTest::qWait(200); }},
    };
    for (const auto& [nombre, accion] : acciones) {
        SCOPED_TRACE(nombre);
        // Puts back what the previous action changed: the full list, and the first row selected so
        // that a move down has somewhere to go.
        m.setConsulta("");
        m.setSeleccion("claude:s1");
        m.copiarIdentificador();
        // Without a notice here, its absence after the action would prove nothing.
        ASSERT_TRUE(m.avisoDeApertura().has_value());
        accion();
        EXPECT_EQ(m.avisoDeApertura(), std::nullopt);
    }
    // A move that moves nothing (already at the top) is no action.
    m.setSeleccion("claude:s1");
    m.copiarIdentificador();
    m.mover(-1);
    EXPECT_TRUE(m.avisoDeApertura().has_value());
}

TEST(ModeloDeVista, TheSystemClipboardGetsThePlainText) {
    Escenario e;
    e.indice.poner(cuatro());
    auto entorno = e.entorno();
    // Swaps the recording fake for the real clipboard, which is then read back through Qt.
    entorno.portapapeles = portapapelesDelSistema();
    ModeloDeVista m(std::move(entorno));
    refrescarYEsperar(m);
    m.setSeleccion("claude:s4");
    m.copiarIdentificador();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("s4"));
}

TEST(ModeloDeVista, NoticeLinesNameTheirSourceTerminalAndOpeningLast) {
    Escenario e;
    // With no terminal installed, the terminal error appears as soon as the refresh ends, before
    // anything is opened.
    e.instaladas.clear();
    IndexResult r = cuatro();
    r.errores = {{IndexSource::history, "history.jsonl line 3: bad"},
                 {IndexSource::sessions, "9.json: unreadable"}};
    e.indice.poner(r);
    ModeloDeVista m(e.entorno());
    refrescarYEsperar(m);
    const std::string sinTerminal =
        "Tessary found no known terminal installed (it looks for One, Two). Without a terminal "
        "there is nowhere to open the session.";
    EXPECT_EQ(m.errorDeTerminal(), sinTerminal);
    // Index errors come first, each led by the name of its source, and the terminal's line closes
    // the list.
    EXPECT_EQ(m.mensajesDeError(),
              (std::vector<std::string>{"history: history.jsonl line 3: bad",
                                        "sessions: 9.json: unreadable", sinTerminal}));

    // Opening fails the same way: the band still shows it once.
    m.abrirSeleccionada();
    EXPECT_EQ(m.mensajesDeError(),
              (std::vector<std::string>{"history: history.jsonl line 3: bad",
                                        "sessions: 9.json: unreadable", sinTerminal}));

    // Two sources telling the same thing: one line.
    r.errores.push_back(r.errores.front());
    // The repeated error sits at the end, after the sessions one, so duplicates are dropped even
    // when they are not neighbours, and the line keeps its first position.
    e.indice.poner(r);
    refrescarYEsperar(m);
    EXPECT_EQ(m.mensajesDeError(),
              (std::vector<std::string>{"history: history.jsonl line 3: bad",
                                        "sessions: 9.json: unreadable", sinTerminal}));
}

TEST(ModeloDeVista, TheDecodersWordsAreNotShown) {
    Escenario e;
    IndexResult r = cuatro();
    // Covers the decoder's words with a key and without one: typeMismatch "pid" becomes wrong type
    // of "pid", a bare typeMismatch just wrong type. The file called "a string.jsonl" is a trap:
    // it contains words that are translated when they describe a type, and must come through
    // untouched.
    r.errores = {{IndexSource::history, "line 17: keyNotFound \"sessionId\""},
                 {IndexSource::sessions, "9.json: typeMismatch \"pid\": expected a signed 32-bit "
                                         "integer, found a string"},
                 {IndexSource::transcripts, "a string.jsonl line 2: typeMismatch: expected an "
                                            "object, found an array"}};
    e.indice.poner(r);
    ModeloDeVista m(e.entorno());
    refrescarYEsperar(m);
    EXPECT_EQ(m.mensajesDeError(),
              (std::vector<std::string>{
                  "history: line 17: missing key \"sessionId\"",
                  "sessions: 9.json: wrong type of \"pid\": expected a signed 32-bit integer, "
                  "found a string",
                  "transcripts: a string.jsonl line 2: wrong type: expected an object, found an "
                  "array"}));
    e.idioma.setIdioma(Idioma::es);
    EXPECT_EQ(m.mensajesDeError(),
              (std::vector<std::string>{
                  "history: line 17: falta la clave \"sessionId\"",
                  "sessions: 9.json: tipo equivocado de \"pid\": se esperaba un entero de 32 bits "
                  "con signo, se encontr\u00F3 un texto",
                  "transcripts: a string.jsonl line 2: tipo equivocado: se esperaba un objeto, se "
                  "encontr\u00F3 una lista"}));
}

TEST(ModeloDeVista, TheFooterNamesTheTerminalAndWhyInTheCurrentLanguage) {
    struct Caso {
        std::set<std::string> instaladas;
        std::optional<std::string> manejador;
        std::optional<std::string> eleccion;
        Idioma idioma;
        std::string pie;
    };
    // An explicit choice is shown by name alone; the system's handler or being the only one
    // installed adds the reason. Two installed terminals with neither choice nor handler give
    // none, the same text as having none installed.
    const Caso casos[] = {
        {{"a.one", "b.two"}, std::nullopt, "b.two", Idioma::en, "Two"},
        {{"a.one", "b.two"}, "a.one", std::nullopt, Idioma::en, "One (the system's)"},
        {{"a.one", "b.two"}, "a.one", std::nullopt, Idioma::es, "One (del sistema)"},
        {{"b.two"}, std::nullopt, std::nullopt, Idioma::en, "Two (the only one)"},
        {{"b.two"}, std::nullopt, std::nullopt, Idioma::es, "Two (la \u00FAnica)"},
        {{}, std::nullopt, std::nullopt, Idioma::en, "no terminal"},
        {{"a.one", "b.two"}, std::nullopt, std::nullopt, Idioma::es, "sin terminal"},
    };
    for (const auto& c : casos) {
        Escenario e;
        e.instaladas = c.instaladas;
        e.manejador = c.manejador;
        e.eleccion = c.eleccion;
        ModeloDeVista m(e.entorno());
        // The terminal is worked out by the refresh, not by the constructor.
        EXPECT_EQ(m.terminalParaElPie(), "no terminal") << "before any refresh";
        refrescarYEsperar(m);
        // Switched after the refresh, so the footer cannot rely on text made during it.
        e.idioma.setIdioma(c.idioma);
        EXPECT_EQ(m.terminalParaElPie(), c.pie);
    }
}

TEST(ModeloDeVista, ARefreshRunsOnceAtATimeOffTheMainThread) {
    Escenario e;
    e.indice.poner(cuatro());
    // Holds the build in the background, which keeps the model in its refreshing state for as long
    // as the test needs.
    e.indice.compuerta.cerrar();
    ModeloDeVista m(e.entorno());
    QSignalSpy refrescando(&m, &ModeloDeVista::refrescandoCambiado);
    QSignalSpy resultado(&m, &ModeloDeVista::resultadoCambiado);

    m.refrescar();
    EXPECT_TRUE(m.refrescando()) << "set before refrescar returns";
    m.refrescar(); // dropped, not queued
    // Runs the event loop for a moment: with the gate closed, no result may arrive.
    QTest::qWait(20);
    EXPECT_TRUE(m.refrescando());
    EXPECT_TRUE(m.resultado().sesiones.empty());
    EXPECT_EQ(m.cuantasVisibles(), 0u);
    e.indice.compuerta.abrir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.refrescando(); }, 10000));
    // Leaves time for a second build or a late signal to show up before the counts are checked.
    QTest::qWait(20);
    EXPECT_EQ(e.indice.construcciones(), 1);
    // One change to true and one back to false; a second refresh queued behind the first would add
    // two more.
    EXPECT_EQ(refrescando.count(), 2);
    EXPECT_EQ(resultado.count(), 1);
    EXPECT_EQ(m.resultado(), cuatro());
    EXPECT_EQ(m.seleccion(), "claude:s1");
    ASSERT_TRUE(m.terminal().has_value());
    EXPECT_EQ(m.terminal()->origen, OrigenDeLaTerminal::unicaInstalada);

    // The same result again: no change to announce, but the terminal is assigned.
    QSignalSpy terminal(&m, &ModeloDeVista::terminalCambiada);
    // The gate is still open, so this refresh runs straight through. The result's count stays at
    // the 1 of the first refresh.
    refrescarYEsperar(m);
    EXPECT_EQ(resultado.count(), 1);
    EXPECT_EQ(terminal.count(), 1);
}

TEST(ModeloDeVista, ARefreshKeepsTheQueryTheMessagesAndAVisibleSelection) {
    Escenario e;
    PanelCargado p(e, cuatro());
    ModeloDeVista& m = p.modelo;
    // Hides /srv/CAFE, the one path without "home". The move then goes from s1 to s2, which stays
    // visible through the next refresh.
    m.setConsulta("home");
    m.mover(1);
    ASSERT_EQ(m.seleccion(), "claude:s2");
    // The fake launcher will report exit code 1, which the model turns into an opening error.
    e.apertura->responder(ResultadoDeEjecucion{1, ""});
    m.abrirSeleccionada(); // leaves an opening error
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorDeApertura().has_value(); }, 10000));
    const auto error = m.errorDeApertura();
    // Leaves a notice beside the error, to show that the refresh drops the first and keeps the
    // second.
    m.copiarIdentificador();

    IndexResult otro = cuatro();
    // The order becomes s4, s2, /srv/CAFE, s1. The selection is held by id and not by row, so it
    // must still be s2 whatever moves around it.
    std::swap(otro.sesiones[0], otro.sesiones[3]);
    e.indice.poner(otro);
    refrescarYEsperar(m);
    EXPECT_EQ(m.consulta(), "home");
    EXPECT_EQ(m.seleccion(), "claude:s2");
    EXPECT_EQ(m.errorDeApertura(), error);
    EXPECT_EQ(m.avisoDeApertura(), std::nullopt) << "the copy notice goes with a refresh";
    EXPECT_EQ(visibles(m), (std::vector<std::string>{"Ñandú", "Resume parser", "Café menu"}));

    // The selected session is gone: the first visible one is selected.
    otro.sesiones.erase(otro.sesiones.begin() + 1);
    // The row just erased, at index 1 after the swap, was s2. With the query still on, s4 is now
    // the first visible row.
    e.indice.poner(otro);
    refrescarYEsperar(m);
    EXPECT_EQ(m.seleccion(), "claude:s4");
}

#ifdef __linux__
// Below the main thread, and so the threads the index starts: the event loop keeps its turn.
TEST(ModeloDeVista, ARefreshRunsOffTheMainThreadBelowItsPriority) {
    Escenario e;
    auto entorno = e.entorno();
    // Lies outside the range of nice values, so if the build never ran the comparison at the end
    // fails. The thread id alone would not tell: an empty one also differs from this thread's.
    std::atomic<int> amabilidad = -100;
    std::thread::id hilo;
    entorno.construirIndice = [&amabilidad, &hilo](const AvanceDelIndice&) {
        hilo = std::this_thread::get_id();
        // On Linux a nice value belongs to a thread, and passing the thread's own id reads that
        // one and not the whole process's.
        amabilidad = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        return IndexResult{};
    };
    ModeloDeVista m(std::move(entorno));
    refrescarYEsperar(m);
    EXPECT_NE(hilo, std::this_thread::get_id());
    // A higher nice value means a lower priority, hence greater than.
    EXPECT_GT(amabilidad.load(), ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
}
#endif

TEST(ModeloDeVista, AModelDestroyedDuringARefreshDropsItsResult) {
    Escenario e;
    e.indice.poner(cuatro());
    e.indice.compuerta.cerrar();
    {
        // The model dies at the end of this block while its build is still held at the gate.
        ModeloDeVista m(e.entorno());
        m.refrescar();
    }
    e.indice.compuerta.abrir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.indice.construcciones() == 1; }, 10000));
    // The build works on the scenario's index, so it must be over before the scenario goes. The
    // call is static because no model is left to ask.
    ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
    // Lets anything queued for this thread run now, with the model gone.
    QTest::qWait(10);
}

// A first build reads every transcript whole: what the windows found is
// shown at once, selectable, and the whole result replaces it when it comes.
TEST(ModeloDeVista, ShowsAFirstResultAtOnceAndTheWholeOneWhenItComes) {
    Escenario e;
    auto entorno = e.entorno();
    prueba::Compuerta compuerta;
    compuerta.cerrar();
    // Both results carry id-a under different titles, so the selection made on the first can be
    // followed into the second.
    IndexResult primero{{sesion("from the windows", "/a", "id-a")}, {}};
    IndexResult completo{{sesion("Named by the user", "/a", "id-a"), sesion("b", "/b", "id-b")},
                         {}};
    // Hands over the partial result, then stops at the gate, so the test can look at the model
    // between the two.
    entorno.construirIndice = [&](const AvanceDelIndice& avance) {
        avance(primero);
        compuerta.pasar();
        return completo;
    };
    ModeloDeVista m(std::move(entorno));
    m.refrescar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.resultado() == primero; }, 10000));
    // A first result does not end the refresh; only the whole one does.
    EXPECT_TRUE(m.refrescando());
    ASSERT_TRUE(m.seleccionada());
    EXPECT_EQ(m.seleccionada()->sessionId, "id-a");
    compuerta.abrir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.refrescando(); }, 10000));
    EXPECT_EQ(m.resultado(), completo);
    EXPECT_EQ(m.seleccionada()->sessionId, "id-a");
}

// A model destroyed while a first result is on its way drops it.
TEST(ModeloDeVista, AModelDestroyedBeforeItsFirstResultArrivesDropsIt) {
    Escenario e;
    // Set by the build's thread once the first result has been handed over, and polled from this
    // one, hence atomic.
    std::atomic<bool> avisado = false;
    {
        auto entorno = e.entorno();
        entorno.construirIndice = [&](const AvanceDelIndice& avance) {
            avance(IndexResult{{sesion("first", "/a", "id-a")}, {}});
            avisado = true;
            return IndexResult{};
        };
        ModeloDeVista m(std::move(entorno));
        m.refrescar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return avisado.load(); }, 10000));
    }
    ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
    QTest::qWait(20); // the queued first result runs, and finds no model
}

} // namespace
} // namespace tessary::app
