/*
 * Both answers are constants here: nothing is looked up on the system.
 */
#include "core/platform/EspacioDeTrabajo.hpp"

namespace tessary::espacio {

bool hayAplicacion(std::string_view) {
    return false;
}

std::optional<std::string> manejadorDeGuiones() {
    return std::nullopt;
}

} // namespace tessary::espacio
