/*
 * Checks how a session's process leads to the terminal that shows it, and which commands then
 * bring that terminal forward. The tests lay out processes, programs and environment on a
 * MaquinaLinux, and EjecutorGuionado answers commands from a script that is filled in before the
 * search runs. The first tests cover the walk up the process tree; those with EnTmux go on from a
 * tmux pane to the client that shows it; the Launcher tests take the whole way from a Session to
 * its plan. One test stops a real tmux server to see the deadline at work.
 */
#include "core/terminals/linux/AnfitrionLinux.hpp"
#include "core/opening/Launcher.hpp"
#include "core/platform/linux/ProcesosLinux.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/processes/EjecutorDesprendido.hpp"
#include "core/terminals/linux/TerminalLinux.hpp"

#include "core/terminals/MaquinaLinux.hpp"

#include <gtest/gtest.h>

#include <signal.h>

namespace tessary {
namespace {

using prueba::EjecutorGuionado;
using prueba::MaquinaLinux;

// Gives the terminal's identifier and the pid it was found at, as in "kitty@800", or an empty
// string when the walk finds none. With the pid in it, a match at the wrong process fails as well.
std::string anfitrionDe(const MaquinaLinux& m, pid_t pid) {
    const auto s = m.sistema();
    const auto a = anfitrionEnProc(s->raizProc, pid, terminalesLinux(s));
    return a ? a->terminal->identificador() + "@" + std::to_string(a->pid) : "";
}

// The stat file puts the comm between parentheses without escaping it, so a name with ") " inside
// would shift the parent and session fields for a reader that stops at the first ')'.
TEST(AnfitrionLinux, ReadsStatWhateverTheCommHolds) {
    MaquinaLinux m;
    m.proceso(900, 12, 800, "/usr/bin/node", "we (ird) ) name");
    const auto p = leerProceso(m.sistema()->raizProc, 900);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->padre, 12);
    EXPECT_EQ(p->sesion, 800);
    EXPECT_EQ(p->ejecutable, "/usr/bin/node");
    EXPECT_EQ(p->nombre, "we (ird) ) name");
    EXPECT_FALSE(leerProceso(m.sistema()->raizProc, 901).has_value());
}

TEST(AnfitrionLinux, WalksThroughTheSessionLeaderToTheTerminal) {
    struct Caso {
        const char* nombre;
        std::function<void(MaquinaLinux&)> arbol; // the session's process is 1000
        std::string esperado;
    };
    const Caso casos[] = {
        {"claude under a login shell in kitty",
         [](MaquinaLinux& m) {
             m.proceso(1000, 900, 900, "/usr/bin/node", "claude");
             m.proceso(900, 800, 900, "/usr/bin/bash", "bash");
             m.proceso(800, 1, 800, "/usr/lib/kitty/kitty", "kitty");
         },
         "kitty@800"},
        {"a helper below claude: the session leader comes next, not the parent",
         [](MaquinaLinux& m) {
             // The parent is 950 but the session is 900, so the walk jumps to 900 and 950 is never
             // considered.
             m.proceso(1000, 950, 900, "/usr/bin/node", "claude");
             // A process in between that looks like a terminal by name only.
             m.proceso(950, 900, 900, "/usr/bin/python3", "xterm");
             m.proceso(900, 800, 900, "/usr/bin/bash", "bash");
             // Linux keeps 15 characters of a comm, hence the cut name. This process does not lead
             // its own session, which does not matter because it is recognised before another step
             // is taken.
             m.proceso(800, 1, 700, "/usr/libexec/gnome-terminal-server", "gnome-terminal-");
         },
         "org.gnome.Terminal@800"},
        {"Terminator is python3 with its own comm",
         [](MaquinaLinux& m) {
             // The executable is only an interpreter and names no terminal, so the comm has to
             // decide.
             m.proceso(1000, 900, 900, "/usr/bin/node", "claude");
             m.proceso(900, 800, 900, "/usr/bin/zsh", "zsh");
             m.proceso(800, 1, 800, "/usr/bin/python3.11", "terminator");
         },
         "terminator@800"},
        {"the executable wins over a comm that says otherwise",
         [](MaquinaLinux& m) {
             m.proceso(1000, 900, 900, "/usr/bin/node", "claude");
             m.proceso(900, 800, 900, "/usr/bin/bash", "bash");
             m.proceso(800, 1, 800, "/usr/bin/alacritty", "xterm");
         },
         "Alacritty@800"},
        {"another user's process: no executable, comm still counts",
         [](MaquinaLinux& m) {
             m.proceso(1000, 900, 900, "/usr/bin/node", "claude");
             m.proceso(900, 800, 900, "", "bash");
             m.proceso(800, 1, 800, "", "urxvtd");
         },
         "rxvt-unicode@800"},
        {"a vanished ancestor ends the walk",
         [](MaquinaLinux& m) {
             m.proceso(1000, 900, 900, "/usr/bin/node", "claude");
             // Its parent 800 was never created, so reading it fails and the search ends without a
             // host instead of an error.
             m.proceso(900, 800, 900, "/usr/bin/bash", "bash");
         },
         ""},
        {"pid 1 ends the walk",
         [](MaquinaLinux& m) {
             m.proceso(1000, 900, 900, "/usr/bin/node", "claude");
             m.proceso(900, 1, 900, "/usr/sbin/sshd", "sshd");
         },
         ""},
        {"a tmux pane: the server is no terminal",
         [](MaquinaLinux& m) {
             m.proceso(1000, 900, 900, "/usr/bin/node", "claude");
             m.proceso(900, 850, 900, "/usr/bin/bash", "bash");
             // The pane's ancestors end at the tmux server, which hangs from pid 1 and not from a
             // terminal. This is why tmux itself has to be asked for its clients, as the tests
             // with EnTmux do.
             m.proceso(850, 1, 850, "/usr/bin/tmux", "tmux: server");
         },
         ""},
    };
    for (const auto& c : casos) {
        MaquinaLinux m;
        c.arbol(m);
        EXPECT_EQ(anfitrionDe(m, 1000), c.esperado) << c.nombre;
    }
}

TEST(AnfitrionLinux, LooksAtTwelveProcessesAtMost) {
    // 1000 is a session leader; its ancestors are 999, 998, ...; the terminal
    // is the n-th process looked at.
    for (const auto& [n, esperado] :
         {std::pair{12, std::string("debian-xterm@989")}, std::pair{13, std::string("")}}) {
        MaquinaLinux m;
        // Each process leads its own session, so the walk goes from parent to parent. For n = 12
        // the loop makes 1000 down to 990, eleven shells, and xterm at 989 is the twelfth and last
        // one looked at. For n = 13 xterm is at 988, one step too far.
        for (int i = 0; i < n - 1; ++i) {
            m.proceso(1000 - i, 999 - i, 1000 - i, "/usr/bin/sh", "sh");
        }
        m.proceso(1000 - (n - 1), 1, 1, "/usr/bin/xterm", "xterm");
        EXPECT_EQ(anfitrionDe(m, 1000), n == 12 ? esperado : "") << n;
    }
}

// The tmux of the fake machine, answering `list-clients` from a script.
struct EnTmux {
    MaquinaLinux m;
    std::string tmux;
    std::string socket = "/tmp/tmux-0/default";
    EjecutorGuionado ejecutor;

