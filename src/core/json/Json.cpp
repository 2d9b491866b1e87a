#include "core/json/Json.hpp"

#include "core/json/Atajo.hpp"
#include "core/json/Convertir.hpp"

#include "core/text/Utf8.hpp"

#include <simdjson.h>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace tessary::json::detalle {
// Names the stack of the reader that locates errors (see below).
struct PilaDelLector {};
} // namespace tessary::json::detalle

// rapidjson 1.1.0's own stack adds an offset to its null pointer before its
// first allocation, which is undefined behaviour (found by fuzzing); the
// reader that locates errors gets this one, which starts with a buffer. The
// reader uses only these members.
namespace rapidjson::internal {
template <>
class Stack<tessary::json::detalle::PilaDelLector> {
public:
    Stack(tessary::json::detalle::PilaDelLector*, std::size_t capacidad)
        : capacidad_(capacidad < 64 ? 64 : capacidad),
          datos_(static_cast<char*>(std::malloc(capacidad_))) {
        if (datos_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Stack() { std::free(datos_); }
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    void Clear() { tope_ = 0; }

    template <typename T>
    T* Push(std::size_t cuantos = 1) {
        const std::size_t n = sizeof(T) * cuantos;
        if (capacidad_ - tope_ < n) {
            std::size_t nueva = capacidad_;
            while (nueva - tope_ < n) {
                nueva *= 2;
            }
            auto* otros = static_cast<char*>(std::realloc(datos_, nueva));
            if (otros == nullptr) {
                throw std::bad_alloc();
            }
            datos_ = otros;
            capacidad_ = nueva;
        }
        T* r = reinterpret_cast<T*>(datos_ + tope_);
        tope_ += n;
        return r;
    }
    template <typename T>
    T* Pop(std::size_t cuantos) {
        tope_ -= sizeof(T) * cuantos;
        return reinterpret_cast<T*>(datos_ + tope_);
    }
    template <typename T>
    T* Top() {
        return reinterpret_cast<T*>(datos_ + tope_ - sizeof(T));
    }

private:
    std::size_t capacidad_;
    std::size_t tope_ = 0;
    char* datos_;
};
} // namespace rapidjson::internal

namespace tessary::json {

static_assert(relleno == simdjson::SIMDJSON_PADDING);

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// A parser that once met a huge document keeps its buffers; drop them before
// a small one so that one 50 MB line does not pin that memory for the rest of a run.
constexpr std::size_t capacidadRetenida = 8u << 20;

// A member's value as the shared conversion takes it; texts point into the parser.
detalle::Hallado hallado(element e) {
    using Tipo = detalle::Hallado::Tipo;
    detalle::Hallado h;
    switch (e.type()) {
    case element_type::STRING:
        h.tipo = Tipo::texto;
        h.texto = e.get_string().value_unsafe();
        break;
    case element_type::INT64:
        h.tipo = Tipo::entero;
        h.entero = e.get_int64().value_unsafe();
        break;
    case element_type::UINT64:
        h.tipo = Tipo::natural;
        h.natural = e.get_uint64().value_unsafe();
        break;
    case element_type::DOUBLE:
        h.tipo = Tipo::real;
        h.real = e.get_double().value_unsafe();
        break;
    case element_type::BOOL:
        h.tipo = Tipo::booleano;
        h.booleano = e.get_bool().value_unsafe();
        break;
    case element_type::NULL_VALUE:
        h.tipo = Tipo::nulo;
        break;
    case element_type::ARRAY:
        h.tipo = Tipo::arreglo;
        break;
    case element_type::OBJECT:
        h.tipo = Tipo::objeto;
        break;
    }
    return h;
}

// simdjson gives no position; the rare failure path re-reads the text with a
// validating reader that does.
std::string textoDeError(std::string_view texto, simdjson::error_code codigo) {
    rapidjson::MemoryStream flujo(texto.data(), texto.size());
    rapidjson::BaseReaderHandler<> ignorar;
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, detalle::PilaDelLector> lector;
    auto r = lector.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        flujo, ignorar);
    std::size_t posicion = 0;
    std::string detalle;
    if (r.IsError()) {
        posicion = r.Offset();
        // The reader stops at a NUL byte as at the end of the text: with
        // nothing before it, the text is not "empty", it holds a byte that
        // is not JSON.
        if (r.Code() == rapidjson::kParseErrorDocumentEmpty && posicion < texto.size() &&
            texto[posicion] == '\0') {
            return "invalid JSON at byte " + std::to_string(posicion) +
                   ": a NUL byte, which is not JSON";
        }
        detalle = rapidjson::GetParseError_En(r.Code());
    } else if (flujo.Tell() < texto.size()) {
        // It stops at a NUL byte as if at the end; what follows is trailing content.
        posicion = flujo.Tell();
        detalle = "The document root must not be followed by other values.";
    } else {
        return std::string("invalid JSON: ") + simdjson::error_message(codigo);
    }
    while (!detalle.empty() && detalle.back() == '.') {
        detalle.pop_back();
    }
    if (!detalle.empty() && detalle[0] >= 'A' && detalle[0] <= 'Z') {
        detalle[0] = static_cast<char>(detalle[0] - 'A' + 'a');
    }
    return "invalid JSON at byte " + std::to_string(posicion) + ": " + detalle;
}

// The code unit of a \uXXXX escape at texto[i] (the backslash), or -1.
int escapeU(std::string_view texto, std::size_t i) {
    if (i + 6 > texto.size() || texto[i] != '\\' || texto[i + 1] != 'u') {
        return -1;
    }
    int v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = detalle::valorHex(texto[k]);
        if (d < 0) {
            return -1;
        }
        v = v * 16 + d;
    }
    return v;
}

// `texto` with every lone surrogate escape inside a string replaced by
// the escape of U+FFFD (the same length, so positions in error texts stay right), or
// nothing when it has none. JavaScript writes one for a string cut inside a
// surrogate pair; the parser rejects it.
std::optional<std::string> sinSurrogadosSueltos(std::string_view texto) {
    std::optional<std::string> r;
    bool enTexto = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (!enTexto) {
            enTexto = c == '"';
            continue;
        }
        if (c == '"') {
            enTexto = false;
            continue;
        }
        if (c != '\\') {
            continue;
        }
        const int u = escapeU(texto, i);
        if (u < 0xD800 || u > 0xDFFF) {
            ++i; // the escaped character
            continue;
        }
        if (u <= 0xDBFF) {
            const int baja = escapeU(texto, i + 6);
            if (baja >= 0xDC00 && baja <= 0xDFFF) {
                i += 11; // a whole pair
                continue;
            }
        }
        if (!r) {
            r.emplace(texto);
        }
        r->replace(i, 6, "\\ufffd");
        i += 5;
    }
    return r;
}

