// The one-line and white-space helpers, grapheme truncation, the title made
// from a prompt, and search folding, on any bytes (invalid UTF-8 included).
// The white-space and line-break helpers are checked against a walk of the
// text with a decoder of this file's own; the rest against the promises their
// callers rely on.
//
// Input: byte 0 the cluster count for truncation; the rest is the text.

#include "Soporte.hpp"

#include "core/index/SessionIndex.hpp"
#include "core/text/Blancos.hpp"
#include "core/text/Graficos.hpp"
#include "core/text/Plegado.hpp"
#include "core/text/UnaLinea.hpp"
#include "core/text/Utf8.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tessary;

// One step of strict UTF-8 decoding: a well-formed sequence, or one invalid byte.
struct Paso {
    char32_t punto;
    std::size_t largo;
    // False comes with `punto` 0 and `largo` 1, so a walk that adds `largo` to its index moves
    // forward even over bad bytes.
    bool valido;
};

// Needs i < s.size(), as the first byte is read unchecked. The lead byte gives the length and its
// own payload bits, the continuation bytes add theirs, and the finished value is then checked for
// range.
Paso paso(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        return {c, 1, true};
    }
    std::size_t largo = 0;
    char32_t v = 0;
    // C0 and C1 could only begin overlong forms, 80 to BF are continuation bytes, and F5 upwards
    // would pass U+10FFFF: none of them may lead a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
        largo = 2;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        largo = 3;
        v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        largo = 4;
        v = c & 0x07;
    } else {
        return {0, 1, false};
    }
    // Must come before the loop, which reads up to b(i + largo - 1). A sequence cut short by the
    // end of the text costs only its lead byte; the bytes after it are decoded afresh.
    if (i + largo > s.size()) {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k < largo; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            return {0, 1, false};
        }
        // Six bits from each continuation byte: E2 80 A6 goes 0x2, 0x80, 0x2026.
        v = (v << 6) | (b(i + k) & 0x3F);
    }
    // The lead byte alone does not rule out every bad value: E0 80 80 is overlong (0, below
    // 0x800), ED A0 80 is the surrogate 0xD800 and F4 90 80 80 is 0x110000.
    const char32_t minimo = largo == 2 ? 0x80 : largo == 3 ? 0x800 : 0x10000;
    if (v < minimo || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        return {0, 1, false};
    }
    return {v, largo, true};
}

// The code points that the Unicode White_Space property lists.
bool blanco(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool saltoDeLinea(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The maximal runs of the text that hold no code point for which `corta` is true.
template <typename F>
std::vector<std::string_view> tramos(std::string_view s, F corta) {
    std::vector<std::string_view> r;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Paso p = paso(s, i);
        // An invalid byte never cuts: a lone 0x85 stays in its run, while C2 85, which decodes to
        // U+0085, ends it.
        if (p.valido && corta(p.punto)) {
            // Neighbouring separators make no empty run: "a\r\nb" gives just "a" and "b".
            if (i > inicio) {
                r.push_back(s.substr(inicio, i - inicio));
            }
            inicio = i + p.largo;
        }
        i += p.largo;
    }
    if (s.size() > inicio) {
        r.push_back(s.substr(inicio));
    }
    return r;
}

// An empty `r` marks the first piece, which works because `tramos` never yields an empty one.
std::string unir(const std::vector<std::string_view>& piezas) {
    std::string r;
    for (const auto p : piezas) {
        r += r.empty() ? "" : " ";
        r += p;
    }
    return r;
}

// Compares addresses, not characters, so both lists must view the same buffer; equal text found at
// another position counts as different.
bool mismasVistas(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].data() != b[i].data() || a[i].size() != b[i].size()) {
            return false;
        }
    }
    return true;
}

void comprobarBlancos(std::string_view s) {
    const auto esperadas = tramos(s, blanco);
    fuzz::exigir(mismasVistas(texto::dividirEnBlancos(s), esperadas),
                 "dividirEnBlancos gives the maximal runs without white space");
    fuzz::exigir(texto::unirConEspacios(s) == unir(esperadas), "unirConEspacios joins them");
    const std::string_view recortado = texto::recortarBlancos(s);
    if (esperadas.empty()) {
        fuzz::exigir(recortado.empty(), "a text of white space trims to nothing");
    } else {
        const char* desde = esperadas.front().data();
        // One past the last run's end. For " a b " the runs start at 1 and 3, so the trimmed view
        // is the 3 bytes from 1 up to 4, inner space included.
        const char* hasta = esperadas.back().data() + esperadas.back().size();
        fuzz::exigir(recortado.data() == desde &&
                         recortado.size() == static_cast<std::size_t>(hasta - desde),
                     "recortarBlancos keeps what lies between the first and last runs");
    }
}