    // Lays out two separate trees: claude under the tmux server, and the client under an xterm.
    // Nothing in /proc joins them; the link is the client's pid 2000 in the answer to
    // list-clients. The program xdotool and DISPLAY are there because the expected plan raises the
    // xterm window with them.
    EnTmux() {
        tmux = m.programa("tmux");
        m.programa("xdotool");
        m.entorno["DISPLAY"] = ":7";
        // claude in pane %3; the ids the tmux server was started with are stale.
        m.proceso(1000, 900, 900, "/usr/bin/node", "claude",
                  {{"TMUX", socket + ",850,0"}, {"TMUX_PANE", "%3"}, {"WINDOWID", "111"}});
        m.proceso(900, 850, 900, "/usr/bin/bash", "bash");
        m.proceso(850, 1, 850, "/usr/bin/tmux", "tmux: server");
        // The client, attached from a shell in an xterm whose window is 222.
        m.proceso(2000, 1900, 1900, "/usr/bin/tmux", "tmux: client", {{"WINDOWID", "222"}});
        m.proceso(1900, 1800, 1900, "/usr/bin/bash", "bash", {{"WINDOWID", "222"}});
        m.proceso(1800, 1, 1800, "/usr/bin/xterm", "xterm");
    }

    // The words of the list-clients call, which must match those of the finder exactly for the
    // scripted answer to be found. With `delPanel` only clients on the pane's session are asked
    // for; without it, all clients of the server.
    std::vector<std::string> clientes(bool delPanel) const {
        std::vector<std::string> a = {"-S", socket, "list-clients", "-F",
                                      "#{client_activity} #{client_pid} #{client_tty}"};
        if (delPanel) {
            a.insert(a.end(), {"-t", "%3"});
        }
        return a;
    }

