#pragma once
// Internal to the JSON module: what either reader found for each member asked
// for, turned into the values asked for, with the same error texts whichever
// reader found it.

#include "core/json/Json.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace tessary::json::detalle {

struct Hallado {
    enum class Tipo { falta, nulo, texto, entero, natural, real, booleano, arreglo, objeto };
    Tipo tipo = Tipo::falta;
    std::string_view texto;
    std::int64_t entero = 0;   // a number that is an integer within 64 bits
    std::uint64_t natural = 0; // one above that, within 64 unsigned bits
    double real = 0;           // any other number
    bool booleano = false;
    bool escapado = false; // the text is a string's JSON text, escapes not decoded
};

// valores[i] from hallados[i] as pedidos[i] asks; the first member that does
// not give what it is asked for fails the whole, in the order asked.
std::expected<void, ErrorJson> convertir(std::span<const Pedido> pedidos,
                                         std::span<const Hallado> hallados,
                                         std::span<Valor> valores, Errores errores);

std::string_view nombreDeTipo(Hallado::Tipo t);

} // namespace tessary::json::detalle
