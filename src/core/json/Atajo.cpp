#include "core/json/Atajo.hpp"

#include <simdjson.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessary::json::detalle {

namespace {

// Nesting past this is left to the parser (its own limit is 1024).
constexpr int profundidadMaxima = 64;
// Numbers of more digits are left to the parser, which knows their range.
constexpr int digitosMaximos = 18;
// A buffer that grew around one huge text is not kept.
constexpr std::size_t bufRetenido = std::size_t{1} << 20;

bool esBlanco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool esDigito(char c) {
    return c >= '0' && c <= '9';
}

// May stop at `fin`, so callers compare `p` with the end before they read `*p`.
void saltarBlancos(const char*& p, const char* fin) {
    while (p < fin && esBlanco(*p)) {
        ++p;
    }
}

// Bit i set for each '"', '\\' or control byte at q[i], for the 64 bytes from q.
std::uint64_t marcas64(const char* q) {
#if defined(__SSE2__)
    const __m128i comillas = _mm_set1_epi8('"');
    const __m128i barra = _mm_set1_epi8('\\');
    const __m128i tope = _mm_set1_epi8(0x1F);
    std::uint64_t r = 0;
    for (int i = 0; i < 4; ++i) {
        // The unaligned load is needed because blocks are aligned to offsets from the text's
        // start, not to memory addresses.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
        // The minimum is unsigned, so UTF-8 bytes from 0x80 up are not taken for control bytes, as
        // a signed comparison would do.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, tope), v); // v <= 0x1F
        const __m128i m = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, comillas), _mm_cmpeq_epi8(v, barra)), control);
        // Each group of 16 bytes gives 16 bits, placed so that bit 0 is the lowest address;
        // `marca` relies on that order to find the first mark by counting trailing zeros.
        r |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(m)) & 0xFFFF)
             << (16 * i);
    }
    return r;
#else
    std::uint64_t r = 0;
    for (int i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(q[i]);
        r |= static_cast<std::uint64_t>(c == '"' || c == '\\' || c < 0x20) << i;
    }
    return r;
#endif
}

// The three kinds of mark apart, for the 64 bytes from q.
struct Clases {
    std::uint64_t comillas = 0;
    std::uint64_t barras = 0;
    std::uint64_t control = 0;
    std::uint64_t escapables = 0; // the bytes that may follow a backslash: "\/bfnrtu
    std::uint64_t ues = 0;        // the bytes 'u'
};

constexpr std::string_view escapablesTodos = "\"\\/bfnrtu";

Clases clases64(const char* q) {
    Clases r;
#if defined(__SSE2__)
    const __m128i comillas = _mm_set1_epi8('"');
    const __m128i barra = _mm_set1_epi8('\\');
    const __m128i tope = _mm_set1_epi8(0x1F);
    const auto bits = [](__m128i m, int i) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(m)) & 0xFFFF)
               << (16 * i);
    };
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
        const __m128i b = _mm_cmpeq_epi8(v, barra);
        const __m128i u = _mm_cmpeq_epi8(v, _mm_set1_epi8('u'));
        __m128i e = _mm_or_si128(_mm_cmpeq_epi8(v, comillas), _mm_or_si128(b, u));
        for (char k : escapablesTodos.substr(2, 7)) {
            e = _mm_or_si128(e, _mm_cmpeq_epi8(v, _mm_set1_epi8(k)));
        }
        r.comillas |= bits(_mm_cmpeq_epi8(v, comillas), i);
        r.barras |= bits(b, i);
        r.control |= bits(_mm_cmpeq_epi8(_mm_min_epu8(v, tope), v), i);
        r.escapables |= bits(e, i);
        r.ues |= bits(u, i);
    }
#else
    for (int i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(q[i]);
        r.comillas |= static_cast<std::uint64_t>(c == '"') << i;
        r.barras |= static_cast<std::uint64_t>(c == '\\') << i;
        r.control |= static_cast<std::uint64_t>(c < 0x20) << i;
        r.escapables |=
            static_cast<std::uint64_t>(c != 0 && escapablesTodos.find(static_cast<char>(c)) !=
                                                     std::string_view::npos)
            << i;
        r.ues |= static_cast<std::uint64_t>(c == 'u') << i;
    }
