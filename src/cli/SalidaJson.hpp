#pragma once
// The machine-readable forms printed by tessary-cli.

#include "core/index/Modelo.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tessary::cli {

// "YYYY-MM-DDTHH:MM:SS.mmmZ", in UTC, truncated toward the past to the millisecond.
std::string instanteIso(Instante t);

void escribirSesion(std::string& salida, const Session& s);
void escribirError(std::string& salida, const IndexError& e);
// {"error":{"fuente":...,"mensaje":...[,"candidatos":[sessions]]}[,"errores":[...]]}
// and a line feed: a failure as `plan --json` prints it. `fuente` is an
// IndexSource's name, or "uso" and "cli" for what the command line got wrong.
std::string falloEnJson(std::string_view fuente, std::string_view mensaje,
                        const std::vector<Session>& candidatos = {},
                        const std::vector<IndexError>& errores = {});
std::string resultadoEnJson(const std::vector<Session>& sesiones,
                            const std::vector<IndexError>& errores);

} // namespace tessary::cli
