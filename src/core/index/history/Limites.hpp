#pragma once
// Bounds shared by the parts of the history reader.

#include <cstddef>

namespace tessary::history {

inline constexpr std::size_t maxEjemplos = 3;
// A longer line is counted unreadable without being decoded or held whole.
inline constexpr std::size_t lineaMaxima = std::size_t{64} << 20;
inline constexpr std::size_t pagina = 4096;

} // namespace tessary::history