#endif
    return r;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same in one 64-byte register, on CPUs that have one; most of a history
// is string bytes, classified here.
[[gnu::target("avx512bw")]] std::uint64_t marcas64Avx512(const char* q) {
    const __m512i v = _mm512_loadu_si512(q);
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"')) |
           _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\')) |
           _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(0x1F));
}

[[gnu::target("avx2")]] std::uint64_t marcas64Avx2(const char* q) {
    std::uint64_t r = 0;
    for (int i = 0; i < 2; ++i) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32 * i));
        const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v);
        const __m256i m =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')),
                                            _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))),
                            control);
        r |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m)))
             << (32 * i);
    }
    return r;
}

[[gnu::target("avx512bw")]] Clases clases64Avx512(const char* q) {
    const __m512i v = _mm512_loadu_si512(q);
    Clases r{_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"')),
             _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\')),
             _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(0x1F)), 0,
             _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('u'))};
    r.escapables = r.comillas | r.barras | r.ues;
    for (char k : escapablesTodos.substr(2, 7)) {
        r.escapables |= _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(k));
    }
    return r;
}

using Marcador = std::uint64_t (*)(const char*);
using Clasificador = Clases (*)(const char*);

Marcador elegirMarcador(bool mejor) {
    __builtin_cpu_init();
    if (mejor && __builtin_cpu_supports("avx512bw")) {
        return &marcas64Avx512;
    }
    if (mejor && __builtin_cpu_supports("avx2")) {
        return &marcas64Avx2;
    }
    return &marcas64;
}

Clasificador elegirClasificador(bool mejor) {
    __builtin_cpu_init();
    return mejor && __builtin_cpu_supports("avx512bw") ? &clases64Avx512 : &clases64;
}

Marcador marcador = elegirMarcador(true);
Clasificador clasificador = elegirClasificador(true);
#else
using Marcador = std::uint64_t (*)(const char*);
using Clasificador = Clases (*)(const char*);
Marcador elegirMarcador(bool) {
    return &marcas64;
}
Clasificador elegirClasificador(bool) {
    return &clases64;
}
Marcador marcador = &marcas64;
Clasificador clasificador = &clases64;
#endif

// Writes the UTF-8 of `cp` at `s`; returns the end.
char* escribirUtf8(char* s, std::uint32_t cp) {
    if (cp < 0x80) {
        *s++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *s++ = static_cast<char>(0xC0 | (cp >> 6));
        *s++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *s++ = static_cast<char>(0xE0 | (cp >> 12));
        *s++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *s++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *s++ = static_cast<char>(0xF0 | (cp >> 18));
        *s++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *s++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *s++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The byte each escape stands for, by the character after the backslash;
// 'u' for \uXXXX, 0 for what is not an escape.
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    t['b'] = '\b';
    t['f'] = '\f';
    t['n'] = '\n';
    t['r'] = '\r';
    t['t'] = '\t';
    t['u'] = 'u';
    return t;
}();

// The code unit of a \uXXXX escape at q, or 0 when there is none.
std::uint32_t escapeU(const char* q, const char* fin) {
    if (fin - q < 6 || q[0] != '\\' || q[1] != 'u') {
        return 0;
    }
    std::uint32_t cp = 0;
    for (int i = 2; i < 6; ++i) {
        const int d = valorHex(q[i]);
        if (d < 0) {
            return 0;
        }
        cp = cp * 16 + static_cast<std::uint32_t>(d);
    }
    return cp;
}

// The code point of the \uXXXX escape at q, with the low half that follows a
// high surrogate; past it at q. A lone surrogate (a string that JavaScript cut
// inside a pair) gives U+FFFD, as the parser's repair does; the escape after
// a lone high one is left to be read on its own. sinEscape when q holds no
// escape.
constexpr std::uint32_t sinEscape = 0xFFFFFFFF;
std::uint32_t puntoDeEscape(const char*& q, const char* fin) {
    std::uint32_t cp = escapeU(q, fin);
    if (cp == 0 && !(fin - q >= 6 && std::memcmp(q, "\\u0000", 6) == 0)) {
        return sinEscape;
    }
    q += 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        const std::uint32_t baja = escapeU(q, fin);
        if (baja >= 0xDC00 && baja <= 0xDFFF) {
            q += 6;
            return 0x10000 + ((cp - 0xD800) << 10) + (baja - 0xDC00);
        }
        return 0xFFFD;
    }
    return cp >= 0xDC00 && cp <= 0xDFFF ? 0xFFFD : cp;
}

