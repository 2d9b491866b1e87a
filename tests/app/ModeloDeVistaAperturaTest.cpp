/*
 * Follows the opening of the selected session from abrirSeleccionada() to its outcome: a hidden
 * panel, an error, a notice or a terminal problem. The choice of path and terminal shows as soon
 * as the call returns, while the command runs on another thread and its result arrives later
 * through the event loop. Tests therefore wait before they look, and close a gate in the fake
 * runner when something must happen during a run. The last tests use real processes instead of the
 * fake runner.
 */
#include "app/panel/ModeloDeVista.hpp"

#include "ApoyoDelPanel.hpp"

#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/terminals/macos/AplicacionesInstaladas.hpp"
#include "core/terminals/macos/TerminalApple.hpp"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>

namespace tessary::app {
namespace {

using prueba::DirectorioTemporal;
using prueba::Escenario;
using prueba::PanelCargado;
using prueba::psPadre;
using prueba::psTty;
using prueba::refrescarYEsperar;
using prueba::sesion;

// The pid is what ties a live session to its scripted ps answers: 41 and 42 in the tests below.
Session viva(std::string id, std::int32_t pid) {
    Session s = sesion("alive", "/home/u/live", std::move(id));
    s.liveState = LiveState::busy;
    s.pid = pid;
    return s;
}

// One session for each path of an opening: one that can be resumed, one without an id, and two
// alive. The one without an id is selected by its directory, as "claude:/home/u/noid".
IndexResult lista() {
    return {{sesion("Dead one", "/home/u/it's", "abc"),
             sesion("No id", "/home/u/noid", std::nullopt), viva("tty-less", 41),
             viva("on-a-tty", 42)},
            {}};
}

// A model over lista(), refreshed, with the session `id` selected.
struct Panel : prueba::PanelCargado {
    Panel(Escenario& e, const std::string& id) : PanelCargado(e, lista()) {
        modelo.setSeleccion(id);
    }
};

// Waits until the runner has been called `n` times and its result is back.
void esperarEjecuciones(const Escenario& e, std::size_t n) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.apertura->llamadas().size() >= n; }, 10000));
    ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
    QTest::qWait(5);
    QCoreApplication::processEvents();
}

TEST(ModeloDeVistaApertura, ADeadSessionRunsItsPlanOffTheMainThreadAndHides) {
    Escenario e;
    Panel p(e, "claude:abc");
    p.modelo.abrirSeleccionada();
    esperarEjecuciones(e, 1);
    ASSERT_EQ(e.apertura->llamadas().size(), 1u);
    // The directory travels as an argument of its own with its apostrophe untouched; only the id
    // inside the shell command is quoted.
    EXPECT_EQ(e.apertura->llamadas()[0], (std::pair<std::string, std::vector<std::string>>{
                                             "abrir:a.one", {"/home/u/it's", "claude -r 'abc'"}}));
    EXPECT_NE(e.apertura->hilos()[0], std::this_thread::get_id());
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.aplicacion->ocultada == 1; }, 10000));
    EXPECT_EQ(p.modelo.errorDeApertura(), std::nullopt);
    EXPECT_EQ(p.modelo.avisoDeApertura(), std::nullopt);
    EXPECT_TRUE(e.ps->llamadas.empty()) << "a dead session needs no ps";
    // The query and the selection are the panel's next time too.
    EXPECT_EQ(p.modelo.seleccion(), "claude:abc");
}

TEST(ModeloDeVistaApertura, APanelShownAgainMeanwhileIsNotHiddenWhenTheOpeningEnds) {
    Escenario e;
    Panel p(e, "claude:abc");
    // The gate is closed before the opening so that the run cannot end before seMostro(), whatever
    // the threads' timing.
    e.apertura->compuerta.cerrar();
    p.modelo.abrirSeleccionada();
    // The terminal takes its time; the user opens the panel again meanwhile.
    p.modelo.seMostro();
    e.apertura->compuerta.abrir();
    esperarEjecuciones(e, 1);
    // The outcome has already been delivered here, so zero means the panel was left alone and not
    // that the hiding is still to come.
    EXPECT_EQ(e.aplicacion->ocultada, 0);

    // Not shown again: the next opening hides it as usual.
    p.modelo.abrirSeleccionada();
    esperarEjecuciones(e, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.aplicacion->ocultada == 1; }, 10000));
}

