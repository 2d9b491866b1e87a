#pragma once
// The machine-readable forms printed by tessary-cli.

#include "core/index/Modelo.hpp"

#include <functional>
#include <optional>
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
// {"sesiones":[...],"errores":[...]} and a line feed, handed to `escribir` in
// pieces, in order, as they are made (runs of sessions are made on several
// threads; `escribir` is called by one of them at a time).
// `coincidentes`, when not empty, holds per session the older prompt it was
// found through, written as "promptCoincidente" where present.
void resultadoEnJson(const std::vector<Session>& sesiones, const std::vector<IndexError>& errores,
                     const std::function<void(std::string_view)>& escribir,
                     const std::vector<std::optional<std::string>>& coincidentes = {});

} // namespace tessary::cli
