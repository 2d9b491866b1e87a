/*
 * Runs the defaults command as a child process and checks that preferences are written, read back,
 * listed and deleted, and how terminals, plan and open react to the stored terminal. Each test has
 * its own temporary configuration directory, so the store starts out missing and the runs within
 * one test build on each other through the preferences file. Some tests write that file by hand to
 * get states such as broken JSON or a repeated key. Exit code 1 stands for a refused value, an
 * unset key or an unusable store, and 2 for a badly formed command line.
 */
#include "ApoyoCli.hpp"

#include "core/opening/CatalogoDeTerminales.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessary {
namespace {

using prueba::EntornoCli;

// The steps share one store and depend on their order; adding, moving or removing one can change
// what later steps read and what the final list prints.
TEST(DefaultsCli, WriteReadDelete) {
    const EntornoCli e;
    struct Paso {
        std::vector<std::string> args;
        int codigo;
        std::string salida;
        std::string errores; // after "tessary-cli: defaults: "
    };
    // Shared by the write and the read of an unknown key; the read adds that the key is not stored
    // either. A new key in the tool changes this text.
    const std::string noEs = " is not one of Tessary's keys (tessary.idioma, "
                             "tessary.terminalElegida, tessary.avisarEspera, "
                             "lumbrack.panelMostradoEnPrimerArranque, tessary.maquinas)";
    // Refused writes must leave the stored value alone. The final list shows it: the panel key was
    // last set by a plain yes, the later "-string true" and "-bool maybe" were turned down, and it
    // still prints 1. The other two keys were deleted, so they are not listed.
    const Paso pasos[] = {
        {{"defaults", "read", "tessary.idioma"}, 1, "", "the key tessary.idioma is not set"},
        {{"defaults", "list"}, 0, "", ""},
        {{"defaults", "write", "tessary.idioma", "es"}, 0, "", ""},
        {{"defaults", "read", "tessary.idioma"}, 0, "es\n", ""},
        {{"defaults", "write", "tessary.idioma", "-string", "en"}, 0, "", ""},
        {{"defaults", "read", "tessary.idioma"}, 0, "en\n", ""},
        {{"defaults", "write", "tessary.idioma", "fr"},
         1,
         "",
         "tessary.idioma takes en or es, not 'fr'"},
        {{"defaults", "write", "tessary.idioma", "-bool", "true"},
         1,
         "",
         "tessary.idioma is a string, not a boolean"},
        {{"defaults", "write", "lumbrack.panelMostradoEnPrimerArranque", "-bool", "true"},
         0,
         "",
         ""},
        {{"defaults", "read", "lumbrack.panelMostradoEnPrimerArranque"}, 0, "1\n", ""},
        {{"defaults", "write", "lumbrack.panelMostradoEnPrimerArranque", "-bool", "NO"}, 0, "", ""},
        {{"defaults", "read", "lumbrack.panelMostradoEnPrimerArranque"}, 0, "0\n", ""},
        {{"defaults", "write", "lumbrack.panelMostradoEnPrimerArranque", "yes"}, 0, "", ""},
        {{"defaults", "read", "lumbrack.panelMostradoEnPrimerArranque"}, 0, "1\n", ""},
        {{"defaults", "write", "lumbrack.panelMostradoEnPrimerArranque", "-string", "true"},
         1,
         "",
         "lumbrack.panelMostradoEnPrimerArranque is a boolean: write it with -bool true|false"},
        {{"defaults", "write", "lumbrack.panelMostradoEnPrimerArranque", "-bool", "maybe"},
         1,
         "",
         "lumbrack.panelMostradoEnPrimerArranque takes true or false, not 'maybe'"},
        {{"defaults", "write", "tessary.avisarEspera", "false"}, 0, "", ""},
        {{"defaults", "read", "tessary.avisarEspera"}, 0, "0\n", ""},
        {{"defaults", "write", "tessary.avisarEspera", "-string", "no"},
         1,
         "",
         "tessary.avisarEspera is a boolean: write it with -bool true|false"},
        {{"defaults", "delete", "tessary.avisarEspera"}, 0, "", ""},
        {{"defaults", "write", "tessary.colour", "red"}, 1, "", "'tessary.colour'" + noEs},
        {{"defaults", "read", "tessary.colour"},
         1,
         "",
         "'tessary.colour'" + noEs + " and is not stored"},
        {{"defaults", "delete", "tessary.idioma"}, 0, "", ""},
        {{"defaults", "read", "tessary.idioma"}, 1, "", "the key tessary.idioma is not set"},
        {{"defaults", "delete", "tessary.idioma"}, 1, "", "the key tessary.idioma is not set"},
        {{"defaults", "list"}, 0, "lumbrack.panelMostradoEnPrimerArranque 1\n", ""},
    };
    for (const auto& p : pasos) {
        // Names the step in failure messages, such as "write tessary.idioma". A list step has only
        // two words, hence the size check before the third is used.
        const std::string que = p.args[1] + (p.args.size() > 2 ? " " + p.args[2] : "");
        const auto r = e.correr(p.args);
        EXPECT_EQ(r.codigo, p.codigo) << que << ": " << r.errores;
        EXPECT_EQ(r.salida, p.salida) << que;
        // A step without an expected message must leave stderr wholly empty, without even the
        // prefix.
        EXPECT_EQ(r.errores, p.errores.empty() ? "" : "tessary-cli: defaults: " + p.errores + "\n")
            << que;
    }
    // Kept where the tray app reads it, with the types apart.
    PreferenciasEnArchivo guardadas(e.preferencias());
    // The command prints a true boolean as 1, so its output alone cannot tell it from the string
    // "1". Reading the file directly shows that the plain yes was stored as a boolean.
    EXPECT_EQ(guardadas.leer("lumbrack.panelMostradoEnPrimerArranque"), ValorDePreferencia(true));
}

#ifndef __APPLE__
// A terminal is stored by its identifier however it is named; one this
// system does not know is refused with the list.
TEST(DefaultsCli, TheTerminalIsStoredByItsIdentifier) {
    const EntornoCli e;
    // Short names, capitals and full identifiers all have to end as one identifier. The last pair
    // matters further down: rxvt-unicode is the value that the refused writes must not replace.
    const std::pair<std::string, std::string> casos[] = {
        {"xterm", "debian-xterm"}, {"gnome-terminal", "org.gnome.Terminal"},
        {"KITTY", "kitty"},        {"com.mitchellh.ghostty", "com.mitchellh.ghostty"},
        {"urxvt", "rxvt-unicode"},
    };
    for (const auto& [dado, guardado] : casos) {
        const auto r = e.correr({"defaults", "write", "tessary.terminalElegida", dado});
        EXPECT_EQ(r.codigo, 0) << dado << ": " << r.errores;
        EXPECT_EQ(e.correr({"defaults", "read", "tessary.terminalElegida"}).salida,
                  guardado + "\n");
    }
    // With -string in front, "-bool" and the empty word are taken as values, so they are refused
    // as unknown terminals with 1 and not as usage errors with 2.
    for (const char* malo : {"com.apple.Terminal", "-bool", "/usr/bin/xterm", ""}) {
        const auto r = e.correr({"defaults", "write", "tessary.terminalElegida", "-string", malo});
        EXPECT_EQ(r.codigo, 1) << malo;
        // Only the two ends of the list of known terminals are checked: it opens with kitty and
        // closes the line with debian-xterm.
        EXPECT_NE(r.errores.find("known here: kitty, "), std::string::npos) << r.errores;
        EXPECT_NE(r.errores.find(", debian-xterm\n"), std::string::npos) << r.errores;
    }
    EXPECT_EQ(e.correr({"defaults", "read", "tessary.terminalElegida"}).salida, "rxvt-unicode\n");

    // A terminal that is not installed is stored, with a word that opening will fail.
    const auto noEsta = e.correr({"defaults", "write", "tessary.terminalElegida", "wezterm"});
    EXPECT_EQ(noEsta.codigo, 0);
    // The notice goes to stderr while the exit code stays 0, because the value was stored. Only
    // its start is compared, as the list of installed terminals that follows depends on the
    // machine.
    EXPECT_TRUE(noEsta.errores.starts_with("tessary-cli: defaults: stored, but WezTerm is not "
                                           "installed here, so sessions will not open until it "
                                           "is (installed now: "))
        << noEsta.errores;
    EXPECT_EQ(e.correr({"defaults", "read", "tessary.terminalElegida"}).salida,
              "org.wezfurlong.wezterm\n");
    // No fake terminal is put on PATH here, so the silence expected relies on xterm being
    // installed where the test runs.
    EXPECT_EQ(e.correr({"defaults", "write", "tessary.terminalElegida", "xterm"}).errores, "");
}
#endif

// Reading looks at a corrupt file without moving it, and says what will happen to it.
TEST(DefaultsCli, ACorruptFileIsReportedNotMoved) {
    const EntornoCli e;
    std::filesystem::create_directories(e.preferencias().parent_path());
    // The object is never closed, so the language it seems to hold must not be used.
    std::ofstream(e.preferencias()) << "{\"tessary.idioma\": \"es\",";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"defaults", "read", "tessary.idioma"},
          std::vector<std::string>{"defaults", "list"}}) {
        const auto r = e.correr(args);
        EXPECT_EQ(r.codigo, 1) << args[1];
        EXPECT_EQ(r.salida, "");
        // "<UTC time>" is literal text in the message: the file has not been moved yet, so there
        // is no time to give.
        EXPECT_EQ(r.errores, "tessary-cli: defaults: the preferences file " +
                                 e.preferencias().string() +
                                 " is not one JSON object, so no key is set; before the next "
                                 "change it will be moved to " +
                                 e.preferencias().string() + ".corrupt-<UTC time>\n");
    }
    EXPECT_EQ(prueba::leerArchivo(e.preferencias()), "{\"tessary.idioma\": \"es\",");
}

