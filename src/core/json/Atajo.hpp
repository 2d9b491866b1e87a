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
#include <memory>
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

// The vector instructions that classify bytes: the best the CPU has (the
// default), or those every CPU of the architecture has, which tests use to
// check the code that the build machine's CPU would not run.
enum class Vectores { losMejores, losDeTodas };
void usarVectores(Vectores v);

class Atajo {
public:
    // When `texto` is one valid JSON object: the members asked for in
    // `valores`, or why they are not there, as the parser's reading gives
    // them. Nothing when it is not sure. Texts point into `texto` or into this
    // reader, until its next call. `conRelleno`: `relleno` bytes after the
    // text are readable.
    std::optional<std::expected<void, ErrorJson>> leer(std::string_view texto, bool conRelleno,
                                                       std::span<const Pedido> pedidos,
                                                       std::span<Valor> valores, Errores errores);

private:
    bool objeto(const char*& p, std::span<const Pedido> pedidos, std::span<Hallado> hallados);
    bool valor(const char*& p, const Pedido& pedido, Hallado& h);
    // `decodificar` false: the text is only checked, and `valor` is its JSON
    // text, `escapado` when that holds escapes.
    bool texto(const char*& p, bool decodificar, std::string_view& valor, bool& escapado);
    const char* saltarEscapes(const char* q) const;
    bool separador(const char*& p, char cierre, bool& cerrado);
    bool saltarValor(const char*& p, int profundidad);

    const char* marca(const char* q);

    static constexpr std::size_t sinBloque = std::size_t{1} << 62;
    const char* base_ = nullptr;
    const char* fin_ = nullptr;
    std::size_t bloque_ = sinBloque; // the offset of the 64 bytes classified in mascara_
    std::uint64_t mascara_ = 0;
    void reservar(std::size_t n);

    // Decoded texts that held escapes, end to end; never reallocated within one call.
    std::unique_ptr<char[]> buf_;
    std::size_t bufCap_ = 0;
    std::size_t bufLen_ = 0;
    bool reservado_ = false;
    bool conRelleno_ = false;
};

} // namespace tessary::json::detalle
