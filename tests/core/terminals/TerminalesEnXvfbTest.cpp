// For real, on a virtual X display with a window manager: a session is resumed
// in an xterm window, and a session running in tmux is brought forward.

#include "core/opening/Apertura.hpp"
#include "core/opening/Comillas.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/processes/EjecutorDesprendido.hpp"
#include "core/terminals/linux/AnfitrionLinux.hpp"
#include "core/terminals/linux/TerminalLinux.hpp"

#include "support/ApoyoDeApertura.hpp"
#include "support/ServidorSsh.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

// POSIX leaves this declaration to the program. `lanzar` passes it on, so children get the
// variables that `SetUp` has set.
extern char** environ;

namespace tessary {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::leerArchivo;
using prueba::partirEnNulos;

// `SetUp` gives this variable the test's own directory as its value, and `TearDown` looks for that
// pair to find what the test left running. A value that differs per test keeps one run from
// killing the processes of another.
constexpr const char* marca = "TESSARY_PRUEBA_ESCRITORIO";

// Waits, a bounded while (20 s), for `cumple` to hold; says whether it did.
template <typename F>
bool esperar(F cumple) {
    // 200 rounds of 100 ms make the 20 s; the time `cumple` itself takes comes on top.
    for (int i = 0; i < 200; ++i) {
        if (cumple()) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    // One more look, since the condition may have come true during the last sleep.
    return cumple();
}

// A program that cannot be run, one that exits with an error and one that prints nothing all give
// an empty string. The callers that poll rely on this: they read empty as "not yet" and ask again.
std::string salidaDe(const std::string& programa, const std::vector<std::string>& args) {
    const auto r = EjecutorDeProcesos{}.correr(programa, args);
    return r && r->codigo == 0 ? r->salida : "";
}

std::string sinFinDeLinea(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

// A JSON string literal of `v`.
std::string comillasJson(const std::string& v) {
    std::string r = "\"";
    // The bytes are taken as unsigned, so those of UTF-8 sequences are not negative, fail the test
    // below 0x20 and pass through unchanged.
    for (const unsigned char c : v) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            r += u;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r + "\"";
}

// A child of the test with its standard streams on /dev/null; descriptors
// without FD_CLOEXEC stay open in it.
pid_t lanzar(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // These pointers lead into the strings of `argv`, which stay alive through the call. The cast
    // is there because posix_spawn takes non-const pointers.
    std::vector<char*> a;
    for (const auto& s : argv) {
        a.push_back(const_cast<char*>(s.c_str()));
    }
    a.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument has to be a path. It returns its
    // error number instead of setting errno; any error is turned into -1 here.
    const int e = ::posix_spawn(&pid, a[0], &fa, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return e == 0 ? pid : -1;
}

// Gives each test an X display, a window manager and a home of its own, and puts the environment
// back afterwards. GoogleTest runs `TearDown` even when `SetUp` fails or skips, so the members
// must be valid at every point in between: process ids stay at -1 until something is started, and
// the list of saved variables starts empty.
class Escritorio : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any change to the environment, so a skipped test leaves nothing to undo.
        for (const char* p : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xterm",
                              "/usr/bin/tmux", "/usr/bin/xdotool", "/usr/bin/wmctrl", "/bin/ps"}) {
            if (!esEjecutable(p)) {
                GTEST_SKIP() << p
                             << " is not installed (scripts/install-deps installs it): the "
                                "desktop tests did not run";
            }
        }
        // The old values must be stored before the first setenv below; a variable changed here but
        // left out of this list would leak into later tests.
        guardar({marca, "DISPLAY", "HOME", "SHELL", "TMUX", "TMUX_PANE", "XDG_CONFIG_HOME",
                 "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "CLAUDE_CONFIG_DIR",
                 "WINDOWID"});
        ::setenv(marca, dir_.ruta().c_str(), 1);
        ::unsetenv("TMUX");
        ::unsetenv("TMUX_PANE");
        ::unsetenv("WINDOWID");

        // Xvfb picks a free display and writes its number on the descriptor.
        int extremos[2];
        // Xvfb inherits both ends unless told otherwise. Only the reading end is marked to close
        // on exec, as the writing end has to stay open in the child.
        ASSERT_EQ(::pipe(extremos), 0);
        ::fcntl(extremos[0], F_SETFD, FD_CLOEXEC);
        // The test closes its own copy of the writing end right after this. While it stayed open,
        // the read below would not see end of file if Xvfb died.
        xvfb_ = lanzar({"/usr/bin/Xvfb", "-displayfd", std::to_string(extremos[1]), "-screen", "0",
                        "1024x768x24", "-nolisten", "tcp"});
        ::close(extremos[1]);
        ASSERT_GT(xvfb_, 0);
        std::string numero;
        pollfd p{extremos[0], POLLIN, 0};
        // The number may arrive in pieces, so reading goes on until the newline. End of file, an
        // error or 20 s without data also ends the loop, and the check after it then fails. With
        // "99\n" the display becomes :99.
        while (numero.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
            char c[16];
            const ssize_t n = ::read(extremos[0], c, sizeof c);
            if (n <= 0) {
                break;
            }
            numero.append(c, static_cast<std::size_t>(n));
        }
        ::close(extremos[0]);
        ASSERT_NE(numero.find('\n'), std::string::npos) << "Xvfb gave no display number";
        ::setenv("DISPLAY", (":" + sinFinDeLinea(numero)).c_str(), 1);

        // The user's profile is what puts claude on PATH in a login shell.
        // Everything started from here on (openbox keeps a log under
        // ~/.cache) writes into the test's own home.
        fs::create_directories(dir_.ruta() / "home");
        // `claudeFalso` puts its script here, and the profile written next puts this directory
        // first on PATH.
        fs::create_directories(dir_.ruta() / "stub");
        dir_.escribir("home/.profile", "PATH=" + comillasDeShell((dir_.ruta() / "stub").string()) +
                                           ":$PATH; export PATH\n");
        ::setenv("HOME", (dir_.ruta() / "home").c_str(), 1);
        ::setenv("SHELL", "/bin/sh", 1);
        ::setenv("XDG_CONFIG_HOME", (dir_.ruta() / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir_.ruta() / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_.ruta() / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_.ruta() / "state").c_str(), 1);

        // openbox now and then gives up on a display that has just come up on
        // a loaded machine: one that exited is started again.
        bool listo = false;
        for (int intento = 0; intento < 3 && !listo; ++intento) {
            openbox_ = lanzar({"/usr/bin/openbox"});
            ASSERT_GT(openbox_, 0);
            bool salio = false;
            // wmctrl -m gets an answer only once a window manager is running, which makes it the
            // sign of readiness. waitpid also reaps an openbox that has exited. The wait has to
            // stop as soon as `salio` is true: a second waitpid for the same child would return -1
            // and turn it false again.
            esperar([this, &salio, &listo] {
                salio = ::waitpid(openbox_, nullptr, WNOHANG) == openbox_;
                listo = !salio && !salidaDe("/usr/bin/wmctrl", {"-m"}).empty();
                return salio || listo;
            });
            if (!salio && !listo) {
                break; // still starting after the whole wait: not started twice
            }
            if (salio) {
                // The process is already reaped and its number may be reused, so `TearDown` must
                // not signal it.
                openbox_ = -1;
            }
        }
        ASSERT_TRUE(listo) << "openbox did not start";
    }

    // Processes are stopped before the variables are restored, and this also runs after a `SetUp`
    // that stopped halfway.
    void TearDown() override {
        // Everything started here carries the marker in its environment.
        const std::string buscado = std::string(marca) + "=" + dir_.ruta().string();
        // With an error code, a /proc that cannot be opened gives an empty loop instead of an
        // exception.
        std::error_code e;
        for (const auto& entrada : fs::directory_iterator("/proc", e)) {
            const std::string nombre = entrada.path().filename();
            // Only the entries named with digits alone are processes; this also keeps names such
            // as self away from stoi.
            if (nombre.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const pid_t pid = std::stoi(nombre);
            // The test must not kill itself, whatever its own environ holds.
            if (pid == ::getpid()) {
                continue;
            }
            // The entries of environ are separated by nulls. Whole entries are compared, so a
            // directory whose path merely begins with this one's does not match.
            for (const auto& v : partirEnNulos(leerArchivo(entrada.path() / "environ"))) {
                if (v == buscado) {
                    ::kill(pid, SIGKILL);
                    break;
                }
            }
        }
        // SIGTERM lets Xvfb remove its socket and lock file; SIGKILL only
        // if it does not end in time.
        for (pid_t p : {openbox_, xvfb_}) {
            // The check matters beyond tidiness: kill with -1 would signal every process this user
            // may signal.
            if (p > 0) {
                ::kill(p, SIGTERM);
                if (!esperar([p] { return ::waitpid(p, nullptr, WNOHANG) == p; })) {
                    ::kill(p, SIGKILL);
                    ::waitpid(p, nullptr, 0);
                }
            }
        }
        for (const auto& [k, v] : guardadas_) {
            // A variable that was not set before is removed, not left as an empty string, since
            // programs can tell the two apart.
            if (v) {
                ::setenv(k.c_str(), v->c_str(), 1);
            } else {
                ::unsetenv(k.c_str());
            }
        }
    }

    void guardar(std::initializer_list<const char*> nombres) {
        for (const char* n : nombres) {
            const char* v = std::getenv(n);
            // The value is copied because a later setenv may invalidate the pointer that getenv
            // returned.
            guardadas_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }

    // A stand-in claude that records its directory and arguments, then
    // either stays (as a running session does) or ends.
    fs::path claudeFalso(bool seQueda) {
        // The script writes to a .tmp file and then renames it, so once the record exists it is
        // complete and tests can wait for its existence alone. Fields end in a null because a
        // directory name may contain a newline. The path is returned before anything has been
        // recorded.
        const fs::path registro = dir_.ruta() / "claude.reg";
        dir_.escribir("stub/claude",
                      "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > " +
                          comillasDeShell(registro.string() + ".tmp") + "\nmv " +
                          comillasDeShell(registro.string() + ".tmp") + " " +
                          comillasDeShell(registro.string()) + "\n" +
                          (seQueda ? "exec sleep 600\n" : ""),
                      fs::perms::owner_all);
        return registro;
    }

    std::vector<std::string> ventanasXterm() const {
        const std::string s = salidaDe("/usr/bin/xdotool", {"search", "--class", "xterm"});
        std::vector<std::string> r;
        // The end of the string also closes a line, so a last one without a newline is kept, and
        // empty lines are dropped: "12\n34\n" gives 12 and 34.
        for (std::size_t i = 0, j; i < s.size(); i = j + 1) {
            j = std::min(s.find('\n', i), s.size());
            if (j > i) {
                r.push_back(s.substr(i, j - i));
            }
        }
        return r;
    }

    prueba::DirectorioTemporal dir_;
    // For both processes -1 means that there is nothing to stop.
    pid_t xvfb_ = -1;
    pid_t openbox_ = -1;
    // An empty optional records that the variable was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> guardadas_;
};

const std::string sesionId = "0b7e2c1a-5d3f-4e8a-9c6b-2f1e0d9c8b7a";

TEST_F(Escritorio, ResumesASessionInXtermAndReturnsWhileTheWindowStays) {
    // This claude ends at once, so a window that is still there later is held open by the shell
    // that follows it.
    const fs::path registro = claudeFalso(false);
    // Single and double quotes, a newline and a dollar sign: a layer that quoted badly between
    // here and claude would split the path or expand $HOME.
    const fs::path cwd = dir_.ruta() / "it's a \"dir\"\nwith $HOME";
    fs::create_directories(cwd);

    Session s;
    s.cwd = cwd.string();
    s.liveState = LiveState::dead;
    s.sessionId = sesionId;
    // The escape and bell characters would form a terminal title sequence. The window name checked
    // at the end shows them dropped and the printable "]0;parser" kept.
    s.titulo = "Fix the \x1b]0;parser\x07 now";
    const auto sistema = std::make_shared<const SistemaLinux>(SistemaLinux::delProceso());
    const auto todas = terminalesLinux(sistema);
    const Textos textos(Idioma::en);
    // The last terminal of the list is passed as the resolved one; the check on the executable
    // below confirms that it is xterm.
    const auto decision = decidirApertura(s, todas.back(), todas, EjecutorDeProcesos{}, textos,
                                          std::make_shared<BuscadorDeAnfitrionLinux>(sistema));
    // get_if gives null when the decision is another case, such as an error, so this is checked
    // before use.
    const auto* correr = std::get_if<DecisionDeApertura::Correr>(&decision.caso);
    ASSERT_NE(correr, nullptr);
    ASSERT_EQ(correr->comandos.size(), 1u);
    EXPECT_EQ(correr->comandos.front().ejecutable, "/usr/bin/xterm");
    // It comes back while xterm runs on; a wait for the window would hang here.
    EXPECT_EQ(ejecutarComandos(correr->comandos, EjecutorDesprendido{}, textos), std::nullopt);

    ASSERT_TRUE(esperar([&] { return fs::exists(registro); })) << "claude never ran";
    EXPECT_EQ(partirEnNulos(leerArchivo(registro)),
              (std::vector<std::string>{cwd.string(), "-r", sesionId}));
    // claude has ended; the window stays with an interactive shell in it.
    ASSERT_TRUE(esperar([&] { return !ventanasXterm().empty(); }));
    // A window that closes along with claude could still be seen once. Looking again after half a
    // second shows that it really stays.
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(ventanasXterm().empty());
    EXPECT_EQ(
        sinFinDeLinea(salidaDe("/usr/bin/xdotool", {"getwindowname", ventanasXterm().front()})),
        "Fix the ]0;parser now");
}

TEST_F(Escritorio, TessaryCliOpenResumesTheSessionInTheChosenTerminal) {
    // This claude keeps running, so the command can only return in time if it does not wait for
    // the session.
    const fs::path registro = claudeFalso(true);
    const fs::path cwd = dir_.ruta() / "proyecto 'uno'";
    fs::create_directories(cwd);
    const fs::path claude = dir_.ruta() / "claude-config";
    const std::string cwdJson = comillasJson(cwd.string());
    dir_.escribir("claude-config/history.jsonl", "");
    // The session exists only as this transcript. Its cwd field is the directory in which claude
    // is expected to start, as the command line below passes nothing but the id.
    fs::create_directories(claude / "projects" / "-e2e");
    std::ofstream(claude / "projects" / "-e2e" / (sesionId + ".jsonl"))
        << "{\"type\":\"user\",\"cwd\":" << cwdJson << ",\"sessionId\":\"" << sesionId
        << "\",\"message\":{\"role\":\"user\",\"content\":\"hola\"}}\n";
    ::setenv("CLAUDE_CONFIG_DIR", claude.c_str(), 1);

    const EjecutorDeProcesos ejecutor;
    // The choice has to be stored before open runs, and it names xterm by its catalogue
    // identifier, not by its program.
    const auto guardado = ejecutor.correr(
        TESSARY_CLI, {"defaults", "write", "tessary.terminalElegida", "-string", "debian-xterm"});
    ASSERT_TRUE(guardado.has_value());
    ASSERT_EQ(guardado->codigo, 0) << guardado->salida;

    // Started without waiting, so that a command that hangs becomes a failed check after 20 s
    // instead of blocking the test.
    const pid_t cli = lanzar({TESSARY_CLI, "open", sesionId});
    ASSERT_GT(cli, 0);
    int estado = -1;
    const bool volvio = esperar([&] { return ::waitpid(cli, &estado, WNOHANG) == cli; });
    // A command that did not return is killed and reaped here, but the check on `volvio` comes
    // after those on claude, so a failure shows first whether the session was started at all.
    if (!volvio) {
        ::kill(cli, SIGKILL);
        ::waitpid(cli, nullptr, 0);
    }
    ASSERT_TRUE(esperar([&] { return fs::exists(registro); })) << "claude never ran";
    EXPECT_EQ(partirEnNulos(leerArchivo(registro)),
              (std::vector<std::string>{cwd.string(), "-r", sesionId}));
    ASSERT_TRUE(volvio) << "tessary-cli open did not return while the window stayed open";
    // The exit status means something only if the process ended by itself, hence the order of the
    // two tests.
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    EXPECT_FALSE(ventanasXterm().empty());
}

TEST_F(Escritorio, ASessionInATmuxPaneIsBroughtForward) {
    claudeFalso(true);
    const std::string tmux = "/usr/bin/tmux";
    const std::string socket = (dir_.ruta() / "tmux.sock").string();
    // The arguments are taken by value because the socket and the empty configuration are inserted
    // in front of them. The private socket keeps this server apart from any other the user runs. A
    // failed command gives an empty string.
    auto enTmux = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-S", socket, "-f", "/dev/null"});
        return sinFinDeLinea(salidaDe(tmux, args));
    };
    const EjecutorDesprendido desprendido;
    ASSERT_TRUE(desprendido
                    .correr(tmux, {"-S", socket, "-f", "/dev/null", "new-session", "-d", "-s",
                                   "e2e", "-x", "80", "-y", "24", "/bin/sh"})
                    .has_value());
    // The session runs in a second window, in a pane that is not the active one.
    const std::string creado =
        enTmux({"new-window", "-d", "-t", "e2e", "-P", "-F", "#{pane_id} #{pane_pid}",
                (dir_.ruta() / "stub" / "claude").string()});
    // tmux prints the pane and its process as in "%1 4321": the part before the blank names the
    // pane, the rest is the process id.
    const auto blanco = creado.find(' ');
    ASSERT_NE(blanco, std::string::npos) << creado;
    const std::string panel = creado.substr(0, blanco);
    const pid_t pid = std::stoi(creado.substr(blanco + 1));
    // Without -d the new pane becomes the active one of its window, while the window itself was
    // created with -d and is not the current one. Both flags are therefore 0, and the opening has
    // two things to change.
    enTmux({"split-window", "-t", panel, "/bin/sh"});
    ASSERT_EQ(enTmux({"display-message", "-p", "-t", panel, "#{window_active}#{pane_active}"}),
              "00");

    Session s;
    s.cwd = "/";
    s.liveState = LiveState::idle;
    s.sessionId = sesionId;
    // The process id is what ties the session to its tmux pane; the pane itself is not passed on.
    s.pid = pid;
    const auto sistema = std::make_shared<const SistemaLinux>(SistemaLinux::delProceso());
    const auto todas = terminalesLinux(sistema);
    const Textos textos(Idioma::en);
    // No client shows the tmux session yet: the user is told how to attach.
    const auto sinCliente = decidirApertura(s, todas.front(), todas, EjecutorDeProcesos{}, textos,
                                            std::make_shared<BuscadorDeAnfitrionLinux>(sistema));
    // The server is running but has no client, so there is no window to raise and an error with
    // instructions is expected instead of commands.
    const auto* error = std::get_if<DecisionDeApertura::Error>(&sinCliente.caso);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->texto, "the session runs in the tmux session e2e, which no tmux client "
                            "shows; attach to it with: tmux -S " +
                                socket + " attach -t e2e");

    // A client in an xterm window, and another xterm in front of it.
    ASSERT_TRUE(
        desprendido
            .lanzarVentana("/usr/bin/xterm", {"-e", tmux, "-S", socket, "attach", "-t", "e2e"})
            .has_value());
    // xterm starts on its own time, and the stoi below would throw on an empty list.
    ASSERT_TRUE(esperar([&] { return !enTmux({"list-clients", "-F", "#{client_pid}"}).empty(); }));
    const pid_t cliente = std::stoi(enTmux({"list-clients", "-F", "#{client_pid}"}));
    std::string ventanaDelCliente;
    // xterm sets WINDOWID for the programs it starts, so the environment of the tmux client tells
    // which window shows it.
    for (const auto& v :
         partirEnNulos(leerArchivo("/proc/" + std::to_string(cliente) + "/environ"))) {
        if (v.starts_with("WINDOWID=")) {
            // "WINDOWID=" has 9 characters; what follows is a decimal number, the form xdotool
            // prints too.
            ventanaDelCliente = v.substr(9);
        }
    }
    ASSERT_FALSE(ventanaDelCliente.empty());
    ASSERT_TRUE(desprendido.lanzarVentana("/usr/bin/xterm", {"-e", "/bin/sh"}).has_value());
    ASSERT_TRUE(esperar([&] { return ventanasXterm().size() == 2; }));
    // The client's window must have lost the focus first, or finding it active at the end would
    // prove nothing.
    ASSERT_TRUE(esperar([&] {
        return sinFinDeLinea(salidaDe("/usr/bin/xdotool", {"getactivewindow"})) !=
               ventanaDelCliente;
    }));

    // The resolved terminal is kitty: the host found through tmux decides.
    const auto decision = decidirApertura(s, todas.front(), todas, EjecutorDeProcesos{}, textos,
                                          std::make_shared<BuscadorDeAnfitrionLinux>(sistema));
    const auto* correr = std::get_if<DecisionDeApertura::Correr>(&decision.caso);
    ASSERT_NE(correr, nullptr);
    EXPECT_EQ(ejecutarComandos(correr->comandos, desprendido, textos), std::nullopt);

    // Both flags have gone from 0 to 1: the session's window is the current one and its pane is
    // the active one.
    EXPECT_EQ(enTmux({"display-message", "-p", "-t", panel, "#{window_active}#{pane_active}"}),
              "11");
    // The attached client itself now shows the pane, not just the tmux session.
    EXPECT_EQ(enTmux({"list-clients", "-F", "#{pane_id}"}), panel);
    // The window manager handles the request after the command has returned, so this is awaited
    // and not checked once.
    EXPECT_TRUE(esperar([&] {
        return sinFinDeLinea(salidaDe("/usr/bin/xdotool", {"getactivewindow"})) ==
               ventanaDelCliente;
    })) << "the client's xterm was not raised";
}

} // namespace
} // namespace tessary

