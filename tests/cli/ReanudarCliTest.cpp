// tessary-cli resume, run for real: through each login shell, with a claude
// that only the login shell's files put on PATH.

#include "ApoyoCli.hpp"

#include "core/opening/Comillas.hpp"
#include "core/platform/linux/SistemaLinux.hpp"
#include "core/text/Blancos.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tessary {
namespace {

using prueba::EntornoCli;
using prueba::sesionA;
using prueba::sesionB;

// The shells read different login files: bash and dash .profile, zsh .zprofile, fish its
// config.fish and tcsh .login. A shell added here needs its file in perfilesCon.
constexpr const char* shells[] = {"/bin/bash", "/bin/dash", "/usr/bin/zsh", "/usr/bin/fish",
                                  "/usr/bin/tcsh"};

// A home (and configuration directory) whose login files, one per shell family, put `stub` first on
// PATH.
void perfilesCon(const std::filesystem::path& hogar, const std::filesystem::path& configuracion,
                 const std::filesystem::path& stub) {
    const std::string path = comillasDeShell(stub.string());
    // Must come before the files are written, as an ofstream does not create directories and would
    // fail without a word.
    std::filesystem::create_directories(configuracion / "fish");
    std::ofstream(hogar / ".profile") << "PATH=" << path << ":$PATH; export PATH\n";
    std::ofstream(hogar / ".zprofile") << "PATH=" << path << ":$PATH; export PATH\n";
    // In fish PATH is a list, so its parts are separated by blanks and not by colons.
    std::ofstream(configuracion / "fish/config.fish") << "set -gx PATH " << path << " $PATH\n";
    std::ofstream(hogar / ".login") << "setenv PATH " << path << ":$PATH\n";
}

// The code starts at -1, so a run that could not be started does not pass for one that exited with
// 0.
struct Salida {
    int codigo = -1;
    std::string salida;
};

// `comando` with nothing of our environment but what is named, standard input
// from /dev/null (the login shell left at the end reads it and ends), and
// both output streams together.
Salida correrSolo(const EntornoCli& e, const std::string& shell,
                  const std::vector<std::string>& comando) {
    // env reads these in order: -i empties the environment, the NAME=value words fill it, and the
    // first word without an equals sign is the program to run.
    std::vector<std::string> argv = {"-i",
                                     "HOME=" + e.hogar().string(),
                                     "PATH=/usr/bin:/bin",
                                     "SHELL=" + shell,
                                     "CLAUDE_CONFIG_DIR=" + e.estado.string(),
                                     "XDG_CONFIG_HOME=" + e.configuracion().string()};
    // After -c and its script, sh takes the next word as $0 and the others as $@. A command of
    // tool, resume, 3f2a thus runs with its words intact and needs no quoting, and exec makes its
    // exit code the one returned.
    argv.insert(argv.end(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" </dev/null 2>&1"});
    argv.insert(argv.end(), comando.begin(), comando.end());
    const auto r = EjecutorDeProcesos(std::chrono::seconds(30)).correr("/usr/bin/env", argv);
    if (!r) {
        // ADD_FAILURE is used because the ASSERT macros return without a value, which a function
        // returning Salida does not allow.
        ADD_FAILURE() << r.error().descripcion;
        return {};
    }
    return {r->codigo, r->salida};
}

// Sets up a home whose login files lead to a stub claude. The stub does nothing but record its
// directory and arguments, so the tests tell from that record whether claude was started, and how.
class ReanudarCli : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sh : shells) {
            // One missing shell skips every test of the fixture, including those that use only
            // /bin/sh.
            if (!esEjecutable(sh)) {
                GTEST_SKIP() << sh << " is not installed (scripts/install-deps installs it)";
            }
        }
        e.conDirectoriosQueExisten();
        const auto stub = e.dir.ruta() / "stub";
        std::filesystem::create_directories(stub);
        // Writes $PWD and then each argument, each followed by a NUL, so a directory with a quote
        // or a blank is read back exactly.
        std::ofstream(stub / "claude")
            << "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > '" << registro().string() << "'\n";
        // Without the execute permission the shells would pass over the stub when searching PATH.
        std::filesystem::permissions(stub / "claude", std::filesystem::perms::owner_all);
        perfilesCon(e.hogar(), e.configuracion(), stub);
    }

    // As long as this file does not exist, claude has not been run.
    std::filesystem::path registro() const { return e.dir.ruta() / "claude.reg"; }

    EntornoCli e;
};

TEST_F(ReanudarCli, ResumesInTheSessionsDirectoryThroughEachLoginShell) {
    // The fixture's directory holds a single quote and a blank.
    const std::string cwd = (e.dir.ruta() / "tmp/it's here").string();
    for (const char* sh : shells) {
        // Removed before each shell; otherwise one that never reached claude would pass on the
        // record of the shell before it.
        std::filesystem::remove(registro());
        const auto r = correrSolo(e, sh, {TESSARY_CLI, "resume", "3f2a"});
        EXPECT_EQ(r.codigo, 0) << sh << ": " << r.salida;
        EXPECT_EQ(prueba::partirEnNulos(prueba::leerArchivo(registro())),
                  (std::vector<std::string>{cwd, "-r", sesionA}))
            << sh << ": " << r.salida;
    }
}

