// What every command shares: its help, the version, checked writes to
// stdout, and text fitted to the terminal it is shown on.

#include "ApoyoCli.hpp"

#include "core/Version.hpp"
#include "core/text/Graficos.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>

#include <sstream>

namespace tessary {
namespace {

using prueba::EntornoCli;

const char* const comandos[] = {"list", "plan", "open", "terminals", "defaults"};

TEST(SalidaCli, EachCommandHasItsHelp) {
    const EntornoCli e;
    for (const char* c : comandos) {
        const auto porHelp = e.correr({"help", c});
        const auto porOpcion = e.correr({c, "--help"});
        EXPECT_EQ(porHelp.codigo, 0) << c;
        EXPECT_TRUE(porHelp.salida.starts_with(std::string("usage: tessary-cli ") + c))
            << porHelp.salida;
        // Both ways of asking for help must print the same bytes, so neither can drift from the
        // other.
        EXPECT_EQ(porHelp.salida, porOpcion.salida) << c;
        EXPECT_EQ(porOpcion.codigo, 0) << c;
    }
    EXPECT_EQ(e.correr({"help"}).salida, e.correr({"--help"}).salida);
    EXPECT_EQ(e.correr({"help", "frob"}).codigo, 2);
    EXPECT_EQ(e.correr({"--frob"}).codigo, 2);
    const auto version = e.correr({"--version"});
    EXPECT_EQ(version.codigo, 0);
    EXPECT_EQ(version.salida, "tessary-cli " + std::string(versionDeTessary) + "\n");
}

// A usage error points to the help that describes what went wrong.
TEST(SalidaCli, AUsageErrorPointsToItsCommandsHelp) {
    const EntornoCli e;
    // Pairs a wrong command line with the command whose help it should point to. An empty name
    // stands for the general help, as for an unknown command or for help given two names.
    const std::pair<std::vector<std::string>, std::string> casos[] = {
        {{"list", "--bogus"}, "list"},           {{"plan"}, "plan"},
        {{"open", "a", "--bogus"}, "open"},      {{"terminals", "x"}, "terminals"},
        {{"defaults", "frob", "k"}, "defaults"}, {{"frob"}, ""},
        {{"help", "plan", "list"}, ""},
    };
    for (const auto& [args, comando] : casos) {
        const auto r = e.correr(args);
        EXPECT_EQ(r.codigo, 2) << args[0];
        // {"plan"} must end with "Run 'tessary-cli plan --help' for usage." and {"frob"} with "Run
        // 'tessary-cli --help' for usage."
        const std::string ayuda = comando.empty() ? "--help" : comando + " --help";
        EXPECT_TRUE(r.errores.ends_with("\nRun 'tessary-cli " + ayuda + "' for usage.\n"))
            << r.errores;
    }
}

TEST(SalidaCli, AFailedWriteToStdoutIsAnError) {
    EntornoCli e;
    // Stored while stdout still works, so that the defaults commands below have something to
    // print.
    ASSERT_EQ(e.correr({"defaults", "write", "tessary.idioma", "es"}).codigo, 0);
    // Every write to /dev/full fails with ENOSPC, which is where the expected "No space left on
    // device" comes from.
    e.salidaA = "/dev/full";
    const std::vector<std::vector<std::string>> casos = {
        {"list"},
        {"list", "--json"},
        {"--help"},
        {"help", "plan"},
        {"--version"},
        {"terminals"},
        {"defaults", "list"},
        {"defaults", "read", "tessary.idioma"},
        // A macOS plan: on Linux its directory is not checked, so it always has output.
        {"plan", "3f2a", "--terminal", "macos:com.apple.Terminal"},
        {"plan", "zzz", "--json"},
    };
    for (const auto& args : casos) {
        const auto r = e.correr(args);
        // The code is 1 even for commands that otherwise succeed. For plan zzz --json, whose own
        // error goes to stdout, the write error is what gets reported.
        EXPECT_EQ(r.codigo, 1) << args.front() << " " << args.back();
        EXPECT_EQ(r.errores, "tessary-cli: write error: No space left on device\n")
            << args.front() << " " << args.back();
    }
}

// A reader that went away is not worth a message, even when SIGPIPE is ignored.
TEST(SalidaCli, AClosedPipeIsNotReported) {
    // An ignored signal stays ignored in child processes, so the tool sees a failed write instead
    // of being killed by SIGPIPE. The first reader takes nothing, the second a single byte.
    const auto r = EjecutorDeProcesos{}.correr(
        "/bin/sh", {"-c", "trap '' PIPE; \"$0\" --help | :; \"$0\" --help | head -c1 >/dev/null",
                    TESSARY_CLI});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->codigo, 0);
    EXPECT_EQ(r->salida, "");
}

// `list` as a terminal of `columnas` columns shows it, with TERM=`term`.
std::string listaEnTerminal(unsigned short columnas, const std::string& term) {
    int maestro = -1;
    int esclavo = -1;
    struct winsize ws {};
    ws.ws_col = columnas;
    ws.ws_row = 24;
    if (::openpty(&maestro, &esclavo, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    // An empty configuration directory, so no stored preference of the user affects the list.
    prueba::DirectorioTemporal hogar;
    std::vector<std::string> entorno = {
        "CLAUDE_CONFIG_DIR=" TESSARY_TEST_DATA "/estado-basico", "HOME=/home/dev",
        "XDG_CONFIG_HOME=" + hogar.ruta().string(), "TERM=" + term, "PATH=/usr/bin:/bin"};
    // Holds pointers into the strings of entorno, which must therefore stay alive and unchanged
    // until the spawn. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> envp;
    for (auto& v : entorno) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    std::string programa = TESSARY_CLI;
    std::string lista = "list";
    char* argv[] = {programa.data(), lista.data(), nullptr};
    // The child carries these out in order: its stdout becomes the terminal, its stderr is
    // discarded, and the master side is closed, as only the parent reads it.
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, esclavo, 1);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&acciones, maestro);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so 0 is the only success.
    const int r = posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    ::close(esclavo);
    // The slave has to be closed here before reading: with a copy open in this process, the read
    // would go on waiting after the child had ended.
    std::string salida;
    if (r == 0) {
        char bloque[4096];
        ssize_t n;
        // EIO once the child has gone and the last writer closed.
        while ((n = ::read(maestro, bloque, sizeof bloque)) > 0) {
            salida.append(bloque, static_cast<std::size_t>(n));
        }
        ::waitpid(pid, nullptr, 0);
    } else {
        ADD_FAILURE() << "cannot start the tool";
    }
    ::close(maestro);
    // The terminal turns each \n into \r\n on output; dropping the \r lets the tests compare plain
    // lines.
    std::string sinRetornos;
    for (char c : salida) {
        if (c != '\r') {
            sinRetornos += c;
        }
    }
    return sinRetornos;
}

// Skips from each ESC to the m that ends its colour sequence; i is left on the m and the loop's
// increment steps past it. "\x1b[1mab\x1b[0m" gives "ab".
std::string sinColores(const std::string& t) {
    std::string r;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\x1b') {
            i = t.find('m', i);
            continue;
        }
        r += t[i];
    }
    return r;
}