// Looks only at the word itself. In `nullx` the word matches, and it is the `x` that makes
// `separador` fail afterwards.
bool literal(const char*& p, const char* fin, std::string_view palabra) {
    if (static_cast<std::size_t>(fin - p) < palabra.size() ||
        std::memcmp(p, palabra.data(), palabra.size()) != 0) {
        return false;
    }
    p += palabra.size();
    return true;
}

// A number by the JSON grammar, of few digits, within a double's range;
// `entero` when it has neither fraction nor exponent. What follows it is
// checked by the caller's grammar.
bool numero(const char*& p, const char* fin, bool& entero, std::string_view& texto) {
    // `p` must be before `fin` on entry, since its first byte is read unchecked.
    const char* inicio = p;
    if (*p == '-') {
        ++p;
        // Negative zero is left to the parser, which has its own way with it.
        if (p == fin || *p == '0') {
            return false;
        }
    }
    if (p == fin || !esDigito(*p)) {
        return false;
    }
    int digitos = 0;
    if (*p == '0') {
        ++p;
        ++digitos;
        // JSON allows no leading zeros: `0` and `0.5` pass, `007` does not.
        if (p < fin && esDigito(*p)) {
            return false;
        }
    } else {
        while (p < fin && esDigito(*p)) {
            ++p;
            ++digitos;
        }
    }
    entero = true;
    if (p < fin && *p == '.') {
        ++p;
        entero = false;
        if (p == fin || !esDigito(*p)) {
            return false;
        }
        while (p < fin && esDigito(*p)) {
            ++p;
            ++digitos;
        }
    }
    // Counts integer and fraction digits together, the leading zero included, so `0.25` has three.
    // With at most 18, an integer fits in 64 bits, and a number without exponent is either zero or
    // between 1e-17 and 1e18 in magnitude, which is why only exponents need a range check.
    if (digitos > digitosMaximos) {
        return false;
    }
    if (p < fin && (*p == 'e' || *p == 'E')) {
        ++p;
        entero = false;
        if (p < fin && (*p == '+' || *p == '-')) {
            ++p;
        }
        int exponente = 0;
        while (p < fin && esDigito(*p)) {
            ++p;
            ++exponente;
        }
        // Out of a double's range (or too close to its edges to be sure) is the parser's.
        double v = 0;
        // The converted value is thrown away here; only the range matters. `1e400` fails the
        // conversion, and `1e0005` is refused for its four exponent digits although it is valid.
        if (exponente == 0 || exponente > 3 || std::from_chars(inicio, p, v).ec != std::errc{}) {
            return false;
        }
    }
    texto = std::string_view(inicio, static_cast<std::size_t>(p - inicio));
    return true;
}

} // namespace

// The first '"', '\\' or control byte at or after q, or fin_. Most of a
// document's bytes are inside strings: they are classified 64 at a time, and
// the classes of the block at hand are kept while the reading moves through it
// (it only moves forward within a call).
[[gnu::always_inline]] inline const char* Atajo::marca(const char* q) {
    for (;;) {
        const auto desde = static_cast<std::size_t>(q - base_);
        if (desde >= bloque_ + 64 || desde < bloque_) {
            bloque_ = desde / 64 * 64;
            const std::size_t quedan = static_cast<std::size_t>(fin_ - base_) - bloque_;
            if (quedan < 64 && conRelleno_) {
                // The padding is readable: the last block is classified whole,
                // its end marked as if a mark stood at fin_.
                mascara_ = marcador(base_ + bloque_) | (~std::uint64_t{0} << quedan);
            } else if (quedan < 64) {
                bloque_ = sinBloque;
                while (q < fin_ && *q != '"' && *q != '\\' &&
                       static_cast<unsigned char>(*q) >= 0x20) {
                    ++q;
                }
                return q;
            } else {
                mascara_ = marcador(base_ + bloque_);
            }
        }
        if (const std::uint64_t m = mascara_ >> (desde - bloque_); m != 0) {
            return q + std::countr_zero(m);
        }
        q = base_ + bloque_ + 64;
    }
}