// The commands that use the stored terminal say why a choice in a corrupt
// file is not followed, instead of resolving as if none were stored.
TEST(DefaultsCli, ACorruptFileIsNamedWhereTheChoiceWouldBeUsed) {
    EntornoCli e;
    e.conDirectoriosQueExisten();
    std::filesystem::create_directories(e.preferencias().parent_path());
    // Only the closing brace is missing. The choice is easy to see by eye, which is why the
    // commands have to say that they do not follow it.
    std::ofstream(e.preferencias()) << "{\"tessary.terminalElegida\": \"debian-xterm\"";
    // Starts with the colon because the name of the command that was run is put before it.
    const std::string aviso = ": the preferences file " + e.preferencias().string() +
                              " is not one JSON object, so no key is set; before the next "
                              "change it will be moved to " +
                              e.preferencias().string() +
                              ".corrupt-<UTC time>; a stored choice of terminal is not used\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"terminals"},
          std::vector<std::string>{"plan", prueba::sesionA, "--json"}}) {
        const auto r = e.correr(args);
        // Only the start is compared, so the command may go on to report how its own resolution
        // ended.
        EXPECT_TRUE(r.errores.starts_with("tessary-cli: " + args[0] + aviso)) << r.errores;
    }
    // A terminal given on the command line does not need the file.
    EXPECT_EQ(e.correr({"plan", prueba::sesionA, "--terminal", "xterm"}).errores, "");
    // Neither terminals nor plan changes a preference, so the broken file must still be in place,
    // byte for byte.
    EXPECT_EQ(prueba::leerArchivo(e.preferencias()),
              "{\"tessary.terminalElegida\": \"debian-xterm\"");
}