// Whether the number `t` (valid by the grammar) is beyond what the parser
// holds: an integer outside 64 bits, or a value beyond a double's range. Such
// a number is valid JSON; the parser refuses it all the same.
bool fueraDelParser(std::string_view t) {
    const bool entero = t.find_first_of(".eE") == std::string_view::npos;
    if (entero) {
        std::int64_t i = 0;
        std::uint64_t u = 0;
        const char* fin = t.data() + t.size();
        return std::from_chars(t.data(), fin, i).ec != std::errc{} &&
               (t[0] == '-' || std::from_chars(t.data(), fin, u).ec != std::errc{});
    }
    double d = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ec != std::errc::result_out_of_range) {
        return false;
    }
    // Out of range by overflow, not by underflow (which the parser reads as 0):
    // the leading significant digit's power of ten is above zero.
    const std::size_t e = t.find_first_of("eE");
    const std::string_view mantisa = t.substr(0, e);
    long long exponente = 0;
    if (e != std::string_view::npos) {
        std::string_view x = t.substr(e + 1);
        const bool negativo = !x.empty() && x[0] == '-';
        if (!x.empty() && (x[0] == '+' || x[0] == '-')) {
            x.remove_prefix(1);
        }
        for (char c : x) {
            exponente = std::min<long long>(exponente * 10 + (c - '0'), 1LL << 40);
        }
        exponente = negativo ? -exponente : exponente;
    }
    const std::size_t primera = mantisa.find_first_of("123456789");
    if (primera == std::string_view::npos) {
        return false; // zero
    }
    const std::size_t punto = std::min(mantisa.find('.'), mantisa.size());
    const long long lugar = primera < punto ? static_cast<long long>(punto - primera - 1)
                                            : -static_cast<long long>(primera - punto);
    return exponente + lugar > 0;
}

// The nearest double to `t` (the largest finite one past the range), as a
// text the parser reads as a double.
std::string comoDouble(std::string_view t) {
    double d = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ec != std::errc{}) {
        d = std::numeric_limits<double>::max();
    }
    d = std::copysign(std::abs(d), t[0] == '-' ? -1.0 : 1.0);
    char buf[64];
    auto fin = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
    return std::string(buf, fin);
}

