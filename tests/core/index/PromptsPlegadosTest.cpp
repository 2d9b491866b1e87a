// Searching every prompt typed in a session, over real history files.

#include "core/index/ArenaDePrompts.hpp"
#include "core/index/Filtro.hpp"
#include "core/index/HistoryStore.hpp"
#include "core/index/SessionIndex.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tessary {
namespace {

using prueba::DirectorioTemporal;

const std::string idA = "aaaa1111-0000-4000-8000-000000000001";
const std::string idB = "bbbb2222-0000-4000-8000-000000000002";
const std::string idC = "cccc3333-0000-4000-8000-000000000003";

std::string linea(const std::string& id, std::int64_t ms, std::string_view display,
                  std::string_view cwd, std::string_view pegado = "") {
    std::string l = R"({"display":")" + std::string(display) + R"(","pastedContents":{)";
    if (!pegado.empty()) {
        l += R"("1":{"id":1,"type":"text","content":")" + std::string(pegado) + R"("})";
    }
    return l + R"(},"timestamp":)" + std::to_string(ms) + R"(,"project":")" + std::string(cwd) +
           R"(","sessionId":")" + id + "\"}\n";
}

// Three sessions: A titled by an AI, with a paste and accented prompts; B
// titled by its first prompt; C whose prompts are out of time order in the
// file.
class PromptsPlegados : public ::testing::Test {
protected:
    void SetUp() override {
        std::string h;
        h += linea(idA, 1000, "A\\u00f1ade la cach\\u00e9 de sesiones", "/home/dev/api");
        h += linea(idB, 1500, "deploy the web", "/home/dev/web");
        h += linea(idA, 2000, "look at this [Pasted text #1 +3 lines]", "/home/dev/api",
                   "zebra stripes");
        h += linea(idC, 3000, "kiwi one", "/srv/c");
        h += linea(idA, 4000, "the parser crashes on emoji", "/home/dev/api");
        h += linea(idC, 1000, "kiwi two", "/srv/c");
        h += linea(idB, 5000, "fix the parser", "/home/dev/web");
        h += linea(idA, 6000, "now add a test", "/home/dev/api");
        h += linea(idB, 7000, "ship it", "/home/dev/web");
        h += linea(idC, 8000, "done", "/srv/c");
        dir.escribir("history.jsonl", h);
        dir.escribir("projects/-home-dev-api/" + idA + ".jsonl",
                     R"({"type":"ai-title","aiTitle":"Login fix"})"
                     "\n");
        dir.escribir("projects/-home-dev-web/" + idB + ".jsonl", R"({"type":"user"})"
                                                                 "\n");
        dir.escribir("projects/-srv-c/" + idC + ".jsonl", R"({"type":"ai-title","aiTitle":"Fruit"})"
                                                          "\n");
        dir.escribir("sessions/.keep", "");
        r = SessionIndex::construir(dir / "history.jsonl", dir / "projects", dir / "sessions",
                                    dir.ruta(), UsoDeCache::ninguno, {}, true);
        ASSERT_TRUE(r.promptsPorPlegar);
        crudos = r.promptsPorPlegar;
        plegados = PromptsCrudos::desde(
            std::make_shared<const PromptsGuardados>(PromptsGuardados{}.con(*crudos, 2)));
        SessionIndex::plegarPrompts(r);
        ASSERT_EQ(r.sesiones.size(), 3u);
    }

    // One query searched once: through the prompts as read, and as the
    // index cache keeps them folded.
    std::vector<std::pair<std::string, BusquedaUnica>> unaVez(std::string_view consulta) const {
        return {{"as read", buscarUnaVez(r.sesiones, crudos.get(), r.prompts.history, consulta,
                                         "/home/dev", true)},
                {"folded", buscarUnaVez(r.sesiones, &plegados, r.prompts.history, consulta,
                                        "/home/dev", true)}};
    }

    DirectorioTemporal dir;
    IndexResult r;
    std::shared_ptr<const PromptsCrudos> crudos;
    PromptsCrudos plegados;
};

