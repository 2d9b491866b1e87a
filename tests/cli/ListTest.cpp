// tessary-cli list, end to end, over a fixture state directory.

#include "core/processes/EjecutorDeProcesos.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessary {
namespace {

using prueba::DirectorioTemporal;

// Must be the id the fixture gives the api project, since SetUp's live.json marks that session as
// running.
constexpr std::string_view idApi = "11111111-1111-4111-8111-111111111111";

// Each test works on its own copy of the fixture state, so the files SetUp changes or adds never
// touch the source tree. The settings reach the tool through the environment, because cli passes
// nothing but arguments.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(std::string(TESSARY_TEST_DATA) + "/estado-basico", dir.ruta(),
                              std::filesystem::copy_options::recursive);
        // A copied file gets the time of copying. This session has no prompts to date it, so its
        // transcript's time is fixed: 1700000200 is the 2023-11-14T22:16:40 that the JSON test
        // expects, and it makes this the newest session.
        prueba::fijarMtime(
            dir / "projects/-home-dev-web/33333333-3333-4333-8333-333333333333.jsonl", 1700000200);
        // The session of the api project is running, in this very process.
        dir.escribir("sessions/live.json", "{\"pid\":" + std::to_string(::getpid()) +
                                               ",\"sessionId\":\"" + std::string(idApi) +
                                               "\",\"cwd\":\"/home/dev/api\",\"status\":\"busy\"}");
        ::setenv("CLAUDE_CONFIG_DIR", dir.ruta().c_str(), 1);
        ::setenv("HOME", "/home/dev", 1);
        ::setenv("NO_COLOR", "1", 1);
    }
    void TearDown() override { ::unsetenv("CLAUDE_CONFIG_DIR"); }

    // If the tool cannot be started, the failure is recorded here and the caller gets code -1 with
    // empty text, so its own checks fail without reading a missing result.
    ResultadoDeEjecucion cli(std::vector<std::string> args) {
        auto r = EjecutorDeProcesos().correr(TESSARY_CLI, args);
        EXPECT_TRUE(r);
        return r ? *r : ResultadoDeEjecucion{-1, ""};
    }

    DirectorioTemporal dir;
};

// The sessions come newest first, and the problems found in the files go into "errores" without
// changing the exit code. Since stderr lands in the same text, the exact comparison also shows
// that nothing is written beside the JSON.
TEST_F(ListTest, PrintsTheIndexAsJson) {
    const auto r = cli({"list", "--json"});
    EXPECT_EQ(r.codigo, 0);
    // The pid and the directory differ from run to run, so they are spliced into the otherwise
    // fixed text.
    const std::string esperado =
        R"({"sesiones":[)"
        R"({"id":"claude:33333333-3333-4333-8333-333333333333","titulo":"web","tituloOrigen":"derivedFromFirstPrompt","cwd":"/home/dev/web","kind":"claude","liveState":"dead","ultimaActividad":"2023-11-14T22:16:40.000Z","conteoPrompts":null,"ultimoPrompt":null,"sessionId":"33333333-3333-4333-8333-333333333333","pid":null},)"
        R"({"id":"claude:22222222-2222-4222-8222-222222222222","titulo":"Arreglar el menú del café","tituloOrigen":"derivedFromFirstPrompt","cwd":"/home/dev/café","kind":"claude","liveState":"dead","ultimaActividad":"2023-11-14T22:15:00.000Z","conteoPrompts":1,"ultimoPrompt":"Arreglar el   menú\ndel café","sessionId":"22222222-2222-4222-8222-222222222222","pid":null},)"
        R"({"id":"claude:11111111-1111-4111-8111-111111111111","titulo":"Login fix for Safari","tituloOrigen":"aiTitle","cwd":"/home/dev/api","kind":"claude","liveState":"busy","ultimaActividad":"2023-11-14T22:14:20.500Z","conteoPrompts":2,"ultimoPrompt":"now add a test","sessionId":"11111111-1111-4111-8111-111111111111","pid":)" +
        std::to_string(::getpid()) +
        R"(}],"errores":[)"
        R"({"fuente":"history","mensaje":"1 of 4 lines are unreadable in )" +
        (dir / "history.jsonl") +
        R"(. line 3: invalid JSON at byte 1: invalid value"},)"
        R"({"fuente":"sessions","mensaje":"Invalid JSON in broken.json: invalid JSON at byte 9: missing a name for object member"},)"
        R"({"fuente":"history","mensaje":"1 session(s) have a transcript but no prompts in history.jsonl; without a cwd they cannot be reopened and were left out of the list: 44444444-4444-4444-8444-444444444444"}]})"
        "\n";
    EXPECT_EQ(r.salida, esperado);
}

