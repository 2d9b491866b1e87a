#pragma once
// The machine-readable forms printed by tessary-cli.

#include "core/index/Modelo.hpp"

#include <string>

namespace tessary::cli {

// "YYYY-MM-DDTHH:MM:SS.mmmZ", in UTC, truncated toward the past to the millisecond.
std::string instanteIso(Instante t);

void escribirSesion(std::string& salida, const Session& s);
void escribirError(std::string& salida, const IndexError& e);
std::string resultadoEnJson(const std::vector<Session>& sesiones,
                            const std::vector<IndexError>& errores);

} // namespace tessary::cli