TEST_F(PromptsPlegados, FindsSessionsByAnyPromptTheUserTyped) {
    const BuscadorDeSesiones buscador(
        r.sesiones, std::make_shared<const PromptsDelIndice>(r.prompts), "/home/dev");
    std::string larga = "crashes";
    for (int i = 0; i < 64; ++i) {
        larga += " the";
    }
    // The list: C (8000), B (7000), A (6000).
    struct Caso {
        std::string consulta;
        std::vector<std::string> halladas;
        // Found only through an older prompt, and the prompt shown.
        std::vector<std::pair<std::string, std::string>> porPrompt;
    };
    const Caso casos[] = {
        {"crashes", {idA}, {{idA, "the parser crashes on emoji"}}},
        // Pasted contents are not what was typed.
        {"zebra", {}, {}},
        {"stripes look", {}, {}},
        // A word in the title, another in an older prompt.
        {"login emoji", {idA}, {{idA, "the parser crashes on emoji"}}},
        // Accents and case both ways.
        {"cache", {idA}, {{idA, "A\u00f1ade la cach\u00e9 de sesiones"}}},
        {"CACH\u00c9 ANADE", {idA}, {{idA, "A\u00f1ade la cach\u00e9 de sesiones"}}},
        // Ids from their start only; the last prompt and the title as before.
        {"aaaa11", {idA}, {}},
        {"1111", {}, {}},
        {"test", {idA}, {}},
        {"deploy", {idB}, {}},
        // One word in two sessions' older prompts, latest activity first.
        {"parser", {idB, idA}, {{idB, "fix the parser"}, {idA, "the parser crashes on emoji"}}},
        // The last prompt holds one word; the older prompt shown holds the other.
        {"parser ship", {idB}, {{idB, "fix the parser"}}},
        // The latest by time, not by place in the file.
        {"kiwi", {idC}, {{idC, "kiwi one"}}},
        {"~/api crashes", {idA}, {{idA, "the parser crashes on emoji"}}},
        // Words never run from one prompt into the next.
        {"emojinow", {}, {}},
        // More words than a query searched once tells apart.
        {larga, {idA}, {{idA, "the parser crashes on emoji"}}},
    };
    for (const Caso& c : casos) {
        const Coincidencias m = buscador.buscar(c.consulta);
        std::vector<std::string> halladas;
        for (std::size_t i : m.posiciones) {
            halladas.push_back(*r.sesiones[i].sessionId);
        }
        EXPECT_EQ(halladas, c.halladas) << c.consulta;
        std::vector<std::pair<std::string, std::string>> porPrompt;
        for (std::size_t i : m.porPromptAnterior) {
            porPrompt.emplace_back(*r.sesiones[i].sessionId,
                                   buscador.promptCoincidente(i, m.palabras).value_or("(none)"));
        }
        EXPECT_EQ(porPrompt, c.porPrompt) << c.consulta;
        for (const auto& [como, b] : unaVez(c.consulta)) {
            EXPECT_EQ(b.coincidencias.posiciones, m.posiciones) << c.consulta << ", " << como;
            EXPECT_EQ(b.coincidencias.porPromptAnterior, m.porPromptAnterior)
                << c.consulta << ", " << como;
            std::vector<std::pair<std::string, std::string>> suyos;
            for (std::size_t k = 0; k < b.coincidencias.porPromptAnterior.size(); ++k) {
                suyos.emplace_back(*r.sesiones[b.coincidencias.porPromptAnterior[k]].sessionId,
                                   b.promptsCoincidentes.at(k).value_or("(none)"));
            }
            EXPECT_EQ(suyos, c.porPrompt) << c.consulta << ", " << como;
        }
    }
}

