// The manual page and the bash completion say what the tool's help says, and
// the completion offers what the tool itself lists.

#include "ApoyoCli.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace tessary {
namespace {

using prueba::EntornoCli;

// Two levels above the test data is the root of the source tree, so the tests read the page and
// the completion kept there and not installed copies.
const std::filesystem::path fuentes = std::filesystem::path(TESSARY_TEST_DATA) / ".." / "..";
const std::filesystem::path manual = fuentes / "packaging/man/tessary-cli.1";
const std::filesystem::path completado = fuentes / "packaging/completion/tessary-cli";

// The commands of the usage's "Commands:" list.
std::vector<std::string> comandosDeLaAyuda(const std::string& uso) {
    std::vector<std::string> r;
    // If the heading is missing, find returns npos and substr throws, so the test fails instead of
    // going on with an empty list.
    std::istringstream lineas(uso.substr(uso.find("Commands:")));
    // Exactly two spaces and then a lower-case word: "  plan ID" gives plan, while continuation
    // lines with a deeper indent and lines that begin with an option give nothing.
    const std::regex comando(R"(^  ([a-z]+)( |$))");
    for (std::string l; std::getline(lineas, l);) {
        std::smatch m;
        if (std::regex_search(l, m, comando)) {
            r.push_back(m[1]);
        }
    }
    return r;
}

// Every option (--name, -name) and preference key a help text names.
std::set<std::string> nombresDeLaAyuda(const std::string& ayuda) {
    std::set<std::string> r;
    // A name has to start the text or follow a space or one of [ | ( `, so the hyphen in
    // tessary-cli is not taken for an option. Two letters are the minimum, which leaves out -h,
    // and a match stops at an inner hyphen: --no-cache is collected as --no.
    const std::regex nombre(R"((^|[\s\[|(`])(--?[a-z][a-z]+|(tessary|lumbrack)\.[A-Za-z]+))");
    for (auto it = std::sregex_iterator(ayuda.begin(), ayuda.end(), nombre);
         it != std::sregex_iterator(); ++it) {
        r.insert((*it)[2]);
    }
    return r;
}

TEST(DocumentacionCli, ManualAndCompletionNameEverythingTheHelpDoes) {
    const EntornoCli e;
    const std::string uso = e.correr({"--help"}).salida;
    const auto comandos = comandosDeLaAyuda(uso);
    // The exact list in the order of the help, so a new command has to be added here too.
    EXPECT_EQ(comandos, (std::vector<std::string>{"list", "plan", "open", "resume", "terminals",
                                                  "defaults"}));
    std::set<std::string> nombres = nombresDeLaAyuda(uso);
    for (const auto& c : comandos) {
        const auto ayuda = e.correr({"help", c}).salida;
        ASSERT_FALSE(ayuda.empty()) << c;
        nombres.merge(nombresDeLaAyuda(ayuda));
    }
    // Guards the pattern itself: if it stopped matching, `nombres` would be empty and the loop
    // over it below would pass without checking anything.
    for (const char* esperado : {"--json", "--terminal", "--version", "--help", "-string", "-bool",
                                 "tessary.terminalElegida"}) {
        EXPECT_TRUE(nombres.contains(esperado)) << esperado;
    }

    std::string man = prueba::leerArchivo(manual);
    // In the page's source a hyphen is written "\-".
    man = std::regex_replace(man, std::regex(R"(\\-)"), "-");
    const std::string bash = prueba::leerArchivo(completado);
    ASSERT_FALSE(man.empty());
    ASSERT_FALSE(bash.empty());
    for (const auto& c : comandos) {
        EXPECT_NE(man.find(".B tessary-cli " + c), std::string::npos) << c; // in the synopsis
        EXPECT_NE(bash.find(" " + c), std::string::npos) << c;
    }
    // These are plain substring searches, so a shortened name such as --no is satisfied by
    // --no-cache.
    for (const auto& n : nombres) {
        EXPECT_NE(man.find(n), std::string::npos) << n << " is not in the manual";
        EXPECT_NE(bash.find(n), std::string::npos) << n << " is not in the completion";
    }
}

TEST(DocumentacionCli, TheSummaryNamesEveryOptionOfEachCommand) {
    // `tessary-cli --help` is where a user first looks: a command's options there are those of
    // its own usage lines.
    const EntornoCli e;
    const std::string uso = e.correr({"--help"}).salida;
    const std::string lista = uso.substr(uso.find("Commands:"));
    const auto comandos = comandosDeLaAyuda(uso);
    for (std::size_t i = 0; i < comandos.size(); ++i) {
        SCOPED_TRACE(comandos[i]);
        // A command's summary runs from its own line to that of the next command, and the last one
        // ends at the first blank line. This works because `comandos` keeps the order of the text.
        // The leading newline and two spaces keep a command's name inside a description from being
        // taken for its entry.
        const auto desde = lista.find("\n  " + comandos[i] + " ");
        const auto hasta = i + 1 < comandos.size() ? lista.find("\n  " + comandos[i + 1] + " ")
                                                   : lista.find("\n\n");
        ASSERT_NE(desde, std::string::npos);
        const auto resumen = nombresDeLaAyuda(lista.substr(desde, hasta - desde));
        const std::string ayuda = e.correr({"help", comandos[i]}).salida;
        std::set<std::string> propias;
        std::istringstream lineas(ayuda);
        // Stops at the first blank line, so only the usage lines at the top count and not options
        // mentioned in the explanation below them.
        for (std::string l; std::getline(lineas, l) && !l.empty();) {
            propias.merge(nombresDeLaAyuda(l));
        }
        // --help is not required in each command's summary.
        propias.erase("--help");
        // Checked in one direction only: the summary may name more than the usage lines do.
        for (const auto& n : propias) {
            EXPECT_TRUE(resumen.contains(n)) << n;
        }
    }
}

TEST(DocumentacionCli, TheManualPageHasNoErrors) {
    // -ww turns on all of groff's warnings and -z drops the formatted page, so a correct page
    // leaves the output empty. groff has to be on PATH; without it env itself exits with an error
    // code and the test fails.
    const auto r = EjecutorDeProcesos{}.correr(
        "/usr/bin/env", {"LC_ALL=C", "groff", "-man", "-ww", "-z", manual.string()});
    ASSERT_TRUE(r.has_value()) << r.error().descripcion;
    EXPECT_EQ(r->codigo, 0);
    EXPECT_EQ(r->salida, "");
}

// What the completion offers after the given words (the last one being typed).
std::vector<std::string> completar(const EntornoCli& e, const std::vector<std::string>& palabras) {
    // Calls the completion function as bash would. The script's path becomes $0, and the tool's
    // path followed by `palabras` becomes COMP_WORDS, so COMP_CWORD is the index of the last word:
    // for plan and an empty word there are three entries and the index is 2. Sorting in the C
    // locale makes the order the same on each machine.
    std::vector<std::string> args{
        "CLAUDE_CONFIG_DIR=" + e.estado.string(),
        "HOME=" + e.hogar().string(),
        "XDG_CONFIG_HOME=" + e.configuracion().string(),
        "PATH=/usr/bin:/bin",
        "/bin/bash",
        "--norc",
        "-c",
        "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _tessary_cli; "
        "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort",
        completado.string(),
        TESSARY_CLI};
    args.insert(args.end(), palabras.begin(), palabras.end());
    const auto r = EjecutorDeProcesos{}.correr("/usr/bin/env", args);
    EXPECT_TRUE(r.has_value());
    std::vector<std::string> ofrecidas;
    std::istringstream lineas(r ? r->salida : "");
    for (std::string l; std::getline(lineas, l);) {
        // With nothing to offer, printf still prints one empty line; skipping it gives an empty
        // list.
        if (!l.empty()) {
            ofrecidas.push_back(l);
        }
    }
    return ofrecidas;
}

TEST(DocumentacionCli, TheCompletionOffersWhatTheToolLists) {
    const EntornoCli e;
    ASSERT_EQ(e.correr({"defaults", "write", "tessary.idioma", "es"}).codigo, 0);
    using V = std::vector<std::string>;
    struct Caso {
        V palabras;
        V ofrecidas; // all of them, sorted; or, with `algunas`, some that must be there
        bool algunas = false;
    };
    // A final empty word stands for a cursor after a space. The separate "=" imitates bash, which
    // splits --terminal= at that sign. plan offers a macOS terminal where open offers none.
    // Results are compared without removing repeats, so a word offered twice is listed twice, as
    // in the last case.
    const Caso casos[] = {
        {{""},
         {"--help", "--version", "defaults", "help", "list", "open", "plan", "resume",
          "terminals"}},
        {{"p"}, {"plan"}},
        {{"help", ""}, {"defaults", "list", "open", "plan", "resume", "terminals"}},
        {{"plan", ""}, {"3f2a1c9e", "3f2b7777"}},
        {{"open", "3f2a"}, {"3f2a1c9e"}},
        {{"plan", "--"}, {"--help", "--json", "--terminal"}},
        {{"open", "--"}, {"--help", "--terminal"}},
        {{"list", "--"}, {"--", "--help", "--json", "--machines", "--no-cache"}},
        {{"plan", "--terminal", "deb"}, {"debian-xterm"}},
        {{"plan", "--terminal", "=", ""}, {"debian-xterm", "kitty", "org.gnome.Terminal"}, true},
        {{"plan", "--terminal", "macos:com.a"}, {"macos:com.apple.Terminal"}},
        {{"open", "--terminal", "macos:"}, {}},
        {{"defaults", ""}, {"--help", "delete", "list", "read", "write"}},
        {{"defaults", "write", ""},
         {"lumbrack.panelMostradoEnPrimerArranque", "tessary.avisarEspera", "tessary.idioma",
          "tessary.maquinas", "tessary.terminalElegida"}},
        {{"defaults", "write", "tessary.avisarEspera", ""}, {"-bool", "false", "true"}},
        {{"defaults", "write", "tessary.idioma", ""}, {"-string", "en", "es"}},
        {{"defaults", "write", "tessary.idioma", "-string", ""}, {"en", "es"}},
        {{"defaults", "write", "tessary.idioma", "es", ""}, {}},
        {{"defaults", "write", "lumbrack.panelMostradoEnPrimerArranque", ""},
         {"-bool", "false", "true"}},
        {{"defaults", "write", "tessary.terminalElegida", "-string", "x"}, {"xfce4-terminal"}},
        {{"defaults", "read", "tessary.i"}, {"tessary.idioma", "tessary.idioma"}},
    };
    for (const auto& c : casos) {
        const auto ofrecidas = completar(e, c.palabras);
        std::string que;
        for (const auto& p : c.palabras) {
            // The brackets keep an empty word visible in failure messages: plan and an empty word
            // give [plan][].
            que += "[" + p + "]";
        }
        // The list of terminals is checked only for some members, so a newly supported terminal
        // does not break that case; the other cases must match exactly.
        if (c.algunas) {
            for (const auto& o : c.ofrecidas) {
                EXPECT_NE(std::find(ofrecidas.begin(), ofrecidas.end(), o), ofrecidas.end())
                    << que << ": " << o;
            }
        } else {
            EXPECT_EQ(ofrecidas, c.ofrecidas) << que;
        }
    }
}

} // namespace
} // namespace tessary