// After the opening quote; on success p is past the closing one.
bool Atajo::texto(const char*& p, bool decodificar, std::string_view& valor, bool& escapado) {
    const char* inicio = p;
    const char* q = marca(p);
    if (q == fin_ || static_cast<unsigned char>(*q) < 0x20) {
        return false;
    }
    if (*q == '"') {
        valor = std::string_view(inicio, static_cast<std::size_t>(q - inicio));
        escapado = false;
        p = q + 1;
        return true;
    }
    if (!decodificar && conRelleno_) {
        const char* cierre = saltarEscapes(q);
        if (cierre == nullptr) {
            return false;
        }
        valor = std::string_view(inicio, static_cast<std::size_t>(cierre - inicio));
        escapado = true;
        p = cierre + 1;
        return true;
    }
    // Decoded texts go end to end into the buffer, sized once per call for
    // the whole document, so that no text is moved while others point into it.
    char* desde = buf_.get() + bufLen_;
    char* salida = desde;
    if (decodificar) {
        if (bufCap_ - bufLen_ < static_cast<std::size_t>(fin_ - inicio)) {
            return false; // the room is made once per call, before any text is kept
        }
        std::memcpy(salida, inicio, static_cast<std::size_t>(q - inicio));
        salida += q - inicio;
    }
    for (;;) {
        // *q is a backslash.
        if (fin_ - q < 2) {
            return false;
        }
        const char c = escapes[static_cast<unsigned char>(q[1])];
        if (c == 0) {
            return false;
        }
        if (c != 'u') {
            if (decodificar) {
                *salida++ = c;
            }
            q += 2;
        } else {
            const std::uint32_t cp = puntoDeEscape(q, fin_);
            if (cp == sinEscape) {
                return false;
            }
            if (decodificar) {
                salida = escribirUtf8(salida, cp);
            }
        }
        const char* r = marca(q);
        if (r == fin_ || static_cast<unsigned char>(*r) < 0x20) {
            return false;
        }
        if (decodificar) {
            std::memcpy(salida, q, static_cast<std::size_t>(r - q));
            salida += r - q;
        }
        if (*r == '"') {
            if (decodificar) {
                valor = std::string_view(desde, static_cast<std::size_t>(salida - desde));
                bufLen_ = static_cast<std::size_t>(salida - buf_.get());
            } else {
                valor = std::string_view(inicio, static_cast<std::size_t>(r - inicio));
            }
            escapado = !decodificar;
            p = r + 1;
            return true;
        }
        q = r;
    }
}

// From q, a backslash inside a string, to the string's closing quote, 64
// bytes at a time: the escaped bytes are found from the runs of backslashes,
// and each is checked, without stopping at every escape. nullptr when the
// string is not valid (a bad escape, a control character, no closing quote).
// The padding must be readable.
const char* Atajo::saltarEscapes(const char* q) const {
    std::uint64_t arrastre = 0; // 1: the block's first byte is escaped
    for (const char* b = q;; b += 64) {
        const auto quedan = static_cast<std::size_t>(fin_ - b);
        const std::uint64_t rango =
            quedan >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << quedan) - 1;
        const Clases c = clasificador(b);
        // The bytes after each run of backslashes of odd length, without a
        // branch: subtracting each run from the odd bits leaves, by the
        // carry, its parity at its end.
        constexpr std::uint64_t impares = 0xAAAAAAAAAAAAAAAAULL;
        const std::uint64_t barras = c.barras & rango;
        const std::uint64_t posibles = barras & ~arrastre;
        const std::uint64_t codigo = (((posibles << 1) | impares) - posibles) ^ impares;
        const std::uint64_t escapados = codigo ^ (barras | arrastre);
        arrastre = (codigo & barras) >> 63;
        const std::uint64_t cierres = c.comillas & rango & ~escapados;
        const std::uint64_t antes = cierres != 0 ? (cierres & (0 - cierres)) - 1 : rango;
        const std::uint64_t aqui = escapados & antes;
        if ((c.control & antes) != 0 || (aqui & ~c.escapables) != 0) {
            return nullptr;
        }
        for (std::uint64_t u = aqui & c.ues; u != 0; u &= u - 1) {
            const char* x = b + std::countr_zero(u);
            if (fin_ - x < 5) {
                return nullptr;
            }
            for (int i = 1; i <= 4; ++i) {
                if (valorHex(x[i]) < 0) {
                    return nullptr;
                }
            }
        }
        if (cierres != 0) {
            return b + std::countr_zero(cierres);
        }
        if (quedan <= 64) {
            return nullptr;
        }
    }
}

