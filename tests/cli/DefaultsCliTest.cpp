#include "ApoyoCli.hpp"

#include "core/opening/CatalogoDeTerminales.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessary {
namespace {

using prueba::EntornoCli;

TEST(DefaultsCli, WriteReadDelete) {
    const EntornoCli e;
    struct Paso {
        std::vector<std::string> args;
        int codigo;
        std::string salida;
    };
    const Paso pasos[] = {
        {{"defaults", "read", "tessary.idioma"}, 1, ""},
        {{"defaults", "write", "tessary.idioma", "es"}, 0, ""},
        {{"defaults", "read", "tessary.idioma"}, 0, "es\n"},
        {{"defaults", "write", "tessary.terminalElegida", "-string", "-bool"}, 0, ""},
        {{"defaults", "read", "tessary.terminalElegida"}, 0, "-bool\n"},
        {{"defaults", "write", "lumbrack.panelMostradoEnPrimerArranque", "-bool", "true"}, 0, ""},
        {{"defaults", "read", "lumbrack.panelMostradoEnPrimerArranque"}, 0, "1\n"},
        {{"defaults", "write", "lumbrack.panelMostradoEnPrimerArranque", "-bool", "NO"}, 0, ""},
        {{"defaults", "read", "lumbrack.panelMostradoEnPrimerArranque"}, 0, "0\n"},
        {{"defaults", "write", "tessary.idioma", "true"}, 0, ""},
        {{"defaults", "read", "tessary.idioma"}, 0, "true\n"},
        {{"defaults", "delete", "tessary.idioma"}, 0, ""},
        {{"defaults", "read", "tessary.idioma"}, 1, ""},
        {{"defaults", "delete", "tessary.idioma"}, 1, ""},
        {{"defaults", "read", "tessary.terminalElegida"}, 0, "-bool\n"},
    };
    for (const auto& p : pasos) {
        const auto r = e.correr(p.args);
        EXPECT_EQ(r.codigo, p.codigo) << p.args[1] << " " << p.args[2] << ": " << r.errores;
        EXPECT_EQ(r.salida, p.salida) << p.args[1] << " " << p.args[2];
        if (p.codigo == 1) {
            EXPECT_EQ(r.errores, "tessary-cli: defaults: the key " + p.args[2] + " is not set\n");
        }
    }
    // Kept where the tray app reads it, with the types apart.
    PreferenciasEnArchivo guardadas(e.preferencias());
    EXPECT_EQ(guardadas.leer("lumbrack.panelMostradoEnPrimerArranque"), ValorDePreferencia(false));
    EXPECT_EQ(guardadas.leer("tessary.terminalElegida"), ValorDePreferencia(std::string("-bool")));
}

TEST(DefaultsCli, UsageErrorsChangeNothing) {
    const EntornoCli e;
    const std::vector<std::vector<std::string>> malos = {
        {"defaults"},
        {"defaults", "read"},
        {"defaults", "read", "a", "b"},
        {"defaults", "write", "k"},
        {"defaults", "write", "k", "-bool", "maybe"},
        {"defaults", "write", "k", "-string"},
        {"defaults", "write", "k", "-int", "3"},
        {"defaults", "frob", "k"},
        {"defaults", "write", "", "v"},
    };
    for (const auto& args : malos) {
        EXPECT_EQ(e.correr(args).codigo, 2) << args.size();
    }
    EXPECT_FALSE(std::filesystem::exists(e.preferencias()));
}

TEST(DefaultsCli, WithoutXdgConfigHomeTheStoreIsUnderHome) {
    EntornoCli e;
    e.extra = {"XDG_CONFIG_HOME="};
    ASSERT_EQ(e.correr({"defaults", "write", "tessary.idioma", "es"}).codigo, 0);
    EXPECT_TRUE(std::filesystem::exists(e.hogar() / ".config" / "tessary" / "preferencias.json"));
    EXPECT_FALSE(std::filesystem::exists(e.preferencias()));
}

#ifndef __APPLE__
// The resolution message ends with a command; typed as shown, it settles the next resolution.
TEST(DefaultsCli, TheCommandInTheResolutionMessageWorks) {
    const EntornoCli e;
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", e.configuracion().c_str(), 1), 0);
    const std::set<std::string> instaladas{"com.mitchellh.ghostty", "com.apple.Terminal"};
    const CatalogoDeTerminales catalogo(
        {std::make_shared<const prueba::TerminalFalsa>("com.googlecode.iterm2", "iTerm2", true,
                                                       &instaladas),
         std::make_shared<const prueba::TerminalFalsa>("com.mitchellh.ghostty", "Ghostty", false,
                                                       &instaladas),
         std::make_shared<const prueba::TerminalFalsa>("com.apple.Terminal", "Terminal", true,
                                                       &instaladas)},
        [] { return std::optional<std::string>(); });

    const auto antes = catalogo.resolver();
    ASSERT_FALSE(antes.has_value());
    const std::string& mensaje = antes.error().mensaje;
    const std::size_t donde = mensaje.find("Pick one: ");
    ASSERT_NE(donde, std::string::npos) << mensaje;
    const std::string comando = mensaje.substr(donde + 10);
    EXPECT_EQ(comando, "tessary-cli defaults write tessary.terminalElegida -string "
                       "com.mitchellh.ghostty");

    const std::string directorio = std::filesystem::path(TESSARY_CLI).parent_path().string();
    const auto r = EjecutorDeProcesos{}.correr(
        "/usr/bin/env",
        {"HOME=" + e.hogar().string(), "XDG_CONFIG_HOME=" + e.configuracion().string(),
         "PATH=" + directorio + ":/usr/bin:/bin", "/bin/sh", "-c", comando});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->codigo, 0) << r->salida;

    const auto despues = catalogo.resolver();
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(despues.has_value()) << despues.error().mensaje;
    EXPECT_EQ(despues->terminal->identificador(), "com.mitchellh.ghostty");
    EXPECT_EQ(despues->origen, OrigenDeLaTerminal::eleccionDeLaPersona);
}
#endif

} // namespace
} // namespace tessary
