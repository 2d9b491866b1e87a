/*
 * Decides which code points count as controls and applies that one rule to UTF-8 text: measuring a
 * control at an offset, detecting one, or removing them all. Invalid bytes are not controls, so
 * tieneControles passes over them, while sinControles replaces them.
 */
#include "core/text/Controles.hpp"

#include "core/text/PuntoDeCodigo.hpp"

namespace tessary::texto {

// Tab and line feed count too, being below 0x20.
bool esControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::size_t largoDeControl(std::string_view texto, std::size_t i) {
    if (i >= texto.size()) {
        return 0;
    }
    const auto c = static_cast<unsigned char>(texto[i]);
    if (c < 0x80) {
        // A control below 0x80 takes one byte, so it needs no decoding.
        return esControl(c) ? 1 : 0;
    }
    // Callers step through every byte: only C2 (U+0080-00BF) and E2
    // (U+2000-2FFF) can begin a control, so only those are decoded.
    if (c != 0xC2 && c != 0xE2) {
        return 0;
    }
    const auto p = detalle::leerPunto(texto, i);
    return p.valido && esControl(p.valor) ? p.bytes : 0;
}

bool tieneControles(std::string_view texto) {
    for (std::size_t i = 0; i < texto.size();) {
        const auto p = detalle::leerPunto(texto, i);
        if (p.valido && esControl(p.valor)) {
            return true;
        }
        i += p.bytes;
    }
    return false;
}

std::string sinControles(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const auto p = detalle::leerPunto(texto, i);
        if (!p.valido) {
            r += "\uFFFD";
        } else if (!esControl(p.valor)) {
            // A control leaves nothing in its place: "a\tb" becomes "ab".
            r.append(texto.substr(i, p.bytes));
        }
        i += p.bytes;
    }
    return r;
}

} // namespace tessary::texto
