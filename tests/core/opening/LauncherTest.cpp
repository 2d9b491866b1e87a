/*
 * Checks how a session becomes a plan for a terminal. A dead session gives a plan that opens the
 * resolved terminal in its directory with a resume command, after the id and directory are vetted.
 * A live one takes its tty from ps, then climbs the parent processes to find the hosting terminal,
 * and falls back to the resolved terminal when no host turns up. A scripted executor supplies the
 * ps replies and records the calls, so the tests can check both the plan and the queries behind
 * it.
 */
#include "core/opening/Launcher.hpp"
#include "core/terminals/macos/TerminalApple.hpp"
#include "core/terminals/macos/TerminalGhostty.hpp"
#include "core/terminals/macos/TerminalITerm.hpp"

#include "support/ApoyoDeApertura.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tessary {
namespace {

using prueba::EjecutorGuionado;
using prueba::psPadre;
using prueba::psTty;
using prueba::TerminalFalsa;

// Handed to the launcher and compared with the recorded call, which shows that the launcher runs
// the ps it was given.
const std::string rutaPs = "/opt/fake/ps";
constexpr int pid = 4242;

// A process that ran and ended, whatever its code. A launch that failed is an ErrorDeLanzamiento
// instead, and the launcher treats the two differently.
ResultadoDeEjecucion sale(std::int32_t codigo, std::string salida) {
    return ResultadoDeEjecucion{codigo, std::move(salida)};
}

// Starts as a live session with an id and a pid; tests for dead sessions change liveState
// themselves. The quote in the directory makes a quoting mistake show up in plans and messages.
Session viva(std::optional<std::string> sessionId = "abc", std::optional<std::int32_t> p = pid) {
    Session s;
    s.cwd = "/work/it's";
    s.liveState = LiveState::idle;
    s.sessionId = std::move(sessionId);
    s.pid = p;
    return s;
}

// The macOS adapters as possible hosts, in catalogue order.
ListaDeTerminales deMac() {
    // Order matters: when a process path mentions two of these, the earlier entry is taken as the
    // host.
    return {std::make_shared<const TerminalITerm>("/usr/bin/osascript"),
            std::make_shared<const TerminalGhostty>("/usr/bin/osascript"),
            std::make_shared<const TerminalApple>("/usr/bin/osascript")};
}

// It is not in deMac(), so a plan that names it shows that the search for a host ended
// empty-handed.
const auto resuelta = std::make_shared<const TerminalFalsa>("com.example.resuelta", "Resuelta");

// The plan the fake produces for focusing: its identifier in the command name, then the tty and
// the pid as arguments.
PlanDeApertura enfocarEnResuelta(const std::string& tty) {
    return PlanDeApertura::deComandos(
        {{"enfocar:com.example.resuelta", {tty, std::to_string(pid)}}});
}

// Takes the message out of an expected failure. A plan or another kind of error is recorded as a
// test failure and gives an empty string, so std::get is not reached with the wrong alternative.
std::string mensajeDe(const std::expected<PlanDeApertura, FalloDeApertura>& r) {
    if (r || !std::holds_alternative<IndexError>(r.error())) {
        ADD_FAILURE() << "not an IndexError";
        return {};
    }
    const auto& e = std::get<IndexError>(r.error());
    EXPECT_EQ(e.fuente, IndexSource::launcher);
    return e.mensaje;
}

TEST(Launcher, ResumesADeadSessionInTheResolvedTerminal) {
    // No reply is scripted, because a dead session must be planned without running ps; the check
    // on llamadas below confirms it.
    EjecutorGuionado ps;
    Session s = viva();
    s.liveState = LiveState::dead;
    s.pid.reset();
    const auto terminal = std::make_shared<const TerminalApple>("/usr/bin/osascript");
    const auto plan = Launcher(terminal, ps, rutaPs, deMac()).plan(s);
    ASSERT_TRUE(plan.has_value());
    // Comparing with the adapter's own plan pins the directory and command passed to it and leaves
    // its script to the adapter's tests.
    EXPECT_EQ(*plan, terminal->planParaAbrir("/work/it's", "claude -r 'abc'"));
    EXPECT_TRUE(ps.llamadas.empty());

    // Uses each permitted punctuation mark, '-', '_' and '.', inside an otherwise ordinary id.
    s.sessionId = "0b7e2c1a-5d3f_4e8a.9c6b";
    EXPECT_EQ(
        *Launcher(resuelta, ps, rutaPs, {}).plan(s),
        PlanDeApertura::deComandos({{"abrir:com.example.resuelta",
                                     {"/work/it's", "claude -r '0b7e2c1a-5d3f_4e8a.9c6b'"}}}));
}

// The id and the directory come from files: what no terminal could be handed
// safely is refused before any plan is made.
TEST(Launcher, RefusesWhatCannotBeHandedToATerminal) {
    EjecutorGuionado ps;
    const std::string prefijo = "the Claude session in /work/it's has the sessionId ";
    const std::string sufijo =
        ", which holds something other than letters, digits, '-', '_' and '.'; it is not resumed";
    // An empty id and one with a leading hyphen are refused as well; the hyphen would make the id
    // read as an option. The NUL case needs an explicit length, since a string built from a bare
    // literal would end at "a".
    for (const std::string& id :
         std::vector<std::string>{"", "it's", "a b", "a\\b", "$(id)", "-h", "a\nb", "\u00E9t\u00E9",
                                  std::string("a\0b", 3)}) {
        Session s = viva(id, std::nullopt);
        s.liveState = LiveState::dead;
        EXPECT_EQ(mensajeDe(Launcher(resuelta, ps, rutaPs, {}).plan(s)), prefijo + id + sufijo)
            << id;
    }
    Session nul = viva("abc", std::nullopt);
    nul.liveState = LiveState::dead;
    // The length 10 counts 7 characters of /work/a, the NUL and 2 of /b; without it the directory
    // would be the valid /work/a.
    nul.cwd = std::string("/work/a\0/b", 10);
    EXPECT_EQ(mensajeDe(Launcher(resuelta, ps, rutaPs, {}).plan(nul)),
              "the directory of the Claude session abc holds a NUL character; no program can be "
              "started there");

    // Terminal and iTerm2 type the line into whatever shell the user runs;
    // Ghostty takes the directory as a value of its own.
    struct Caso {
        std::string cwd;
        // Whether the directory may go into a line typed into the user's shell. It makes no
        // difference to a terminal that receives the directory as a separate value.
        bool tecleable;
    };
    // Single quotes neutralise what the first row holds. They do not cover a backslash in fish or
    // '!' in csh, and a control character or line break acts on the terminal line itself. The
    // check must decode UTF-8: U+2318 and U+2028 both begin with byte E2, yet the first is
    // accepted and the second refused.
    const Caso casos[] = {
        {"/work/it's here \"q\" $HOME `id` * ~ # ; & | < > ( ) { } [ ] ?", true},
        {"/work/\u00F1and\u00FA \u2318", true},
        {"/work/a\\b", false},
        {"/work/wow!", false},
        {"/work/line\nfeed", false},
        {"/work/cr\rhere", false},
        {"/work/tab\there", false},
        {"/work/esc\x1b[31m", false},
        {"/work/del\x7f", false},
        {"/work/c1\u0085next", false},
        {"/work/sep\u2028arator", false},
    };
    const TerminalCompartida mac[] = {std::make_shared<const TerminalApple>("/usr/bin/osascript"),
                                      std::make_shared<const TerminalITerm>("/usr/bin/osascript")};
    const auto ghostty = std::make_shared<const TerminalGhostty>("/usr/bin/osascript");
    for (const auto& c : casos) {
        Session s = viva("abc", std::nullopt);
        s.liveState = LiveState::dead;
        s.cwd = c.cwd;
        // Both terminals that type the line must apply the same rule, each giving its own name in
        // the refusal.
        for (const auto& t : mac) {
            const auto plan = Launcher(t, ps, rutaPs, {}).plan(s);
            if (c.tecleable) {
                EXPECT_EQ(plan, t->planParaAbrir(c.cwd, "claude -r 'abc'")) << c.cwd;
            } else {
                EXPECT_EQ(mensajeDe(plan),
                          t->nombre() +
                              " types the command that resumes the session into your shell, and "
                              "the directory " +
                              c.cwd +
                              " holds a backslash, a '!', a control character or a line break, "
                              "which no quoting keeps safe in every shell; the session is not "
                              "opened there")
                    << c.cwd;
            }
        }
        // Runs for the refused rows too: the same directory that the typing terminals reject still
        // gives a plan here.
        EXPECT_EQ(Launcher(ghostty, ps, rutaPs, {}).plan(s),
                  ghostty->planParaAbrir(c.cwd, "claude -r 'abc'"))
            << c.cwd;
    }
    EXPECT_TRUE(ps.llamadas.empty());
}

TEST(Launcher, MessagesForWhatCannotBePlanned) {
    EjecutorGuionado ps;
    const Launcher launcher(resuelta, ps, rutaPs, deMac());
    Session muerta = viva(std::nullopt, std::nullopt);
    muerta.liveState = LiveState::dead;
    EXPECT_EQ(mensajeDe(launcher.plan(muerta)),
              "the Claude session in /work/it's has no sessionId; `claude -r` needs it");
    // A live session needs its id as well, even though focusing works through the pid, and the id
    // is checked first when both are missing.
    EXPECT_EQ(mensajeDe(launcher.plan(viva(std::nullopt, std::nullopt))),
              "the Claude session in /work/it's has no sessionId; `claude -r` needs it")
        << "the sessionId comes before the pid";
    EXPECT_EQ(mensajeDe(launcher.plan(viva("abc", std::nullopt))),
              "the live session abc has no pid; without a pid its tty cannot be resolved");
    // Only a path starting with '/' is accepted. "-P" and "--" would otherwise read as options to
    // a cd command, and a relative path would depend on where the shell starts.
    for (const char* cwd : {"-P", "--", "relative/dir", ""}) {
        muerta = viva();
        muerta.liveState = LiveState::dead;
        muerta.cwd = cwd;
        EXPECT_EQ(mensajeDe(launcher.plan(muerta)),
                  "the Claude session in " + std::string(cwd) +
                      " cannot be resumed: its directory is not an absolute path");
    }
    EXPECT_TRUE(ps.llamadas.empty());
}

TEST(Launcher, TtyOfARunningSession) {
    struct Caso {
        const char* nombre;
        prueba::Respuesta ps;
        std::expected<PlanDeApertura, FalloDeApertura> esperado;
    };
    const Caso casos[] = {
        {"macOS: no controlling terminal", sale(0, "??\n"),
         PlanDeApertura::sinEnfoque(std::nullopt)},
        {"procps: no controlling terminal", sale(0, "?\n"),
         PlanDeApertura::sinEnfoque(std::nullopt)},
        {"nothing printed", sale(0, " \n"), PlanDeApertura::sinEnfoque(std::nullopt)},
        {"macOS device with /dev/", sale(0, "/dev/ttys003\n"), enfocarEnResuelta("ttys003")},
        {"macOS device", sale(0, "ttys003\n"), enfocarEnResuelta("ttys003")},
        {"Linux pseudo-terminal keeps its directory", sale(0, "pts/3\n"),
         enfocarEnResuelta("pts/3")},
        {"padded", sale(0, "\t tty1 \r\n"), enfocarEnResuelta("tty1")},
        {"ps fails without output", sale(1, ""),
         std::unexpected(FalloDeApertura(IndexError{
             IndexSource::launcher,
             "ps could not resolve the tty of pid 4242: exit code 1, output: (empty)"}))},
        {"ps fails with a message", sale(1, "  ps: no such process\n\n"),
         std::unexpected(FalloDeApertura(IndexError{
             IndexSource::launcher,
             "ps could not resolve the tty of pid 4242: exit code 1, output: ps: no such "
             "process"}))},
        {"ps cannot be started",
         std::unexpected(ErrorDeLanzamiento{2, "No such file or directory"}),
         std::unexpected(FalloDeApertura(ErrorDeLanzamiento{2, "No such file or directory"}))},
    };
    for (const auto& c : casos) {
        EjecutorGuionado ps;
        ps.responder(psTty(pid), c.ps);
        // Parent pid 1 ends the climb after one lookup, so the rows that have a device focus the
        // resolved terminal.
        ps.responder(psPadre(pid), sale(0, "1 /sbin/launchd\n"));
        EXPECT_EQ(Launcher(resuelta, ps, rutaPs, deMac()).plan(viva()), c.esperado) << c.nombre;
        // Must stop the test on an empty list, because front() below would be undefined.
        ASSERT_FALSE(ps.llamadas.empty());
        EXPECT_EQ(ps.llamadas.front().first, rutaPs);
        EXPECT_EQ(ps.llamadas.front().second, psTty(pid)) << c.nombre;
        // The host is looked for only once there is a device to focus.
        EXPECT_EQ(ps.llamadas.size(), c.esperado && c.esperado->comandos() ? 2u : 1u) << c.nombre;
    }
}

// Each lookup asks ps for one process and gets its parent's pid and a command. If the command
// names a known terminal the climb ends there; otherwise it goes on with the parent pid.
TEST(Launcher, WalksUpToTheHostingTerminal) {
    const auto iterm = TerminalITerm("/usr/bin/osascript").planParaEnfocar("ttys003");
    struct Caso {
        const char* nombre;
        // Pid asked about and the reply to give, in the order in which the launcher is expected to
        // ask.
        std::vector<std::pair<int, prueba::Respuesta>> padres;
        std::expected<PlanDeApertura, FalloDeApertura> esperado;
        // Number of parent lookups expected, not counting the tty query that comes before them.
        std::size_t consultas;
    };
    std::vector<std::pair<int, prueba::Respuesta>> largo;
    // Builds 13 links, 4242 down to 4230, so that a thirteenth lookup would find an answer.
    // Stopping after 12 is therefore the launcher's own limit.
    for (int p = pid; p > pid - 13; --p) {
        largo.emplace_back(p, sale(0, std::to_string(p - 1) + " /usr/libexec/not-a-terminal\n"));
    }
    // In the first row 4242 leads to 4200, then 4100, whose reply names iTerm2: three lookups. In
    // the row with two bundles in one path, iTerm2 wins because it precedes Terminal in deMac(),
    // although its bundle stands later in the path. A host that cannot focus gives its device and
    // does not fall back to the resolved terminal. Unusable replies do fall back; of the launch
    // errors, the timeout is returned to the caller.
    const Caso casos[] = {
        {"iTerm2 on the third lookup",
         {{pid, sale(0, " 4200 claude\n")},
          {4200, sale(0, "4100 -zsh\n")},
          {4100, sale(0, "  4000 /Applications/iTerm.app/Contents/MacOS/iTerm2\n")}},
         iterm,
         3},
        {"a host that cannot focus",
         {{pid, sale(0, "90 /Applications/Ghostty.app/Contents/MacOS/ghostty")}},
         PlanDeApertura::sinEnfoque("ttys003"),
         1},
        {"the first known terminal in the path wins",
         {{pid, sale(0, "90 /Applications/Terminal.app/x/iTerm.app/y")}},
         iterm,
         1},
        {"stops at parent pid 1",
         {{pid, sale(0, "1 /sbin/launchd\n")}},
         enfocarEnResuelta("ttys003"),
         1},
        {"stops after 12 lookups", largo, enfocarEnResuelta("ttys003"), 12},
        {"a line without white space", {{pid, sale(0, "4200\n")}}, enfocarEnResuelta("ttys003"), 1},
        {"a parent that is not a number",
         {{pid, sale(0, "x42 claude\n")}},
         enfocarEnResuelta("ttys003"),
         1},
        {"ps prints nothing", {{pid, sale(0, "\n")}}, enfocarEnResuelta("ttys003"), 1},
        {"ps fails", {{pid, sale(1, "")}}, enfocarEnResuelta("ttys003"), 1},
        {"ps cannot be started, which is not reported",
         {{pid, std::unexpected(ErrorDeLanzamiento{13, "Permission denied"})}},
         enfocarEnResuelta("ttys003"),
         1},
        {"ps that does not answer, which is",
         {{pid, std::unexpected(ErrorDeLanzamiento{
                    ETIMEDOUT, "/opt/fake/ps did not answer within 5 s and was stopped", true})}},
         std::unexpected(FalloDeApertura(ErrorDeLanzamiento{
             ETIMEDOUT, "/opt/fake/ps did not answer within 5 s and was stopped", true})),
         1},
    };
    for (const auto& c : casos) {
        EjecutorGuionado ps;
        ps.responder(psTty(pid), sale(0, "ttys003\n"));
        for (const auto& [p, r] : c.padres) {
            ps.responder(psPadre(p), r);
        }
        EXPECT_EQ(Launcher(resuelta, ps, rutaPs, deMac()).plan(viva()), c.esperado) << c.nombre;
        // The extra 1 is the tty query. A wrong count must stop the test before the loop indexes
        // past the recorded calls.
        ASSERT_EQ(ps.llamadas.size(), 1 + c.consultas) << c.nombre;
        for (std::size_t i = 0; i < c.consultas; ++i) {
            EXPECT_EQ(ps.llamadas[1 + i].second, psPadre(c.padres[i].first)) << c.nombre;
        }
    }
}

TEST(Launcher, ResolvedTerminalThatCannotFocusGivesTheDevice) {
    EjecutorGuionado ps;
    // The prefix is removed even when the device is only reported and not focused.
    ps.responder(psTty(pid), sale(0, "/dev/pts/7\n"));
    ps.responder(psPadre(pid), sale(0, "1 systemd\n"));
    // The false flag makes this fake unable to focus. With no host found, the launcher must check
    // that ability on the resolved terminal too.
    const auto ciego = std::make_shared<const TerminalFalsa>("com.example.ciego", "Ciego", false);
    EXPECT_EQ(*Launcher(ciego, ps, rutaPs, deMac()).plan(viva()),
              PlanDeApertura::sinEnfoque("pts/7"));
}

// Gives a fixed answer to each search and notes what it was asked, so a test can choose the
// outcome and then inspect the question.
class BuscadorFijo final : public BuscadorDeAnfitrion {
public:
    explicit BuscadorFijo(std::expected<std::optional<TerminalCompartida>, FalloDeApertura> r)
        : respuesta(std::move(r)) {}
    std::expected<std::optional<TerminalCompartida>, FalloDeApertura> respuesta;
    // Mutable because buscar() is const in the interface but has to record its arguments.
    mutable std::vector<std::pair<pid_t, std::size_t>> preguntas;

