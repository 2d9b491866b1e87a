/*
 * Checks how a catalogue settles on one terminal, or on an error message when it cannot. A
 * catalogue is built from a list of fake terminals that share a set of installed identifiers, plus
 * two callbacks that supply the system handler and the stored choice. A table drives resolver()
 * through the precedence of these inputs. Further tests change the inputs between calls to show
 * that they are read again, and store a choice through an in-memory store to show what is kept
 * under the key.
 */
#include "core/opening/CatalogoDeTerminales.hpp"

#include "support/ApoyoDeApertura.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tessary {
namespace {

using prueba::TerminalFalsa;

const std::string iterm = "com.googlecode.iterm2";
const std::string ghostty = "com.mitchellh.ghostty";
const std::string apple = "com.apple.Terminal";

// The three supported terminals, in catalogue order, installed as `instaladas` says.
ListaDeTerminales conocidas(const std::set<std::string>& instaladas) {
    // The fakes keep the address of the caller's set, so the set must outlive the list, and a
    // later insert into it changes what counts as installed.
    return {std::make_shared<const TerminalFalsa>(iterm, "iTerm2", true, &instaladas),
            std::make_shared<const TerminalFalsa>(ghostty, "Ghostty", false, &instaladas),
            std::make_shared<const TerminalFalsa>(apple, "Terminal", true, &instaladas)};
}

// The precedence is a non-empty stored choice, then the system handler if it is installed, then a
// sole installed terminal. A stored choice that is not installed is an error and does not fall
// through to the handler. With {iterm, apple} installed, choice apple and handler iterm, the
// result is apple with origin eleccionDeLaPersona.
TEST(CatalogoDeTerminales, Resolution) {
    using O = OrigenDeLaTerminal;
    struct Caso {
        const char* nombre;
        std::set<std::string> instaladas;
        std::optional<std::string> eleccion;
        std::optional<std::string> manejador;
        // Either the terminal and why, or the failure's message.
        std::optional<std::string> terminal;
        // Compared only in rows that expect a terminal; in the failing rows unicaInstalada merely
        // fills the field.
        O origen;
        std::string mensaje;
    };
#ifdef __APPLE__
    // Middle of the message for several candidates. It follows the list of installed names and
    // precedes the command that picks the first of them, so its wording must match the platform
    // branch that is built.
    const std::string varias =
        ") and the system has none registered as the handler for shell scripts. Pick one: ";
#else
    const std::string varias = ") and the desktop names none of them as its terminal. Pick one: ";
#endif
    // Identifiers match whatever their letter case: "COM.Apple.terminal" selects
    // com.apple.Terminal, and the result carries the catalogue's spelling. Messages list the
    // installed terminals in catalogue order and quote a failed choice as it was stored.
    const Caso casos[] = {
        {"nothing installed names every known terminal",
         {},
         apple,
         apple,
         {},
         O::unicaInstalada,
         "Tessary found no known terminal installed (it looks for iTerm2, Ghostty, Terminal). "
         "Without a terminal there is nowhere to open the session."},
        {"stored choice", {iterm, apple}, apple, iterm, apple, O::eleccionDeLaPersona, ""},
        {"stored choice in another letter case",
         {iterm, apple},
         "COM.Apple.terminal",
         {},
         apple,
         O::eleccionDeLaPersona,
         ""},
        {"empty stored choice is no choice", {ghostty}, "", {}, ghostty, O::unicaInstalada, ""},
        {"stale choice fails even with an installed handler",
         {apple},
         iterm,
         apple,
         {},
         O::unicaInstalada,
         "The chosen terminal (com.googlecode.iterm2) is not installed. Installed: "
         "Terminal."},
        {"choice of no supported terminal quotes it",
         {iterm, apple},
         "org.vim.MacVim",
         {},
         {},
         O::unicaInstalada,
         "The chosen terminal (org.vim.MacVim) is not installed. Installed: iTerm2, "
         "Terminal."},
        {"only one installed, and it is the handler",
         {apple},
         {},
         apple,
         apple,
         O::manejadorDelSistema,
         ""},
        {"only one installed, the handler unsupported",
         {apple},
         {},
         "com.apple.TextEdit",
         apple,
         O::unicaInstalada,
         ""},
        {"only one installed, no handler",
         {ghostty},
         std::nullopt,
         {},
         ghostty,
         O::unicaInstalada,
         ""},
        {"handler among several, in another letter case",
         {iterm, ghostty, apple},
         {},
         "COM.MITCHELLH.GHOSTTY",
         ghostty,
         O::manejadorDelSistema,
         ""},
        {"several, no choice, no handler",
         {iterm, apple},
         {},
         {},
         {},
         O::unicaInstalada,
         "Several terminals are installed (iTerm2, Terminal" + varias +
             CatalogoDeTerminales::comandoParaElegir(iterm)},
        {"several, handler supported but not installed",
         {ghostty, apple},
         {},
         iterm,
         {},
         O::unicaInstalada,
         "Several terminals are installed (Ghostty, Terminal" + varias +
             CatalogoDeTerminales::comandoParaElegir(ghostty)},
        {"several, handler unsupported",
         {iterm, ghostty, apple},
         {},
         "com.example.Other",
         {},
         O::unicaInstalada,
         "Several terminals are installed (iTerm2, Ghostty, Terminal" + varias +
             CatalogoDeTerminales::comandoParaElegir(iterm)},
    };
    for (const auto& c : casos) {
        // Both callbacks capture the row by reference, which holds because the catalogue dies at
        // the end of the iteration.
        const CatalogoDeTerminales catalogo(
            conocidas(c.instaladas), [&] { return c.manejador; }, [&] { return c.eleccion; });
        const auto r = catalogo.resolver();
        if (c.terminal) {
            // The assertion has to stop the test here, since the next lines dereference r, which
            // would be undefined on an error.
            ASSERT_TRUE(r.has_value()) << c.nombre << ": " << r.error().mensaje;
            EXPECT_EQ(r->terminal->identificador(), *c.terminal) << c.nombre;
            EXPECT_EQ(r->origen, c.origen) << c.nombre;
        } else {
            ASSERT_FALSE(r.has_value()) << c.nombre;
            EXPECT_EQ(r.error().fuente, IndexSource::launcher) << c.nombre;
            EXPECT_EQ(r.error().mensaje, c.mensaje) << c.nombre;
        }
    }
}

TEST(CatalogoDeTerminales, ThePickOneCommandSuitsThisSystem) {
#ifdef __APPLE__
    // The start and the end are pinned separately, leaving the defaults domain between them open.
    EXPECT_TRUE(CatalogoDeTerminales::comandoParaElegir(iterm).starts_with("defaults write "));
    EXPECT_TRUE(CatalogoDeTerminales::comandoParaElegir(iterm).ends_with(
        " tessary.terminalElegida -string com.googlecode.iterm2"));
#else
    EXPECT_EQ(CatalogoDeTerminales::comandoParaElegir(iterm),
              "tessary-cli defaults write tessary.terminalElegida -string com.googlecode.iterm2");
#endif
}

TEST(CatalogoDeTerminales, EveryResolutionAsksAgain) {
    // The set and the choice stay shared with the catalogue, so the changes below reach it without
    // rebuilding it.
    std::set<std::string> instaladas{apple};
    std::optional<std::string> eleccion;
    int lecturas = 0;
    const CatalogoDeTerminales catalogo(
        conocidas(instaladas), [] { return std::optional<std::string>(); },
        [&] {
            // Counts reads of the stored choice, to show that a resolution does not reuse an
            // earlier answer.
            ++lecturas;
            return eleccion;
        });
    EXPECT_EQ(catalogo.resolver()->origen, OrigenDeLaTerminal::unicaInstalada);

    // Two terminals with neither a choice nor a handler are ambiguous, so the same catalogue that
    // just succeeded must now fail.
    instaladas.insert(iterm);
    EXPECT_FALSE(catalogo.resolver().has_value()) << "a second terminal appeared";
    ASSERT_EQ(catalogo.instaladas().size(), 2u);
    // The std::set sorts com.apple.Terminal before com.googlecode.iterm2, so finding iTerm2 first
    // shows that the order comes from the list.
    EXPECT_EQ(catalogo.instaladas()[0]->identificador(), iterm) << "catalogue order";

    eleccion = iterm;
    const auto r = catalogo.resolver();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->terminal->identificador(), iterm);
    // Three calls to resolver() make three reads; the calls to instaladas() in between add none.
    EXPECT_EQ(lecturas, 3);
}

