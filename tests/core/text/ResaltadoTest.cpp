#include "core/text/Resaltado.hpp"

#include <gtest/gtest.h>

namespace tessary::texto {
namespace {

// The parts of `texto` a query's folded words emphasise, as text.
std::vector<std::string> resaltados(std::string_view texto, std::vector<std::string> palabras) {
    std::vector<std::string> r;
    for (const auto& [desde, hasta] : tramosCoincidentes(texto, palabras)) {
        r.emplace_back(texto.substr(desde, hasta - desde));
    }
    return r;
}

TEST(Resaltado, FindsFoldedWordsInTheTextAsShown) {
    const struct {
        std::string_view texto;
        std::vector<std::string> palabras;
        std::vector<std::string> esperados;
    } casos[] = {
        {"Café menu", {"cafe"}, {"Café"}},
        // A combining accent after the last letter belongs to it.
        {"cafe\u0301 menu", {"cafe"}, {"cafe\u0301"}},
        {"Straße", {"ss"}, {"ß"}},
        {"Straße", {"s"}, {"S", "ß"}},
        {"PARSER parser", {"parse"}, {"PARSE", "parse"}},
        // Touching and overlapping matches are one range.
        {"abcd", {"ab", "bc"}, {"abc"}},
        {"~/api", {"~/a"}, {"~/a"}},
        {"nothing here", {"zzz"}, {}},
        {"", {"a"}, {}},
        // Bytes that are not UTF-8 stay apart and never match a letter.
        {"a\xff"
         "b",
         {"b"},
         {"b"}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(resaltados(c.texto, c.palabras), c.esperados) << c.texto;
    }
}

} // namespace
} // namespace tessary::texto
