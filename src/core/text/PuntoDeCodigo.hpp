#pragma once

// Internal to the text helpers: one step of UTF-8 decoding that never fails.

#include <utf8proc.h>

#include <cstddef>
#include <string_view>

namespace tessary::texto::detalle {

struct PuntoDeCodigo {
    char32_t valor; // meaningful only when valido
    std::size_t bytes;
    bool valido;
};

// The code point starting at pos (< texto.size()). A byte that does not begin
// a well-formed sequence counts as one invalid code point of its own, so the
// callers always advance and never read past the end.
inline PuntoDeCodigo leerPunto(std::string_view texto, std::size_t pos) noexcept {
    utf8proc_int32_t c = -1;
    const auto leidos =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(texto.data() + pos),
                         static_cast<utf8proc_ssize_t>(texto.size() - pos), &c);
    if (leidos <= 0 || c < 0) {
        return {0, 1, false};
    }
    return {static_cast<char32_t>(c), static_cast<std::size_t>(leidos), true};
}

} // namespace tessary::texto::detalle