// Escapes are decoded only when prompts are folded: a session of many
// escaped prompts (among plain ones) folds to the words of the same prompts
// written plainly, whatever the threads and runs.
TEST(PromptsEscapados, FoldAsTheirPlainTexts) {
    const auto escapar = [](std::string_view t) {
        std::string r;
        for (const char c : t) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned char>(c));
            r += c == ' '               ? std::string("\\n")
                 : c >= 'a' && c <= 'z' ? std::string(u)
                                        : std::string(1, c);
        }
        return r;
    };
    std::string escapada;
    std::string llana;
    for (int i = 0; i < 300; ++i) {
        const std::string texto = "prompt number " + std::to_string(i) + " word" +
                                  std::to_string(i % 37) + " caf" + std::to_string(i % 5);
        const bool conEscapes = i % 3 != 0;
        escapada += linea(idA, 1000 + i, conEscapes ? escapar(texto) : texto, "/w");
        // Line breaks and spaces split words alike.
        llana += linea(idA, 1000 + i, texto, "/w");
    }
    const auto palabras = [](const std::string& h, unsigned hilos, std::size_t trozo) {
        DirectorioTemporal d;
        d.escribir("history.jsonl", h);
        PromptsCrudos crudos;
        const auto r = HistoryStore::cargar(d / "history.jsonl", hilos, trozo, &crudos);
        EXPECT_TRUE(r.has_value());
        const PromptsDelIndice p = crudos.plegarPara({idA}, d / "history.jsonl", hilos);
        const PromptsDeSesion* s = p.de(idA);
        EXPECT_NE(s, nullptr);
        return s != nullptr ? std::pair(s->palabras, s->ultimoUso.valores())
                            : std::pair(std::string(), std::vector<std::uint32_t>());
    };
    const auto esperadas = palabras(llana, 1, std::size_t{1} << 30);
    EXPECT_NE(esperadas.first.find("word36\n"), std::string::npos);
    for (const auto& [hilos, trozo] :
         {std::pair{1u, std::size_t{1} << 30}, std::pair{4u, std::size_t{700}}}) {
        EXPECT_EQ(palabras(escapada, hilos, trozo), esperadas)
            << hilos << " threads, runs of " << trozo;
    }
}

// One session listed twice (its transcript in two projects): each copy is
// matched by its own texts, through the prompts they share.
TEST_F(PromptsPlegados, ASessionListedTwiceSharesItsPrompts) {
    std::vector<Session> lista = r.sesiones;
    Session otra = lista[2];
    ASSERT_EQ(otra.sessionId, idA);
    otra.titulo = "emoji work";
    otra.cwd = "/srv/elsewhere";
    lista.push_back(otra);
    const BuscadorDeSesiones buscador(lista, std::make_shared<const PromptsDelIndice>(r.prompts),
                                      "/home/dev");
    for (const char* consulta : {"crashes emoji", "crashes elsewhere", "emoji work", "login"}) {
        const Coincidencias m = buscador.buscar(consulta);
        std::vector<std::optional<std::string>> mostrados;
        for (std::size_t i : m.porPromptAnterior) {
            mostrados.push_back(buscador.promptCoincidente(i, m.palabras));
        }
        for (const PromptsCrudos* p :
             {crudos.get(), static_cast<const PromptsCrudos*>(&plegados)}) {
            const BusquedaUnica b =
                buscarUnaVez(lista, p, r.prompts.history, consulta, "/home/dev", true);
            EXPECT_EQ(b.coincidencias.posiciones, m.posiciones) << consulta;
            EXPECT_EQ(b.coincidencias.porPromptAnterior, m.porPromptAnterior) << consulta;
            EXPECT_EQ(b.promptsCoincidentes, mostrados) << consulta;
        }
    }
    // Both copies found, one through its title.
    EXPECT_EQ(buscador.buscar("crashes emoji").posiciones, (std::vector<std::size_t>{2, 3}));
}

TEST_F(PromptsPlegados, ShowsNoPromptOnceTheHistoryChanged) {
    const BuscadorDeSesiones buscador(
        r.sesiones, std::make_shared<const PromptsDelIndice>(r.prompts), "/home/dev");
    const Coincidencias m = buscador.buscar("crashes");
    ASSERT_EQ(m.porPromptAnterior.size(), 1u);
    // Rewritten with other sessions' lines where A's were.
    std::string otra;
    for (int i = 0; i < 20; ++i) {
        otra += linea(idB, 100 + i, "something else entirely", "/home/dev/web");
    }
    dir.escribir("history.jsonl", otra);
    EXPECT_EQ(buscador.promptCoincidente(m.porPromptAnterior[0], m.palabras), std::nullopt);
    for (const auto& [como, b] : unaVez("crashes")) {
        EXPECT_EQ(b.promptsCoincidentes, std::vector<std::optional<std::string>>{std::nullopt})
            << como;
    }
    std::filesystem::remove(dir / "history.jsonl");
    EXPECT_EQ(buscador.promptCoincidente(m.porPromptAnterior[0], m.palabras), std::nullopt);
    for (const auto& [como, b] : unaVez("crashes")) {
        EXPECT_EQ(b.promptsCoincidentes, std::vector<std::optional<std::string>>{std::nullopt})
            << como;
    }
}

