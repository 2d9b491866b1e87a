#pragma once
// The cache file's bytes: a header (magic, version, length and hash of the
// body) and the body, numbers as variable-length integers. Anything that does
// not decode exactly, to the last byte, is no cache at all.

#include "core/index/cache/EstadoDelIndice.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::cache {

// Changes whenever what is written changes, or what it means.
inline constexpr std::uint32_t versionDelFormato = 2;

std::string codificar(const EstadoDelIndice& estado);
std::optional<EstadoDelIndice> decodificar(std::string_view bytes);

} // namespace tessary::cache
