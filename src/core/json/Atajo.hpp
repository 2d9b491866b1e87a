#pragma once
// Internal to the JSON module: a reader for the common document that takes the
// members asked for without building the parser's document, several times
// faster on lines of a few hundred bytes. It accepts exactly what the parser
// accepts where it answers, and gives up wherever it is not sure (a number near
// the edge of its range, a long number, an escaped key, deep nesting, any
// fault): then the parser decides, with its exact error texts.

#include "core/json/Convertir.hpp"
#include "core/json/Json.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessary::json::detalle {

// A hexadecimal digit's value, or -1.
inline int valorHex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

class Atajo {
public:
    // When `texto` is one valid JSON object: the members asked for in
    // `valores`, or why they are not there, as the parser's reading gives
    // them. Nothing when it is not sure. Texts point into `texto` or into this
    // reader, until its next call.
    std::optional<std::expected<void, ErrorJson>> leer(std::string_view texto,
                                                       std::span<const Pedido> pedidos,
                                                       std::span<Valor> valores, Errores errores);

private:
    bool objeto(const char*& p, std::span<const Pedido> pedidos, std::span<Hallado> hallados);
    bool valor(const char*& p, Hallado& h);
    bool texto(const char*& p, bool decodificar, std::string_view& valor);
    bool separador(const char*& p, char cierre, bool& cerrado);
    bool saltarValor(const char*& p, int profundidad);

    const char* marca(const char* q);

    static constexpr std::size_t sinBloque = std::size_t{1} << 62;
    const char* base_ = nullptr;
    const char* fin_ = nullptr;
    std::size_t bloque_ = sinBloque; // the offset of the 64 bytes classified in mascara_
    std::uint64_t mascara_ = 0;
    std::string buf_; // decoded texts that held escapes; never reallocated within one call
    bool reservado_ = false;
};

} // namespace tessary::json::detalle
