#pragma once
// The raw values of enumerations: each case's own name, listed once per
// enumeration in a specialisation of CasosDe; construction is exact and
// case-sensitive.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace tessary {

template <typename E>
struct CasosDe;

template <typename E>
constexpr std::string_view rawValue(E caso) {
    for (const auto& [c, nombre] : CasosDe<E>::lista) {
        if (c == caso) {
            return nombre;
        }
    }
    return {};
}

template <typename E>
constexpr std::optional<E> desdeRawValue(std::string_view texto) {
    for (const auto& [c, nombre] : CasosDe<E>::lista) {
        if (nombre == texto) {
            return c;
        }
    }
    return std::nullopt;
}

template <typename E>
constexpr auto todosLosCasos() {
    std::array<E, CasosDe<E>::lista.size()> casos{};
    for (std::size_t i = 0; i < casos.size(); ++i) {
        casos[i] = CasosDe<E>::lista[i].first;
    }
    return casos;
}

} // namespace tessary
