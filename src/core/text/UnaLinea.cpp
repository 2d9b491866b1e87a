/*
 * Walks the text one code point at a time and gathers the stretches between line breaks into one
 * string. leerPunto sets the length of each step, so malformed bytes are passed over singly and
 * copied as they came.
 */
#include "core/text/UnaLinea.hpp"

#include "core/text/PuntoDeCodigo.hpp"

namespace tessary::texto {

namespace {

bool esSaltoDeLinea(char32_t c) {
    // CR LF needs no case of its own: the empty piece between them is dropped.
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

} // namespace

std::string unaLinea(std::string_view texto) {
    std::string linea;
    // Enough for the whole result: each space added stands for a break of at least one byte.
    linea.reserve(texto.size());
    std::size_t inicio = 0;
    std::size_t pos = 0;
    const auto anadir = [&](std::string_view pieza) {
        if (pieza.empty()) {
            return;
        }
        // Testing linea avoids a leading space when the text opens with breaks: "\n\na\r\nb" gives
        // "a b".
        if (!linea.empty()) {
            linea += ' ';
        }
        linea += pieza;
    };
    while (pos < texto.size()) {
        const auto p = detalle::leerPunto(texto, pos);
        if (p.valido && esSaltoDeLinea(p.valor)) {
            anadir(texto.substr(inicio, pos - inicio));
            inicio = pos + p.bytes;
        }
        pos += p.bytes;
    }
    anadir(texto.substr(inicio));
    return linea;
}

} // namespace tessary::texto
