/*
 * Checks reemplazarInvalidos, which repairs UTF-8, and esUtf8Valido, which must accept exactly the
 * inputs that the repair leaves unchanged. A table of named cases fixes the expected bytes by
 * hand. Then Modelo, slow but built straight from the list of code points, repairs the same inputs
 * as the real functions, over all pairs of bytes and over longer strings made of boundary bytes.
 */
#include "core/text/Utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tessary::texto {
namespace {

using namespace std::string_literals;

// U+FFFD in UTF-8. It is well-formed itself, so an input that already contains it counts as valid
// and comes back unchanged.
const std::string fffd = "\xEF\xBF\xBD";

// The number of replacements depends on how far a sequence could still have become valid. E2 82 at
// the end is the start of a real character and gives one; C0 AF gives two, since no character
// starts with C0 and AF cannot stand alone.
TEST(Utf8, ReplacesEachMaximalSubpartByOneReplacementCharacter) {
    struct Caso {
        const char* nombre;
        std::string entrada;
        std::string esperado;
    };
    const Caso casos[] = {
        {"empty", "", ""},
        {"ascii", "hello, world\n", "hello, world\n"},
        {"embedded NUL", "a\0b"s, "a\0b"s},
        {"two, three and four byte forms", "\xC3\xB1\xE2\x82\xAC\xF0\x9D\x84\x9E",
         "\xC3\xB1\xE2\x82\xAC\xF0\x9D\x84\x9E"},
        {"edges of the valid ranges",
         "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"U+FFFD itself", fffd, fffd},
        {"truncated three byte sequence at end", "ab\xE2\x82", "ab" + fffd},
        {"truncated four byte sequence before ascii", "\xF0\x9F\x98z", fffd + "z"},
        {"truncated sequence before a new lead", "\xE2\x82\xC3\xB1", fffd + "\xC3\xB1"},
        {"lone continuation byte", "a\x80z", "a" + fffd + "z"},
        {"each stray continuation byte on its own", "\x80\xBF", fffd + fffd},
        {"overlong two byte form", "\xC0\xAF", fffd + fffd},
        {"overlong three byte form", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"overlong four byte form", "\xF0\x8F\xBF\xBF", fffd + fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"bytes that never occur", "\xF5\xFE\xFF", fffd + fffd + fffd},
        // The example Unicode gives for the maximal subpart practice.
        {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
        {"invalid byte after a long ascii run", "0123456789abcdefghij\xFFk",
         "0123456789abcdefghij" + fffd + "k"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(reemplazarInvalidos(c.entrada), c.esperado) << c.nombre;
        // Valid input is exactly the input that comes back unchanged.
        EXPECT_EQ(esUtf8Valido(c.entrada), c.entrada == c.esperado) << c.nombre;
    }
}

// An independent model built from the definition: every well-formed sequence
// is the encoding of a scalar value, and a maximal subpart is the longest
// prefix of one of them.
class Modelo {
public:
    // Stores the encoding of each scalar value and its proper prefixes. U+20AC, for example, puts
    // E2 82 AC in completas_ and E2 and E2 82 in prefijos_.
    Modelo() {
        for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            // Surrogates are not scalar values. Leaving them out keeps ED A0 out of prefijos_,
            // which is why ED A0 80 becomes three replacements and not one.
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                continue;
            }
            const std::string s = codificar(cp);
            completas_.insert(s);
            for (std::size_t k = 1; k < s.size(); ++k) {
                prefijos_.insert(s.substr(0, k));
            }
        }
    }

    std::string reparar(std::string_view s) const {
        std::string r;
        std::size_t i = 0;
        while (i < s.size()) {
            // Tries 4 bytes down to 1; n ends at 0 when no complete character starts at i.
            std::size_t n = 4;
            while (n > 0 &&
                   !(i + n <= s.size() && completas_.contains(std::string(s.substr(i, n))))) {
                --n;
            }
            if (n > 0) {
                r.append(s.substr(i, n));
                i += n;
                continue;
            }
            // A proper prefix has at most 3 bytes. The search stops at 1 without looking it up, so
            // a byte that starts nothing, such as FF, is still consumed and the outer loop moves
            // on. For F0 9F 98 before "z", k stays 3 and a single U+FFFD replaces them.
            std::size_t k = 3;
            while (k > 1 &&
                   !(i + k <= s.size() && prefijos_.contains(std::string(s.substr(i, k))))) {
                --k;
            }
            r += fffd;
            i += k;
        }
        return r;
    }

private:
    // Expects a scalar value and does not check it. U+20AC takes the three-byte branch: 0xE0 | 2,
    // 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
    static std::string codificar(std::uint32_t cp) {
        std::string s;
        const auto b = [&](std::uint32_t v) { s.push_back(static_cast<char>(v)); };
        if (cp < 0x80) {
            b(cp);
        } else if (cp < 0x800) {
            b(0xC0 | (cp >> 6));
            b(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            b(0xE0 | (cp >> 12));
            b(0x80 | ((cp >> 6) & 0x3F));
            b(0x80 | (cp & 0x3F));
        } else {
            b(0xF0 | (cp >> 18));
            b(0x80 | ((cp >> 12) & 0x3F));
            b(0x80 | ((cp >> 6) & 0x3F));
            b(0x80 | (cp & 0x3F));
        }
        return s;
    }

    std::unordered_set<std::string> completas_;
    std::unordered_set<std::string> prefijos_;
};

TEST(Utf8, AgreesWithTheDefinitionOnEveryShortInput) {
    const Modelo modelo;
    // ASSERT leaves only this lambda, so after a mismatch the loops go on with the next input.
    const auto comparar = [&](const std::string& s) {
        const std::string esperado = modelo.reparar(s);
        ASSERT_EQ(reemplazarInvalidos(s), esperado) << testing::PrintToString(s);
        ASSERT_EQ(esUtf8Valido(s), esperado == s) << testing::PrintToString(s);
    };
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // The braces build a string from a list of characters, so a zero byte is kept as
            // content.
            comparar({static_cast<char>(a), static_cast<char>(b)});
        }
    }
    // Longer inputs over the bytes where the ranges begin and end.
    const unsigned char bordes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                    0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                    0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    // With 25 boundary values this makes 390625 strings of four bytes and 15625 of three.
    for (auto a : bordes) {
        for (auto b : bordes) {
            for (auto c : bordes) {
                for (auto d : bordes) {
                    comparar({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                              static_cast<char>(d)});
                }
                comparar({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
            }
        }
    }
}

} // namespace
} // namespace tessary::texto
