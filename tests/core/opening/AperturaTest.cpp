/*
 * Follows the opening of a session through two steps: `decidirApertura` turns a session, a
 * catalogue of terminals and the answers of `ps` into commands, a notice or an error text, and
 * `ejecutarComandos` runs the commands and returns nothing on success or the text of the failure.
 * Decisions are taken on scripted `ps` answers, so no live session is needed, while the commands
 * start real child processes. Both steps receive the texts of a language as an argument, which is
 * how the cases check English and Spanish.
 */
#include "core/opening/Apertura.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#ifdef __linux__
#include "core/processes/EjecutorDesprendido.hpp"
#endif
#include "core/terminals/macos/AplicacionesInstaladas.hpp"
#include "core/terminals/macos/TerminalApple.hpp"
#include "core/terminals/macos/TerminalGhostty.hpp"

#include "support/ApoyoDeApertura.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tessary {
namespace {

using prueba::DirectorioTemporal;
using prueba::EjecutorGuionado;
using prueba::psPadre;
using prueba::psTty;

// At namespace scope, so the references kept in a table of cases below stay valid.
const Textos ingles(Idioma::en);
const Textos espanol(Idioma::es);

// The apostrophe in the directory puts the quoting to work. Only a session that is not dead gets a
// pid, 4242, the number the scripted answers of `ps` are registered under.
Session sesion(LiveState estado = LiveState::dead) {
    Session s;
    s.cwd = "/tmp/it's";
    s.liveState = estado;
    s.sessionId = "abc";
    if (estado != LiveState::dead) {
        s.pid = 4242;
    }
    return s;
}

// An osascript stand-in that writes its arguments, NUL-terminated, to `args`
// and then runs `luego`.
std::string osascriptFalso(const DirectorioTemporal& dir, const std::string& luego) {
    // The arguments are saved before `luego` runs, so they can be checked even when it exits with
    // a failure. NUL separates them because the script passed as an argument has line breaks of
    // its own. The path goes between single quotes, so the directory's name must not contain one.
    return dir.escribir("osascript",
                        "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + (dir.ruta() / "args").string() +
                            "'\n" + luego + "\n",
                        std::filesystem::perms::owner_all);
}

// Terminal, installed and the only one, as on a Mac with nothing else.
class SoloTerminal {
public:
    explicit SoloTerminal(std::string osascript)
        : terminal(std::make_shared<const TerminalApple>(std::move(osascript))),
          catalogo(
              {terminal}, [] { return std::optional<std::string>(); },
              [] { return std::optional<std::string>(); }) {}

