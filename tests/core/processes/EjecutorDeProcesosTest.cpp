/*
 * Runs real programs, mostly small /bin/sh scripts, through EjecutorDeProcesos and checks what
 * comes back. A program that ran to its end yields a result with its status, its merged output and
 * any signal, even when the status is nonzero; a failed launch or a missed deadline yields an
 * error instead. Other tests cover what the child inherits, how long the call waits and use from
 * several threads. Some tests change descriptors, signals or environment of the whole test process
 * and put them back before asserting on the result.
 */
#include "core/processes/EjecutorDeProcesos.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessary {
namespace {

const std::string sh = "/bin/sh";

// Uses the default deadline. The script is a single argument after -c, so quoting inside it is the
// shell's business alone.
std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento> correrSh(const std::string& guion) {
    return EjecutorDeProcesos{}.correr(sh, {"-c", guion});
}

using prueba::DirectorioTemporal;

TEST(EjecutorDeProcesos, CollectsOutputAndStatus) {
    struct Caso {
        const char* nombre;
        std::string guion;
        ResultadoDeEjecucion esperado;
    };
    // Doubled backslashes reach the shell's printf, which decodes them: \377 becomes the byte
    // 0xFF, invalid in UTF-8, and comes back as the three bytes EF BF BD. In the signal case
    // codigo is the signal number itself, 15, not the shell convention of 128 plus 15; senal is
    // what tells it from a plain exit 15.
    const Caso casos[] = {
        {"no output", "true", {0, ""}},
        {"output is not trimmed", "printf '  two\\nlines\\n\\n'", {0, "  two\nlines\n\n"}},
        {"error message and status",
         "echo 'no such session' >&2; exit 1",
         {1, "no such session\n"}},
        {"both streams in the order written",
         "printf a; printf b >&2; printf c; exit 3",
         {3, "abc"}},
        {"invalid UTF-8", "printf 'x\\377y'", {0, "x\xEF\xBF\xBDy"}},
        {"valid UTF-8 kept", "printf '\\303\\261'", {0, "\xC3\xB1"}},
        {"killed by a signal",
         "printf before; kill -TERM $$; printf after",
         {15, "before", SIGTERM}},
        {"exit status above 127", "exit 200", {200, ""}},
    };
    for (const auto& c : casos) {
        const auto r = correrSh(c.guion);
        ASSERT_TRUE(r.has_value()) << c.nombre << ": " << r.error().descripcion;
        EXPECT_EQ(r->codigo, c.esperado.codigo) << c.nombre;
        EXPECT_EQ(r->salida, c.esperado.salida) << c.nombre;
        EXPECT_EQ(r->senal, c.esperado.senal) << c.nombre;
    }
}

TEST(EjecutorDeProcesos, PassesArgumentsVerbatimWithThePathAsArgvZero) {
    // The shell's own command line, NULs shown as '|'.
    const std::string guion = "tr '\\000' '|' < /proc/$$/cmdline";
    const auto r = EjecutorDeProcesos{}.correr(sh, {"-c", guion, "name", "a b", "", "*"});
    ASSERT_TRUE(r.has_value()) << r.error().descripcion;
    // Each argument ends in a NUL, so the empty one appears as two bars in a row. The unexpanded *
    // shows that no extra shell came between.
    EXPECT_EQ(r->salida, sh + "|-c|" + guion + "|name|a b||*|");
}

TEST(EjecutorDeProcesos, LaunchFailuresAreErrorsWithTheirErrno) {
    DirectorioTemporal dir;
    // With no execute bit at all, exec fails with EACCES even for root, so the case does not
    // depend on who runs the tests.
    const auto noEjecutable =
        dir.escribir("not-executable", "#!/bin/sh\necho hi\n",
                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    struct Caso {
        const char* nombre;
        std::string ejecutable;
        int numero;
    };
    const Caso casos[] = {
        {"missing file", (dir.ruta() / "missing").string(), ENOENT},
        {"not executable", noEjecutable, EACCES},
        {"a directory", dir.ruta().string(), EACCES},
        // The name is used as given, never looked up in PATH.
        {"bare name", "sh", ENOENT},
    };
    for (const auto& c : casos) {
        const auto r = EjecutorDeProcesos{}.correr(c.ejecutable, {});
        ASSERT_FALSE(r.has_value()) << c.nombre;
        EXPECT_EQ(r.error().numero, c.numero) << c.nombre;
        EXPECT_EQ(r.error().descripcion, std::strerror(c.numero)) << c.nombre;
    }
}

TEST(EjecutorDeProcesos, WaitsUntilEveryHolderOfTheOutputHasClosedIt) {
    // The background subshell inherits the output and outlives its parent by about a second.
    // Returning when sh exits would lose "late"; the status is still that of sh.
    const auto r = correrSh("(sleep 1; printf late) & printf early");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->salida, "earlylate");
    EXPECT_EQ(r->codigo, 0);
}

// A stopped tmux server or a hung osascript must not hang the caller: the
// program is ended at its deadline, with what it started, and named.
TEST(EjecutorDeProcesos, AProgramThatDoesNotAnswerIsEndedAtItsDeadline) {
    const DirectorioTemporal dir;
    const std::string registro = (dir.ruta() / "pid").string();
    const EjecutorDeProcesos ejecutor(std::chrono::milliseconds(300));
    // In the first script exec keeps the shell's pid, so the recorded process is the launched
    // program itself. In the second the shell exits at once and its background sleep holds the
    // output open, so the deadline must also reach a descendant.
    for (const std::string& guion : {"echo $$ > '" + registro + "'; printf started; exec sleep 600",
                                     "sleep 600 & echo $! > '" + registro + "'; printf early"}) {
        // Without this, the second round could read the pid left by the first and pass on a
        // process already gone.
        std::filesystem::remove(registro);
        const auto r = ejecutor.correr("/bin/sh", {"-c", guion});
        ASSERT_FALSE(r.has_value()) << guion;
        EXPECT_TRUE(r.error().sinRespuesta) << guion;
        EXPECT_EQ(r.error().numero, ETIMEDOUT);
        EXPECT_EQ(r.error().descripcion, "/bin/sh did not answer within 300 ms and was stopped");
        // Stays 0 if the script never wrote its pid, which the assertion below catches.
        pid_t pid = 0;
        std::ifstream(registro) >> pid;
        ASSERT_GT(pid, 0) << guion;
        // Gone, or a zombie until whoever inherited it reaps it.
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool terminado = false;
        while (!terminado && std::chrono::steady_clock::now() < fin) {
            std::string stat;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
            // The state letter follows the command name, which is in parentheses and may itself
            // contain some, hence the search from the end. In "123 (sleep) Z" the last parenthesis
            // is at 10 and the state at 12. If the process is gone the line is empty, and npos
            // ends the loop before substr is reached.
            const auto cierre = stat.rfind(')');
            terminado = cierre == std::string::npos || stat.substr(cierre + 2, 1) == "Z";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(terminado) << "left running: " << guion;
    }
}

TEST(EjecutorDeProcesos, KeepsOutputLargerThanThePipe) {
    // A million bytes exceed a pipe's default capacity on Linux, so the child blocks unless its
    // output is read while it runs. The shell writes "end" after the pipeline finishes, which
    // fixes the order and gives 1000003 bytes.
    const auto r = correrSh("head -c 1000000 /dev/zero | tr '\\000' a; printf end >&2");
    ASSERT_TRUE(r.has_value());
    // Stops on a wrong length before two megabyte strings are compared and printed.
    ASSERT_EQ(r->salida.size(), 1000003u);
    EXPECT_EQ(r->salida, std::string(1000000, 'a') + "end");
}

TEST(EjecutorDeProcesos, ChildSeesOnlyTheStandardDescriptors) {
    // A descriptor opened without O_CLOEXEC, as a library might leave one.
    const int base = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(base, 0);
    // F_DUPFD returns the lowest free descriptor from 100 up, with close-on-exec clear. The high
    // number cannot be mistaken for one that ls opens itself.
    const int extra = ::fcntl(base, F_DUPFD, 100);
    ::close(base);
    ASSERT_GE(extra, 100);

    const auto r = EjecutorDeProcesos{}.correr("/bin/ls", {"/proc/self/fd"});
    ::close(extra);
    ASSERT_TRUE(r.has_value()) << r.error().descripcion;

    std::set<int> vistos;
    std::istringstream lineas(r->salida);
    for (std::string linea; std::getline(lineas, linea);) {
        vistos.insert(std::stoi(linea));
    }
    // ls's own descriptor for the listing is the only other one allowed.
    EXPECT_TRUE(vistos.contains(0) && vistos.contains(1) && vistos.contains(2)) << r->salida;
    // Three standard descriptors plus the one ls uses to read the directory.
    EXPECT_LE(vistos.size(), 4u) << r->salida;
    EXPECT_FALSE(vistos.contains(extra)) << r->salida;
}

TEST(EjecutorDeProcesos, InheritsEnvironmentDirectoryAndInput) {
    DirectorioTemporal dir;
    const auto entrada = dir.escribir("input", "from stdin", std::filesystem::perms::owner_all);
    ASSERT_EQ(::setenv("TESSARY_PRUEBA", "inherited value", 1), 0);
    // Keeps the original standard input, since the dup2 below replaces it for the whole test
    // process.
    const int guardada = ::dup(STDIN_FILENO);
    const int fd = ::open(entrada.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);

    // cat reads the redirected input to its end. pwd -P prints the directory with links resolved,
    // the form current_path() returns.
    const auto r = correrSh("printf '%s|%s|' \"$TESSARY_PRUEBA\" \"$(pwd -P)\"; cat");

    ::dup2(guardada, STDIN_FILENO);
    ::close(guardada);
    ::unsetenv("TESSARY_PRUEBA");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->salida,
              "inherited value|" + std::filesystem::current_path().string() + "|from stdin");
}

TEST(EjecutorDeProcesos, ChildStartsWithDefaultSignalMaskAndSigpipe) {
    // The caller blocks SIGTERM and ignores SIGPIPE; the child must not.
    sigset_t bloqueo, anterior;
    sigemptyset(&bloqueo);
    sigaddset(&bloqueo, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &bloqueo, &anterior), 0);
    struct sigaction ignorar {};
    struct sigaction previa {};
    ignorar.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignorar, &previa), 0);

    // Each script signals itself and then exits 0. An inherited block would leave SIGTERM pending,
    // and an inherited ignore would discard SIGPIPE; either way the shell would reach exit 0, so a
    // status equal to the signal number proves the defaults were restored.
    const auto terminado = correrSh("kill -TERM $$; exit 0");
    const auto tuberia = correrSh("kill -PIPE $$; exit 0");

    ::sigaction(SIGPIPE, &previa, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
    ASSERT_TRUE(terminado.has_value() && tuberia.has_value());
    EXPECT_EQ(terminado->codigo, SIGTERM);
    EXPECT_EQ(tuberia->codigo, SIGPIPE);
}

