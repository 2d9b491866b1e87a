/*
 * Turns what a reader found for each requested member into the value its class calls for, or into
 * one error. The conversion walks requests, findings and outputs in parallel by index, settling
 * absent and null members first, so the type check sees only real values. When that check yields
 * nothing, the message is put together from the key, the expected class and a description of what
 * was found. Nothing is kept between calls.
 */
#include "core/json/Convertir.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tessary::json::detalle {

namespace {

// The key goes in as it stands, without escaping, so a quote inside it appears bare in the
// message.
std::string conComillas(std::string_view clave) {
    std::string r;
    r.reserve(clave.size() + 2);
    r += '"';
    r += clave;
    r += '"';
    return r;
}

std::string_view esperado(Clase c) {
    switch (c) {
    case Clase::texto:
        return "a string";
    case Clase::numero:
        return "a number";
    case Clase::entero32:
        return "a signed 32-bit integer";
    case Clase::booleano:
        return "a boolean";
    }
    return "a value";
}

template <typename N>
std::string numeroEnTexto(N n) {
    char buf[64];
    // Without a format or precision, to_chars gives a double its shortest text that reads back to
    // the same value, so 1.5 prints as 1.5.
    auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, n);
    return ec == std::errc{} ? std::string(buf, fin) : std::string("a number");
}

std::string discordancia(std::string_view clave, Clase c, std::string_view encontrado) {
    std::string r = "typeMismatch ";
    r += conComillas(clave);
    r += ": expected ";
    r += esperado(c);
    r += ", found ";
    r += encontrado;
    return r;
}

using Tipo = Hallado::Tipo;

// The value, or nothing when the member is not of the class asked for.
std::optional<Valor> valorDe(Clase c, const Hallado& h) {
    switch (c) {
    case Clase::texto:
        if (h.tipo == Tipo::texto) {
            // A text whose escapes are still undecoded goes out as TextoJson, so the two forms
            // stay distinguishable by type.
            return h.escapado ? Valor{TextoJson{h.texto}} : Valor{h.texto};
        }
        break;
    case Clase::booleano:
        if (h.tipo == Tipo::booleano) {
            return Valor{h.booleano};
        }
        break;
    case Clase::numero:
        if (h.tipo == Tipo::entero) {
            // Integers beyond 2^53 may round here: 9007199254740993 becomes 9007199254740992.
            return Valor{static_cast<double>(h.entero)};
        }
        if (h.tipo == Tipo::natural) {
            return Valor{static_cast<double>(h.natural)};
        }
        if (h.tipo == Tipo::real) {
            return Valor{h.real};
        }
        break;
    case Clase::entero32: {
        constexpr auto minimo = std::numeric_limits<std::int32_t>::min();
        constexpr auto maximo = std::numeric_limits<std::int32_t>::max();
        if (h.tipo == Tipo::entero && h.entero >= minimo && h.entero <= maximo) {
            return Valor{static_cast<std::int32_t>(h.entero)};
        }
        // A real with no fraction counts as an integer: 3.0 gives 3, while 3.5 and 2147483648.0
        // are refused. The range test must come before the cast, which is undefined for a value
        // that does not fit.
        if (h.tipo == Tipo::real && std::trunc(h.real) == h.real && h.real >= minimo &&
            h.real <= maximo) {
            return Valor{static_cast<std::int32_t>(h.real)};
        }
        break;
    }
    }
    return std::nullopt;
}

// What was found in place of the class asked for, as the error's last words.
std::string encontrado(Clase c, const Hallado& h) {
    // For this class the type name alone would not explain a refusal, so the number itself is
    // shown: 3000000000 gives "expected a signed 32-bit integer, found 3000000000".
    if (c == Clase::entero32) {
        switch (h.tipo) {
        case Tipo::entero:
            return numeroEnTexto(h.entero);
        case Tipo::natural:
            return numeroEnTexto(h.natural);
        case Tipo::real:
            return numeroEnTexto(h.real);
        default:
            break;
        }
    }
    return std::string(nombreDeTipo(h.tipo));
}

} // namespace

std::string_view nombreDeTipo(Hallado::Tipo t) {
    switch (t) {
    case Tipo::arreglo:
        return "an array";
    case Tipo::objeto:
        return "an object";
    case Tipo::entero:
    case Tipo::natural:
    case Tipo::real:
        return "a number";
    case Tipo::texto:
        return "a string";
    case Tipo::booleano:
        return "a boolean";
    case Tipo::nulo:
        return "null";
    case Tipo::falta:
        break;
    }
    return "a value";
}

std::expected<void, ErrorJson> convertir(std::span<const Pedido> pedidos,
                                         std::span<const Hallado> hallados,
                                         std::span<Valor> valores, Errores errores) {
    // Takes a callable rather than a string, so that with sinTexto no message is ever built.
    const auto fallo = [&](auto&& texto) -> std::unexpected<ErrorJson> {
        if (errores == Errores::sinTexto) {
            return std::unexpected(ErrorJson{});
        }
        return std::unexpected(ErrorJson{texto()});
    };
    // The bound does not cover hallados, which must hold at least as many entries as are visited.
    for (std::size_t i = 0; i < pedidos.size() && i < valores.size(); ++i) {
        const Pedido& p = pedidos[i];
        const Hallado& h = hallados[i];
        if (h.tipo == Tipo::falta) {
            if (!p.opcional && !p.puedeFaltar) {
                return fallo([&] { return "keyNotFound " + conComillas(p.clave); });
            }
            valores[i] = Valor{};
            continue;
        }
        if (h.tipo == Tipo::nulo) {
            // puedeFaltar excuses only absence; an explicit null needs opcional.
            if (!p.opcional) {
                return fallo([&] {
                    return "valueNotFound " + conComillas(p.clave) + ": expected " +
                           std::string(esperado(p.clase)) + ", found null";
                });
            }
            valores[i] = Valor{};
            continue;
        }
        auto v = valorDe(p.clase, h);
        if (!v) {
            return fallo([&] { return discordancia(p.clave, p.clase, encontrado(p.clase, h)); });
        }
        // Entries written before a later member fails keep their new values, so on error the
        // output may be partly filled.
        valores[i] = *v;
    }
    return {};
}

} // namespace tessary::json::detalle