void usarVectores(Vectores v) {
    marcador = elegirMarcador(v == Vectores::losMejores);
    clasificador = elegirClasificador(v == Vectores::losMejores);
}

void Atajo::reservar(std::size_t n) {
    if (bufCap_ < n) {
        buf_ = std::make_unique_for_overwrite<char[]>(n);
        bufCap_ = n;
    }
}

// After a member or an element: past the comma (and white space), or the
// closing bracket (`cerrado`); false for anything else.
bool Atajo::separador(const char*& p, char cierre, bool& cerrado) {
    saltarBlancos(p, fin_);
    if (p == fin_) {
        return false;
    }
    cerrado = *p == cierre;
    if (*p != ',' && !cerrado) {
        return false;
    }
    ++p;
    // After a comma the caller must find another member or element. In `{"a":1,}` the next byte is
    // `}` where a quote is required, and in `[1,]` the `]` is tried as a number and fails.
    if (!cerrado) {
        saltarBlancos(p, fin_);
    }
    return true;
}

bool Atajo::saltarValor(const char*& p, int profundidad) {
    if (p == fin_) {
        return false;
    }
    std::string_view nada;
    bool escapado = false;
    switch (*p) {
    case '"':
        ++p;
        return texto(p, false, nada, escapado);
    case 't':
        return literal(p, fin_, "true");
    case 'f':
        return literal(p, fin_, "false");
    case 'n':
        return literal(p, fin_, "null");
    case '{':
    case '[': {
        const bool objeto = *p == '{';
        const char cierre = objeto ? '}' : ']';
        if (profundidad >= profundidadMaxima) {
            return false;
        }
        ++p;
        saltarBlancos(p, fin_);
        if (p < fin_ && *p == cierre) {
            ++p;
            return true;
        }
        for (;;) {
            if (objeto) {
                if (p == fin_ || *p != '"') {
                    return false;
                }
                ++p;
                if (!texto(p, false, nada, escapado)) {
                    return false;
                }
                saltarBlancos(p, fin_);
                if (p == fin_ || *p != ':') {
                    return false;
                }
                ++p;
                saltarBlancos(p, fin_);
            }
            bool cerrado = false;
            if (!saltarValor(p, profundidad + 1) || !separador(p, cierre, cerrado)) {
                return false;
            }
            if (cerrado) {
                return true;
            }
        }
    }
    default: {
        bool entero = false;
        return numero(p, fin_, entero, nada);
    }
    }
}

namespace {

// The index of the member asked for under `clave`, or pedidos.size().
std::size_t indiceDe(std::span<const Pedido> pedidos, std::string_view clave) {
    std::size_t i = 0;
    while (i < pedidos.size() &&
           (pedidos[i].clave.size() != clave.size() ||
            (!clave.empty() && pedidos[i].clave[0] != clave[0]) || pedidos[i].clave != clave)) {
        ++i;
    }
    return i;
}

} // namespace

// The value of a member asked for, at p; on success p is past it.
bool Atajo::valor(const char*& p, const Pedido& pedido, Hallado& h) {
    h = Hallado{};
    switch (*p) {
    case '"':
        h.tipo = Hallado::Tipo::texto;
        if (pedido.crudo) {
            ++p;
            return texto(p, false, h.texto, h.escapado);
        }
        if (!reservado_) {
            reservar(static_cast<std::size_t>(fin_ - base_));
            reservado_ = true;
        }
        ++p;
        return texto(p, true, h.texto, h.escapado);
    case 't':
    case 'f':
        h.tipo = Hallado::Tipo::booleano;
        h.booleano = *p == 't';
        return literal(p, fin_, h.booleano ? "true" : "false");
    case 'n':
        h.tipo = Hallado::Tipo::nulo;
        return literal(p, fin_, "null");
    case '{':
    case '[':
        h.tipo = *p == '{' ? Hallado::Tipo::objeto : Hallado::Tipo::arreglo;
        return saltarValor(p, 1);
    default: {
        bool entero = false;
        std::string_view digitos;
        if (!numero(p, fin_, entero, digitos)) {
            return false;
        }
        // As the parser holds it: an integer as such, else the nearest double.
        const char* a = digitos.data();
        const char* b = a + digitos.size();
        if (entero) {
            h.tipo = Hallado::Tipo::entero;
            return std::from_chars(a, b, h.entero).ec == std::errc{};
        }
        h.tipo = Hallado::Tipo::real;
        return std::from_chars(a, b, h.real).ec == std::errc{};
    }
    }
}