// Where each prompt's line is, whatever the runs the file was cut into and
// however many threads folded them: every place is the start of one of the
// session's lines, earliest prompt first.
TEST(PromptsDeSesion, EveryLineIsFoundWhereverTheRunsWereCut) {
    DirectorioTemporal dir;
    std::string h;
    for (int i = 0; i < 600; ++i) {
        const std::string id(1, "xyz"[i % 3]);
        const std::string display = i % 50 == 7 ? std::string(70000, 'w') : "p" + std::to_string(i);
        h += linea(id, (i * 7919) % 400, display, "/d");
        if (i % 41 == 0) {
            h += "{broken\n\n";
        }
    }
    const std::string ruta = dir.escribir("history.jsonl", h);
    const std::vector<std::string_view> ids{"x", "y", "z", "absent"};
    const auto plegar = [&](unsigned hilos, std::size_t trozo) {
        PromptsCrudos crudos;
        EXPECT_TRUE(HistoryStore::cargar(ruta, hilos, trozo, &crudos));
        return crudos.plegarPara(ids, ruta, hilos);
    };
    const PromptsDelIndice uno = plegar(1, std::size_t{1} << 30);
    for (const auto& [hilos, trozo] :
         {std::pair{3u, std::size_t{1}}, std::pair{4u, std::size_t{5000}}}) {
        EXPECT_EQ(plegar(hilos, trozo), uno) << hilos << " threads, runs of " << trozo;
    }
    // A session without prompts has none.
    ASSERT_EQ(uno.cuantas(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
        const std::string id(ids[s]);
        ASSERT_NE(uno.de(id), nullptr);
        const PromptsDeSesion& p = *uno.de(id);
        ASSERT_EQ(p.lineas.size(), 200u);
        std::int64_t anterior = -1;
        for (std::uint64_t desde : p.lineas) {
            ASSERT_LT(desde, h.size());
            ASSERT_TRUE(desde == 0 || h[desde - 1] == '\n') << desde;
            const std::string l = h.substr(desde, h.find('\n', desde) - desde);
            EXPECT_NE(l.find("\"sessionId\":\"" + id + "\""), std::string::npos);
            const auto t = std::stoll(l.substr(l.find("\"timestamp\":") + 12));
            EXPECT_LE(anterior, t);
            anterior = t;
        }
    }
}

// Displays wait in blocks shared by the runs that hold them: each stays where
// it was put, block after block, the long ones in blocks of their own, for as
// long as a run holds it, the arena long gone.
TEST(ArenaDePrompts, KeepsEveryDisplayAcrossBlocksForThoseWhoHoldThem) {
    std::vector<std::string> textos;
    for (std::size_t i = 0; i < 4000; ++i) {
        const std::size_t largo = i % 997 == 5 ? 300000 : i % 13 == 0 ? 70000 : (i * 37) % 3000;
        textos.emplace_back(largo, static_cast<char>('a' + i % 26));
    }
    textos.emplace_back();
    std::vector<BloquesDePrompts> duenos(3);
    std::vector<const char*> donde;
    {
        ArenaDePrompts arena;
        for (std::size_t i = 0; i < textos.size(); ++i) {
            donde.push_back(arena.guardar(textos[i], duenos[i % 3]));
        }
    }
    for (std::size_t i = 0; i < textos.size(); ++i) {
        ASSERT_EQ(std::string_view(donde[i], textos[i].size()), textos[i]) << i;
    }
    // 8 MB blocks, after the first: every owner holds more than the first.
    for (const auto& d : duenos) {
        EXPECT_GT(d.size(), 3u);
    }
}

} // namespace
} // namespace tessary
