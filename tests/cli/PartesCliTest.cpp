// The parts of tessary-cli below its commands: fitting a line to a width and
// the command line's wider search.

#include "Linea.hpp"
#include "SalidaJson.hpp"
#include "Terminal.hpp"

#include "core/index/Filtro.hpp"
#include "core/text/Graficos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace tessary {
namespace {

using cli::componerLinea;
using cli::PartesDeLinea;

PartesDeLinea linea(std::string titulo, std::string directorio,
                    std::optional<std::string> cola = "2 prompts") {
    PartesDeLinea p;
    p.cabeza = {{"o", "\x1b[2m"}, {"3f2a1c9e", ""}, {"  2d", ""}};
    p.titulo = {std::move(titulo), "\x1b[1m"};
    p.directorio = {std::move(directorio), ""};
    if (cola) {
        p.cola = cli::Pieza{*cola, ""};
    }
    return p;
}

TEST(LineaCli, FitsTheWidthCuttingTheTitleFirst) {
    const std::string titulo = "Fix the login form for Safari users";
    struct Caso {
        std::size_t ancho;
        std::string esperada;
    };
    const Caso casos[] = {
        {200, "o 3f2a1c9e   2d  Fix the login form for Safari users  ~/code/web  2 prompts"},
        {75, "o 3f2a1c9e   2d  Fix the login form for Safari users  ~/code/web  2 prompts"},
        {74, "o 3f2a1c9e   2d  Fix the login form for Safari use\u2026  ~/code/web  2 prompts"},
        {60, "o 3f2a1c9e   2d  Fix the login form \u2026  ~/code/web  2 prompts"},
        // The title keeps 16 columns: the count goes, then the directory's start.
        {50, "o 3f2a1c9e   2d  Fix the login form f\u2026  ~/code/web"},
        {40, "o 3f2a1c9e   2d  Fix the lo\u2026  ~/code/web"},
        // Narrower than any useful line: cut, never wrapped.
        {30, "o 3f2a1c9e   2d  Fix the logi\u2026"},
        {37, "o 3f2a1c9e   2d  Fix the\u2026  ~/code/web"},
        {1, "\u2026"},
    };
    for (const auto& c : casos) {
        const std::string l = componerLinea(linea(titulo, "~/code/web"), c.ancho, false);
        EXPECT_EQ(l, c.esperada) << c.ancho;
        EXPECT_LE(texto::columnas(l), c.ancho) << c.ancho;
    }
    EXPECT_EQ(componerLinea(linea(titulo, "~/code/web"), std::nullopt, false), casos[0].esperada);
    // A long directory loses its start, keeping the end that tells it apart.
    EXPECT_EQ(componerLinea(linea(titulo, "~/src/github.com/someone/project"), 40, false),
              "o 3f2a1c9e   2d  Fix the\u2026  \u2026eone/project");
    // On a wider terminal a deep directory leaves the title half the room.
    const std::string hondo =
        "~/src/github.com/someone/monorepo/packages/frontend/components/forms";
    EXPECT_EQ(componerLinea(linea(titulo, hondo), 80, false),
              "o 3f2a1c9e   2d  Fix the login form for Safari\u2026  "
              "\u2026ages/frontend/components/forms");
    EXPECT_EQ(componerLinea(linea(titulo, hondo), 100, false),
              "o 3f2a1c9e   2d  Fix the login form for Safari users  "
              "\u2026e/monorepo/packages/frontend/components/forms");
}

TEST(LineaCli, WideCharactersCountTwoColumns) {
    const std::string titulo = "\u65E5\u672C\u8A9E\u306E\u30BF\u30A4\u30C8\u30EB\u3092\u76F4\u3059"
                               "\U0001F468\u200D\U0001F469\u200D\U0001F467 e\u0301";
    for (std::size_t ancho = 20; ancho <= 70; ++ancho) {
        const std::string l = componerLinea(linea(titulo, "~/x", std::nullopt), ancho, false);
        EXPECT_LE(texto::columnas(l), ancho) << ancho << ": " << l;
        EXPECT_TRUE(l.starts_with("o 3f2a1c9e   2d  ")) << l;
    }
    EXPECT_EQ(texto::columnas("\u65E5\u672C"), 4u);
    EXPECT_EQ(texto::columnas("e\u0301"), 1u);
    EXPECT_EQ(texto::columnas("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 2u);
    EXPECT_EQ(texto::columnas("\xFF"), 1u);
    EXPECT_EQ(texto::cortarAColumnas("\u65E5\u672C\u8A9E", 4), "\u65E5\u2026");
}

TEST(LineaCli, MessagesBreakBetweenWords) {
    struct Caso {
        std::string texto;
        std::size_t ancho;
        std::string esperado;
    };
    const Caso casos[] = {
        {"one two three four", 9, "one two\n  three\n  four"},
        {"one two three four", 18, "one two three four"},
        {"one  two   three", 10, "one  two\n  three"},
        {"a /a/very/long/path/that/cannot/break b\n", 10,
         "a\n  /a/very/long/path/that/cannot/break\n  b\n"},
        {"x: 'caf\u00E9 \u65E5\u672C' y\n  3f2a  title words  /tmp\n", 12,
         "x: 'caf\u00E9\n  \u65E5\u672C' y\n  3f2a\n    title\n    words\n    /tmp\n"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(cli::envolver(c.texto, c.ancho), c.esperado) << c.texto;
    }
    EXPECT_EQ(cli::envolver("one two", std::nullopt), "one two");
}

TEST(LineaCli, ColoursDoNotCountAndAreClosed) {
    const std::string l = componerLinea(linea("Title", "~/d"), 40, true);
    EXPECT_EQ(l, "\x1b[2mo\x1b[0m 3f2a1c9e   2d  \x1b[1mTitle\x1b[0m  ~/d  2 prompts");
}

// Text from Claude Code's files reaches the terminal unable to drive it or to
// reorder the line around it.
TEST(TerminalCli, TextFromFilesCannotDriveTheTerminal) {
    const std::pair<std::string, std::string> casos[] = {
        {"plain caf\u00E9 \U0001F600 \u65E5", "plain caf\u00E9 \U0001F600 \u65E5"},
        {"red \x1b[31mtext", "red \uFFFD[31mtext"},
        {"csi \u009B31m and del \x7f", "csi \uFFFD31m and del \uFFFD"},
        {"tab\there\r\n", "tab\uFFFDhere\uFFFD\uFFFD"},
        {"exe.\u202Etxt", "exe.\uFFFDtxt"},
        {"line\u2028and\u2029paragraph", "line\uFFFDand\uFFFDparagraph"},
        {"\u202A\u202B\u202C\u202D \u2066\u2067\u2068\u2069",
         "\uFFFD\uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\uFFFD"},
        // Neighbours that are harmless: the dagger, the ellipsis, word joiner, apostrophe.
        {"\u2020 \u2026 \u2060 \u2019", "\u2020 \u2026 \u2060 \u2019"},
        // A lead byte at the end is passed on; the decoder made the text valid UTF-8.
        {"end \xE2\x80", "end \xE2\x80"},
    };
    for (const auto& [dado, esperado] : casos) {
        EXPECT_EQ(cli::paraTerminal(dado), esperado) << dado;
    }
    EXPECT_EQ(cli::paraTerminalConLineas("a\u202E\nb\x1b"), "a\uFFFD\nb\uFFFD");
}

// The panel and the command line search alike: ids from their start, and
// directories also as shown, with "~".
TEST(BusquedaCli, IdsAndTheHomeForm) {
    Session s;
    s.titulo = "Login fix";
    s.cwd = "/home/dev/api";
    s.sessionId = "3f2a1c9e-8d4b-4e6f-9a7b-1c2d3e4f5a6b";
    const std::vector<Session> sesiones{s};
    const std::pair<const char*, bool> casos[] = {
        {"login", true},         {"/home/dev/api", true}, {"3f2a1c9e", true},
        {"3F2A1C9E-8D4B", true}, {"8d4b", false},         {"4", false},
        {"~/api", true},         {"~/api login", true},   {"~/api zzz", false},
        {"~/web", false},
    };
    const BuscadorDeSesiones buscador(sesiones, nullptr, "/home/dev");
    for (const auto& [consulta, halla] : casos) {
        EXPECT_EQ(buscador.filtrar(consulta).size(), halla ? 1u : 0u) << consulta;
    }
}

// Times as list --json prints them, to the millisecond, toward the past; the
// clock's two ends included.
TEST(SalidaJsonCli, WritesTimesAsUtcMilliseconds) {
    using std::chrono::milliseconds;
    const std::pair<Instante, std::string_view> casos[] = {
        {Instante{}, "1970-01-01T00:00:00.000Z"},
        {Instante(milliseconds(1760000000002)), "2025-10-09T08:53:20.002Z"},
        {Instante(std::chrono::microseconds(-1)), "1969-12-31T23:59:59.999Z"},
        {Instante::max(), "2262-04-11T23:47:16.854Z"},
        {Instante::min(), "1677-09-21T00:12:43.145Z"},
    };
    for (const auto& [t, esperado] : casos) {
        EXPECT_EQ(cli::instanteIso(t), esperado);
    }
}

// A long list is written by several threads in runs: the pieces, handed
// over one at a time, still make the list in its order, each session once,
// with the older prompt it was found through where there is one.
TEST(SalidaJsonCli, ALongListComesOutInOrderWhateverThreadWroteIt) {
    std::vector<Session> sesiones(20000);
    std::vector<std::optional<std::string>> coincidentes(sesiones.size());
    for (std::size_t i = 0; i < sesiones.size(); ++i) {
        Session& s = sesiones[i];
        s.sessionId = "id-" + std::to_string(i);
        s.titulo = "t\"\n" + std::to_string(i);
        s.cwd = "/w/" + std::to_string(i % 7);
        s.ultimaActividad = Instante(std::chrono::milliseconds(1760000000000 - i));
        if (i % 3 == 0) {
            s.conteoPrompts = static_cast<std::int64_t>(i);
        }
        if (i % 97 == 5) {
            coincidentes[i] = "older " + std::to_string(i);
        }
    }
    const std::vector<IndexError> errores{{IndexSource::history, "one \"problem\""}};
    std::string esperado = "{\"sesiones\":[";
    for (std::size_t i = 0; i < sesiones.size(); ++i) {
        std::string s;
        cli::escribirSesion(s, sesiones[i]);
        if (coincidentes[i]) {
            s.back() = ',';
            s += "\"promptCoincidente\":\"" + *coincidentes[i] + "\"}";
        }
        esperado += (i > 0 ? "," : "") + s;
    }
    esperado += "],\"errores\":[";
    cli::escribirError(esperado, errores[0]);
    esperado += "]}\n";

    std::string salida;
    std::atomic<int> dentro{0};
    bool aLaVez = false;
    std::size_t piezas = 0;
    cli::resultadoEnJson(
        sesiones, errores,
        [&](std::string_view pieza) {
            aLaVez = aLaVez || dentro.fetch_add(1) > 0;
            salida += pieza;
            ++piezas;
            dentro.fetch_sub(1);
        },
        coincidentes);
    EXPECT_FALSE(aLaVez);
    EXPECT_GT(piezas, 3u);
    // Megabytes: where they part, not the whole of both.
    const auto parten =
        std::mismatch(salida.begin(), salida.end(), esperado.begin(), esperado.end());
    EXPECT_TRUE(salida == esperado) << "they part at byte " << (parten.first - salida.begin());

    std::string vacia;
    cli::resultadoEnJson({}, {}, [&](std::string_view pieza) { vacia += pieza; });
    EXPECT_EQ(vacia, "{\"sesiones\":[],\"errores\":[]}\n");
}

} // namespace
} // namespace tessary
