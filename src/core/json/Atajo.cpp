#include "core/json/Atajo.hpp"

#include <simdjson.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tessary::json::detalle {

namespace {

static_assert(std::endian::native == std::endian::little, "byte order of the match masks");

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

// The first '"', '\\' or control byte in [p, fin), or fin. Most of a document's
// bytes are inside strings: 64 of them are tested at a time.
const char* finDeTramo(const char* p, const char* fin) {
    // GCC and Clang vector extensions: SSE2 on x86-64, NEON on ARM.
    using V = unsigned char __attribute__((vector_size(16)));
    const V comillas = V{} + '"';
    const V barra = V{} + '\\';
    const V control = V{} + 0x20;
    const auto marcas = [&](const char* q) {
        V v;
        std::memcpy(&v, q, sizeof v);
        return (v == comillas) | (v == barra) | (v < control);
    };
    const auto primera = [](const auto& m) -> int {
        std::uint64_t bajo;
        std::uint64_t alto;
        std::memcpy(&bajo, &m, 8);
        std::memcpy(&alto, reinterpret_cast<const char*>(&m) + 8, 8);
        if (bajo != 0) {
            return std::countr_zero(bajo) / 8;
        }
        if (alto != 0) {
            return 8 + std::countr_zero(alto) / 8;
        }
        return -1;
    };
    // The span between two escapes is often short: its first 16 bytes first.
    if (fin - p >= 16) {
        if (const int i = primera(marcas(p)); i >= 0) {
            return p + i;
        }
        p += 16;
    }
    for (; fin - p >= 64; p += 64) {
        const auto m = (marcas(p) | marcas(p + 16)) | (marcas(p + 32) | marcas(p + 48));
        if (primera(m) < 0) {
            continue;
        }
        for (int s = 0; s < 64; s += 16) {
            if (const int i = primera(marcas(p + s)); i >= 0) {
                return p + s + i;
            }
        }
    }
    for (; fin - p >= 16; p += 16) {
        if (const int i = primera(marcas(p)); i >= 0) {
            return p + i;
        }
    }
    while (p < fin && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) {
        ++p;
    }
    return p;
}

void anadirUtf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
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

enum class Tipo { texto, numero, booleano, nulo, otro };

struct Hallado {
    bool visto = false;
    Tipo tipo = Tipo::otro;
    std::string_view texto; // a string's decoded text, or a number's digits
    bool entero = false;
    bool booleano = false;
};

} // namespace

// After the opening quote; on success p is past the closing one.
bool Atajo::texto(const char*& p, bool decodificar, std::string_view& valor) {
    const char* inicio = p;
    const char* q = finDeTramo(p, fin_);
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
            // Surrogates, paired or lone, are left to the parser.
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                return false;
            }
            if (decodificar) {
                anadirUtf8(buf_, cp);
            }
            q += 6;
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
        const char* r = finDeTramo(q, fin_);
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

bool Atajo::leer(std::string_view t, std::span<const Pedido> pedidos, std::span<Valor> valores) {
    constexpr std::size_t maxPedidos = 8;
    if (pedidos.size() > maxPedidos || !simdjson::validate_utf8(t.data(), t.size())) {
        return false;
    }
    if (buf_.capacity() > bufRetenido && t.size() < buf_.capacity() / 4) {
        std::string().swap(buf_);
    }
    buf_.clear();
    const char* p = t.data();
    fin_ = p + t.size();
    saltarBlancos(p, fin_);
    if (p == fin_ || *p != '{') {
        return false;
    }
    ++p;
    saltarBlancos(p, fin_);
    std::array<Hallado, maxPedidos> hallados{};
    bool reservado = false;
    if (p < fin_ && *p == '}') {
        ++p;
    } else {
        for (;;) {
            if (p == fin_ || *p != '"') {
                return false;
            }
            ++p;
            const char* k = p;
            const char* q = finDeTramo(p, fin_);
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
            std::size_t i = 0;
            while (i < pedidos.size() && (pedidos[i].clave.size() != clave.size() ||
                                          (!clave.empty() && pedidos[i].clave[0] != clave[0]) ||
                                          pedidos[i].clave != clave)) {
                ++i;
            }
            if (i == pedidos.size()) {
                if (!saltarValor(p, 1)) {
                    return false;
                }
            } else {
                Hallado& h = hallados[i];
                h = Hallado{};
                h.visto = true;
                switch (*p) {
                case '"':
                    if (!reservado) {
                        buf_.reserve(t.size());
                        reservado = true;
                    }
                    ++p;
                    h.tipo = Tipo::texto;
                    if (!texto(p, true, h.texto)) {
                        return false;
                    }
                    break;
                case 't':
                case 'f':
                    h.tipo = Tipo::booleano;
                    h.booleano = *p == 't';
                    if (!literal(p, fin_, h.booleano ? "true" : "false")) {
                        return false;
                    }
                    break;
                case 'n':
                    h.tipo = Tipo::nulo;
                    if (!literal(p, fin_, "null")) {
                        return false;
                    }
                    break;
                case '{':
                case '[':
                    if (!saltarValor(p, 1)) {
                        return false;
                    }
                    break;
                default:
                    h.tipo = Tipo::numero;
                    if (!numero(p, fin_, h.entero, h.texto)) {
                        return false;
                    }
                }
            }
            bool cerrado = false;
            if (!separador(p, '}', cerrado)) {
                return false;
            }
            if (cerrado) {
                break;
            }
        }
    }
    saltarBlancos(p, fin_);
    if (p != fin_) {
        return false;
    }
    // Whatever the parser would call a fault is left to it, for its words.
    for (std::size_t i = 0; i < pedidos.size() && i < valores.size(); ++i) {
        const Pedido& pedido = pedidos[i];
        const Hallado& h = hallados[i];
        if (!h.visto || h.tipo == Tipo::nulo) {
            if (!(pedido.opcional || (!h.visto && pedido.puedeFaltar))) {
                return false;
            }
            valores[i] = Valor{};
            continue;
        }
        switch (pedido.clase) {
        case Clase::texto:
            if (h.tipo != Tipo::texto) {
                return false;
            }
            valores[i] = Valor{h.texto};
            break;
        case Clase::booleano:
            if (h.tipo != Tipo::booleano) {
                return false;
            }
            valores[i] = Valor{h.booleano};
            break;
        case Clase::numero: {
            if (h.tipo != Tipo::numero) {
                return false;
            }
            // As the parser gives it: an integer converted, else the nearest double.
            const char* a = h.texto.data();
            const char* b = a + h.texto.size();
            if (h.entero) {
                std::int64_t v = 0;
                if (std::from_chars(a, b, v).ec != std::errc{}) {
                    return false;
                }
                valores[i] = Valor{static_cast<double>(v)};
            } else {
                double v = 0;
                if (std::from_chars(a, b, v).ec != std::errc{}) {
                    return false;
                }
                valores[i] = Valor{v};
            }
            break;
        }
        case Clase::entero32: {
            std::int32_t v = 0;
            if (h.tipo != Tipo::numero || !h.entero ||
                std::from_chars(h.texto.data(), h.texto.data() + h.texto.size(), v).ec !=
                    std::errc{}) {
                return false;
            }
            valores[i] = Valor{v};
            break;
        }
        }
    }
    return true;
}

} // namespace tessary::json::detalle
