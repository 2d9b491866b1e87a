#include "ApoyoCli.hpp"

#include "core/text/Textos.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using prueba::EntornoCli;
using prueba::sesionA;
using prueba::sesionB;

// An osascript stand-in that records its arguments and then runs `luego`.
std::string osascriptFalso(const EntornoCli& e, const std::string& luego) {
    return e.dir
        .escribir("osascript",
                  "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + (e.dir.ruta() / "args").string() +
                      "'\n" + luego + "\n",
                  true)
        .string();
}

TEST(AbrirCli, OpensInTerminalThroughOsascript) {
    struct Caso {
        const char* nombre;
        std::string luego;
        int codigo;
        std::string errores; // after the stand-in's path
    };
    const Caso casos[] = {
        {"success", "echo 'tab 1 of window id 7'; exit 0", 0, ""},
        {"failure with only white space", "printf '  \\n\\t\\n' >&2; exit 1", 1,
         " exited with code 1: (no output)\n"},
        {"failure with a reason", "echo 'execution error: Terminal got an error (-600)'; exit 1", 1,
         " exited with code 1: execution error: Terminal got an error (-600)\n"},
    };
    for (const auto& c : casos) {
        EntornoCli e;
        const std::string osascript = osascriptFalso(e, c.luego);
        e.extra = {"TESSARY_OSASCRIPT=" + osascript};
        const auto r = e.correr({"open", "3f2a", "--terminal", "com.apple.terminal"});
        EXPECT_EQ(r.codigo, c.codigo) << c.nombre << ": " << r.errores;
        EXPECT_EQ(r.salida, "") << c.nombre;
        EXPECT_EQ(r.errores, c.errores.empty() ? "" : osascript + c.errores) << c.nombre;
        EXPECT_EQ(prueba::partirEnNulos(prueba::leerArchivo(e.dir.ruta() / "args")),
                  (std::vector<std::string>{
                      "-e", "tell application \"Terminal\"\n  activate\n  do script \"cd "
                            "'/tmp/it'\\\\''s here' && claude -r '" +
                                sesionA + "'\"\nend tell"}))
            << c.nombre;
    }
}

TEST(AbrirCli, AnOsascriptThatCannotBeLaunched) {
    EntornoCli e;
    const std::string falta = (e.dir.ruta() / "no-such-osascript").string();
    e.extra = {"TESSARY_OSASCRIPT=" + falta};
    const auto r = e.correr({"open", sesionB, "--terminal", "com.mitchellh.ghostty"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(r.errores, "Could not launch " + falta + ": No such file or directory\n");
}

TEST(AbrirCli, ARunningSessionWithoutATerminalIsANotice) {
    EntornoCli e;
    const std::string osascript = osascriptFalso(e, "exit 0");
    e.extra = {"TESSARY_OSASCRIPT=" + osascript};
    const prueba::ProcesoVivo vivo;
    ASSERT_GT(vivo.pid(), 0);
    prueba::marcarViva(e.copiarEstado(), sesionB, "/tmp/two", vivo.pid());
    const auto r = e.correr({"open", sesionB, "--terminal", "com.apple.Terminal"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(r.errores, std::string(Textos(Idioma::en).vivaSinTty) + "\n");
    EXPECT_FALSE(std::filesystem::exists(e.dir.ruta() / "args")) << "nothing is run";
}

TEST(AbrirCli, UnknownSessionsAndUsage) {
    const EntornoCli e;
    const auto r = e.correr({"open", "3f2"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("'3f2' matches 2 sessions"), std::string::npos) << r.errores;
    EXPECT_EQ(e.correr({"open"}).codigo, 2);
    EXPECT_EQ(e.correr({"open", "a", "b"}).codigo, 2);
}

} // namespace
} // namespace tessary