void comprobarUnaLinea(std::string_view s) {
    const std::string l = texto::unaLinea(s);
    fuzz::exigir(l == unir(tramos(s, saltoDeLinea)), "unaLinea joins the lines with spaces");
    fuzz::exigir(tramos(l, saltoDeLinea).size() <= 1, "unaLinea leaves no line break");
    fuzz::exigir(texto::unaLinea(l) == l, "unaLinea is idempotent");
}

// With n = 0, any text that has clusters must become the ellipsis alone.
void comprobarTruncado(std::string_view s, std::size_t n) {
    const std::size_t total = texto::contarGraficos(s);
    const std::string t = texto::truncarGraficos(s, n);
    if (total <= n) {
        fuzz::exigir(t == s, "a short text is not truncated");
        return;
    }
    constexpr std::string_view puntos = "\u2026";
    fuzz::exigir(t.ends_with(puntos), "a truncated text ends with an ellipsis");
    const std::string_view antes = std::string_view(t).substr(0, t.size() - puntos.size());
    fuzz::exigir(s.starts_with(antes) && antes.size() < s.size(), "truncation keeps a prefix");
    fuzz::exigir(texto::contarGraficos(antes) == n, "truncation keeps n clusters");
    // A cut inside a cluster would make the two counts add up to more than `total`: "e" plus a
    // combining accent plus "x" is 2 clusters, but cut after the "e" it leaves 2 more behind it
    // instead of 1.
    fuzz::exigir(texto::contarGraficos(s.substr(antes.size())) == total - n,
                 "truncation cuts between clusters");
}

void comprobarTitulo(std::string_view s) {
    const std::string titulo = SessionIndex::recortar(s);
    const std::string unido = texto::unirConEspacios(s);
    if (texto::contarGraficos(unido) <= SessionIndex::largoDelTitulo) {
        fuzz::exigir(titulo == unido, "a short prompt is its own title");
    } else {
        fuzz::exigir(titulo.ends_with("\u2026"), "a long prompt's title ends with an ellipsis");
    }
    // Holds for cut titles too: a second pass must not shorten the text again or add another
    // ellipsis.
    fuzz::exigir(SessionIndex::recortar(titulo) == titulo, "a title is its own title");
    for (std::size_t i = 0; i < titulo.size();) {
        const Paso p = paso(titulo, i);
        // Invalid bytes are let through, since joining on white space need not repair them.
        fuzz::exigir(!p.valido || !blanco(p.punto) || p.punto == ' ',
                     "a title's only white space is the plain space");
        i += p.largo;
    }
}

// `nuevo` has no earlier input behind it, so its result is the reference; a difference in `usado`
// points to something left over from a previous call.
void comprobarPlegado(std::string_view s) {
    static texto::Plegador usado(false); // keeps its buffer from input to input
    texto::Plegador nuevo(false);
    const std::string plegado = nuevo.plegar(s);
    fuzz::exigir(texto::esUtf8Valido(plegado), "folding gives UTF-8");
    fuzz::exigir(usado.plegar(s) == plegado, "a reused folder folds the same");
    std::string mismo(s);
    // Source and destination are the same string here, so this fails if folding overwrites bytes
    // it has yet to read.
    usado.plegar(mismo, mismo);
    fuzz::exigir(mismo == plegado, "folding a text into itself folds the same");
    fuzz::exigir(texto::esUtf8Valido(texto::Plegador(true).plegar(s)),
                 "folding with the Turkish rule gives UTF-8");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    fuzz::Entrada e(datos, n);
    // Read before `resto`, so the count byte is not part of the text; it ranges from 0 to 255.
    const std::size_t graficos = e.byte();
    const std::string_view s = e.resto();
    comprobarBlancos(s);
    comprobarUnaLinea(s);
    comprobarTruncado(s, graficos);
    comprobarTitulo(s);
    comprobarPlegado(s);
    return 0;
}