TEST(ModeloDeVistaApertura, OutcomesLandInTheRightField) {
    // Zero ejecuciones means the case is settled before the runner is reached. Each case has an
    // error or a notice but not both, and the loop checks the two fields so that a text in the
    // wrong one fails.
    struct Caso {
        const char* nombre;
        std::string seleccion;
        std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento> respuesta;
        std::optional<std::string> error;
        std::optional<std::string> aviso;
        std::size_t ejecuciones;
    };
    const Textos en(Idioma::en);
    // Output is trimmed before it is judged: " \n\t\n" leaves nothing and reads "(no output)",
    // while "  no display\n" becomes "no display". The code is shown as it came, negative ones
    // included.
    const Caso casos[] = {
        {"a command that fails with only white space", "claude:abc",
         ResultadoDeEjecucion{1, " \n\t\n"}, "abrir:b.two exited with code 1: (no output)",
         std::nullopt, 1},
        {"a command that fails with a reason", "claude:abc",
         ResultadoDeEjecucion{-3, "  no display\n"}, "abrir:b.two exited with code -3: no display",
         std::nullopt, 1},
        {"a command that cannot start", "claude:abc",
         std::unexpected(ErrorDeLanzamiento{2, "No such file or directory"}),
         "Could not launch abrir:b.two: No such file or directory", std::nullopt, 1},
        {"no sessionId to resume", "claude:/home/u/noid", ResultadoDeEjecucion{},
         "the Claude session in /home/u/noid has no sessionId; `claude -r` needs it", std::nullopt,
         0},
        {"alive without a controlling terminal", "claude:tty-less", ResultadoDeEjecucion{},
         std::nullopt, std::string(en.vivaSinTty), 0},
        {"alive on a tty its terminal cannot focus", "claude:on-a-tty", ResultadoDeEjecucion{},
         std::nullopt, en.vivaSinEnfoque("pts/7", "Two"), 0},
    };
    for (const auto& c : casos) {
        Escenario e;
        e.instaladas = {"b.two"}; // cannot focus
        e.apertura->responder(c.respuesta);
        // A "?" from ps means no controlling terminal. Session 42 does have one, pts/7, so its
        // lookup goes on to the parent process and ends in the notice that "Two" cannot focus it.
        e.ps->responder(psTty(41), ResultadoDeEjecucion{0, "?\n"});
        e.ps->responder(psTty(42), ResultadoDeEjecucion{0, "pts/7\n"});
        e.ps->responder(psPadre(42), ResultadoDeEjecucion{0, "1 bash\n"});
        Panel p(e, c.seleccion);
        p.modelo.abrirSeleccionada();
        if (c.ejecuciones > 0) {
            esperarEjecuciones(e, c.ejecuciones);
        }
        QTest::qWait(5);
        EXPECT_EQ(p.modelo.errorDeApertura(), c.error) << c.nombre;
        EXPECT_EQ(p.modelo.avisoDeApertura(), c.aviso) << c.nombre;
        // The wait accepts more runs than asked for, so the exact number is checked here.
        EXPECT_EQ(e.apertura->llamadas().size(), c.ejecuciones) << c.nombre;
        EXPECT_EQ(e.aplicacion->ocultada, 0) << c.nombre << ": a failure never hides";
        ASSERT_TRUE(p.modelo.terminal().has_value());
        EXPECT_EQ(p.modelo.terminal()->terminal->identificador(), "b.two");
    }
}

