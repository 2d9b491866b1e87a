#include "core/text/Utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessary::texto {

namespace {

constexpr std::string_view reemplazo = "\xEF\xBF\xBD";

// Length of the well-formed sequence at bytes[i], or 0 if there is none. When
// there is none, *subparte is the length of its maximal subpart (at least 1).
std::size_t secuenciaEn(std::string_view bytes, std::size_t i, std::size_t* subparte) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lider = b(i);
    std::size_t largo = 0;
    // The range allowed for the second byte is narrower for some leads: that
    // is what rules out overlong forms, surrogates and values above U+10FFFF.
    unsigned char min2 = 0x80;
    unsigned char max2 = 0xBF;
    if (lider < 0x80) {
        return 1;
    } else if (lider >= 0xC2 && lider <= 0xDF) {
        largo = 2;
    } else if (lider >= 0xE0 && lider <= 0xEF) {
        largo = 3;
        if (lider == 0xE0) {
            min2 = 0xA0;
        } else if (lider == 0xED) {
            max2 = 0x9F;
        }
    } else if (lider >= 0xF0 && lider <= 0xF4) {
        largo = 4;
        if (lider == 0xF0) {
            min2 = 0x90;
        } else if (lider == 0xF4) {
            max2 = 0x8F;
        }
    } else {
        *subparte = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k < largo && i + k < bytes.size(); ++k) {
        const unsigned char c = b(i + k);
        const unsigned char min = k == 1 ? min2 : 0x80;
        const unsigned char max = k == 1 ? max2 : 0xBF;
        if (c < min || c > max) {
            break;
        }
    }
    if (k == largo) {
        return largo;
    }
    *subparte = k;
    return 0;
}

// Index of the first byte that is not part of a well-formed sequence, or size().
std::size_t primerInvalido(std::string_view bytes, std::size_t desde) {
    std::size_t i = desde;
    while (i < bytes.size()) {
        // Runs of ASCII are by far the common case.
        i = finDeAscii(bytes, i);
        if (i >= bytes.size()) {
            break;
        }
        std::size_t subparte = 0;
        const std::size_t largo = secuenciaEn(bytes, i, &subparte);
        if (largo == 0) {
            return i;
        }
        i += largo;
    }
    return bytes.size();
}

} // namespace

std::size_t finDeAscii(std::string_view bytes, std::size_t desde) {
    std::size_t i = desde;
    // Long texts (pastes of megabytes) 32 bytes at a time, the rest 8.
    while (i + 32 <= bytes.size()) {
        std::uint64_t bloques[4];
        std::memcpy(bloques, bytes.data() + i, sizeof bloques);
        if (((bloques[0] | bloques[1] | bloques[2] | bloques[3]) & 0x8080808080808080ULL) != 0) {
            break;
        }
        i += 32;
    }
    while (i + 8 <= bytes.size()) {
        std::uint64_t bloque;
        std::memcpy(&bloque, bytes.data() + i, sizeof bloque);
        if ((bloque & 0x8080808080808080ULL) != 0) {
            break;
        }
        i += 8;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) {
        ++i;
    }
    return i;
}

bool esUtf8Valido(std::string_view bytes) {
    return primerInvalido(bytes, 0) == bytes.size();
}

std::string reemplazarInvalidos(std::string_view bytes) {
    std::size_t invalido = primerInvalido(bytes, 0);
    if (invalido == bytes.size()) {
        return std::string(bytes);
    }
    std::string salida;
    salida.reserve(bytes.size() + 2 * reemplazo.size());
    std::size_t i = 0;
    while (invalido < bytes.size()) {
        salida.append(bytes, i, invalido - i);
        salida.append(reemplazo);
        std::size_t subparte = 0;
        secuenciaEn(bytes, invalido, &subparte);
        i = invalido + subparte;
        invalido = primerInvalido(bytes, i);
    }
    salida.append(bytes, i, std::string_view::npos);
    return salida;
}

} // namespace tessary::texto