    // Has three outcomes: an error when a command could not be run, an empty optional when there
    // is no host, and a terminal otherwise.
    std::expected<std::optional<TerminalCompartida>, FalloDeApertura> buscar() const {
        const auto s = m.sistema();
        return BuscadorDeAnfitrionLinux(s).buscar(1000, terminalesLinux(s), ejecutor);
    }

    // The order counts: window and pane are chosen inside tmux first, then the client at `tty` is
    // switched to them, and only then is its X window raised. The window is 222, from the client's
    // environment, and not the stale 111 of the pane.
    PlanDeApertura planDeEnfoque(const std::string& tty) const {
        const std::string xdotool = m.bin().string() + "/xdotool";
        return PlanDeApertura::deComandos({
            {tmux, {"-S", socket, "select-window", "-t", "%3"}},
            {tmux, {"-S", socket, "select-pane", "-t", "%3"}},
            {tmux, {"-S", socket, "switch-client", "-c", tty, "-t", "%3"}},
            {xdotool, {"windowactivate", "222"}},
        });
    }
};

// The first number on each line is the time of last activity, and the highest wins: 1700000500
// belongs to client 2000, though it is listed second. From there the walk goes through 1900 to the
// xterm at 1800.
TEST(AnfitrionLinux, TmuxPaneIsFocusedThroughItsMostRecentClient) {
    EnTmux t;
    // Another client, attached to the same session from nowhere we know, was
    // active earlier.
    t.ejecutor.responder(t.clientes(true), ResultadoDeEjecucion{0, "1700000000 3000 /dev/pts/9\n"
                                                                   "1700000500 2000 /dev/pts/4\n"});
    const auto r = t.buscar();
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->has_value());
    const auto& anfitrion = **r;
    EXPECT_EQ(anfitrion->identificador(), "debian-xterm");
    EXPECT_TRUE(anfitrion->puedeEnfocar());
    // The session's own tty is pts/2, inside tmux; the plan has to use the client's tty,
    // /dev/pts/4.
    EXPECT_EQ(anfitrion->planParaEnfocarSesion(SesionViva{1000, "pts/2"}),
              t.planDeEnfoque("/dev/pts/4"));
}

