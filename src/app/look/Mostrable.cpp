/*
 * Turns UTF-8 bytes into QStrings. For text read from files, mostrable limits the combining marks
 * first, then walks the bytes, swapping each control for one space or U+FFFD, and leaves the
 * conversion to desdeUtf8.
 */
#include "app/look/Mostrable.hpp"

#include "core/text/Controles.hpp"
#include "core/text/Graficos.hpp"

#include <string>

namespace tessary::app {

namespace {

// A tab or a line break reads as the space it stands for on one line.
bool esSalto(std::string_view texto, std::size_t i, std::size_t largo) {
    // Two-byte runs are judged by their last byte alone, so the run must already be known as a
    // control: the letter Å (C3 85) would match too.
    const char c = texto[i];
    const auto ultimo = static_cast<unsigned char>(texto[i + largo - 1]);
    return (largo == 1 && (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')) ||
           (largo == 2 && ultimo == 0x85) ||
           (largo == 3 && static_cast<unsigned char>(texto[i + 1]) == 0x80 &&
            (ultimo == 0xA8 || ultimo == 0xA9));
}

} // namespace

QString mostrable(std::string_view entrada) {
    const std::string limitado = texto::limitarMarcas(entrada);
    const std::string_view texto(limitado);
    std::string r;
    r.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (const std::size_t n = texto::largoDeControl(texto, i)) {
            r += esSalto(texto, i, n) ? " " : "\uFFFD";
            // The loop adds the last 1: a three-byte U+2028 at i leaves one space and goes on at i
            // + 3.
            i += n - 1;
        } else {
            r += texto[i];
        }
    }
    return desdeUtf8(r);
}

QString desdeUtf8(std::string_view texto) {
    return QString::fromUtf8(texto.data(), qsizetype(texto.size()));
}

} // namespace tessary::app