// A stored terminal that is not installed fails every opening; each command
// that resolves says how to change it.
TEST(DefaultsCli, AStaleChoiceIsToldWithTheCommandsThatChangeIt) {
    const EntornoCli e;
    // Storing a terminal that is not installed succeeds, which makes this an easy way to get a
    // stale choice. It relies on WezTerm being absent from the machine.
    ASSERT_EQ(e.correr({"defaults", "write", "tessary.terminalElegida", "wezterm"}).codigo, 0);
    // Begins with a space because it follows the sentence that says what is wrong.
    const std::string consejo = " 'tessary-cli defaults write tessary.terminalElegida TERMINAL' "
                                "chooses another; 'tessary-cli defaults delete "
                                "tessary.terminalElegida' lets Tessary choose.";
    const auto terminales = e.correr({"terminals"});
    EXPECT_EQ(terminales.codigo, 1);
    // terminals gives the advice at the end of its normal output, while plan and open give it on
    // stderr. All three exit with 1.
    EXPECT_TRUE(terminales.salida.ends_with(consejo + "\n")) << terminales.salida;
    const auto plan = e.correr({"plan", prueba::sesionA});
    EXPECT_EQ(plan.codigo, 1);
    EXPECT_TRUE(plan.errores.starts_with(
        "tessary-cli: plan: The chosen terminal (org.wezfurlong.wezterm) is not installed."))
        << plan.errores;
    EXPECT_TRUE(plan.errores.ends_with(consejo + "\n")) << plan.errores;
    const auto abrir = e.correr({"open", prueba::sesionA});
    EXPECT_EQ(abrir.codigo, 1);
    EXPECT_TRUE(abrir.errores.ends_with(consejo + "\n")) << abrir.errores;
}

