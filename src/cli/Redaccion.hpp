#pragma once
// The core's few texts that speak of the panel, said the way this tool can
// act on them instead.

#include "core/i18n/Textos.hpp"
#include "core/index/Modelo.hpp"

#include <string>
#include <string_view>

namespace tessary::cli {

// A problem of the index: the panel "will list it here"; this tool's list will.
std::string problemaParaLaCli(std::string_view mensaje);

// A notice for a running session that cannot be brought forward: the panel
// offers its copy key, this tool gives the session's id.
std::string avisoParaLaCli(std::string_view aviso, const Textos& textos, const Session& sesion);

// A failed resolution: a stale choice of terminal is told with the commands
// that change it, which the panel's settings window stands for.
std::string resolucionParaLaCli(std::string_view mensaje);

} // namespace tessary::cli