TEST(SalidaCli, OnATerminalLinesFitItsWidth) {
    for (unsigned short ancho : {200, 60, 40, 24, 10}) {
        const std::string salida = listaEnTerminal(ancho, "xterm");
        // Colours are taken out first, since they use no columns on the screen but would be
        // counted as text.
        std::istringstream lineas(sinColores(salida));
        std::size_t cuantas = 0;
        for (std::string l; std::getline(lineas, l); ++cuantas) {
            EXPECT_LE(texto::columnas(l), ancho) << ancho << ": " << l;
        }
        // Three lines at every width: a narrow terminal shortens lines but neither wraps nor drops
        // any.
        EXPECT_EQ(cuantas, 3u) << salida;
        // With 200 columns nothing needs cutting, so the accented title must appear whole.
        if (ancho == 200) {
            EXPECT_NE(salida.find("Arreglar el men\u00FA del caf\u00E9"), std::string::npos);
        }
        if (ancho == 40) {
            // The title is cut with an ellipsis; a short directory stays whole.
            EXPECT_NE(sinColores(salida).find("\u2026  ~/caf\u00E9\n"), std::string::npos)
                << salida;
        }
    }
}

TEST(SalidaCli, ColoursOnlyWhereTheTerminalShowsThem) {
    EXPECT_NE(listaEnTerminal(100, "xterm").find("\x1b["), std::string::npos);
    const std::string tonta = listaEnTerminal(100, "dumb");
    // On a dumb terminal the list must still be printed, so the absence of ESC cannot come from
    // empty output.
    EXPECT_EQ(tonta.find("\x1b"), std::string::npos) << tonta;
    EXPECT_NE(tonta.find("Login fix for Safari"), std::string::npos) << tonta;
}

} // namespace
} // namespace tessary