// `texto` with each number the parser cannot hold written as the nearest
// double, or nothing when it has none. Only a number is put where a number
// was, so a text that was not JSON stays not JSON.
std::optional<std::string> conNumerosDelParser(std::string_view texto) {
    std::optional<std::string> r;
    std::size_t copiado = 0;
    for (std::size_t i = 0; i < texto.size();) {
        const char c = texto[i];
        if (c == '"') {
            i = finDeTexto(texto, i);
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        std::size_t fin = i;
        while (fin < texto.size() &&
               std::string_view("0123456789+-.eE").find(texto[fin]) != std::string_view::npos) {
            ++fin;
        }
        const std::string_view n = texto.substr(i, fin - i);
        if (esNumero(n) && fueraDelParser(n)) {
            if (!r) {
                r.emplace();
                r->reserve(texto.size() + 32);
            }
            r->append(texto.substr(copiado, i - copiado));
            r->append(comoDouble(n));
            copiado = fin;
        }
        i = fin;
    }
    if (r) {
        r->append(texto.substr(copiado));
    }
    return r;
}

} // namespace

bool esNumero(std::string_view t) {
    std::size_t i = 0;
    const auto digitos = [&] {
        const std::size_t desde = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        return i - desde;
    };
    if (i < t.size() && t[i] == '-') {
        ++i;
    }
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (digitos() == 0) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digitos() == 0) {
            return false;
        }
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        if (digitos() == 0) {
            return false;
        }
    }
    return i == t.size();
}

std::size_t finDeTexto(std::string_view t, std::size_t i) {
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\') {
            ++i;
        } else if (t[i] == '"') {
            return i + 1;
        }
    }
    return t.size();
}

struct Decodificador::Estado {
    simdjson::dom::parser parser;
    std::string reparado;
    std::string conNumeros;
    detalle::Atajo atajo;
    bool conAtajo = true;

    std::expected<simdjson::dom::object, ErrorJson> objeto(std::string_view texto, bool conRelleno,
                                                           Errores errores) {
        auto raiz = documento(texto, conRelleno, errores);
        if (!raiz) {
            return std::unexpected(std::move(raiz.error()));
        }
        if (raiz->type() != element_type::OBJECT) {
            if (errores == Errores::sinTexto) {
                return std::unexpected(ErrorJson{});
            }
            return std::unexpected(
                ErrorJson{"typeMismatch: expected an object, found " +
                          std::string(detalle::nombreDeTipo(hallado(*raiz).tipo))});
        }
        return raiz->get_object().value_unsafe();
    }

    std::expected<element, ErrorJson> documento(std::string_view texto, bool conRelleno,
                                                Errores errores) {
        if (parser.capacity() > capacidadRetenida && texto.size() < capacidadRetenida / 2) {
            parser = simdjson::dom::parser{};
        }
        auto doc = parser.parse(texto.data(), texto.size(), !conRelleno);
        // Each repair is made once, in the order the parser meets the faults,
        // so that the members' order does not decide what is read.
        std::string_view leido = texto;
        bool surrogados = false;
        bool numeros = false;
        simdjson::error_code codigo = doc.error(); // of the last text read with its own numbers
        for (;;) {
            const simdjson::error_code e = doc.error();
            std::optional<std::string> otro;
            if (e == simdjson::STRING_ERROR && !surrogados) {
                surrogados = true;
                otro = sinSurrogadosSueltos(leido);
                if (otro) {
                    reparado = std::move(*otro);
                    leido = reparado;
                }
            } else if (e == simdjson::NUMBER_ERROR && !numeros) {
                numeros = true;
                otro = conNumerosDelParser(leido);
                if (otro) {
                    conNumeros = std::move(*otro);
                    leido = conNumeros;
                }
            }
            if (!otro) {
                break;
            }
            doc = parser.parse(leido.data(), leido.size(), true);
            if (!numeros) {
                codigo = doc.error();
            }
        }
        if (doc.error()) {
            if (errores == Errores::sinTexto) {
                return std::unexpected(ErrorJson{});
            }
            // Positions are those of the text as read: only the repair of
            // surrogates, which keeps every length, is made to the text described.
            std::optional<std::string> descrito;
            if (surrogados) {
                descrito = sinSurrogadosSueltos(texto);
            }
            return std::unexpected(
                ErrorJson{textoDeError(descrito ? std::string_view(*descrito) : texto, codigo)});
        }
        return doc.value_unsafe();
    }
};

