/*
 * Tells whether an application is present by asking a replaceable lookup, or the macOS workspace
 * when that lookup is empty. The lookup is shared by the whole process, so one mutex guards both
 * reading and swapping it.
 */
#include "core/terminals/macos/AplicacionesInstaladas.hpp"

#include "core/platform/EspacioDeTrabajo.hpp"

#include <mutex>
#include <utility>

namespace tessary {

namespace {

std::mutex cerrojo;

// Hold `cerrojo` while using the returned reference. As a function-local static, the lookup is
// built on first use, starting empty.
AplicacionesInstaladas::Consulta& consultaEnUso() {
    static AplicacionesInstaladas::Consulta consulta;
    return consulta;
}

} // namespace

bool AplicacionesInstaladas::hay(std::string_view identificador) {
    Consulta consulta;
    {
        std::lock_guard bloqueo(cerrojo);
        consulta = consultaEnUso();
    }
    // Called outside the lock, so a lookup may itself use this type.
    return consulta ? consulta(identificador) : espacio::hayAplicacion(identificador);
}

AplicacionesInstaladas::Consulta AplicacionesInstaladas::reemplazar(Consulta consulta) {
    std::lock_guard bloqueo(cerrojo);
    return std::exchange(consultaEnUso(), std::move(consulta));
}

} // namespace tessary