TEST(AnfitrionLinux, TmuxWithoutAClientOnThePanesSessionSwitchesAnyClient) {
    EnTmux t;
    t.ejecutor.responder(t.clientes(true), ResultadoDeEjecucion{0, ""});
    // Asked only after the first query came back empty; this client shows another session and
    // switch-client brings it to the pane.
    t.ejecutor.responder(t.clientes(false),
                         ResultadoDeEjecucion{0, "1700000500 2000 /dev/pts/4\n"});
    const auto r = t.buscar();
    ASSERT_TRUE(r.has_value() && r->has_value());
    EXPECT_EQ((**r)->planParaEnfocarSesion(SesionViva{1000, "pts/2"}),
              t.planDeEnfoque("/dev/pts/4"));
}

TEST(AnfitrionLinux, TmuxWithNothingToShowThePaneFindsNoHost) {
    // The client's own process is in no known terminal (an ssh session).
    {
        EnTmux t;
        // The client's walk ends at pid 1 without meeting a terminal, which counts as no host and
        // not as a failure.
        t.m.proceso(3000, 1, 3000, "/usr/sbin/sshd", "sshd");
        t.ejecutor.responder(t.clientes(true),
                             ResultadoDeEjecucion{0, "1700000500 3000 /dev/pts/9\n"});
        const auto r = t.buscar();
        ASSERT_TRUE(r.has_value());
        EXPECT_FALSE(r->has_value());
    }
    // tmux that cannot be started is a failure the launcher drops.
    EnTmux t;
    t.ejecutor.responder(t.clientes(true), std::unexpected(ErrorDeLanzamiento{ENOENT, "gone"}));
    const auto r = t.buscar();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(std::get<ErrorDeLanzamiento>(r.error()).numero, ENOENT);
}

// A session in a tmux session that no client shows: nothing to raise, but
// the user is told where it is and how to get to it.
TEST(AnfitrionLinux, TmuxWithoutAnyClientSaysHowToAttach) {
    struct Caso {
        const char* nombre;
        std::string clientes;
        std::string socket;
        std::string sesion;
        std::string adjuntar;
    };
    // The socket tmux uses by default for the current user. For it the advice leaves out -S, while
    // another socket has to be named in the command.
    const std::string propio = "/tmp/tmux-" + std::to_string(::getuid()) + "/default";
    // In the garbage case neither line has a number where the client's pid belongs, so both are
    // skipped and the result is the same as with no client. In the last case the quote in the name
    // is written by closing the quotes, adding \' and opening them again.
    const Caso casos[] = {
        {"no client at all", "", propio, "work\n", "tmux attach -t work"},
        {"lines that are not clients", "garbage\n12 x /dev/pts/1\n", propio, "0\n",
         "tmux attach -t 0"},
        {"a server of its own", "", "/run/user/7/tmux sock", "dev\n",
         "tmux -S '/run/user/7/tmux sock' attach -t dev"},
        {"a name the shell would misread", "", propio, "it's $HOME\n",
         R"(tmux attach -t 'it'\''s $HOME')"},
    };
    for (const auto& c : casos) {
        EnTmux t;
        // Set before clientes() is called, since the socket is part of the words that the answers
        // are stored under.
        t.socket = c.socket;
        // The constructor already wrote process 1000 with the default socket in TMUX; it is
        // removed and made again so that nothing of that environment remains.
        std::filesystem::remove_all(t.m.raiz() / "proc" / "1000");
        t.m.proceso(1000, 900, 900, "/usr/bin/node", "claude",
                    {{"TMUX", c.socket + ",850,0"}, {"TMUX_PANE", "%3"}});
        t.ejecutor.responder(t.clientes(true), ResultadoDeEjecucion{0, c.clientes});
        t.ejecutor.responder(t.clientes(false), ResultadoDeEjecucion{0, c.clientes});
        t.ejecutor.responder(
            {"-S", c.socket, "display-message", "-p", "-t", "%3", "#{session_name}"},
            ResultadoDeEjecucion{0, c.sesion});
        const auto r = t.buscar();
        // A host does come back here, unlike in the cases with nothing to show; it is its plan
        // that carries the message.
        ASSERT_TRUE(r.has_value() && r->has_value()) << c.nombre;
        const auto plan = (**r)->planParaEnfocarSesion(SesionViva{1000, "pts/2"});
        ASSERT_FALSE(plan.has_value()) << c.nombre;
        // tmux ends the name with a newline, which must not reach the message or the command.
        EXPECT_EQ(std::get<IndexError>(plan.error()).mensaje,
                  "the session runs in the tmux session " +
                      c.sesion.substr(0, c.sesion.size() - 1) +
                      ", which no tmux client shows; attach to it with: " + c.adjuntar)
            << c.nombre;
    }
    // tmux that cannot name the session: no host, as before.
    EnTmux t;
    t.ejecutor.responder(t.clientes(true), ResultadoDeEjecucion{0, ""});
    t.ejecutor.responder(t.clientes(false), ResultadoDeEjecucion{0, ""});
    // Without the session's name there is no command to advise, so the search ends with no host.
    t.ejecutor.responder({"-S", t.socket, "display-message", "-p", "-t", "%3", "#{session_name}"},
                         ResultadoDeEjecucion{1, "no server running"});
    const auto r = t.buscar();
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
}

