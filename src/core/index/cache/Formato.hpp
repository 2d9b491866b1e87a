#pragma once
// The cache file's bytes: a header (magic, version, length and hash of the
// body) and the body, numbers as variable-length integers. The transcripts,
// the history's fold and its prompts are each a section of frames compressed
// one by one, so that several threads encode and decode them, a listing
// leaves the prompts compressed until a search needs them, and a write copies
// the frames whose bytes did not change. Anything that does not decode
// exactly, to the last byte, is no cache at all; prompts that do not decode
// are none.

#include "core/index/cache/EstadoDelIndice.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::cache {

// Changes whenever what is written changes, or what it means.
inline constexpr std::uint32_t versionDelFormato = 3;

// The file's bytes for `estado`. What was read or written for the same parts
// of the state before, and the frames of `anterior` (the state the file held
// before) whose bytes are the same, are copied instead of encoded again.
// `codificacion`, when given, gets how the file holds this state.
std::string codificar(const EstadoDelIndice& estado, const EstadoDelIndice* anterior = nullptr,
                      std::shared_ptr<const Codificacion>* codificacion = nullptr);
std::optional<EstadoDelIndice> decodificar(std::string_view bytes);

// The history's fold as the file holds it, not yet decoded.
struct PlegadoPendiente;
// The file without its fold's entries, which `completar` decodes: a build
// needs the transcripts' part before it starts and the fold only on the
// history's own thread. A fold that does not decode leaves no history.
std::optional<EstadoDelIndice> decodificar(std::string_view bytes,
                                           std::shared_ptr<PlegadoPendiente>* pendiente);
bool completar(EstadoDelIndice& estado, PlegadoPendiente& pendiente);

// Where each frame's compressed bytes lie in a file that decodes (offset,
// length): for the tests that damage one.
std::vector<std::pair<std::size_t, std::size_t>> tramasDe(std::string_view bytes);

} // namespace tessary::cache