TEST(ModeloDeVistaApertura, WithNothingVisibleSelectedNothingChanges) {
    Escenario e;
    Panel p(e, "claude:abc");
    e.apertura->responder(ResultadoDeEjecucion{1, ""});
    p.modelo.abrirSeleccionada();
    esperarEjecuciones(e, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.modelo.errorDeApertura().has_value(); }, 10000));
    p.modelo.copiarIdentificador();
    // No session matches "zzz", so nothing visible is selected. The spies are created after this
    // line so that they count only what the opening emits.
    p.modelo.setConsulta("zzz");
    const auto error = p.modelo.errorDeApertura();
    const auto aviso = p.modelo.avisoDeApertura();
    QSignalSpy cambios(&p.modelo, &ModeloDeVista::errorDeAperturaCambiado);
    QSignalSpy terminal(&p.modelo, &ModeloDeVista::terminalCambiada);
    // An error is already showing, which separates "nothing happens" from an attempt that clears
    // the old messages and then stops.
    p.modelo.abrirSeleccionada();
    EXPECT_EQ(p.modelo.errorDeApertura(), error);
    EXPECT_EQ(p.modelo.avisoDeApertura(), aviso);
    EXPECT_EQ(cambios.count(), 0);
    EXPECT_EQ(terminal.count(), 0);
    EXPECT_EQ(e.apertura->llamadas().size(), 1u);
}

TEST(ModeloDeVistaApertura, ANewAttemptClearsTheOldMessagesFirst) {
    Escenario e;
    e.ps->responder(psTty(41), ResultadoDeEjecucion{0, "?\n"});
    Panel p(e, "claude:/home/u/noid");
    p.modelo.abrirSeleccionada();
    // No wait is needed: a missing id is found before any command would run.
    ASSERT_TRUE(p.modelo.errorDeApertura().has_value());
    p.modelo.setSeleccion("claude:tty-less");
    p.modelo.abrirSeleccionada();
    EXPECT_EQ(p.modelo.errorDeApertura(), std::nullopt);
    ASSERT_TRUE(p.modelo.avisoDeApertura().has_value());

    // A run that is still going does not keep the old notice either.
    e.apertura->compuerta.cerrar();
    p.modelo.setSeleccion("claude:abc");
    p.modelo.abrirSeleccionada();
    // The run is still held at the gate, so the notice must have been cleared when the attempt
    // began and not when it ended.
    EXPECT_EQ(p.modelo.avisoDeApertura(), std::nullopt);
    e.apertura->compuerta.abrir();
    // Lets the held run finish before the panel and the scenario it uses are destroyed.
    esperarEjecuciones(e, 1);
}

TEST(ModeloDeVistaApertura, ResolvesTheTerminalAgainAtEveryOpening) {
    Escenario e;
    e.instaladas = {"a.one", "b.two"};
    e.manejador = "a.one";
    Panel p(e, "claude:abc");
    ASSERT_EQ(p.modelo.terminalParaElPie(), "One (the system's)");

    // Chosen in the settings since the refresh: used at once, and shown.
    e.eleccion = "b.two";
    p.modelo.abrirSeleccionada();
    esperarEjecuciones(e, 1);
    EXPECT_EQ(e.apertura->llamadas()[0].first, "abrir:b.two");
    EXPECT_EQ(p.modelo.terminalParaElPie(), "Two");

    // A resolution that now fails is the terminal's problem, told once, and the
    // footer no longer names a terminal that would not be used.
    e.eleccion = "gone.terminal";
    QSignalSpy terminal(&p.modelo, &ModeloDeVista::terminalCambiada);
    p.modelo.abrirSeleccionada();
    // Read without waiting, because the terminal is resolved before abrirSeleccionada() returns.
    const auto perdida = p.modelo.errorDeTerminal();
    ASSERT_TRUE(perdida.has_value());
    EXPECT_NE(perdida->find("gone.terminal"), std::string::npos) << *perdida;
    EXPECT_EQ(p.modelo.errorDeApertura(), std::nullopt);
    EXPECT_EQ(p.modelo.mensajesDeError(), std::vector<std::string>{*perdida});
    EXPECT_EQ(p.modelo.terminalParaElPie(), "no terminal");
    EXPECT_EQ(terminal.count(), 1);
    // Still the one run from before: a failed resolution must not fall back to another terminal.
    EXPECT_EQ(e.apertura->llamadas().size(), 1u);

    // Chosen anew in the settings: the next showing's refresh clears the line.
    e.eleccion = "a.one";
    refrescarYEsperar(p.modelo);
    EXPECT_EQ(p.modelo.mensajesDeError(), std::vector<std::string>{});
    EXPECT_EQ(p.modelo.terminalParaElPie(), "One");
    e.eleccion = "gone.terminal";

    // After a refresh that could not resolve, a successful opening clears its error.
    refrescarYEsperar(p.modelo);
    ASSERT_TRUE(p.modelo.errorDeTerminal().has_value());
    // With no choice left, the handler a.one decides again and the opening can go ahead.
    e.eleccion.reset();
    p.modelo.abrirSeleccionada();
    // Checked before waiting for the run: resolving the terminal is enough to clear this error,
    // whatever the command does later.
    EXPECT_EQ(p.modelo.errorDeTerminal(), std::nullopt);
    esperarEjecuciones(e, 2);
}