TEST_F(ReanudarCli, RefusesWhatTheLauncherRefusesBeforeRunningAnything) {
    struct Caso {
        std::string nombre;
        std::vector<std::string> args;
        int codigo;
        std::string salida;
    };
    // Only the "directory gone" case depends on this; the others fail before a directory matters.
    std::filesystem::remove_all(e.dir.ruta() / "tmp/two");
    const Caso casos[] = {
        {"no session", {"resume"}, 2, "tessary-cli: resume: which session?"},
        {"two sessions", {"resume", "3f2a", "3f2b"}, 2, "tessary-cli: resume: give one session"},
        {"ambiguous", {"resume", "3f2"}, 1, "tessary-cli: resume: '3f2' matches 2 sessions"},
        {"unknown", {"resume", "ffff"}, 1, "tessary-cli: resume: no session matches 'ffff'"},
        {"directory gone",
         {"resume", sesionB},
         1,
         "tessary-cli: resume: the directory " + (e.dir.ruta() / "tmp/two").string() +
             " no longer exists; the session cannot be resumed from there\n"},
    };
    for (const auto& c : casos) {
        std::vector<std::string> comando = {TESSARY_CLI};
        comando.insert(comando.end(), c.args.begin(), c.args.end());
        const auto r = correrSolo(e, "/bin/sh", comando);
        EXPECT_EQ(r.codigo, c.codigo) << c.nombre << ": " << r.salida;
        // Both streams arrive together, so a match at the start also proves that nothing was
        // printed before the message.
        EXPECT_TRUE(r.salida.starts_with(c.salida)) << c.nombre << ": " << r.salida;
        EXPECT_FALSE(std::filesystem::exists(registro())) << c.nombre;
    }
}

TEST_F(ReanudarCli, ARunningSessionIsNotStartedTwice) {
    const prueba::ProcesoVivo vivo;
    ASSERT_GT(vivo.pid(), 0);
    // The state now names a live pid for the session, and the refusal must quote that same pid.
    prueba::marcarViva(e.estado, sesionA, (e.dir.ruta() / "tmp/it's here").string(), vivo.pid());
    const auto r = correrSolo(e, "/bin/sh", {TESSARY_CLI, "resume", "3f2a"});
    EXPECT_EQ(r.codigo, 1) << r.salida;
    EXPECT_EQ(r.salida, "tessary-cli: resume: the session " + sesionA +
                            " is already running on this machine (pid " +
                            std::to_string(vivo.pid()) + "); it is not started a second time\n");
    EXPECT_FALSE(std::filesystem::exists(registro()));
}

// A session in a tmux pane: this terminal becomes a client of that pane.
TEST_F(ReanudarCli, ARunningSessionInTmuxIsAttachedTo) {
    const auto tmux = SistemaLinux::delProceso().programa("tmux");
    const auto script = SistemaLinux::delProceso().programa("script");
    if (!tmux || !script) {
        GTEST_SKIP() << "tmux and script (scripts/install-deps installs them)";
    }
    const EjecutorDeProcesos ejecutor;
    const std::string socket = (e.dir.ruta() / "tmux.sock").string();
    const auto tm = [&](std::vector<std::string> args) {
        // A socket of its own and an empty configuration keep this server apart from one the user
        // may be running, and leave window numbers starting at 0.
        args.insert(args.begin(), {"-f", "/dev/null", "-S", socket});
        return ejecutor.correr(*tmux, args);
    };
    ASSERT_EQ(tm({"new-session", "-d", "-s", "trabajo", "sleep", "300"})->codigo, 0);
    // With -d the first window stays the current one. The session's pane is in window 1, so a
    // client that merely attached to trabajo would show the wrong pane.
    ASSERT_EQ(tm({"new-window", "-d", "-t", "trabajo", "sleep 301"})->codigo, 0);
    const auto pane = tm({"display-message", "-p", "-t", "trabajo:1", "#{pane_pid} #{pane_id}"});
    ASSERT_TRUE(pane && pane->codigo == 0);
    // The output looks like "12345 %1": stoi stops at the blank and gives the pid, and the text
    // from the % on, trimmed, is the pane id.
    const pid_t pid = std::stoi(pane->salida);
    const std::string id(texto::recortarBlancos(pane->salida.substr(pane->salida.find('%'))));
    prueba::marcarViva(e.estado, sesionA, (e.dir.ruta() / "tmp/it's here").string(), pid);

    // `script` gives the tool a terminal of its own, as ssh -t does.
    std::thread cliente([&] {
        correrSolo(e, "/bin/sh",
                   {"/usr/bin/env", "TERM=xterm", *script, "-qec",
                    std::string(TESSARY_CLI) + " resume 3f2a", "/dev/null"});
    });
    std::string activa;
    // Waits for the client to appear, at most 100 times 50 ms, about 5 seconds. An empty list
    // means that it has not attached yet.
    for (int i = 0; i < 100 && activa.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto c = tm({"list-clients", "-F", "#{client_session} #{pane_id}"});
        activa = c ? std::string(texto::recortarBlancos(c->salida)) : "";
    }
    // Has to come before the join: ending the server is what lets the attached client, and so the
    // thread, finish.
    tm({"kill-server"});
    cliente.join();
    EXPECT_EQ(activa, "trabajo " + id) << "the client shows the session's pane";
    EXPECT_FALSE(std::filesystem::exists(registro()));
}

} // namespace
} // namespace tessary
