#include "core/json/Atajo.hpp"

#include <simdjson.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#if defined(__SSE2__)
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
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, tope), v); // v <= 0x1F
        const __m128i m = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, comillas), _mm_cmpeq_epi8(v, barra)), control);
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

void anadirUtf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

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
            if (static_cast<std::size_t>(fin_ - base_) - bloque_ < 64) {
                bloque_ = sinBloque;
                while (q < fin_ && *q != '"' && *q != '\\' &&
                       static_cast<unsigned char>(*q) >= 0x20) {
                    ++q;
                }
                return q;
            }
            mascara_ = marcas64(base_ + bloque_);
        }
        if (const std::uint64_t m = mascara_ >> (desde - bloque_); m != 0) {
            return q + std::countr_zero(m);
        }
        q = base_ + bloque_ + 64;
    }
}

// After the opening quote; on success p is past the closing one.
bool Atajo::texto(const char*& p, bool decodificar, std::string_view& valor) {
    const char* inicio = p;
    const char* q = marca(p);
    if (q == fin_ || static_cast<unsigned char>(*q) < 0x20) {
        return false;
    }
    if (*q == '"') {
        valor = std::string_view(inicio, static_cast<std::size_t>(q - inicio));
        p = q + 1;
        return true;
    }
    const std::size_t desde = buf_.size();
    if (decodificar) {
        if (buf_.capacity() < buf_.size() + static_cast<std::size_t>(fin_ - inicio)) {
            return false; // the room is made once per call, before any text is kept
        }
        buf_.append(inicio, q);
    }
    for (;;) {
        // *q is a backslash.
        if (fin_ - q < 2) {
            return false;
        }
        char c = 0;
        switch (q[1]) {
        case '"':
        case '\\':
        case '/':
            c = q[1];
            break;
        case 'b':
            c = '\b';
            break;
        case 'f':
            c = '\f';
            break;
        case 'n':
            c = '\n';
            break;
        case 'r':
            c = '\r';
            break;
        case 't':
            c = '\t';
            break;
        case 'u': {
            if (fin_ - q < 6) {
                return false;
            }
            std::uint32_t cp = 0;
            for (int i = 2; i < 6; ++i) {
                const int d = valorHex(q[i]);
                if (d < 0) {
                    return false;
                }
                cp = cp * 16 + static_cast<std::uint32_t>(d);
            }
            q += 6;
            // A pair gives its code point; a lone surrogate (a string that
            // JavaScript cut inside a pair) gives U+FFFD, as the parser's
            // repair does. The escape after a lone high one is read on its own.
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                const std::uint32_t baja = escapeU(q, fin_);
                if (baja >= 0xDC00 && baja <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (baja - 0xDC00);
                    q += 6;
                } else {
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            if (decodificar) {
                anadirUtf8(buf_, cp);
            }
            break;
        }
        default:
            return false;
        }
        if (c != 0) {
            if (decodificar) {
                buf_ += c;
            }
            q += 2;
        }
        const char* r = marca(q);
        if (r == fin_ || static_cast<unsigned char>(*r) < 0x20) {
            return false;
        }
        if (decodificar) {
            buf_.append(q, r);
        }
        if (*r == '"') {
            valor = std::string_view(buf_).substr(desde);
            p = r + 1;
            return true;
        }
        q = r;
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
    switch (*p) {
    case '"':
        ++p;
        return texto(p, false, nada);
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
                if (!texto(p, false, nada)) {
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
bool Atajo::valor(const char*& p, Hallado& h) {
    h = Hallado{};
    switch (*p) {
    case '"':
        if (!reservado_) {
            buf_.reserve(static_cast<std::size_t>(fin_ - base_));
            reservado_ = true;
        }
        ++p;
        h.tipo = Hallado::Tipo::texto;
        return texto(p, true, h.texto);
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
        if (!(i == pedidos.size() ? saltarValor(p, 1) : valor(p, hallados[i]))) {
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

std::optional<std::expected<void, ErrorJson>> Atajo::leer(std::string_view t,
                                                          std::span<const Pedido> pedidos,
                                                          std::span<Valor> valores,
                                                          Errores errores) {
    if (pedidos.size() > maxPedidos || !simdjson::validate_utf8(t.data(), t.size())) {
        return std::nullopt;
    }
    if (buf_.capacity() > bufRetenido && t.size() < buf_.capacity() / 4) {
        std::string().swap(buf_);
    }
    buf_.clear();
    reservado_ = false;
    const char* p = t.data();
    base_ = p;
    fin_ = p + t.size();
    bloque_ = sinBloque;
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
