/*
 * Checks that one query picks the same sessions, in list order, by three routes: filtrar over the
 * list, a BuscadorDeSesiones built once and asked repeatedly, and buscarUnaVez. The first route
 * yields sessions and the other two yield positions in the list, so the first test turns them all
 * into ids before comparing. The second test compares positions directly.
 */
#include "core/index/Filtro.hpp"
#include "core/platform/Hogar.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Sets sessionId on every call, because the tests dereference it without a check.
Session sesion(std::string id, std::string titulo, std::string cwd,
               std::optional<std::string> ultimo = std::nullopt) {
    Session s;
    s.titulo = std::move(titulo);
    s.cwd = std::move(cwd);
    s.ultimoPrompt = std::move(ultimo);
    s.sessionId = std::move(id);
    return s;
}

TEST(Filtro, EveryWordMustOccurIgnoringCaseAndAccents) {
    const std::vector<Session> lista{
        sesion("1", "Café menu", "/home/dev/projects/menu", "add prices"),
        sesion("2", "cafe", "/tmp"),
        sesion("3", "Straße", "/srv", "Übersicht"),
        sesion("4", "api", "/home/dev/api", std::nullopt),
    };
    // Blanks, the no-break space included, separate words, and a query without words keeps every
    // session. The words may sit in different fields: "cafe proj" finds session 1 by its title and
    // its cwd, while session 2 lacks "proj".
    const std::pair<std::string, std::vector<std::string>> casos[] = {
        {"", {"1", "2", "3", "4"}},
        {" \t\u00A0 ", {"1", "2", "3", "4"}},
        {"cafe proj", {"1"}},
        {"PROJ\tCAFÉ", {"1"}},
        {"café", {"1", "2"}},
        {"CAFE", {"1", "2"}},
        {"strasse ubersicht", {"3"}},
        {"prices", {"1"}},
        {"menu /home", {"1"}},
        {"menu/home", {}},
        {"tmp cafe", {"2"}},
        // Words never match across the space joining two fields.
        {"cafe/tmp", {}},
        {"nothing", {}},
    };
    // Shared by all the queries, so one that narrows must not affect the next: "PROJ\tCAFÉ" leaves
    // only session 1, then "café" must find 1 and 2 again.
    BuscadorDeSesiones buscador(lista);
    for (const auto& [consulta, ids] : casos) {
        std::vector<std::string> obtenidos;
        for (const Session& s : filtrar(lista, consulta)) {
            obtenidos.push_back(*s.sessionId);
        }
        EXPECT_EQ(obtenidos, ids) << consulta;
        // The kept, folded texts give the same matches.
        std::vector<std::string> preparados;
        for (std::size_t i : buscador.filtrar(consulta)) {
            preparados.push_back(*lista[i].sessionId);
        }
        EXPECT_EQ(preparados, ids) << consulta;
        // And so does a query searched once.
        std::vector<std::string> unaVez;
        for (std::size_t i : buscarUnaVez(lista, nullptr, "", consulta, directorioPersonal(), false)
                                 .coincidencias.posiciones) {
            unaVez.push_back(*lista[i].sessionId);
        }
        EXPECT_EQ(unaVez, ids) << consulta;
    }
}

// The kept texts lie one after the other: a word must not match across the
// end of one session's text and the start of the next.
TEST(Filtro, NoWordSpansTwoSessions) {
    const std::vector<Session> lista{
        sesion("1", "one", "/a", "ends with ab"),
        sesion("2", "cd starts", "/b"),
        sesion("3", "abcd", "/c"),
    };
    BuscadorDeSesiones buscador(lista);
    // Session 1 ends in "ab" and session 2 starts with "cd", so "abcd" would wrongly give position
    // 0 or 1 if their texts touched.
    const std::pair<std::string, std::vector<std::size_t>> casos[] = {
        {"abcd", {2}}, {"ab", {0, 2}}, {"cd", {1, 2}}, {"ab cd", {2}}, {"bc", {2}}, {"b /a", {0}},
    };
    for (const auto& [consulta, posiciones] : casos) {
        EXPECT_EQ(buscador.filtrar(consulta), posiciones) << consulta;
        EXPECT_EQ(buscarUnaVez(lista, nullptr, "", consulta, "", false).coincidencias.posiciones,
                  posiciones)
            << consulta;
    }
}

} // namespace
} // namespace tessary
