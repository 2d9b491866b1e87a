// The JSON module: any bytes decoded with and without padding (the padding
// filled with bytes of the input, which must not matter) and with and without
// the shortcut past the parser, the members listed, and every text written
// back as JSON reading as the same text.
//
// Input: byte 0 picks the classes asked of the members "a" to "d" and which
// are optional. The rest is the document.

#include "Soporte.hpp"

#include "core/json/Json.hpp"
#include "core/text/Utf8.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

namespace {

using namespace tessary;

constexpr std::array<json::Clase, 4> clases{json::Clase::texto, json::Clase::numero,
                                            json::Clase::entero32, json::Clase::booleano};

bool mismoValor(const json::Valor& a, const json::Valor& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return std::memcmp(x, &y, sizeof y) == 0; // NaN-proof, and tells -0 from 0
    }
    return a == b;
}

// Writes `v` as a JSON string and reads it back through the decoder.
void idaYVuelta(json::Decodificador& dec, std::string_view v) {
    std::string doc = "{\"k\":";
    json::escribirTexto(doc, v);
    doc += "}";
    static constexpr std::array<json::Pedido, 1> pedido{{{"k", json::Clase::texto}}};
    auto r = dec.leer(doc, false, pedido);
    fuzz::exigir(r.has_value(), "a written text is valid JSON");
    fuzz::exigir(std::get<std::string_view>((*r)[0]) == texto::reemplazarInvalidos(v),
                 "a written text reads back as the repaired text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    fuzz::Entrada e(datos, n);
    const std::uint8_t eleccion = e.byte();
    const std::string_view doc = e.resto();

    static constexpr std::array<std::string_view, 4> claves{"a", "b", "c", "d"};
    std::array<json::Pedido, 4> pedidos{};
    for (std::size_t i = 0; i < pedidos.size(); ++i) {
        pedidos[i] = {claves[i], clases[(eleccion >> i) % 4], ((eleccion >> (4 + i)) & 1) != 0};
    }

    static json::Decodificador reusado; // keeps its buffers from input to input
    json::Decodificador dec;
    // Texts point into the decoder until its next call: later checks use another.
    json::Decodificador aparte;

    // In place, with padding made of the document's own bytes.
    std::string relleno(doc);
    relleno.resize(doc.size() + json::relleno, '{');
    for (std::size_t i = 0; i < json::relleno && !doc.empty(); ++i) {
        relleno[doc.size() + i] = doc[i % doc.size()];
    }
    std::array<json::Valor, 4> conRelleno{};
    std::array<json::Valor, 4> sinRelleno{};
    const auto r1 =
        reusado.leer(std::string_view(relleno.data(), doc.size()), true, pedidos, conRelleno);
    const auto r2 = dec.leer(doc, false, pedidos, sinRelleno);

    // The shortcut that skips the parser's document answers as the parser does.
    static json::Decodificador soloParser(false);
    std::array<json::Valor, 4> delParser{};
    const auto r3 = soloParser.leer(doc, false, pedidos, delParser);
    fuzz::exigir(r3.has_value() == r2.has_value(), "the shortcut accepts what the parser does");
    if (r3) {
        for (std::size_t i = 0; i < pedidos.size(); ++i) {
            fuzz::exigir(mismoValor(delParser[i], sinRelleno[i]),
                         "the shortcut gives the parser's values");
        }
    } else {
        fuzz::exigir(r3.error().descripcion == r2.error().descripcion,
                     "the shortcut leaves the errors to the parser");
    }
    fuzz::exigir(r1.has_value() == r2.has_value(), "padding does not change success");
    if (!r1) {
        fuzz::exigir(r1.error().descripcion == r2.error().descripcion,
                     "padding does not change the error");
        fuzz::exigir(!r1.error().descripcion.empty(), "an error says something");
    } else {
        for (std::size_t i = 0; i < pedidos.size(); ++i) {
            fuzz::exigir(mismoValor(conRelleno[i], sinRelleno[i]),
                         "padding does not change values");
            if (const auto* s = std::get_if<std::string_view>(&conRelleno[i])) {
                fuzz::exigir(texto::esUtf8Valido(*s), "decoded texts are UTF-8");
            }
        }
    }

    // The members agree with what the typed reading found.
    const auto miembros = aparte.miembros(doc);
    static constexpr std::array<json::Pedido, 0> nada{};
    fuzz::exigir(miembros.has_value() == aparte.leer(doc, false, nada).has_value(),
                 "members are listed exactly for objects");
    if (miembros) {
        for (const auto& [clave, valor] : *miembros) {
            fuzz::exigir(texto::esUtf8Valido(clave), "a key is UTF-8");
            idaYVuelta(aparte, clave);
            if (const auto* s = std::get_if<std::string>(&valor)) {
                idaYVuelta(aparte, *s);
            }
        }
        if (r2) {
            for (std::size_t i = 0; i < pedidos.size(); ++i) {
                // With duplicate keys the last one counts, in both.
                const std::string* ultimo = nullptr;
                for (const auto& [clave, valor] : *miembros) {
                    if (clave == pedidos[i].clave) {
                        ultimo = std::get_if<std::string>(&valor);
                    }
                }
                if (pedidos[i].clase == json::Clase::texto && ultimo != nullptr) {
                    fuzz::exigir(std::get<std::string_view>(sinRelleno[i]) == *ultimo,
                                 "a member's text is the same both ways");
                }
            }
        }
    }

    // Any bytes, written as JSON, read back repaired.
    idaYVuelta(aparte, doc);
    return 0;
}