// A stopped tmux server answers nothing: the user is told so, at once,
// instead of waiting for ever or being told that the terminal cannot focus.
TEST(AnfitrionLinux, AStoppedTmuxServerIsNamed) {
    if (!esEjecutable("/usr/bin/tmux")) {
        GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    }
    MaquinaLinux m;
    const std::string socket = (m.raiz() / "tmux.sock").string();
    std::filesystem::create_symlink("/usr/bin/tmux", m.bin() / "tmux");
    const std::string ps = m.archivo("ps", "#!/bin/sh\necho pts/2\n", true).string();
    // The empty configuration keeps the user's own tmux settings out, and the private socket keeps
    // their server out of it. The sleep lets the server end by itself after a minute should the
    // test leave before stopping it.
    ASSERT_TRUE(EjecutorDesprendido()
                    .correr("/usr/bin/tmux",
                            {"-S", socket, "-f", "/dev/null", "new-session", "-d", "sleep 60"})
                    .has_value());
    const auto servidor = EjecutorDeProcesos{}.correr(
        "/usr/bin/tmux", {"-S", socket, "display-message", "-p", "#{pid}"});
    ASSERT_TRUE(servidor.has_value() && servidor->codigo == 0);
    const pid_t pidDelServidor = std::stoi(servidor->salida);
    // A stopped process keeps its socket, so a new tmux command still connects and then waits for
    // a reply that does not come.
    ASSERT_EQ(::kill(pidDelServidor, SIGSTOP), 0);

    // %0 is the first pane of a new server, so TMUX and TMUX_PANE name a pane that really exists.
    m.proceso(
        1000, 900, 900, "/usr/bin/node", "claude",
        {{"TMUX", socket + "," + std::to_string(pidDelServidor) + ",0"}, {"TMUX_PANE", "%0"}});
    Session s;
    s.cwd = "/w";
    s.liveState = LiveState::idle;
    s.sessionId = "abc";
    s.pid = 1000;
    const auto sistema = m.sistema();
    const auto todas = terminalesLinux(sistema);
    // This deadline is what ends the wait, and its length appears in the expected message.
    const EjecutorDeProcesos ejecutor(std::chrono::milliseconds(300));
    const auto plan = Launcher(todas.back(), ejecutor, ps, todas,
                               std::make_shared<const BuscadorDeAnfitrionLinux>(sistema))
                          .plan(s);
    ::kill(pidDelServidor, SIGKILL);
    // The server was killed before these checks, so a failing one leaves no stopped tmux behind.
    // SIGKILL also ends a process that is stopped.
    ASSERT_FALSE(plan.has_value());
    // The path is that of the link in the fake machine's bin directory: the program was looked up
    // there and not taken from /usr/bin.
    EXPECT_EQ(std::get<ErrorDeLanzamiento>(plan.error()).descripcion,
              (m.bin() / "tmux").string() + " did not answer within 300 ms and was stopped");
}

