#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::texto {

// Extended grapheme clusters (UAX #29). Each byte of invalid UTF-8 is a
// cluster by itself.
std::size_t contarGraficos(std::string_view texto) noexcept;

// The byte offset where the first n clusters end, when the text has more than
// n clusters; std::nullopt when it has n or fewer.
std::optional<std::size_t> finDeGraficos(std::string_view texto, std::size_t n) noexcept;

// The most code points of one cluster that truncarGraficos keeps.
inline constexpr std::size_t puntosPorGrafico = 32;

// The first n clusters followed by "…" when the text has more than n
// clusters; otherwise the text unchanged. Of a cluster longer than
// puntosPorGrafico code points, only its first ones are kept.
std::string truncarGraficos(std::string_view texto, std::size_t n);

// The most combining marks one cluster keeps in limitarMarcas: enough for
// the stacks of every script (Vietnamese, Hebrew points and cantillation,
// Tibetan), not for a tower drawn over the lines around it.
inline constexpr std::size_t marcasPorGrafico = 8;

// The text with every cluster's combining marks (general category M) past
// the first `maximo` of that cluster left out; otherwise unchanged.
std::string limitarMarcas(std::string_view texto, std::size_t maximo = marcasPorGrafico);

// The columns a terminal gives the text: per cluster, the widest of its code
// points (two for wide and emoji ones, none for marks); an invalid byte, shown
// as U+FFFD, takes one.
std::size_t columnas(std::string_view texto) noexcept;

// The text when it fits in `ancho` columns; else its longest start of whole
// clusters that fits with "…" after it, the "…" counted as one column.
std::string cortarAColumnas(std::string_view texto, std::size_t ancho);

} // namespace tessary::texto
