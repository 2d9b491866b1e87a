#include "ApoyoCli.hpp"

#include "core/json/Json.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using prueba::EntornoCli;
using prueba::sesionA;
using prueba::sesionB;

const std::string programaDeA =
    R"J({"plan":"comandos","comandos":[{"ejecutable":"/usr/bin/osascript","args":["-e","tell application \"Terminal\"\n  activate\n  do script \"cd '/tmp/it'\\\\''s here' && claude -r '3f2a1c9e-8d4b-4e6f-9a7b-1c2d3e4f5a6b'\"\nend tell"]}]})J"
    "\n";

TEST(PlanCli, PrintsTheExactTerminalProgramAsJson) {
    const EntornoCli e;
    const auto r = e.correr({"plan", sesionA, "--terminal", "com.apple.Terminal", "--json"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(r.salida, programaDeA);
    EXPECT_EQ(r.errores, "");
}

TEST(PlanCli, WaysOfNamingTheSessionAndTheTerminal) {
    const EntornoCli e;
    const std::vector<std::vector<std::string>> formas = {
        {"plan", "claude:" + sesionA, "--terminal", "com.apple.Terminal", "--json"},
        {"plan", "3f2a", "--json", "--terminal", "com.apple.Terminal"},
        {"plan", "claude:3f2a1c", "--terminal", "com.apple.Terminal", "--json"},
        {"plan", "--json", "--terminal", "COM.APPLE.terminal", sesionA},
    };
    for (const auto& args : formas) {
        const auto r = e.correr(args);
        EXPECT_EQ(r.codigo, 0) << args[1] << ": " << r.errores;
        EXPECT_EQ(r.salida, programaDeA) << args[1];
    }
}

TEST(PlanCli, SessionsThatCannotBeTold) {
    const EntornoCli e;
    struct Caso {
        std::string dado;
        std::vector<std::string> nombrados;
    };
    const Caso casos[] = {
        {"3f2", {"'3f2' matches 2 sessions", sesionA, sesionB}},
        {"claude:3f2", {"'claude:3f2' matches 2 sessions"}},
        {"zzz", {"no session matches 'zzz'"}},
        {"claude:/tmp/two", {"no session matches 'claude:/tmp/two'"}},
    };
    for (const auto& c : casos) {
        const auto r = e.correr({"plan", c.dado, "--terminal", "com.apple.Terminal", "--json"});
        EXPECT_EQ(r.codigo, 1) << c.dado;
        EXPECT_EQ(r.salida, "") << c.dado;
        for (const auto& n : c.nombrados) {
            EXPECT_NE(r.errores.find(n), std::string::npos) << c.dado << ": " << r.errores;
        }
    }
    const auto sinTerminal = e.correr({"plan", sesionA, "--terminal", "org.vim.MacVim"});
    EXPECT_EQ(sinTerminal.codigo, 1);
    EXPECT_NE(sinTerminal.errores.find("'org.vim.MacVim'"), std::string::npos);
    EXPECT_EQ(e.correr({"plan"}).codigo, 2);
    EXPECT_EQ(e.correr({"plan", sesionA, "--terminal"}).codigo, 2);
}

// The text form is shell words: a shell splits it back into the exact arguments.
TEST(PlanCli, TextFormIsTheCommandAsShellWords) {
    const EntornoCli e;
    for (const char* terminal :
         {"com.apple.Terminal", "com.googlecode.iterm2", "com.mitchellh.ghostty"}) {
        const auto texto = e.correr({"plan", sesionA, "--terminal", terminal});
        ASSERT_EQ(texto.codigo, 0) << texto.errores;
        ASSERT_TRUE(texto.salida.ends_with("\n"));
        const auto palabras = EjecutorDeProcesos{}.correr(
            "/bin/sh", {"-c", "printf '%s\\0' " + texto.salida.substr(0, texto.salida.size() - 1)});
        ASSERT_TRUE(palabras.has_value());

        const auto json = e.correr({"plan", sesionA, "--terminal", terminal, "--json"});
        std::string desdeLasPalabras = R"({"plan":"comandos","comandos":[{"ejecutable":)";
        const auto partes = prueba::partirEnNulos(palabras->salida);
        ASSERT_GE(partes.size(), 1u);
        json::escribirTexto(desdeLasPalabras, partes[0]);
        desdeLasPalabras += ",\"args\":[";
        for (std::size_t i = 1; i < partes.size(); ++i) {
            desdeLasPalabras += i > 1 ? "," : "";
            json::escribirTexto(desdeLasPalabras, partes[i]);
        }
        desdeLasPalabras += "]}]}\n";
        EXPECT_EQ(desdeLasPalabras, json.salida) << terminal;
    }
}

TEST(PlanCli, ARunningSessionWithoutATerminalCannotBeFocused) {
    EntornoCli e;
    const prueba::ProcesoVivo vivo;
    ASSERT_GT(vivo.pid(), 0);
    prueba::marcarViva(e.copiarEstado(), sesionB, "/tmp/two", vivo.pid());
    const auto json = e.correr({"plan", sesionB, "--terminal", "com.apple.Terminal", "--json"});
    EXPECT_EQ(json.codigo, 0) << json.errores;
    EXPECT_EQ(json.salida, "{\"plan\":\"noSePuedeEnfocar\",\"tty\":null}\n");
    const auto texto = e.correr({"plan", sesionB, "--terminal", "com.apple.Terminal"});
    EXPECT_EQ(texto.salida,
              "nothing to run: the session is alive but has no controlling terminal\n");
}

TEST(PlanCli, AFailedResolutionIsAJsonError) {
    const EntornoCli e;
    ASSERT_EQ(e.correr({"defaults", "write", "tessary.terminalElegida", "com.example.gone"}).codigo,
              0);
    const auto r = e.correr({"plan", sesionA, "--json"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(
        r.salida.starts_with(R"({"error":{"fuente":"launcher","mensaje":"Tessary found no )") ||
        r.salida.starts_with(
            R"({"error":{"fuente":"launcher","mensaje":"The chosen terminal (com.example.gone) is no longer installed.)"))
        << r.salida;
    EXPECT_TRUE(r.salida.ends_with("\"}}\n")) << r.salida;
}

} // namespace
} // namespace tessary