// The members of the object whose '{' is at p, those asked for into
// `hallados`; on success p is past its '}'.
bool Atajo::objeto(const char*& p, std::span<const Pedido> pedidos, std::span<Hallado> hallados) {
    ++p;
    saltarBlancos(p, fin_);
    if (p < fin_ && *p == '}') {
        ++p;
        return true;
    }
    for (;;) {
        if (p == fin_ || *p != '"') {
            return false;
        }
        ++p;
        const char* k = p;
        const char* q = marca(p);
        if (q == fin_ || *q != '"') {
            return false; // an escaped key, or a fault
        }
        const std::string_view clave(k, static_cast<std::size_t>(q - k));
        p = q + 1;
        saltarBlancos(p, fin_);
        if (p == fin_ || *p != ':') {
            return false;
        }
        ++p;
        saltarBlancos(p, fin_);
        if (p == fin_) {
            return false;
        }
        // With duplicate keys the last one counts, as in the parser.
        const std::size_t i = indiceDe(pedidos, clave);
        if (!(i == pedidos.size() ? saltarValor(p, 1) : valor(p, pedidos[i], hallados[i]))) {
            return false;
        }
        bool cerrado = false;
        if (!separador(p, '}', cerrado)) {
            return false;
        }
        if (cerrado) {
            return true;
        }
    }
}

std::optional<std::expected<void, ErrorJson>> Atajo::leer(std::string_view t, bool conRelleno,
                                                          std::span<const Pedido> pedidos,
                                                          std::span<Valor> valores,
                                                          Errores errores) {
    if (pedidos.size() > maxPedidos || !simdjson::validate_utf8(t.data(), t.size())) {
        return std::nullopt;
    }
    if (bufCap_ > bufRetenido && t.size() < bufCap_ / 4) {
        buf_.reset();
        bufCap_ = 0;
    }
    bufLen_ = 0;
    reservado_ = false;
    const char* p = t.data();
    base_ = p;
    fin_ = p + t.size();
    bloque_ = sinBloque;
    conRelleno_ = conRelleno;
    saltarBlancos(p, fin_);
    std::array<Hallado, maxPedidos> hallados{};
    if (p == fin_ || *p != '{' || !objeto(p, pedidos, hallados)) {
        return std::nullopt;
    }
    saltarBlancos(p, fin_);
    if (p != fin_) {
        return std::nullopt;
    }
    // One valid document: what it lacks is told as the parser's reading would tell it.
    return convertir(pedidos, std::span(hallados).first(pedidos.size()), valores, errores);
}

} // namespace tessary::json::detalle

namespace tessary::json {

void desescapar(TextoJson t, std::string& salida) {
    // What escapes stand for is never longer than they are.
    const std::size_t antes = salida.size();
    salida.resize_and_overwrite(antes + t.json.size(), [&](char* datos, std::size_t) {
        char* o = datos + antes;
        const char* p = t.json.data();
        const char* fin = p + t.json.size();
        while (p < fin) {
            const auto* b =
                static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(fin - p)));
            if (b == nullptr) {
                b = fin;
            }
            std::memcpy(o, p, static_cast<std::size_t>(b - p));
            o += b - p;
            if (b == fin) {
                break;
            }
            const char c = detalle::escapes[static_cast<unsigned char>(b[1])];
            if (c != 'u') {
                *o++ = c;
                p = b + 2;
                continue;
            }
            p = b;
            o = detalle::escribirUtf8(o, detalle::puntoDeEscape(p, fin));
        }
        return static_cast<std::size_t>(o - datos);
    });
}

} // namespace tessary::json
