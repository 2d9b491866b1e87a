#pragma once
// Another machine's `tessary-cli list --json`, read as untrusted input: a
// size cap, one JSON object of the known shape with every member's type
// checked, and texts that reach the screen only through the same safe
// drawing as the local ones.

#include "core/index/Modelo.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::remoto {

// More than this is not a session list anyone has (10,000 sessions take some 5 MB).
inline constexpr std::size_t maximoDeRespuesta = std::size_t{32} << 20;

struct ListadoRemoto {
    std::vector<Session> sesiones; // each with `maquina` set
    std::size_t problemas = 0;     // the entries of its "errores"
};

// {"sesiones":[...],"errores":[...]} as `list --json` writes it; members it
// does not know are ignored. The error says what is wrong and where.
std::expected<ListadoRemoto, std::string> leerListado(std::string_view json,
                                                      const std::string& destino);

// "YYYY-MM-DDTHH:MM:SS.mmmZ" exactly, as `list --json` writes instants.
std::optional<Instante> instanteDeIso(std::string_view texto);

} // namespace tessary::remoto