// Every stored member is listed, the ones Tessary does not use too.
TEST(DefaultsCli, ListPrintsEveryStoredKey) {
    const EntornoCli e;
    std::filesystem::create_directories(e.preferencias().parent_path());
    // Written by hand to get a repeated key and one the tool does not know. The later language,
    // es, wins but is listed in the place of the first; the array is printed as compact JSON, and
    // false as 0.
    std::ofstream(e.preferencias())
        << R"({"tessary.idioma": "en", "viejo": [1, 2], "tessary.idioma": "es", "b": false})";
    const auto r = e.correr({"defaults", "list"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(r.salida, "tessary.idioma es\nviejo [1,2]\nb 0\n");
}

TEST(DefaultsCli, UsageErrorsChangeNothing) {
    const EntornoCli e;
    // The form of the command is judged before its key: k is not a known key, yet these lines give
    // 2 and not the 1 of an unknown key. A word that starts with a hyphen is not accepted in the
    // key's place, as in "write -bool tessary.idioma true" or "delete --all".
    const std::vector<std::vector<std::string>> malos = {
        {"defaults"},
        {"defaults", "read"},
        {"defaults", "read", "a", "b"},
        {"defaults", "write", "k"},
        {"defaults", "write", "k", "-string"},
        {"defaults", "write", "k", "-int", "3"},
        {"defaults", "frob", "k"},
        {"defaults", "write", "", "v"},
        {"defaults", "list", "k"},
        {"defaults", "write", "-bool", "tessary.idioma", "true"},
        {"defaults", "write", "--key", "v"},
        {"defaults", "read", "-string"},
        {"defaults", "delete", "--all"},
    };
    for (const auto& args : malos) {
        EXPECT_EQ(e.correr(args).codigo, 2) << args.size() << " " << args.back();
    }
    // The store did not exist before, so even an empty file would show that a rejected command had
    // touched it.
    EXPECT_FALSE(std::filesystem::exists(e.preferencias()));
}

TEST(DefaultsCli, WithoutXdgConfigHomeTheStoreIsUnderHome) {
    EntornoCli e;
    // correr passes extra after its own XDG_CONFIG_HOME, and env lets the later assignment win.
    // The variable is thus set but empty, which has to count as not set.
    e.extra = {"XDG_CONFIG_HOME="};
    ASSERT_EQ(e.correr({"defaults", "write", "tessary.idioma", "es"}).codigo, 0);
    EXPECT_TRUE(std::filesystem::exists(e.hogar() / ".config" / "tessary" / "preferencias.json"));
    EXPECT_FALSE(std::filesystem::exists(e.preferencias()));
}

#ifndef __APPLE__
// The resolution message ends with a command; typed as shown, it settles the next resolution.
TEST(DefaultsCli, TheCommandInTheResolutionMessageWorks) {
    const EntornoCli e;
    // The catalogue below resolves inside the test process, so the variable has to be set here as
    // well; the environment given to a child would not reach it.
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", e.configuracion().c_str(), 1), 0);
    // The fake terminals receive the address of this set, so it is declared before the catalogue
    // that holds them. Two of the three are installed and nothing is stored yet, which leaves the
    // choice open and makes the first resolution fail.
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
    // The marker "Pick one: " is 10 characters long, and everything after it is taken as the
    // command. Text added to the message after the command would therefore break this test.
    const std::string comando = mensaje.substr(donde + 10);
    EXPECT_EQ(comando, "tessary-cli defaults write tessary.terminalElegida -string "
                       "com.mitchellh.ghostty");

    // The command calls the tool by its bare name, so the directory of the built binary goes first
    // on PATH.
    const std::string directorio = std::filesystem::path(TESSARY_CLI).parent_path().string();
    // Run through a shell, because the command is one line of text as a person would type it. HOME
    // and XDG_CONFIG_HOME match those of the catalogue's side, so both use the same file.
    const auto r = EjecutorDeProcesos{}.correr(
        "/usr/bin/env",
        {"HOME=" + e.hogar().string(), "XDG_CONFIG_HOME=" + e.configuracion().string(),
         "PATH=" + directorio + ":/usr/bin:/bin", "/bin/sh", "-c", comando});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->codigo, 0) << r->salida;

    // The same catalogue object is asked again. It was built before the command ran, so it has to
    // look the choice up when resolving rather than when constructed.
    const auto despues = catalogo.resolver();
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(despues.has_value()) << despues.error().mensaje;
    EXPECT_EQ(despues->terminal->identificador(), "com.mitchellh.ghostty");
    // The origin tells a stored choice from a terminal picked in some other way, which the
    // identifier alone would not show.
    EXPECT_EQ(despues->origen, OrigenDeLaTerminal::eleccionDeLaPersona);
}
#endif

} // namespace
} // namespace tessary