namespace {

ValorLibre libre(element valor) {
    switch (valor.type()) {
    case element_type::STRING:
        return std::string(valor.get_string().value_unsafe());
    case element_type::BOOL:
        return valor.get_bool().value_unsafe();
    default:
        return Crudo{simdjson::minify(valor)};
    }
}

} // namespace

Decodificador::Decodificador() : estado_(std::make_unique<Estado>()) {}
Decodificador::Decodificador(bool conAtajo) : Decodificador() {
    estado_->conAtajo = conAtajo;
}
Decodificador::~Decodificador() = default;

std::expected<void, ErrorJson> Decodificador::leer(std::string_view texto, bool conRelleno,
                                                   std::span<const Pedido> pedidos,
                                                   std::span<Valor> valores, Errores errores) {
    if (pedidos.size() > maxPedidos) {
        return std::unexpected(
            ErrorJson{"more than " + std::to_string(maxPedidos) + " members asked for"});
    }
    if (estado_->conAtajo) {
        if (auto r = estado_->atajo.leer(texto, conRelleno, pedidos, valores, errores)) {
            return std::move(*r);
        }
    }
    auto obj = estado_->objeto(texto, conRelleno, errores);
    if (!obj) {
        return std::unexpected(std::move(obj.error()));
    }
    // One walk over the members; the last of duplicate keys wins.
    std::array<detalle::Hallado, maxPedidos> hallados{};
    for (auto [clave, valor] : *obj) {
        for (std::size_t i = 0; i < pedidos.size(); ++i) {
            if (pedidos[i].clave == clave) {
                hallados[i] = hallado(valor);
            }
        }
    }
    return detalle::convertir(pedidos, std::span(hallados).first(pedidos.size()), valores, errores);
}

std::expected<std::vector<std::pair<std::string, ValorLibre>>, ErrorJson>
Decodificador::miembros(std::string_view texto) {
    auto obj = estado_->objeto(texto, false, Errores::conTexto);
    if (!obj) {
        return std::unexpected(std::move(obj.error()));
    }
    std::vector<std::pair<std::string, ValorLibre>> r;
    for (auto [clave, valor] : *obj) {
        r.emplace_back(std::string(clave), libre(valor));
    }
    return r;
}

std::expected<std::vector<ValorLibre>, ErrorJson> Decodificador::lista(std::string_view texto) {
    auto raiz = estado_->documento(texto, false, Errores::conTexto);
    if (!raiz) {
        return std::unexpected(std::move(raiz.error()));
    }
    if (raiz->type() != element_type::ARRAY) {
        return std::unexpected(ErrorJson{"typeMismatch: expected an array, found " +
                                         std::string(detalle::nombreDeTipo(hallado(*raiz).tipo))});
    }
    std::vector<ValorLibre> r;
    const simdjson::dom::array elementos = raiz->get_array().value_unsafe();
    for (element e : elementos) {
        r.push_back(libre(e));
    }
    return r;
}

std::expected<void, ErrorJson> Decodificador::objetosDe(
    std::string_view texto, std::string_view clave, std::span<const Pedido> pedidos,
    const std::function<std::expected<void, ErrorJson>(std::span<Valor>)>& cada) {
    constexpr std::size_t maxPorObjeto = 16;
    if (pedidos.size() > maxPorObjeto) {
        return std::unexpected(
            ErrorJson{"more than " + std::to_string(maxPorObjeto) + " members asked for"});
    }
    auto obj = estado_->objeto(texto, false, Errores::conTexto);
    if (!obj) {
        return std::unexpected(std::move(obj.error()));
    }
    std::optional<element> lista;
    for (auto [k, v] : *obj) {
        if (k == clave) {
            lista = v;
        }
    }
    if (!lista) {
        return std::unexpected(ErrorJson{"keyNotFound \"" + std::string(clave) + "\""});
    }
    if (lista->type() != element_type::ARRAY) {
        return std::unexpected(ErrorJson{"typeMismatch \"" + std::string(clave) + "\"" +
                                         ": expected an array, found " +
                                         std::string(detalle::nombreDeTipo(hallado(*lista).tipo))});
    }
    std::vector<Valor> valores(pedidos.size());
    std::size_t i = 0;
    const simdjson::dom::array elementos = lista->get_array().value_unsafe();
    for (element e : elementos) {
        const std::string donde = std::string(clave) + "[" + std::to_string(i++) + "]";
        if (e.type() != element_type::OBJECT) {
            return std::unexpected(ErrorJson{donde + ": typeMismatch: expected an object, found " +
                                             std::string(detalle::nombreDeTipo(hallado(e).tipo))});
        }
        // The last of duplicate keys wins, as for leer.
        std::array<detalle::Hallado, maxPorObjeto> hallados{};
        const simdjson::dom::object miembrosDe = e.get_object().value_unsafe();
        for (auto [k, v] : miembrosDe) {
            for (std::size_t p = 0; p < pedidos.size(); ++p) {
                if (pedidos[p].clave == k) {
                    hallados[p] = hallado(v);
                }
            }
        }
        if (auto r = detalle::convertir(pedidos, std::span(hallados).first(pedidos.size()), valores,
                                        Errores::conTexto);
            !r) {
            return std::unexpected(ErrorJson{donde + ": " + r.error().descripcion});
        }
        if (auto r = cada(valores); !r) {
            return std::unexpected(ErrorJson{donde + ": " + r.error().descripcion});
        }
    }
    return {};
}

