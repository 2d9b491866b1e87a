/*
 * Runs the tool's open command as a child process and checks its exit code, its messages and the
 * exact arguments the chosen terminal program receives. Where a terminal is needed, a fake one is
 * put first on PATH; it writes its own arguments to a file named args in the test's temporary
 * directory. That file is the shared evidence: its content is compared with the words plan prints,
 * and its absence shows that nothing was run. The fake has to be set up before the tool runs,
 * because the child's PATH comes from the environment's extra list.
 */
#include "ApoyoCli.hpp"

#include "core/i18n/Textos.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using prueba::EntornoCli;
using prueba::sesionA;
using prueba::sesionB;

#ifndef __APPLE__
// A terminal program on PATH that records its arguments and then runs
// `luego`; open runs it as plan shows it.
std::string terminalFalsa(EntornoCli& e, const std::string& programa, const std::string& luego,
                          const std::string& interprete = "/bin/sh") {
    const auto bin = e.dir.ruta() / "bin";
    std::filesystem::create_directories(bin);
    const auto ruta = bin / programa;
    // Each argument ends in a NUL, so words with spaces or newlines stay apart when read back. The
    // arguments are recorded before `luego` runs, so a terminal that then fails still leaves its
    // record.
    std::ofstream(ruta) << "#!" << interprete << "\nprintf '%s\\0' \"$0\" \"$@\" > '"
                        << (e.dir.ruta() / "args").string() << "'\n"
                        << luego << "\n";
    std::filesystem::permissions(ruta, std::filesystem::perms::owner_all);
    // This replaces the whole list, so anything a test put in extra earlier is lost. The fake's
    // directory comes first to win over an installed terminal of the same name.
    e.extra = {"PATH=" + bin.string() + ":/usr/bin:/bin"};
    return ruta.string();
}

// The program and arguments that plan prints, as a shell splits its words.
std::vector<std::string> delPlan(const EntornoCli& e, const std::string& sesion,
                                 const std::string& terminal) {
    const auto plan = e.correr({"plan", sesion, "--terminal", terminal});
    EXPECT_EQ(plan.codigo, 0) << plan.errores;
    // The plan is pasted unquoted into the script so that the shell itself undoes its quoting: a
    // printed 'a b' comes back as the single word a b.
    const auto palabras =
        EjecutorDeProcesos{}.correr("/bin/sh", {"-c", "printf '%s\\0' " + plan.salida});
    EXPECT_TRUE(palabras.has_value());
    return palabras ? prueba::partirEnNulos(palabras->salida) : std::vector<std::string>{};
}

TEST(AbrirCli, RunsThePlannedTerminal) {
    struct Caso {
        const char* nombre;
        std::string luego;
        int codigo;
        std::string errores; // after the program's path
    };
    // The second case writes its blanks to stderr and the third its reason to stdout; either way
    // open reports on its own stderr, and blank output counts as none.
    const Caso casos[] = {
        {"success", "exit 0", 0, ""},
        {"failure with only white space", "printf '  \\n\\t\\n' >&2; exit 1", 1,
         " exited with code 1: (no output)\n"},
        {"failure with a reason", "echo 'xterm: Xt error: Can'\\''t open display: :9'; exit 1", 1,
         " exited with code 1: xterm: Xt error: Can't open display: :9\n"},
    };
    for (const auto& c : casos) {
        // A new environment for each case, so an args file left by one run cannot satisfy the
        // next.
        EntornoCli e;
        e.conDirectoriosQueExisten();
        const std::string xterm = terminalFalsa(e, "xterm", c.luego);
        // The prefix 3f2a fits only the first session. The terminal is named xterm here and
        // debian-xterm for open below, so equal arguments also show that both names lead to the
        // same terminal.
        const auto esperado = delPlan(e, "3f2a", "xterm");
        ASSERT_FALSE(esperado.empty());
        EXPECT_EQ(esperado[0], xterm);
        const auto r = e.correr({"open", "3f2a", "--terminal", "debian-xterm"});
        EXPECT_EQ(r.codigo, c.codigo) << c.nombre << ": " << r.errores;
        EXPECT_EQ(r.salida, "") << c.nombre;
        EXPECT_EQ(r.errores, c.errores.empty() ? "" : xterm + c.errores) << c.nombre;
        EXPECT_EQ(prueba::partirEnNulos(prueba::leerArchivo(e.dir.ruta() / "args")), esperado)
            << c.nombre;
    }
}

TEST(AbrirCli, ATerminalThatCannotBeLaunched) {
    EntornoCli e;
    e.conDirectoriosQueExisten();
    // The script exists and is executable, but its interpreter does not, so starting it fails with
    // "No such file or directory" although the path in the message is there.
    const std::string xterm = terminalFalsa(e, "xterm", "exit 0", "/no/such/interpreter");
    const auto r = e.correr({"open", sesionB, "--terminal=xterm"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(r.errores, "Could not launch " + xterm + ": No such file or directory\n");
}

TEST(AbrirCli, TheMacOsTerminalsAreNeverRunHere) {
    EntornoCli e;
    terminalFalsa(e, "osascript", "exit 0");
    // The second spelling checks that the macos: prefix is recognised in capitals too.
    for (const char* terminal : {"macos:com.apple.Terminal", "MACOS:com.mitchellh.ghostty"}) {
        const auto r = e.correr({"open", sesionA, "--terminal", terminal});
        EXPECT_EQ(r.codigo, 1) << terminal;
        EXPECT_NE(r.errores.find("cannot run on this system"), std::string::npos) << r.errores;
    }
    EXPECT_FALSE(std::filesystem::exists(e.dir.ruta() / "args")) << "nothing is run";
}

TEST(AbrirCli, ARunningSessionWithoutATerminalIsANotice) {
    EntornoCli e;
    terminalFalsa(e, "xterm", "exit 0");
    const prueba::ProcesoVivo vivo;
    ASSERT_GT(vivo.pid(), 0);
    // copiarEstado also points the environment at the copy, so the tool sees the session file
    // written here and the fixture stays as it was. `vivo` has to outlive the run below, since its
    // destructor kills the process.
    prueba::marcarViva(e.copiarEstado(), sesionB, "/tmp/two", vivo.pid());
    const auto r = e.correr({"open", sesionB, "--terminal", "xterm"});
    EXPECT_EQ(r.codigo, 1);
    // The panel's copy key means nothing here: the id is given instead.
    EXPECT_EQ(r.errores, "The session is alive but has no controlling terminal; there is nowhere "
                         "to focus. Its id is " +
                             sesionB + ".\n");
    EXPECT_FALSE(std::filesystem::exists(e.dir.ruta() / "args")) << "nothing is run";
}
#endif

TEST(AbrirCli, UnknownSessionsAndUsage) {
    const EntornoCli e;
    const auto r = e.correr({"open", "3f2"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("'3f2' matches 2 sessions"), std::string::npos) << r.errores;
    // A badly formed command line exits with 2, unlike the ambiguous id above, which exits with 1.
    // An option that plan accepts, --json, is still an error for open.
    EXPECT_EQ(e.correr({"open"}).codigo, 2);
    EXPECT_EQ(e.correr({"open", "a", "--bogus"}).codigo, 2);
    EXPECT_EQ(e.correr({"open", sesionA, "--json"}).codigo, 2);
}

} // namespace
} // namespace tessary