TEST(CatalogoDeTerminales, ChoiceIsStoredUncheckedAndRemovedWithNone) {
    PreferenciasEnMemoria defaults;
    EXPECT_EQ(CatalogoDeTerminales::eleccionGuardada(defaults), std::nullopt);

    // Surrounding spaces and an unknown identifier are kept as given. Whether the choice can be
    // used is decided in resolver(), not when storing.
    ASSERT_TRUE(CatalogoDeTerminales::elegir(defaults, " Not.A.Terminal ").has_value());
    EXPECT_EQ(CatalogoDeTerminales::eleccionGuardada(defaults), " Not.A.Terminal ");
    EXPECT_EQ(defaults.texto("tessary.terminalElegida"), " Not.A.Terminal ");

    ASSERT_TRUE(CatalogoDeTerminales::elegir(defaults, std::nullopt).has_value());
    EXPECT_EQ(CatalogoDeTerminales::eleccionGuardada(defaults), std::nullopt);
    // Choosing none deletes the key instead of leaving an empty string behind.
    EXPECT_EQ(defaults.leer("tessary.terminalElegida"), std::nullopt);

    ASSERT_TRUE(defaults.escribir("tessary.terminalElegida", true).has_value());
    EXPECT_EQ(CatalogoDeTerminales::eleccionGuardada(defaults), std::nullopt)
        << "a value that is not a string is no choice";
}

} // namespace
} // namespace tessary
