/*
 * Exercises the plan command end to end: each test runs the tool through an EntornoCli and
 * compares the exit code, stdout and stderr with exact text. One known session and one known
 * terminal fix a reference output, which the tests on naming and quoting reuse or rebuild. Tests
 * that need more sessions write history and transcript records into a copy of the state before
 * running the tool. An exit code of 0 means a plan was given, 1 that the request could not be met
 * and 2 that the command line was wrong.
 */
#include "ApoyoCli.hpp"

#include "core/json/Json.hpp"
#include "core/platform/Preferencias.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tessary {
namespace {

using prueba::EntornoCli;
using prueba::sesionA;
using prueba::sesionB;

// The quote in "it's" passes through three layers. The four backslashes here are two once the JSON
// is decoded and one once AppleScript reads its string, so the shell gets '/tmp/it'\''s here':
// close the quote, a literal quote, open it again. The \n inside the raw string is a JSON escape;
// only the last "\n" is a real newline, which ends the output.
const std::string programaDeA =
    R"J({"plan":"comandos","comandos":[{"ejecutable":"/usr/bin/osascript","args":["-e","tell application \"Terminal\"\n  activate\n  do script \"cd '/tmp/it'\\\\''s here' && claude -r '3f2a1c9e-8d4b-4e6f-9a7b-1c2d3e4f5a6b'\"\nend tell"]}]})J"
    "\n";