    std::expected<std::optional<TerminalCompartida>, FalloDeApertura>
    buscar(pid_t p, const ListaDeTerminales& conocidas, const Ejecutor&) const override {
        preguntas.emplace_back(p, conocidas.size());
        return respuesta;
    }
};

TEST(Launcher, APlatformFinderReplacesThePsWalk) {
    const auto otra = std::make_shared<const TerminalFalsa>("com.example.otra", "Otra");
    struct Caso {
        const char* nombre;
        // Has three outcomes: a terminal, a search that found none, and a search that failed. The
        // last two lead to the same plan.
        std::expected<std::optional<TerminalCompartida>, FalloDeApertura> encontrado;
        std::string host;
    };
    const Caso casos[] = {
        {"found", std::optional<TerminalCompartida>(otra), "com.example.otra"},
        {"none", std::optional<TerminalCompartida>(), "com.example.resuelta"},
        {"failed, which is dropped",
         std::unexpected(FalloDeApertura(IndexError{IndexSource::launcher, "no /proc"})),
         "com.example.resuelta"},
    };
    for (const auto& c : casos) {
        EjecutorGuionado ps;
        // No parent reply is scripted: with a finder present, the tty query has to be the sole use
        // of ps.
        ps.responder(psTty(pid), sale(0, "pts/3\n"));
        // The test keeps its own shared pointer, so the recorded questions can still be read after
        // the temporary launcher is gone.
        const auto buscador = std::make_shared<BuscadorFijo>(c.encontrado);
        const auto plan = Launcher(resuelta, ps, rutaPs, deMac(), buscador).plan(viva());
        EXPECT_EQ(*plan, PlanDeApertura::deComandos({{"enfocar:" + c.host, {"pts/3", "4242"}}}))
            << c.nombre;
        EXPECT_EQ(ps.llamadas.size(), 1u) << c.nombre;
        // One question per plan, with the session's pid and the full list of three known
        // terminals.
        EXPECT_EQ(buscador->preguntas, (std::vector<std::pair<pid_t, std::size_t>>{{pid, 3}}));
    }
}

} // namespace
} // namespace tessary