TEST(EjecutorDeProcesos, RunsConcurrentlyFromManyThreads) {
    const EjecutorDeProcesos ejecutor;
    // Sized before any thread starts and never resized; each thread appends to its own element, so
    // no lock is needed.
    std::vector<std::string> salidas(8);
    std::vector<std::thread> hilos;
    for (std::size_t i = 0; i < salidas.size(); ++i) {
        hilos.emplace_back([&, i] {
            for (int vuelta = 0; vuelta < 10; ++vuelta) {
                // The argument after the script becomes $0, so each thread expects its own index
                // back; output crossing between concurrent runs would put a foreign digit in the
                // string.
                const auto r = ejecutor.correr(sh, {"-c", "printf %s \"$0\"", std::to_string(i)});
                salidas[i] += r ? r->salida : "error";
            }
        });
    }
    for (auto& h : hilos) {
        h.join();
    }
    for (std::size_t i = 0; i < salidas.size(); ++i) {
        std::string esperado;
        for (int vuelta = 0; vuelta < 10; ++vuelta) {
            esperado += std::to_string(i);
        }
        // Thread 3, for example, must have gathered "3333333333"; a failed run would leave "error"
        // in its place.
        EXPECT_EQ(salidas[i], esperado);
    }
}

} // namespace
} // namespace tessary