TEST_F(ListTest, PrintsTextAndFiltersByWords) {
    // Both words must match, and neither case nor accents count: "CAFE" finds "café" and "menu"
    // finds "menú".
    auto r = cli({"list", "CAFE", "menu"});
    EXPECT_EQ(r.codigo, 0);
    // stdout and stderr share the pipe: the session line, then the problems.
    // A dead session's mark, its short id, the time (which depends on today),
    // the derived title, one prompt.
    EXPECT_TRUE(r.salida.starts_with("\u25CB 22222222 ")) << r.salida;
    // The search begins at the "d" that ends the age in days, because the number before it grows
    // with time. The "~" marks a title derived from the prompt, whose run of spaces and line break
    // have become single spaces.
    EXPECT_NE(r.salida.find("d  ~ Arreglar el men\u00FA del caf\u00E9  ~/caf\u00E9  1 prompt\n"),
              std::string::npos)
        << r.salida;
    EXPECT_EQ(r.salida.find("Login fix"), std::string::npos);
    EXPECT_NE(r.salida.find("\nhistory: 1 of 4 lines are unreadable in "), std::string::npos);
    EXPECT_NE(r.salida.find("\nsessions: Invalid JSON in broken.json: "), std::string::npos);

    r = cli({"list", "safari"});
    EXPECT_NE(r.salida.find("\u25C9 11111111 "), std::string::npos) << r.salida; // busy
    // Two spaces right before the title show that it has no "~" mark; a derived title would have
    // one space there.
    EXPECT_NE(r.salida.find("  Login fix for Safari  ~/api  2 prompts\n"), std::string::npos);
}

