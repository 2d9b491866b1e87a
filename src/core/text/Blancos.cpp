/*
 * Finds, splits, trims and normalises white space in UTF-8 text. The functions walk forward one
 * code point at a time with leerPunto and ask esBlanco about each valid one, so the offsets they
 * cut at never fall inside a character. The walks rely on leerPunto reporting at least one byte
 * even for invalid input. Splitting and trimming return views, which last only as long as the
 * caller's text; unirConEspacios builds a new string.
 */
#include "core/text/Blancos.hpp"

#include "core/text/PuntoDeCodigo.hpp"

namespace tessary::texto {

using detalle::leerPunto;

bool esBlanco(char32_t c) noexcept {
    switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // U+2000 to U+200A are the fixed-width spaces; U+200B, the zero-width space, is not
        // White_Space and stays out.
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::size_t primerBlanco(std::string_view texto) noexcept {
    for (std::size_t i = 0; i < texto.size();) {
        const auto p = detalle::leerPunto(texto, i);
        if (p.valido && esBlanco(p.valor)) {
            return i;
        }
        i += p.bytes;
    }
    return std::string_view::npos;
}

std::vector<std::string_view> dividirEnBlancos(std::string_view texto) {
    std::vector<std::string_view> piezas;
    std::size_t inicio = 0;
    std::size_t pos = 0;
    while (pos < texto.size()) {
        const auto p = leerPunto(texto, pos);
        if (p.valido && esBlanco(p.valor)) {
            // False for leading or repeated white space, where the piece would be empty.
            if (pos > inicio) {
                piezas.push_back(texto.substr(inicio, pos - inicio));
            }
            inicio = pos + p.bytes;
        }
        pos += p.bytes;
    }
    if (texto.size() > inicio) {
        piezas.push_back(texto.substr(inicio));
    }
    return piezas;
}

std::string_view recortarBlancos(std::string_view texto) noexcept {
    // Forward only: scanning backwards through UTF-8 would need its own care
    // for invalid bytes, and the texts are short.
    std::size_t inicio = texto.size();
    // inicio == texto.size() means that nothing but white space has been seen; fin moves past each
    // other character. For " a b " they end as 1 and 4, giving "a b".
    std::size_t fin = 0;
    std::size_t pos = 0;
    while (pos < texto.size()) {
        const auto p = leerPunto(texto, pos);
        if (!(p.valido && esBlanco(p.valor))) {
            if (inicio == texto.size()) {
                inicio = pos;
            }
            fin = pos + p.bytes;
        }
        pos += p.bytes;
    }
    if (inicio == texto.size()) {
        // An empty view that still points into the argument, at its end.
        return texto.substr(texto.size());
    }
    return texto.substr(inicio, fin - inicio);
}

std::string unirConEspacios(std::string_view texto) {
    // In one pass, ASCII bytes without decoding and each piece appended
    // whole: titles are made from this for every session of every build.
    std::string unido;
    unido.reserve(texto.size());
    constexpr std::size_t ninguna = std::string_view::npos;
    std::size_t pieza = ninguna; // where the piece being read began
    for (std::size_t pos = 0; pos < texto.size();) {
        const auto b = static_cast<unsigned char>(texto[pos]);
        std::size_t bytes = 1;
        // Right only for ASCII: the lone bytes 0x85 and 0xA0 would pass as U+0085 and U+00A0, so
        // the branch below replaces the answer for b >= 0x80.
        bool blanco = esBlanco(b);
        if (b >= 0x80) {
            const auto p = leerPunto(texto, pos);
            bytes = p.bytes;
            blanco = p.valido && esBlanco(p.valor);
        }
        if (blanco && pieza != ninguna) {
            unido.append(texto, pieza, pos - pieza);
            pieza = ninguna;
        } else if (!blanco && pieza == ninguna) {
            // The separator is added when a later piece starts, not when one ends, so trailing
            // white space leaves no space behind: "a  b " gives "a b".
            if (!unido.empty()) {
                unido += ' ';
            }
            pieza = pos;
        }
        pos += bytes;
    }
    // A piece that runs to the end of the text has no white space after it to close it.
    if (pieza != ninguna) {
        unido.append(texto, pieza);
    }
    return unido;
}

} // namespace tessary::texto