TEST(ModeloDeVistaApertura, MessagesKeepTheLanguageTheyWereMadeIn) {
    Escenario e;
    e.apertura->responder(ResultadoDeEjecucion{2, ""});
    Panel p(e, "claude:abc");

    e.apertura->compuerta.cerrar();
    p.modelo.abrirSeleccionada();
    // The language may change only once the runner has been called, so that the opening has surely
    // begun in English.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.apertura->llamadas().size() == 1; }, 10000));
    e.idioma.setIdioma(Idioma::es); // while the command runs
    e.apertura->compuerta.abrir();
    esperarEjecuciones(e, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.modelo.errorDeApertura().has_value(); }, 10000));
    EXPECT_EQ(p.modelo.errorDeApertura(), "abrir:a.one exited with code 2: (no output)");

    p.modelo.abrirSeleccionada();
    esperarEjecuciones(e, 2);
    // The new attempt cleared the English error when it began, so a value found here belongs to
    // the second run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.modelo.errorDeApertura().has_value(); }, 10000));
    EXPECT_EQ(p.modelo.errorDeApertura(), "abrir:a.one sali\u00F3 con c\u00F3digo 2: (sin salida)");
}

TEST(ModeloDeVistaApertura, OpeningsMayOverlapAndEachAppliesItsOwnOutcome) {
    Escenario e;
    PanelCargado p(
        e, {{sesion("Dead one", "/home/u/it's", "abc"), sesion("Other", "/home/u/o", "def")}, {}});
    p.modelo.setSeleccion("claude:abc");
    e.apertura->responder(ResultadoDeEjecucion{5, "first"});
    e.apertura->compuerta.cerrar();
    p.modelo.abrirSeleccionada();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.apertura->llamadas().size() == 1; }, 10000));
    p.modelo.setSeleccion("claude:def");
    p.modelo.abrirSeleccionada(); // another session: not blocked by the first
    // Both calls are recorded while the gate is closed, which shows that the second opening did
    // not queue behind the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.apertura->llamadas().size() == 2; }, 10000));
    e.apertura->compuerta.abrir();
    esperarEjecuciones(e, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.modelo.errorDeApertura().has_value(); }, 10000));
    EXPECT_EQ(p.modelo.errorDeApertura(), "abrir:a.one exited with code 5: first");
}

TEST(ModeloDeVistaApertura, ASessionStillBeingOpenedIsNotResumedASecondTime) {
    // Return pressed twice before the terminal is up would start two `claude -r`
    // of one session, both writing its transcript.
    Escenario e;
    Panel p(e, "claude:abc");
    e.apertura->responder(ResultadoDeEjecucion{3, "failed"});
    e.apertura->compuerta.cerrar();
    p.modelo.abrirSeleccionada();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.apertura->llamadas().size() == 1; }, 10000));
    p.modelo.abrirSeleccionada();
    // A missing second run cannot be waited for, so this leaves time for a wrong one to show up
    // before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(e.apertura->llamadas().size(), 1u);
    e.apertura->compuerta.abrir();
    esperarEjecuciones(e, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.modelo.errorDeApertura().has_value(); }, 10000));
    // Once that opening has ended (here it failed), trying again runs again.
    p.modelo.abrirSeleccionada();
    esperarEjecuciones(e, 2);
    EXPECT_EQ(e.apertura->llamadas().size(), 2u);
}

