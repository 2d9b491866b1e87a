/*
 * Checks how transcripts, history entries and live-process data become one ordered session list
 * with titles and errors. The merging tests hand ensamblar values built in memory by the small
 * helpers below, so times and ids are exact. The title tests call recortar directly and compare it
 * with hand-written titles or with a slow path over the whole prompt. The remaining tests write
 * files in a temporary directory or set environment variables, then run construir or the
 * default-path functions. The order of setup matters there, since each build reads what is on disk
 * when it is called.
 */
#include "core/index/SessionIndex.hpp"

#include "core/text/Blancos.hpp"
#include "core/text/Graficos.hpp"
#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

namespace tessary {
namespace {

using prueba::DirectorioTemporal;
using prueba::enMilisegundos;

Instante seg(std::int64_t s) {
    return Instante(std::chrono::seconds(s));
}

// Title and cwd are absent unless given, so a bare call makes a transcript that can be listed only
// if the history supplies its cwd. The path comes from the id alone: two transcripts with one id
// differ by slug, not by path.
Transcript transcripcion(std::string id, std::int64_t mtime, std::optional<std::string> titulo = {},
                         std::optional<std::string> cwd = {}, std::string slug = "p") {
    return Transcript{id, "/t/" + id + ".jsonl", slug, seg(mtime), 10, titulo, cwd, std::nullopt};
}

// The first activity is fixed at second 1, so a test controls ordering through ultimoSeg alone.
HistoryEntry entrada(std::string id, std::string cwd, std::string primero, std::string ultimo,
                     std::int64_t conteo, std::int64_t ultimoSeg) {
    return HistoryEntry{id, cwd, primero, ultimo, conteo, seg(1), seg(ultimoSeg)};
}

TEST(SessionIndex, MergesTheThreeSources) {
    const std::vector<Transcript> ts{
        transcripcion("a", 50, "AI title  ", "/ignored"),
        transcripcion("b", 60),
        transcripcion("c", 70, std::nullopt, "/home/dev/web/"),
        transcripcion("d", 80, std::nullopt, "/"),
        transcripcion("e", 90), // no history, no cwd: left out
    };
    // The cwd for "a" must come from here and not from its transcript. The entry for "b" is older
    // than its transcript (40 against 60), which shows that the history's time is used even when
    // it is not the latest. "z" has no transcript and must add no session.
    const std::unordered_map<std::string, HistoryEntry> h{
        {"a", entrada("a", "/home/dev/api", "first", "last a", 3, 100)},
        {"b", entrada("b", "/b", "  two\n\nwords  and   more ", "last b", 1, 40)},
        {"z", entrada("z", "/z", "no transcript", "z", 1, 500)},
    };
    // Only state and pid are taken from a live entry: "/elsewhere" must not replace the cwd of
    // "a". "y" is live but has no transcript, so it is not listed.
    const std::unordered_map<std::string, LiveInfo> v{
        {"a", LiveInfo{4242, LiveState::busy, "/elsewhere", "n"}},
        {"y", LiveInfo{1, LiveState::idle, "/y", std::nullopt}},
    };
    const IndexResult r = SessionIndex::ensamblar(ts, h, v);
    // Latest activity first: 100 from history, 80 and 70 from transcript times, 40 from history.
    // An AI title keeps its trailing spaces, while a title made from a prompt is collapsed.
    // Without a prompt the last part of the cwd serves, so "/home/dev/web/" gives "web" despite
    // its final slash and "/" stays "/"; both still count as derivedFromFirstPrompt.
    const std::vector<Session> esperadas{
        {"AI title  ", TitleSource::aiTitle, "/home/dev/api", SessionKind::claude, LiveState::busy,
         seg(100), 3, "last a", "a", 4242},
        {"/", TitleSource::derivedFromFirstPrompt, "/", SessionKind::claude, LiveState::dead,
         seg(80), std::nullopt, std::nullopt, "d", std::nullopt},
        {"web", TitleSource::derivedFromFirstPrompt, "/home/dev/web/", SessionKind::claude,
         LiveState::dead, seg(70), std::nullopt, std::nullopt, "c", std::nullopt},
        {"two words and more", TitleSource::derivedFromFirstPrompt, "/b", SessionKind::claude,
         LiveState::dead, seg(40), 1, "last b", "b", std::nullopt},
    };
    EXPECT_EQ(r.sesiones, esperadas);
    // Only "e" is reported. History or live entries without a transcript are dropped silently.
    EXPECT_EQ(r.errores,
              (std::vector<IndexError>{
                  {IndexSource::history,
                   "1 session(s) have a transcript but no prompts in history.jsonl; without a cwd "
                   "they cannot be reopened and were left out of the list: e"}}));
}

TEST(SessionIndex, KeepsTheLatestTranscriptAndOrdersTies) {
    const std::vector<Transcript> ts{
        transcripcion("dup", 30, "newest", "/n", "p1"),
        transcripcion("dup", 20, "older", "/o", "p2"),
        transcripcion("dup", 30, "same time, met later", "/s", "p3"),
        transcripcion("m", 10, "m", "/m"),
        transcripcion("k", 10, "k", "/k"),
    };
    // With no history, activity is the transcript's own time and the cwd is its own too. "dup" has
    // times 30, 20 and 30: the 20 loses, and the tie at 30 goes to the one met first, so input
    // order matters here.
    const IndexResult r = SessionIndex::ensamblar(ts, {}, {});
    ASSERT_EQ(r.sesiones.size(), 3u);
    EXPECT_EQ(r.sesiones[0].titulo, "newest");
    EXPECT_EQ(r.sesiones[1].sessionId, "k"); // equal activity: ascending id
    EXPECT_EQ(r.sesiones[2].sessionId, "m");
}

TEST(SessionIndex, NamesOnlyTheThreeSmallestLeftOutSessions) {
    const std::vector<Transcript> ts{transcripcion("d4", 1), transcripcion("b2", 1),
                                     transcripcion("c3", 1), transcripcion("a1", 1)};
    // The ids go in unsorted, and all share one time, so the order in the message can come only
    // from the ids. The count covers all four while the names stop at three, leaving "d4" unnamed.
    const IndexResult r = SessionIndex::ensamblar(ts, {}, {});
    EXPECT_TRUE(r.sesiones.empty());
    ASSERT_EQ(r.errores.size(), 1u);
    EXPECT_TRUE(r.errores[0].mensaje.starts_with("4 session(s) have"));
    EXPECT_TRUE(r.errores[0].mensaje.ends_with("left out of the list: a1, b2, c3"));
}

TEST(SessionIndex, MakesTitlesFromPrompts) {
    const std::string doscientos(200, 'a');
    // The limit is 80 characters as a reader sees them, with the ellipsis added beyond it. In the
    // last case 79 letters plus an accented x make 80, so the cut falls after the accent and only
    // the y is lost.
    const std::pair<std::string, std::string> casos[] = {
        {" \t\r\n ", ""},
        {"\u00A0hola\u3000mundo\u2028", "hola mundo"},
        {std::string(80, 'x'), std::string(80, 'x')},
        {doscientos, std::string(80, 'a') + "\u2026"},
        // A family emoji of five code points is one character: 80 in all, left alone.
        {std::string(79, 'e') + "\U0001F468\u200D\U0001F469\u200D\U0001F467",
         std::string(79, 'e') + "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {std::string(79, 'e') + "x\u0301y", std::string(79, 'e') + "x\u0301\u2026"},
    };
    for (const auto& [prompt, titulo] : casos) {
        EXPECT_EQ(SessionIndex::recortar(prompt), titulo) << prompt;
    }
}

// A long prompt is collapsed from its start only, and ASCII text without the
// grapheme rules: the title must be the one the whole prompt gives, whatever
// lies around the places it is cut.
TEST(SessionIndex, TitlesLongPromptsAsTheWholePromptWould) {
    // Pieces that make a cut delicate: white space of one to three bytes, combining marks, joined
    // emoji, a flag of two code points and broken UTF-8. No piece starts with a continuation byte,
    // so the truncated sequences stay invalid whatever follows them.
    const std::string_view trozos[] = {
        "word",
        "x",
        " ",
        "   ",
        "\r\n",
        "\u00A0",
        "\u3000\t",
        "\u20AC",
        "e\u0301\u0302",
        "\U0001F468\u200D\U0001F469\u200D\U0001F467",
        "\U0001F1EA\U0001F1F8",
        "\xFF",
        "\xE2\x82",
        "\xC3",
    };
    const std::size_t corte = SessionIndex::prefijoDelTitulo;
    // A fixed seed, reduced with % and not with a standard distribution, gives the same prompts on
    // each run and with each standard library, so a failure can be repeated.
    std::mt19937 azar(7);
    std::vector<std::string> prompts{
        std::string(2 * corte, 'a'),
        std::string(corte + 500, ' ') + "late words",
        std::string(corte - 1, 'a') + "\u20AC\u20AC" + std::string(100, 'b'), // inside a code point
        std::string(corte, 'a') + "\u0301" + std::string(100, 'b'), // a mark right after the cut
        // Exactly 80 characters before the cut, white space up to it, more after.
        std::string(80, 'x') + std::string(corte - 80, ' ') + "more words",
    };
    // 79 characters, then an 80th whose mark of three bytes straddles the cut:
    // 78 letters, one letter with as many acute accents as fill the space.
    std::string ochenta(78, 'x');
    ochenta += 'e';
    // The text starts at 79 bytes and grows by two per accent, so it lands exactly on corte - 3
    // only if corte is even. The assertion after the loop catches a new prefix length that breaks
    // this.
    while (ochenta.size() < corte - 3) {
        ochenta += "\u0301";
    }
    ASSERT_EQ(ochenta.size(), corte - 3);
    // The letter takes byte corte - 3 and the mark the next three, so two of its bytes lie before
    // the cut and the last one after it.
    prompts.push_back(ochenta + "e\u20D0 and more words after it");
    // Text of ASCII only, controls and white space included, around 80 characters and far beyond.
    constexpr std::string_view ascii = " \t\r\n\x0B\x0C\x01\x1F\x7F"
                                       "az~";
    // Even rounds give 70 to 89 bytes, close to the limit of 80 on both sides; odd rounds go from
    // empty to nearly twenty prefixes long.
    for (int i = 0; i < 300; ++i) {
        std::string p(i % 2 == 0 ? 70 + azar() % 20 : azar() % (20 * corte), ' ');
        for (char& c : p) {
            c = ascii[azar() % ascii.size()];
        }
        prompts.push_back(std::move(p));
    }
    for (int i = 0; i < 300; ++i) {
        std::string p;
        // The last piece may overshoot this length, so prompts end, and cuts fall, at varied
        // places within a piece.
        const std::size_t largo = corte / 2 + azar() % (20 * corte); // past several starts
        while (p.size() < largo) {
            p += trozos[azar() % std::size(trozos)];
        }
        prompts.push_back(std::move(p));
    }
    for (const std::string& p : prompts) {
        // The reference collapses the whole prompt and then truncates by graphemes, with no
        // shortcut, so any difference is due to the shortcuts in recortar.
        const std::string titulo =
            texto::truncarGraficos(texto::unirConEspacios(p), SessionIndex::largoDelTitulo);
        EXPECT_EQ(SessionIndex::recortar(p), titulo) << p;
        // The start the history's fold keeps of a first prompt titles it alike.
        const std::string_view parte = SessionIndex::parteDelTitulo(p);
        // The kept part must be a true prefix, not a rewritten text, and titling it again must
        // change nothing.
        EXPECT_TRUE(std::string_view(p).starts_with(parte)) << p;
        EXPECT_EQ(SessionIndex::recortar(parte), titulo) << p;
    }
}

TEST(SessionIndex, BuildsFromFilesAndOrdersTheErrors) {
    DirectorioTemporal dir;
    // History that cannot be read, a live-session file that does not decode, a
    // project that cannot be read: their errors come in source order.
    dir.crearDirectorio("history.jsonl");
    // Of the three transcripts only this one names a cwd, and with the history unreadable nothing
    // else can supply one. A directory stands in for a file wherever a read has to fail.
    const std::string id = "aaaaaaaa-0000-4000-8000-000000000001";
    dir.escribir("projects/p/" + id + ".jsonl", "{\"cwd\":\"/w\"}\n");
    dir.escribir("projects/p/bbbbbbbb-0000-4000-8000-000000000002.jsonl", "{}\n");
    dir.crearDirectorio("projects/p/cccccccc-0000-4000-8000-000000000003.jsonl");
    dir.escribir("sessions/x.json", "[]");
    const IndexResult r = SessionIndex::construir(dir / "history.jsonl", dir / "projects",
                                                  dir / "sessions", dir.ruta());
    ASSERT_EQ(r.sesiones.size(), 1u);
    EXPECT_EQ(r.sesiones[0].cwd, "/w");
    ASSERT_EQ(r.errores.size(), 4u);
    EXPECT_EQ(r.errores[0].fuente, IndexSource::history);
    EXPECT_TRUE(r.errores[0].mensaje.starts_with("Could not open "));
    EXPECT_EQ(r.errores[1].fuente, IndexSource::transcripts);
    // "[]" is valid JSON of the wrong type, so the message tells of a type mismatch, not a syntax
    // error.
    EXPECT_EQ(r.errores[2], (IndexError{IndexSource::sessions,
                                        "Invalid JSON in x.json: typeMismatch: expected an "
                                        "object, found an array"}));
    // The left-out report is made when the sources are merged, so it comes last although its
    // source is history. It counts two: the transcript without a cwd and the one that could not be
    // read, which still counts as a session.
    EXPECT_EQ(r.errores[3].fuente, IndexSource::history);
    EXPECT_TRUE(r.errores[3].mensaje.starts_with("2 session(s) have a transcript"));
}

TEST(SessionIndex, SaysSoWhenClaudeCodeNeverRan) {
    DirectorioTemporal dir;
    const std::string raiz = dir / ".claude";
    IndexResult r = SessionIndex::construir(raiz + "/history.jsonl", raiz + "/projects",
                                            raiz + "/sessions", raiz);
    // A missing root gives this single message in place of one error per source, and the
    // comparison is exact, so nothing else may be reported.
    EXPECT_EQ(r, (IndexResult{{},
                              {{IndexSource::transcripts,
                                "No Claude Code sessions on this computer yet: " + raiz +
                                    " does not exist. Run `claude` once in a terminal and "
                                    "Tessary will list it here."}}}));
    // The directory exists but holds nothing: the sources speak for themselves.
    dir.crearDirectorio(".claude");
    r = SessionIndex::construir(raiz + "/history.jsonl", raiz + "/projects", raiz + "/sessions",
                                raiz);
    // The missing sessions directory adds no error of its own: only the history and the projects
    // are reported.
    ASSERT_EQ(r.errores.size(), 2u);
    EXPECT_TRUE(r.errores[0].mensaje.ends_with(" does not exist. Without that file there is no "
                                               "reliable way to know the cwd of Claude Code "
                                               "sessions."));
    EXPECT_TRUE(r.errores[1].mensaje.starts_with("Could not list "));
}

TEST(SessionIndex, DerivesItsLocationsFromTheStateDirectory) {
    ::setenv("CLAUDE_CONFIG_DIR", "/somewhere/state/", 1);
    // The trailing slash is dropped, so the paths built from the root below have no double slash.
    EXPECT_EQ(SessionIndex::raizDeClaude(), "/somewhere/state");
    EXPECT_EQ(SessionIndex::historyPorDefecto(), "/somewhere/state/history.jsonl");
    EXPECT_EQ(TranscriptScanner::raizPorDefecto(), "/somewhere/state/projects");
    EXPECT_EQ(LiveProbe::directorioPorOmision(), "/somewhere/state/sessions");
    ::setenv("CLAUDE_CONFIG_DIR", "", 1);
    ::setenv("HOME", "/home/someone", 1);
    // An empty variable counts as unset, and the root falls back to the home directory.
    EXPECT_EQ(SessionIndex::raizDeClaude(), "/home/someone/.claude");
    ::unsetenv("CLAUDE_CONFIG_DIR");
}

// Reading whole files long to read, the build first tells what the windows
// found; a name that only the whole file holds comes with the final result.
TEST(SessionIndex, TellsWhatTheWindowsFoundWhenWholeFilesTakeLong) {
    DirectorioTemporal dir;
    const std::string id = "aaaaaaaa-0000-4000-8000-000000000001";
    // The transcript holds no cwd, so this history line is what keeps the session in the list.
    dir.escribir("history.jsonl", "{\"display\":\"hi\",\"timestamp\":1000,\"project\":\"/p\","
                                  "\"sessionId\":\"" +
                                      id + "\"}\n");
    const std::string ruta = dir.escribir("projects/p/" + id + ".jsonl",
                                          "{\"type\":\"custom-title\",\"customTitle\":\"Mine\"}\n");
    // The leading line break ends the run of zero bytes that the hole reads as; without it this
    // JSON would not start a line of its own.
    const std::string cola = "\n{\"type\":\"ai-title\",\"aiTitle\":\"AI\"}\n";
    // Sparse: long to read in bytes, quick in fact, as its holes are passed over.
    const auto tamano = TranscriptScanner::bytesParaAvisar + 4096;
    ASSERT_EQ(::truncate(ruta.c_str(), tamano), 0);
    {
        // Opening for both reading and writing keeps the existing contents, where writing alone
        // would empty the file. The inner scope closes the stream, so the tail is on disk before
        // the build reads it.
        std::fstream f(ruta, std::ios::binary | std::ios::in | std::ios::out);
        // Ending the tail exactly at tamano keeps the size just past the threshold.
        f.seekp(tamano - static_cast<std::int64_t>(cola.size()));
        f.write(cola.data(), static_cast<std::streamsize>(cola.size()));
    }
    std::vector<IndexResult> avances;
    const IndexResult r = SessionIndex::construir(
        dir / "history.jsonl", dir / "projects", dir / "sessions", dir.ruta(), UsoDeCache::ninguno,
        [&](IndexResult a) { avances.push_back(std::move(a)); });
    ASSERT_EQ(avances.size(), 1u);
    ASSERT_EQ(avances[0].sesiones.size(), 1u);
    EXPECT_EQ(avances[0].sesiones[0].titulo, "AI");
    ASSERT_EQ(r.sesiones.size(), 1u);
    // The custom title wins over the AI one although its line comes first in the file.
    EXPECT_EQ(r.sesiones[0].titulo, "Mine");
    EXPECT_EQ(r.sesiones[0].tituloOrigen, TitleSource::customTitle);

    // Short to read whole: nothing is told first.
    ASSERT_EQ(::truncate(ruta.c_str(), 1000), 0);
    // Emptied so that the last check speaks only of the second build.
    avances.clear();
    SessionIndex::construir(dir / "history.jsonl", dir / "projects", dir / "sessions", dir.ruta(),
                            UsoDeCache::ninguno,
                            [&](IndexResult a) { avances.push_back(std::move(a)); });
    EXPECT_TRUE(avances.empty());
}

} // namespace
} // namespace tessary
