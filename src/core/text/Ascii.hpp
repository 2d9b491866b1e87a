#pragma once
// Comparisons of identifiers, which are ASCII: bundle and desktop-entry ids.

#include <string_view>

namespace tessary::texto {

// Equal when letter case is ignored for A-Z; every other byte must match.
constexpr bool igualesSinMayusculas(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto minuscula = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (minuscula(a[i]) != minuscula(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace tessary::texto
