// Every helper over arbitrary bytes: each input sits in a heap block of
// exactly its size, so that a read past the end shows under AddressSanitizer.

#include "core/text/Blancos.hpp"
#include "core/text/Graficos.hpp"
#include "core/text/Plegado.hpp"
#include "core/text/UnaLinea.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::texto {
namespace {

// Well-formed UTF-8, checked here independently of the library.
bool esUtf8BienFormado(std::string_view s) {
    // At the top of the loop i stands on the first byte of a sequence. The lead byte sets n, the
    // number of continuation bytes, and the first bits of c.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t c = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            c = b & 0x07;
        } else {
            // Reached by stray continuation bytes, by C0 and C1, which could only start overlong
            // forms, and by F5 and above, which lie beyond Unicode.
            return false;
        }
        // i + n is the index of the last byte needed. For E2 82 alone that is 2 with a size of 2,
        // so the sequence is cut short.
        if (i + n >= s.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (t & 0x3F);
        }
        // Smallest value allowed for each n, which rejects overlong forms: E0 80 80 decodes to 0,
        // below 0x800. The other tests reject ED A0 80, the surrogate D800, and F4 90 80 80, which
        // is 0x110000.
        const std::uint32_t minimo[] = {0, 0x80, 0x800, 0x10000};
        if (c < minimo[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

// There is no table of expected results: the helpers are checked against each other and against
// properties that hold for any input. A failed ASSERT leaves only this function, so callers that
// loop must look for it themselves.
void comprobarInvariantes(std::string_view texto, Plegador& plegador, Plegador& turco) {
    const char* const inicio = texto.data();
    const char* const fin = texto.data() + texto.size();

    const auto piezas = dividirEnBlancos(texto);
    std::string unido;
    for (const auto pieza : piezas) {
        ASSERT_FALSE(pieza.empty());
        ASSERT_TRUE(pieza.data() >= inicio && pieza.data() + pieza.size() <= fin);
        ASSERT_EQ(recortarBlancos(pieza), pieza);
        ASSERT_EQ(dividirEnBlancos(pieza).size(), 1u);
        // No piece is empty, so unido is empty only before the first one and no leading space is
        // added.
        unido += (unido.empty() ? "" : " ") + std::string(pieza);
    }
    ASSERT_EQ(unirConEspacios(texto), unido);
    const auto recortado = recortarBlancos(texto);
    ASSERT_TRUE(recortado.data() >= inicio && recortado.data() + recortado.size() <= fin);
    ASSERT_EQ(unirConEspacios(recortado), unido);

    // Clusters: n of them; the first k end at a boundary that leaves k.
    const auto n = contarGraficos(texto);
    ASSERT_LE(n, texto.size());
    ASSERT_EQ(n == 0, texto.empty());
    // An end is given only when something follows it, so asking for all n clusters yields no
    // value.
    ASSERT_FALSE(finDeGraficos(texto, n).has_value());
    std::size_t anterior = 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto corte = finDeGraficos(texto, k);
        ASSERT_TRUE(corte.has_value());
        ASSERT_GT(*corte, anterior);
        ASSERT_LT(*corte, texto.size());
        ASSERT_EQ(contarGraficos(texto.substr(0, *corte)), k);
        anterior = *corte;
    }
    if (n > 0) {
        // After the loop anterior is the end of the first n - 1 clusters, or 0 when n is 1. The
        // cut text is those bytes plus the ellipsis U+2026, three bytes in UTF-8.
        ASSERT_EQ(truncarGraficos(texto, n - 1).size(), anterior + 3);
    }

    // Folding must give well-formed UTF-8 even when the input is not.
    ASSERT_TRUE(esUtf8BienFormado(plegador.plegar(texto)));
    ASSERT_TRUE(esUtf8BienFormado(turco.plegar(texto)));

    const auto linea = unaLinea(texto);
    for (const std::string_view salto : {"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"}) {
        ASSERT_EQ(linea.find(salto), std::string::npos);
    }
}

void comprobarBytes(const std::vector<unsigned char>& bytes, Plegador& plegador, Plegador& turco) {
    const auto bloque = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), bloque.get());
    const std::string_view texto(bloque.get(), bytes.size());
    // PrintToString escapes unprintable bytes, so a failure shows the exact input.
    SCOPED_TRACE(::testing::PrintToString(std::string(texto)));
    comprobarInvariantes(texto, plegador, turco);
}

TEST(BytesArbitrarios, EveryPairOfBytes) {
    Plegador plegador(false);
    Plegador turco(true);
    for (unsigned a = 0; a < 256; ++a) {
        comprobarBytes({static_cast<unsigned char>(a)}, plegador, turco);
        for (unsigned b = 0; b < 256; ++b) {
            comprobarBytes({static_cast<unsigned char>(a), static_cast<unsigned char>(b)}, plegador,
                           turco);
            // Stops at the first bad input instead of repeating similar failures for the remaining
            // pairs.
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

// Four-byte mixes of the bytes that begin, continue or break sequences.
TEST(BytesArbitrarios, MixesOfFourBytes) {
    // Sixteen values give 65536 mixes. Among them are CR LF, C2 85 for U+0085, E2 80 A8 for
    // U+2028, the surrogate form ED A0 80 and many cut sequences.
    const unsigned char interesantes[] = {0x0A, 0x0D, 0x20, 0x49, 0x80, 0x85, 0xA0, 0xA8,
                                          0xC2, 0xCC, 0xE2, 0xED, 0xF0, 0xF4, 0x9F, 0xFF};
    Plegador plegador(false);
    Plegador turco(true);
    for (const auto a : interesantes) {
        for (const auto b : interesantes) {
            for (const auto c : interesantes) {
                for (const auto d : interesantes) {
                    comprobarBytes({a, b, c, d}, plegador, turco);
                    if (::testing::Test::HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace tessary::texto