TEST(PlanCli, PrintsTheExactTerminalProgramAsJson) {
    const EntornoCli e;
    const auto r = e.correr({"plan", sesionA, "--terminal", "macos:com.apple.Terminal", "--json"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(r.salida, programaDeA);
    EXPECT_EQ(r.errores, "");
}

TEST(PlanCli, WaysOfNamingTheSessionAndTheTerminal) {
    const EntornoCli e;
    // Each form must give the same bytes as the full id, so how a session is named cannot leak
    // into the plan. Four characters, 3f2a, are enough here; 3f2 alone would match two sessions,
    // as the next test shows.
    const std::vector<std::vector<std::string>> formas = {
        {"plan", "claude:" + sesionA, "--terminal", "macos:com.apple.Terminal", "--json"},
        {"plan", "3f2a", "--json", "--terminal", "macos:com.apple.Terminal"},
        {"plan", "claude:3f2a1c", "--terminal", "macos:com.apple.Terminal", "--json"},
        // Typed from a UUID written in capitals.
        {"plan", "3F2A1C9E-8D4B", "--terminal", "macos:com.apple.Terminal", "--json"},
        {"plan", "--json", "--terminal", "MACOS:COM.APPLE.terminal", sesionA},
        {"plan", sesionA, "--json", "--terminal=macos:com.apple.Terminal"},
        // Words that find exactly one session, as list would (any case, any order).
        {"plan", "shell", "QUOTING", "--terminal", "macos:com.apple.Terminal", "--json"},
        {"plan", "shell quoting", "--terminal", "macos:com.apple.Terminal", "--json"},
    };
    for (const auto& args : formas) {
        const auto r = e.correr(args);
        // The label is the second argument, which is --json in the form that puts its options
        // first.
        EXPECT_EQ(r.codigo, 0) << args[1] << ": " << r.errores;
        EXPECT_EQ(r.salida, programaDeA) << args[1];
    }
}

TEST(PlanCli, SessionsThatCannotBeTold) {
    const EntornoCli e;
    // Only the failures that find nothing end with this hint; the ambiguous ones list their
    // candidates instead.
    const std::string sinPalabras = "; tessary-cli list WORDS shows which sessions words find";
    // One request that picks no single session, with the message it must give. An empty candidate
    // list means that nothing matched.
    struct Caso {
        std::string dado;
        std::string mensaje;
        std::vector<std::string> candidatos; // listed with title and directory
    };
    // Candidates are in the order the tool must print them, sesionB before sesionA, because the
    // expected text is built by appending their lines. The advice depends on the request: a short
    // id asks for more of the id, while a word such as tmp, found in both directories, asks for
    // more words. With the claude: prefix a directory is not searched, so claude:/tmp/two finds
    // nothing although a session lives there.
    const Caso casos[] = {
        {"3f2", "'3f2' matches 2 sessions; give more of the id", {sesionB, sesionA}},
        {"claude:3f2", "'claude:3f2' matches 2 sessions; give more of the id", {sesionB, sesionA}},
        {"zzz", "no session matches 'zzz'" + sinPalabras, {}},
        {"claude:/tmp/two", "no session matches 'claude:/tmp/two'" + sinPalabras, {}},
        // Words, as list takes them.
        {"Brand new", "no session matches 'Brand new'" + sinPalabras, {}},
        {"tmp",
         "'tmp' matches 2 sessions; add words or give the start of an id",
         {sesionB, sesionA}},
    };
    // The text line of each candidate, keyed by id: two blanks of indent, then id, title and
    // directory separated by two blanks.
    const std::map<std::string, std::string> lineas = {
        {sesionA, "  " + sesionA + "  Quoting in the shell line  /tmp/it's here\n"},
        {sesionB, "  " + sesionB + "  second project  /tmp/two\n"},
    };
    for (const auto& c : casos) {
        std::vector<std::string> args{"plan"};
        // Splits the request at its blanks, so that each word is an argument of its own. For
        // "Brand new" the first pass has i = 0 and j = 5 and adds "Brand"; the second has i = 6,
        // where find returns npos and min brings j down to 9, and adds "new"; then i = 10 is past
        // the size and the loop ends.
        for (std::size_t i = 0, j; i <= c.dado.size(); i = j + 1) {
            j = std::min(c.dado.find(' ', i), c.dado.size());
            args.push_back(c.dado.substr(i, j - i));
        }
        // The options go after the words, so --json can later be appended to the same vector for
        // the second run.
        args.insert(args.end(), {"--terminal", "macos:com.apple.Terminal"});
        const auto texto = e.correr(args);
        EXPECT_EQ(texto.codigo, 1) << c.dado;
        EXPECT_EQ(texto.salida, "") << c.dado;
        // The message ends in a colon only when candidate lines follow it.
        std::string esperado =
            "tessary-cli: plan: " + c.mensaje + (c.candidatos.empty() ? "\n" : ":\n");
        for (const auto& id : c.candidatos) {
            // at throws for an id without a line in the map, so a new candidate needs its entry
            // there too.
            esperado += lineas.at(id);
        }
        EXPECT_EQ(texto.errores, esperado) << c.dado;

        // The same failure as JSON, on stdout, with the candidates as list --json has them.
        args.push_back("--json");
        const auto json = e.correr(args);
        EXPECT_EQ(json.codigo, 1) << c.dado;
        EXPECT_EQ(json.errores, "") << c.dado;
        std::string mensaje;
        // Writes the message as a quoted JSON string, so it can be compared with the output as it
        // stands.
        json::escribirTexto(mensaje, c.mensaje);
        EXPECT_TRUE(json.salida.starts_with(R"({"error":{"fuente":"cli","mensaje":)" + mensaje))
            << json.salida;
        // Compares two booleans, so it fails both when the candidates are left out and when a
        // request that matched nothing carries some.
        EXPECT_EQ(json.salida.find("\"candidatos\":[{\"id\":\"claude:") != std::string::npos,
                  !c.candidatos.empty())
            << json.salida;
        EXPECT_TRUE(json.salida.ends_with("}\n")) << json.salida;
    }
    // A missing session or a missing option value is a usage error, 2, unlike a session that was
    // looked for and not found, 1.
    EXPECT_EQ(e.correr({"plan"}).codigo, 2);
    EXPECT_EQ(e.correr({"plan", sesionA, "--terminal"}).codigo, 2);
}

// Every failure of plan --json is one JSON object on stdout.
TEST(PlanCli, EveryJsonFailureIsJson) {
    const EntornoCli e;
    // comienzo is the start of the expected object, since some messages go on after the quoted
    // name; the end is checked apart.
    struct Caso {
        std::vector<std::string> args;
        int codigo;
        std::string comienzo;
    };
    // The source goes with the code: cli and 1 for a terminal that cannot be told, uso and 2 for a
    // bad command line. The last case shows that even a misused --json=yes gets its error as JSON.
    const Caso casos[] = {
        {{"plan", sesionA, "--json", "--terminal", "org.vim.MacVim"},
         1,
         R"({"error":{"fuente":"cli","mensaje":"no terminal is called 'org.vim.MacVim')"},
        {{"plan", sesionA, "--json", "--terminal", "macos:kitty"},
         1,
         R"({"error":{"fuente":"cli","mensaje":"no macOS terminal is called 'kitty')"},
        {{"plan", "--json"}, 2, R"({"error":{"fuente":"uso","mensaje":"plan: which session?"}})"},
        {{"plan", "--json", "--bogus", sesionA},
         2,
         R"({"error":{"fuente":"uso","mensaje":"plan: unknown option '--bogus'"}})"},
        {{"plan", "--json=yes", sesionA},
         2,
         R"({"error":{"fuente":"uso","mensaje":"plan: --json takes no value"}})"},
    };
    for (const auto& c : casos) {
        const auto r = e.correr(c.args);
        EXPECT_EQ(r.codigo, c.codigo) << c.args[2];
        EXPECT_TRUE(r.salida.starts_with(c.comienzo)) << r.salida;
        EXPECT_TRUE(r.salida.ends_with("}\n")) << r.salida;
        EXPECT_EQ(r.errores, "") << c.args[2];
    }
    // Without --json the same failures are text on stderr.
    const auto texto = e.correr({"plan", sesionA, "--terminal", "org.vim.MacVim"});
    EXPECT_EQ(texto.codigo, 1);
    EXPECT_EQ(texto.salida, "");
    EXPECT_NE(texto.errores.find("'org.vim.MacVim'"), std::string::npos);
}

#ifndef __APPLE__
// An identifier names this system's terminal; the macOS adapters only with
// their prefix.
TEST(PlanCli, AnIdentifierNamesTheLinuxTerminal) {
    EntornoCli e;
    // The Linux plans need the session's directory to exist, which the recorded paths alone do not
    // ensure.
    e.conDirectoriosQueExisten();
    struct Caso {
        std::string terminal;
        std::string ejecutable; // the end of the plan's program
    };
    // The first two rows differ only in the prefix: the same identifier gives the ghostty program
    // without it and osascript with it. The rest name terminals by program name or by displayed
    // name.
    const Caso casos[] = {
        {"com.mitchellh.ghostty", "/ghostty"},
        {"macos:com.mitchellh.ghostty", "/usr/bin/osascript"},
        {"ghostty", "/ghostty"},
        {"xterm", "/xterm"},
        {"gnome-terminal", "/gnome-terminal"},
        {"GNOME Terminal", "/gnome-terminal"},
        {"urxvt", "/urxvt"},
    };
    for (const auto& c : casos) {
        const auto r = e.correr({"plan", sesionA, "--json", "--terminal=" + c.terminal});
        EXPECT_EQ(r.codigo, 0) << c.terminal << ": " << r.salida;
        // The key ends with the opening quote of its value, so the value starts at desde + 14 and
        // runs to the next quote. For "ejecutable":"/usr/bin/xterm" that leaves /usr/bin/xterm, of
        // which only the end is compared, as the directory depends on the machine.
        const std::string clave = R"("ejecutable":")";
        const auto desde = r.salida.find(clave);
        // Must stop the test here: with npos the offsets below would wrap around and cut out some
        // other text.
        ASSERT_NE(desde, std::string::npos) << r.salida;
        const auto hasta = r.salida.find('"', desde + clave.size());
        EXPECT_TRUE(r.salida.substr(desde + clave.size(), hasta - desde - clave.size())
                        .ends_with(c.ejecutable))
            << c.terminal << ": " << r.salida;
    }
    // Without the prefix a macOS identifier is refused, and the message has to say which prefix
    // would make it valid.
    const auto mac = e.correr({"plan", sesionA, "--terminal", "com.apple.Terminal"});
    EXPECT_EQ(mac.codigo, 1);
    EXPECT_NE(mac.errores.find("macos: prefix"), std::string::npos) << mac.errores;
}
#endif

// The text form is shell words: a shell splits it back into the exact arguments.
TEST(PlanCli, TextFormIsTheCommandAsShellWords) {
    EntornoCli e;
    e.conDirectoriosQueExisten();
    // The list mixes macOS and Linux adapters, because each builds its own command with its own
    // nesting of quotes.
    for (const char* terminal :
         {"macos:com.apple.Terminal", "macos:com.googlecode.iterm2", "macos:com.mitchellh.ghostty",
          "debian-xterm", "kitty", "org.gnome.Terminal", "rxvt-unicode"}) {
        const auto texto = e.correr({"plan", sesionA, "--terminal", terminal});
        ASSERT_EQ(texto.codigo, 0) << texto.errores;
        // An assertion, since the next step takes one character off the end and an empty output
        // would make size() - 1 wrap around.
        ASSERT_TRUE(texto.salida.ends_with("\n"));
        // printf repeats its format for each argument, so every word comes back followed by a NUL,
        // a byte that no argument can hold. Blanks, quotes and newlines inside a word therefore
        // survive the trip.
        const auto palabras = EjecutorDeProcesos{}.correr(
            "/bin/sh", {"-c", "printf '%s\\0' " + texto.salida.substr(0, texto.salida.size() - 1)});
        ASSERT_TRUE(palabras.has_value());

        const auto json = e.correr({"plan", sesionA, "--terminal", terminal, "--json"});
        // Rebuilds the JSON form from the words the shell read: the first is the program, the
        // others its arguments. Words a, b and c give "ejecutable":"a","args":["b","c"]. Comparing
        // this with the real --json output proves that both forms describe the same command, byte
        // for byte.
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

// A directory holding control characters is written with escapes: the text
// stays one line that drives nothing, and bash still reads back the exact words.
TEST(PlanCli, ControlCharactersAreEscapedNotReplaced) {
    EntornoCli e;
    // The session is added to a copy of the state, so the shared test data stays as it is.
    const auto estado = e.copiarEstado();
    const std::string id = "5e1f0000-1111-4222-8333-444455556666";
    // The directory must exist to be resumed: it lives in the test's own directory.
    const std::string base = e.dir.ruta().string();
    // Holds a tab, a newline, an ESC sequence, U+009B as its two UTF-8 bytes, a single quote and
    // U+202E, which reverses the direction of the text after it.
    const std::string cwd = base + "/a\tb\nc\x1b[31m\xc2\x9b'd\u202e";
    std::filesystem::create_directories(cwd);
    std::filesystem::create_directories(estado / "projects" / "-tmp-ctl");
    // The session needs both records under the same id: this transcript, and the history line
    // below, which carries its directory.
    std::ofstream(estado / "projects" / "-tmp-ctl" / (id + ".jsonl")) << "{\"type\":\"user\"}\n";
    std::string linea = R"({"display":"x","timestamp":1717000000000,"project":)";
    json::escribirTexto(linea, cwd);
    linea += R"(,"sessionId":")" + id + "\"}\n";
    // Opened for appending, so the sessions already in the history are kept.
    std::ofstream(estado / "history.jsonl", std::ios::app) << linea;
    const auto texto = e.correr({"plan", "5e1f", "--terminal", "debian-xterm"});
    ASSERT_EQ(texto.codigo, 0) << texto.errores;
    // The directory is a word of its own, in bash's $'...' form.
    EXPECT_NE(texto.salida.find("$'" + base + R"(/a\tb\nc\x1b[31m\xc2\x9b\'d\xe2\x80\xae')"),
              std::string::npos)
        << texto.salida;
    // The final newline is the one control character allowed, so it is taken off before looking
    // for others.
    const std::string sinFinal = texto.salida.substr(0, texto.salida.size() - 1);
    // The cast matters where char is signed: a UTF-8 byte such as 0xc3 would be negative and count
    // as less than 0x20.
    EXPECT_TRUE(std::none_of(sinFinal.begin(), sinFinal.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20;
    })) << texto.salida;
    // Run by bash itself, because not every /bin/sh understands $'...'.
    const auto palabras =
        EjecutorDeProcesos{}.correr("/bin/bash", {"-c", "printf '%s\\0' " + sinFinal});
    ASSERT_TRUE(palabras.has_value());
    const auto partes = prueba::partirEnNulos(palabras->salida);
    EXPECT_NE(std::find(partes.begin(), partes.end(), cwd), partes.end()) << palabras->salida;
}

#ifndef __APPLE__
// A title comes from a file: the window title gets none of its controls, and
// none of the marks that would reorder the title bar's text.
TEST(PlanCli, AWindowTitleCarriesNoControlCharacters) {
    EntornoCli e;
    const auto estado = e.copiarEstado();
    const std::string id = "5e1f0000-1111-4222-8333-444455556666";
    const std::string cwd = e.dir.ruta().string() + "/titulado";
    std::filesystem::create_directories(cwd);
    std::filesystem::create_directories(estado / "projects" / "-tmp-titulo");
    std::string transcript = R"({"type":"ai-title","sessionId":")" + id + R"(","aiTitle":)";
    json::escribirTexto(transcript, "\u202Eevil\u2066 \u2069ti\u2028tle\x1b[31m");
    std::ofstream(estado / "projects" / "-tmp-titulo" / (id + ".jsonl")) << transcript << "}\n";
    std::string linea = R"({"display":"x","timestamp":1717000000000,"project":)";
    json::escribirTexto(linea, cwd);
    linea += R"(,"sessionId":")" + id + "\"}\n";
    std::ofstream(estado / "history.jsonl", std::ios::app) << linea;

    const auto r = e.correr({"plan", "5e1f", "--terminal", "debian-xterm", "--json"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    // The window title is the argument after -T; the key includes that argument's opening quote,
    // and the title is read up to the next one.
    const std::string clave = R"("-T",")";
    const auto desde = r.salida.find(clave);
    ASSERT_NE(desde, std::string::npos) << r.salida;
    const auto hasta = r.salida.find('"', desde + clave.size());
    EXPECT_EQ(r.salida.substr(desde + clave.size(), hasta - desde - clave.size()),
              "evil title[31m");
}
#endif

// Messages on stderr quote directories too: they never carry a control character.
TEST(PlanCli, ControlCharactersNeverReachStderr) {
    EntornoCli e;
    const auto estado = e.copiarEstado();
    const std::string id = "5e1f0000-1111-4222-8333-444455556666";
    std::filesystem::create_directories(estado / "projects" / "-tmp-ctl");
    std::ofstream(estado / "projects" / "-tmp-ctl" / (id + ".jsonl")) << "{\"type\":\"user\"}\n";
    std::ofstream(estado / "history.jsonl", std::ios::app)
        << R"({"display":"x","timestamp":1717000000000,"project":"/gone/a\u001b[31mb","sessionId":")"
        << id << "\"}\n";
    const auto r = e.correr({"plan", "5e1f", "--terminal", "debian-xterm"});
    EXPECT_EQ(r.codigo, 1);
    // Here the ESC becomes U+FFFD instead of an escape: a message is only read by people, whereas
    // the plan's text has to be read back by a shell.
    EXPECT_NE(r.errores.find("/gone/a\uFFFD[31mb"), std::string::npos) << r.errores;
    EXPECT_EQ(r.errores.find('\x1b'), std::string::npos) << r.errores;
}

TEST(PlanCli, ARunningSessionWithoutATerminalCannotBeFocused) {
    EntornoCli e;
    // Stays in scope until the end of the test, so the pid written into the state belongs to a
    // live process during both runs.
    const prueba::ProcesoVivo vivo;
    ASSERT_GT(vivo.pid(), 0);
    prueba::marcarViva(e.copiarEstado(), sesionB, "/tmp/two", vivo.pid());
    const auto json =
        e.correr({"plan", sesionB, "--terminal", "macos:com.apple.Terminal", "--json"});
    // Having nothing to focus is a valid answer and not a failure: the code is 0 and the JSON has
    // a null tty.
    EXPECT_EQ(json.codigo, 0) << json.errores;
    EXPECT_EQ(json.salida, "{\"plan\":\"noSePuedeEnfocar\",\"tty\":null}\n");
    const auto texto = e.correr({"plan", sesionB, "--terminal", "macos:com.apple.Terminal"});
    EXPECT_EQ(texto.salida,
              "nothing to run: the session is alive but has no controlling terminal\n");
}

TEST(PlanCli, AFailedResolutionIsAJsonError) {
    const EntornoCli e;
    // A choice stored elsewhere, of a terminal this system does not know.
    ASSERT_TRUE(PreferenciasEnArchivo(e.preferencias())
                    .escribir("tessary.terminalElegida", std::string("com.example.gone")));
    // No --terminal is given, so the stored choice decides.
    const auto r = e.correr({"plan", sesionA, "--json"});
    EXPECT_EQ(r.codigo, 1);
    // Which message appears depends on the machine: one with no terminal at all gives the first,
    // one that has others gives the second. Both must come from the launcher.
    EXPECT_TRUE(
        r.salida.starts_with(R"({"error":{"fuente":"launcher","mensaje":"Tessary found no )") ||
        r.salida.starts_with(
            R"({"error":{"fuente":"launcher","mensaje":"The chosen terminal (com.example.gone) is not installed.)"))
        << r.salida;
    EXPECT_TRUE(r.salida.ends_with("\"}}\n")) << r.salida;
}

} // namespace
} // namespace tessary
