/*
 * Marks the flag before answering true, so a later call finds it.
 */
#include "core/PrimerArranque.hpp"

namespace tessary {

bool PrimerArranque::debeMostrarElPanel() {
    if (almacen.bandera(clave)) {
        return false;
    }
    almacen.marcar(clave);
    return true;
}

} // namespace tessary