namespace {

// Whether none of the 8 bytes of `b` needs an escape in a JSON string: no
// control character, no '"', no '\\'. Bytes from 0x80 up never do.
bool sinEscapes(std::uint64_t b) {
    constexpr std::uint64_t unos = 0x0101010101010101ULL;
    constexpr std::uint64_t altos = 0x8080808080808080ULL;
    const auto tieneCero = [](std::uint64_t v) { return ((v - unos) & ~v & altos) != 0; };
    const bool control = ((b - unos * 0x20) & ~b & altos) != 0;
    return !control && !tieneCero(b ^ (unos * '"')) && !tieneCero(b ^ (unos * '\\'));
}

// Whether none of the 32 bytes from `p` needs an escape: the same test on
// vectors of 16 (SSE2 on x86-64, NEON on ARM), for the long texts that are
// most of what is written. A byte below 0x20 is one whose top three bits are clear.
bool sinEscapes32(const char* p) {
    using Bytes16 = unsigned char __attribute__((vector_size(16)));
    Bytes16 a;
    Bytes16 b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 16, sizeof b);
    const auto escapar = [](Bytes16 v) { return ((v & 0xE0) == 0) | (v == '"') | (v == '\\'); };
    const auto m = escapar(a) | escapar(b);
    std::uint64_t mitades[2];
    static_assert(sizeof m == sizeof mitades);
    std::memcpy(mitades, &m, sizeof mitades);
    return (mitades[0] | mitades[1]) == 0;
}

} // namespace

void escribirTexto(std::string& salida, std::string_view entrada) {
    std::string reparado;
    // Most texts are ASCII, which is valid as it is; the validator's setup
    // costs more than such a short text.
    const std::size_t ascii = texto::finDeAscii(entrada);
    if (ascii < entrada.size() &&
        !simdjson::validate_utf8(entrada.data() + ascii, entrada.size() - ascii)) {
        reparado = texto::reemplazarInvalidos(entrada);
        entrada = reparado;
    }
    static constexpr char hex[] = "0123456789abcdef";
    salida += '"';
    // Runs of bytes that need no escape are copied whole, found eight at a time.
    std::size_t desde = 0;
    for (std::size_t i = 0; i < entrada.size(); ++i) {
        while (i + 32 <= entrada.size() && sinEscapes32(entrada.data() + i)) {
            i += 32;
        }
        while (i + 8 <= entrada.size()) {
            std::uint64_t bloque;
            std::memcpy(&bloque, entrada.data() + i, sizeof bloque);
            if (!sinEscapes(bloque)) {
                break;
            }
            i += 8;
        }
        if (i >= entrada.size()) {
            break;
        }
        const char c = entrada[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        salida.append(entrada, desde, i - desde);
        desde = i + 1;
        switch (c) {
        case '"':
            salida += "\\\"";
            break;
        case '\\':
            salida += "\\\\";
            break;
        case '\n':
            salida += "\\n";
            break;
        case '\r':
            salida += "\\r";
            break;
        case '\t':
            salida += "\\t";
            break;
        case '\b':
            salida += "\\b";
            break;
        case '\f':
            salida += "\\f";
            break;
        default:
            salida += "\\u00";
            salida += hex[u >> 4];
            salida += hex[u & 0xF];
        }
    }
    salida.append(entrada, desde);
    salida += '"';
}

} // namespace tessary::json