    // Has to stay declared before `catalogo`, which is initialised from it: members are
    // initialised in order of declaration.
    std::shared_ptr<const TerminalApple> terminal;
    CatalogoDeTerminales catalogo;

private:
    // Answers yes to this one identifier. No method reads the member; it is held so that the query
    // lasts as long as the fixture.
    ConsultaDeAplicaciones instalada{
        [](std::string_view id) { return id == "com.apple.Terminal"; }};
};

TEST(Apertura, OpensADeadSessionThroughOsascript) {
    struct Caso {
        const char* nombre;
        std::string luego;
        std::optional<std::string> fallo; // after the path of the stand-in
    };
    // Output made only of white space counts as none, and the white space around a reason is
    // trimmed. With exit code 0 output is no failure. A code of 200 is reported as a plain code,
    // although shells use those above 128 for signals.
    const Caso casos[] = {
        {"success", "exit 0", std::nullopt},
        {"success with output", "echo ok; exit 0", std::nullopt},
        {"failure with only white space", "printf ' \\n\\t\\r\\n'; exit 1",
         " exited with code 1: (no output)"},
        {"failure with a reason", "echo '  execution error: Not authorised (-1743)' >&2; exit 1",
         " exited with code 1: execution error: Not authorised (-1743)"},
        {"a high status", "exit 200", " exited with code 200: (no output)"},
    };
    for (const auto& c : casos) {
        DirectorioTemporal dir;
        const std::string osascript = osascriptFalso(dir, c.luego);
        SoloTerminal mac(osascript);
        EjecutorGuionado ps;
        const auto d = decidirApertura(sesion(), mac.catalogo, ps, ingles);
        ASSERT_TRUE(d.resuelta.has_value()) << c.nombre;
        EXPECT_EQ(d.resuelta->origen, OrigenDeLaTerminal::unicaInstalada);
        const auto* correr = std::get_if<DecisionDeApertura::Correr>(&d.caso);
        ASSERT_NE(correr, nullptr) << c.nombre;
        // A dead session is decided without asking `ps` anything.
        EXPECT_TRUE(ps.llamadas.empty());

        const auto fallo = ejecutarComandos(correr->comandos, EjecutorDeProcesos{}, ingles);
        EXPECT_EQ(fallo, c.fallo ? std::optional(osascript + *c.fallo) : std::nullopt) << c.nombre;
        const std::vector<std::string> recibidos =
            prueba::partirEnNulos(prueba::leerArchivo(dir.ruta() / "args"));
        // `/tmp/it's` is quoted twice. For the shell it becomes `'/tmp/it'\''s'`, which closes the
        // quotes, adds an escaped apostrophe and opens them again; inside the AppleScript string
        // that backslash is then doubled.
        EXPECT_EQ(recibidos,
                  (std::vector<std::string>{"-e", "tell application \"Terminal\"\n  activate\n  do "
                                                  "script \"cd '/tmp/it'\\\\''s' && claude -r "
                                                  "'abc'\"\nend tell"}))
            << c.nombre;
    }
}

TEST(Apertura, AnOsascriptThatCannotBeLaunched) {
    DirectorioTemporal dir;
    // The directory exists but nothing was written under this name, so the launch itself fails and
    // there is no exit code to report.
    const std::string falta = (dir.ruta() / "osascript").string();
    SoloTerminal mac(falta);
    EjecutorGuionado ps;
    const auto d = decidirApertura(sesion(), mac.catalogo, ps, ingles);
    // A reference into `d`, which has to outlive both runs below.
    const auto& comandos = std::get<DecisionDeApertura::Correr>(d.caso).comandos;
    // The words around the path follow the language; the system's reason after the colon does not.
    EXPECT_EQ(ejecutarComandos(comandos, EjecutorDeProcesos{}, ingles),
              "Could not launch " + falta + ": No such file or directory");
    EXPECT_EQ(ejecutarComandos(comandos, EjecutorDeProcesos{}, espanol),
              "No se pudo lanzar " + falta + ": No such file or directory");
}

TEST(Apertura, CommandsRunInOrderAndStopAtTheFirstFailure) {
    DirectorioTemporal dir;
    const std::string marca = (dir.ruta() / "segundo").string();
    // The second command fails, so the file the third would create must not appear.
    const std::vector<ComandoDeApertura> comandos{
        {"/bin/sh", {"-c", "exit 0"}},
        {"/bin/sh", {"-c", "echo nope; exit 3"}},
        {"/bin/sh", {"-c", "touch '" + marca + "'"}},
    };
    EXPECT_EQ(ejecutarComandos(comandos, EjecutorDeProcesos{}, espanol),
              "/bin/sh sali\u00F3 con c\u00F3digo 3: nope");
    EXPECT_FALSE(std::filesystem::exists(marca));
    // An empty list counts as success.
    EXPECT_EQ(ejecutarComandos({}, EjecutorDeProcesos{}, ingles), std::nullopt);

    // A helper that does not answer is named as it is, in either language.
    EXPECT_EQ(ejecutarComandos({{"/bin/sleep", {"600"}}},
                               EjecutorDeProcesos(std::chrono::milliseconds(200)), espanol),
              "/bin/sleep did not answer within 200 ms and was stopped");
}

// A terminal that crashes is named as killed, by its signal; not as an exit code.
TEST(Apertura, AProgramKilledByASignalIsReportedAsKilled) {
    // `$$` is the shell's own pid, so the program launched is itself the one killed; a shell that
    // saw its child die would end with an exit code instead. What it wrote before dying is kept in
    // the message.
    const std::vector<std::string> guion = {"-c", "echo crashing; kill -SEGV $$"};
    const std::vector<ComandoDeApertura> helper{{"/bin/sh", guion}};
    EXPECT_EQ(ejecutarComandos(helper, EjecutorDeProcesos{}, ingles),
              "/bin/sh was killed by signal 11 (SIGSEGV): crashing");
    EXPECT_EQ(ejecutarComandos(helper, EjecutorDeProcesos{}, espanol),
              "/bin/sh fue terminado por la se\u00F1al 11 (SIGSEGV): crashing");
#ifdef __linux__
    // The same script with the third field set, run by the executor whose header is included on
    // Linux alone, must give the same sentence.
    const std::vector<ComandoDeApertura> ventana{{"/bin/sh", guion, true}};
    EXPECT_EQ(ejecutarComandos(ventana, EjecutorDesprendido(std::chrono::seconds(5)), ingles),
              "/bin/sh was killed by signal 11 (SIGSEGV): crashing");
#endif
}

TEST(Apertura, RunningSessionsThatCannotBeFocusedGiveANotice) {
    struct Caso {
        const char* nombre;
        std::string tty;
        std::string anfitrion;
        const Textos& textos;
        std::string aviso;
    };
    // The tty loses its line end and a leading `/dev/`, so `/dev/pts/3` is shown as `pts/3`. A `?`
    // means no terminal and gets a text of its own.
    const Caso casos[] = {
        {"no controlling terminal", "?\n", "1 init", ingles, std::string(ingles.vivaSinTty)},
        {"hosted by Ghostty, named after the resolved terminal", "ttys003\n",
         "1 /Applications/Ghostty.app/Contents/MacOS/ghostty", ingles,
         ingles.vivaSinEnfoque("ttys003", "Terminal")},
        {"in Spanish", "/dev/pts/3\n", "1 /Applications/Ghostty.app/Contents/MacOS/ghostty",
         espanol, espanol.vivaSinEnfoque("pts/3", "Terminal")},
    };
    for (const auto& c : casos) {
        SoloTerminal mac("/usr/bin/osascript");
        // Ghostty is listed first and hosts the session in two of the cases, yet the notice names
        // Terminal, because the system's handler decides which terminal is resolved.
        const CatalogoDeTerminales catalogo(
            {std::make_shared<const TerminalGhostty>("/usr/bin/osascript"), mac.terminal},
            [] { return std::optional<std::string>("com.apple.Terminal"); },
            [] { return std::optional<std::string>(); });
        EjecutorGuionado ps;
        ps.responder(psTty(4242), ResultadoDeEjecucion{0, c.tty});
        ps.responder(psPadre(4242), ResultadoDeEjecucion{0, c.anfitrion});
        const auto d = decidirApertura(sesion(LiveState::busy), catalogo, ps, c.textos, nullptr);
        const auto* aviso = std::get_if<DecisionDeApertura::Aviso>(&d.caso);
        ASSERT_NE(aviso, nullptr) << c.nombre;
        EXPECT_EQ(aviso->texto, c.aviso);
        EXPECT_EQ(d.resuelta->origen, OrigenDeLaTerminal::manejadorDelSistema);
    }
}

TEST(Apertura, FailuresBecomeTheTextShown) {
    SoloTerminal mac("/usr/bin/osascript");
    EjecutorGuionado ps;

    const CatalogoDeTerminales vacio(
        {}, [] { return std::optional<std::string>(); },
        [] { return std::optional<std::string>(); });
    const auto sinTerminal = decidirApertura(sesion(), vacio, ps, espanol);
    EXPECT_EQ(std::get<DecisionDeApertura::Error>(sinTerminal.caso).texto,
              "Tessary no encontr\u00F3 ninguna terminal conocida instalada (busca ). Sin una "
              "terminal no hay d\u00F3nde abrir la sesi\u00F3n.")
        << "the catalogue's message, in the interface's language";
    EXPECT_FALSE(sinTerminal.resuelta.has_value());

    Session sinId = sesion();
    // The terminal is still resolved, as checked below; what cannot be built without the id is the
    // command that resumes the session.
    sinId.sessionId.reset();
    const auto d = decidirApertura(sinId, mac.catalogo, ps, espanol);
    EXPECT_EQ(std::get<DecisionDeApertura::Error>(d.caso).texto,
              "the Claude session in /tmp/it's has no sessionId; `claude -r` needs it");
    EXPECT_TRUE(d.resuelta.has_value());

    // When `ps` cannot be launched, its reason follows a general sentence about opening the
    // session. The answer is set just before the call that uses it, and set anew for the next one.
    ps.responder(psTty(4242), std::unexpected(ErrorDeLanzamiento{2, "No such file or directory"}));
    const auto sinPs = decidirApertura(sesion(LiveState::idle), mac.catalogo, ps, ingles, nullptr);
    EXPECT_EQ(std::get<DecisionDeApertura::Error>(sinPs.caso).texto,
              "Could not open the session: No such file or directory");

    // The error of a `ps` that hung, with its last field true, already names the program, so it is
    // shown alone, without the general sentence.
    ps.responder(psTty(4242),
                 std::unexpected(ErrorDeLanzamiento{
                     ETIMEDOUT, "/bin/ps did not answer within 5 s and was stopped", true}));
    const auto psColgado =
        decidirApertura(sesion(LiveState::idle), mac.catalogo, ps, ingles, nullptr);
    EXPECT_EQ(std::get<DecisionDeApertura::Error>(psColgado.caso).texto,
              "/bin/ps did not answer within 5 s and was stopped");
}

} // namespace
} // namespace tessary