namespace tessary {
namespace {

// Another machine's session: Return opens xterm here running ssh -t, and that
// machine's tessary-cli resumes it there, in its directory, through its login shell.
TEST_F(Escritorio, AnotherMachinesSessionIsResumedThereOverSshInXterm) {
    // The fixture has already checked its own programs; the SSH ones are checked here because no
    // other test needs them.
    if (!prueba::haySshd()) {
        GTEST_SKIP() << "openssh-server and openssh-client (scripts/install-deps installs them)";
    }
    prueba::ServidorSsh servidor(dir_.ruta() / "ssh");
    // A reference to a machine of `servidor`, so the server object has to live as long as it is
    // used.
    auto& lejos = servidor.maquina("lejos");
    prueba::ServidorSsh::conTessary(lejos);
    ASSERT_TRUE(servidor.arrancar()) << servidor.registro();
    // Here, the login shell finds the test's ssh first; there, its own login
    // shell's profile puts that machine's claude on PATH.
    dir_.escribir("home/.profile",
                  "PATH=" + comillasDeShell(servidor.path().string()) + ":$PATH; export PATH\n");
    // The other machine is simulated on this one and shares its file system, so the test can read
    // directly what the remote claude records.
    const fs::path registro = dir_.ruta() / "remoto.reg";
    const fs::path stub = lejos.hogar / "stub";
    fs::create_directories(stub);
    std::ofstream(stub / "claude") << "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > "
                                   << comillasDeShell(registro.string() + ".tmp") << "\nmv "
                                   << comillasDeShell(registro.string() + ".tmp") << " "
                                   << comillasDeShell(registro.string()) << "\nexec sleep 600\n";
    // A file created through a stream is not executable, and the shell would not run the script
    // without this.
    fs::permissions(stub / "claude", fs::perms::owner_all);
    // Which file a login shell reads depends on the account's shell: sh takes .profile, bash
    // prefers .bash_profile and zsh reads .zprofile. Writing all three makes the test independent
    // of that shell.
    for (const char* perfil : {".profile", ".bash_profile", ".zprofile"}) {
        std::ofstream(lejos.hogar / perfil)
            << "PATH=" << comillasDeShell(stub.string()) << ":$PATH; export PATH\n";
    }
    const fs::path cwd = dir_.ruta() / "alli" / "proyecto 'remoto'";
    fs::create_directories(cwd);
    std::ofstream(lejos.estado / "history.jsonl");
    fs::create_directories(lejos.estado / "projects" / "-alli");
    // The transcript goes into the other machine's state directory, so it is the tessary-cli over
    // there that has to find the session and its directory.
    std::ofstream(lejos.estado / "projects" / "-alli" / (sesionId + ".jsonl"))
        << "{\"type\":\"user\",\"cwd\":" << comillasJson(cwd.string()) << ",\"sessionId\":\""
        << sesionId << "\",\"message\":{\"role\":\"user\",\"content\":\"hola\"}}\n";

    Session s;
    s.cwd = cwd.string();
    s.sessionId = sesionId;
    // The same name that was given to `servidor.maquina`; it makes the session a remote one.
    // Neither a process id nor a live state is set.
    s.maquina = "lejos";
    s.titulo = "far away";
    const auto sistema = std::make_shared<const SistemaLinux>(SistemaLinux::delProceso());
    const auto todas = terminalesLinux(sistema);
    const Textos textos(Idioma::en);
    const auto decision = decidirApertura(s, todas.back(), todas, EjecutorDeProcesos{}, textos,
                                          std::make_shared<BuscadorDeAnfitrionLinux>(sistema));
    const auto* correr = std::get_if<DecisionDeApertura::Correr>(&decision.caso);
    ASSERT_NE(correr, nullptr);
    // One local command is enough, since ssh runs inside the xterm window.
    ASSERT_EQ(correr->comandos.size(), 1u);
    EXPECT_EQ(correr->comandos.front().ejecutable, "/usr/bin/xterm");
    EXPECT_EQ(ejecutarComandos(correr->comandos, EjecutorDesprendido{}, textos), std::nullopt);

    ASSERT_TRUE(esperar([&] { return fs::exists(registro); }))
        << "claude never ran on the other machine\n"
        << servidor.registro();
    // The directory with its quotes and blank has come through the local shell, ssh and the remote
    // login shell in one piece.
    EXPECT_EQ(partirEnNulos(leerArchivo(registro)),
              (std::vector<std::string>{cwd.string(), "-r", sesionId}));
    // The remote claude sleeps on, so the window that holds the connection must still be open.
    EXPECT_FALSE(ventanasXterm().empty());
}

} // namespace
} // namespace tessary