// The real runner and a real process, through an osascript stand-in, and the
// real hiding of the application's windows.
TEST(ModeloDeVistaApertura, ThroughARealProcessAndTheRealHide) {
    const DirectorioTemporal dir;
    struct Caso {
        std::string guion;
        std::optional<std::string> error; // after the stand-in's path
    };
    // The second script prints two spaces and a newline before failing, so real output goes
    // through the same trimming as the fake runner's.
    const Caso casos[] = {
        {"exit 0", std::nullopt},
        {"printf '  \\n'; exit 1", " exited with code 1: (no output)"},
    };
    const ConsultaDeAplicaciones terminalInstalada(
        [](std::string_view id) { return id == "com.apple.Terminal"; });
    for (const auto& c : casos) {
        // Each case rewrites the script at the same path. It needs execute permission, because it
        // is started as a program.
        const std::string osascript = dir.escribir("osascript", "#!/bin/sh\n" + c.guion + "\n",
                                                   std::filesystem::perms::owner_all);
        Escenario e;
        auto entorno = e.entorno();
        // With one terminal, no handler and no choice, resolution can only pick the terminal that
        // runs the script.
        entorno.catalogo = CatalogoDeTerminales(
            {std::make_shared<TerminalApple>(osascript)},
            [] { return std::optional<std::string>(); },
            [] { return std::optional<std::string>(); });
        entorno.ejecutorDeApertura = std::make_shared<EjecutorDeProcesos>();
        entorno.aplicacion = controlDelSistema();
        ModeloDeVista m(std::move(entorno));
        e.indice.poner(lista());
        refrescarYEsperar(m);

        // A plain visible window stands for the panel: a successful opening must hide it and a
        // failed one must leave it up.
        QWidget ventana;
        ventana.show();
        m.abrirSeleccionada();
        if (c.error) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorDeApertura().has_value(); }, 10000));
            EXPECT_EQ(m.errorDeApertura(), osascript + *c.error);
            EXPECT_TRUE(ventana.isVisible());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !ventana.isVisible(); }, 10000));
            EXPECT_EQ(m.errorDeApertura(), std::nullopt);
        }
    }
}

#ifdef __linux__
// Refreshes run below the application's priority; what an opening starts (the
// terminal, the shell, claude) runs at the priority the application runs at.
TEST(ModeloDeVistaApertura, WhatAnOpeningStartsKeepsTheApplicationsPriority) {
    const DirectorioTemporal dir;
    // The script writes to a .tmp name and then renames it, so once this file exists its content
    // is complete. It reads the shell's own entry through $$, and its name has no spaces, which
    // keeps the nice value at awk's $19.
    const std::string registro = (dir.ruta() / "nice").string();
    // Field 19 of /proc/PID/stat is the nice value.
    const std::string osascript =
        dir.escribir("osascript",
                     "#!/bin/sh\nawk '{print $19}' /proc/$$/stat > '" + registro + ".tmp'\nmv '" +
                         registro + ".tmp' '" + registro + "'\n",
                     std::filesystem::perms::owner_all);
    const ConsultaDeAplicaciones terminalInstalada(
        [](std::string_view id) { return id == "com.apple.Terminal"; });
    Escenario e;
    auto entorno = e.entorno();
    entorno.catalogo = CatalogoDeTerminales(
        {std::make_shared<TerminalApple>(osascript)}, [] { return std::optional<std::string>(); },
        [] { return std::optional<std::string>(); });
    entorno.ejecutorDeApertura = std::make_shared<EjecutorDeProcesos>();
    ModeloDeVista m(std::move(entorno));
    e.indice.poner(lista());
    // Refreshing first gives the background threads a chance to have worked at the lower priority.
    // An opening that inherited it from such a thread would show up below.
    for (int i = 0; i < 3; ++i) {
        refrescarYEsperar(m);
    }
    // No refresh may still be running when the opening starts.
    ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
    m.abrirSeleccionada();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(registro); }, 10000))
        << m.errorDeApertura().value_or("") << m.avisoDeApertura().value_or("");
    std::ifstream leido(registro);
    // If the file cannot be opened or is empty this stays at -100, which is outside the nice range
    // of -20 to 19 and so cannot match by chance.
    int amabilidad = -100;
    leido >> amabilidad;
    // The expected value is read at run time and not taken as 0, so the test also holds when it is
    // itself started under nice.
    EXPECT_EQ(amabilidad, ::getpriority(PRIO_PROCESS, 0));
}
#endif

} // namespace
} // namespace tessary::app