// A name given to a session, early in a long transcript, beats a later AI
// title; it is shown as given, not marked as derived.
TEST_F(ListTest, ANameGivenAnywhereIsTheTitle) {
    const std::string api = dir / ("projects/-home-dev-api/" + std::string(idApi) + ".jsonl");
    std::string antes;
    {
        std::ifstream f(api, std::ios::binary);
        antes.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::string relleno;
    for (int i = 0; i < 40000; ++i) {
        relleno += "{\"type\":\"progress\",\"data\":\"xxxxxxxxxxxxxxxxxxxxxxxx\"}\n";
    }
    dir.escribir(
        "projects/-home-dev-api/" + std::string(idApi) + ".jsonl",
        "{\"type\":\"custom-title\",\"customTitle\":\"Safari \\u001b[31mlogin\",\"sessionId\":\"" +
            std::string(idApi) + "\"}\n" + relleno + antes);
    auto r = cli({"list", "--json", "safari"});
    EXPECT_NE(r.salida.find(R"("titulo":"Safari \u001b[31mlogin","tituloOrigen":"customTitle")"),
              std::string::npos)
        << r.salida;
    r = cli({"list", "safari"});
    // Control characters from the file are not sent to the terminal.
    EXPECT_NE(r.salida.find("  Safari \uFFFD[31mlogin  ~/api  2 prompts\n"), std::string::npos)
        << r.salida;
}

// Claude Code asking for an answer or a permission is a state of its own;
// running a shell command is still busy.
TEST_F(ListTest, AWaitingSessionHasItsOwnMarkAndState) {
    struct Caso {
        const char* status;
        const char* marca;
        const char* estado;
    };
    for (const Caso& c : {Caso{"waiting", "\u25C6", "waiting"}, Caso{"shell", "\u25C9", "busy"}}) {
        SCOPED_TRACE(c.status);
        dir.escribir("sessions/live.json", "{\"pid\":" + std::to_string(::getpid()) +
                                               ",\"sessionId\":\"" + std::string(idApi) +
                                               "\",\"cwd\":\"/home/dev/api\",\"status\":\"" +
                                               c.status + "\"}");
        auto r = cli({"list", "safari"});
        EXPECT_NE(r.salida.find(std::string(c.marca) + " 11111111 "), std::string::npos)
            << r.salida;
        r = cli({"list", "--json", "safari"});
        EXPECT_NE(r.salida.find(std::string("\"liveState\":\"") + c.estado + "\""),
                  std::string::npos)
            << r.salida;
    }
}

// The query also finds what the text lines show: short ids and ~/ directories.
TEST_F(ListTest, TheQueryMatchesIdsAndTheShownDirectories) {
    // Several words narrow the result: "~/api" with "safari" keeps the api session, with "menu" it
    // leaves none. "11111111-1111" reaches past the eight characters shown, so the match is
    // against the whole id.
    const std::pair<std::vector<std::string>, std::vector<std::string>> casos[] = {
        {{"2222"}, {"22222222"}},
        {{"11111111-1111"}, {"11111111"}},
        {{"~/api"}, {"11111111"}},
        {{"~/CAFE"}, {"22222222"}},
        {{"~/"}, {"33333333", "22222222", "11111111"}},
        {{"~/api", "safari"}, {"11111111"}},
        {{"~/api", "menu"}, {}},
        {{"/home/dev/web"}, {"33333333"}},
    };
    for (const auto& [palabras, ids] : casos) {
        std::vector<std::string> args{"list", "--json", "--"};
        args.insert(args.end(), palabras.begin(), palabras.end());
        const auto r = cli(args);
        std::vector<std::string> halladas;
        // The searched text is 13 characters long, so adding 13 lands on the id's first character
        // and also moves the next search past this match. Eight characters are kept:
        // "22222222-2222-..." gives "22222222".
        for (std::size_t p = 0; (p = r.salida.find("\"sessionId\":\"", p)) != std::string::npos;) {
            p += 13;
            halladas.push_back(r.salida.substr(p, 8));
        }
        // The order counts as well: "~/" must give the three sessions newest first.
        EXPECT_EQ(halladas, ids) << palabras.front();
    }
}

// Any prompt typed in a session is searched; --json names the older prompt a
// session was found through, and only then.
TEST_F(ListTest, FindsOlderPromptsAndNamesThemInJson) {
    const std::string conPrompt = R"("sessionId":"11111111-1111-4111-8111-111111111111","pid":)" +
                                  std::to_string(::getpid()) +
                                  R"(,"promptCoincidente":"log in fails on Safari"})";
    const std::pair<std::vector<std::string>, bool> casos[] = {
        {{"fails"}, true},
        {{"FAILS", "test"}, true},
        // Through the title, the last prompt or the id: no member.
        {{"safari"}, false},
        {{"test"}, false},
        {{"1111", "login"}, false},
    };
    for (const auto& [palabras, conMiembro] : casos) {
        std::vector<std::string> args{"list", "--json", "--"};
        args.insert(args.end(), palabras.begin(), palabras.end());
        const auto r = cli(args);
        EXPECT_EQ(r.codigo, 0);
        EXPECT_NE(r.salida.find("\"sessionId\":\"11111111"), std::string::npos) << palabras[0];
        EXPECT_EQ(r.salida.find(conPrompt) != std::string::npos, conMiembro) << palabras[0];
        EXPECT_EQ(r.salida.find("promptCoincidente") != std::string::npos, conMiembro)
            << palabras[0];
    }
    // Text lines list it as any other match.
    const auto texto = cli({"list", "fails"});
    EXPECT_NE(texto.salida.find("11111111"), std::string::npos);
}

// Help that was asked for exits with 0; a missing command, an unknown command or an unknown option
// exits with 2. The usage text is printed either way.
TEST_F(ListTest, AnswersHelpAndRejectsBadUsage) {
    const std::pair<std::vector<std::string>, int> casos[] = {
        {{"list", "--help"}, 0},  {{"--help"}, 0},     {{}, 2},
        {{"list", "--bogus"}, 2}, {{"frobnicate"}, 2},
    };
    for (const auto& [args, codigo] : casos) {
        const auto r = cli(args);
        // One case has no arguments, and back() on an empty vector is undefined.
        EXPECT_EQ(r.codigo, codigo) << (args.empty() ? "" : args.back());
        EXPECT_NE(r.salida.find("usage"), std::string::npos);
    }
    // "--" ends the options: what follows is a word of the query.
    EXPECT_EQ(cli({"list", "--json", "--", "--bogus"}).codigo, 0);
}

} // namespace
} // namespace tessary