TEST(AnfitrionLinux, LauncherFocusesATmuxSessionOrSaysItCannot) {
    const std::string rutaPs = "/opt/fake/ps";
    Session s;
    s.cwd = "/w";
    s.liveState = LiveState::busy;
    s.sessionId = "abc";
    s.pid = 1000;
    // Takes the EnTmux by reference because it adds the answer of ps, the session's tty, to the
    // same script that holds the tmux answers. Those must already be in place when it is called,
    // since plan() runs the search.
    auto lanzar = [&](EnTmux& t) {
        t.ejecutor.responder({"-o", "tty=", "-p", "1000"}, ResultadoDeEjecucion{0, "pts/2\n"});
        const auto sistema = t.m.sistema();
        const auto todas = terminalesLinux(sistema);
        // The resolved terminal is kitty: the host found through tmux wins.
        const Launcher l(todas.front(), t.ejecutor, rutaPs, todas,
                         std::make_shared<const BuscadorDeAnfitrionLinux>(sistema));
        return l.plan(s);
    };
    {
        EnTmux t;
        t.ejecutor.responder(t.clientes(true), ResultadoDeEjecucion{0, "5 2000 /dev/pts/4\n"});
        const auto plan = lanzar(t);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(*plan, t.planDeEnfoque("/dev/pts/4"));
    }
    {
        // No client: the pane's stale ids are not trusted, and the message
        // says how to attach instead of blaming the terminal.
        EnTmux t;
        t.ejecutor.responder(t.clientes(true), ResultadoDeEjecucion{0, ""});
        t.ejecutor.responder(t.clientes(false), ResultadoDeEjecucion{0, ""});
        t.ejecutor.responder(
            {"-S", t.socket, "display-message", "-p", "-t", "%3", "#{session_name}"},
            ResultadoDeEjecucion{0, "work\n"});
        const auto plan = lanzar(t);
        ASSERT_FALSE(plan.has_value());
        EXPECT_NE(std::get<IndexError>(plan.error()).mensaje.find("attach -t work"),
                  std::string::npos);
    }
}

TEST(AnfitrionLinux, LauncherFocusesAKittyWindowFoundInProc) {
    MaquinaLinux m;
    const std::string kitty = m.programa("kitty");
    // Directly in kitty these two variables are the session's own and can be used: the socket to
    // talk to and the number of the window. In tmux they would be those of whoever started the
    // server.
    m.proceso(1000, 900, 900, "/usr/bin/node", "claude",
              {{"KITTY_LISTEN_ON", "unix:@mi-kitty"}, {"KITTY_WINDOW_ID", "4"}});
    m.proceso(900, 800, 900, "/usr/bin/bash", "bash");
    m.proceso(800, 1, 800, "/usr/bin/kitty", "kitty");
    EjecutorGuionado ps;
    ps.responder({"-o", "tty=", "-p", "1000"}, ResultadoDeEjecucion{0, "pts/6\n"});
    const auto sistema = m.sistema();
    const auto todas = terminalesLinux(sistema);
    // Resolved: xterm, the last one.
    const Launcher l(todas.back(), ps, "/bin/ps", todas,
                     std::make_shared<const BuscadorDeAnfitrionLinux>(sistema));
    Session s;
    s.liveState = LiveState::idle;
    s.sessionId = "abc";
    s.pid = 1000;
    const auto plan = l.plan(s);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(*plan,
              PlanDeApertura::deComandos(
                  {{kitty, {"@", "--to", "unix:@mi-kitty", "focus-window", "--match", "id:4"}}}));
    // Only ps for the tty ran: the walk reads /proc.
    EXPECT_EQ(ps.llamadas.size(), 1u);
}

} // namespace
} // namespace tessary
