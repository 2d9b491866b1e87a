/*
 * Gives the Linux answers to what opening needs from a platform. The terminal list, the system's
 * handler and the host finder each get a SistemaLinux built by a fresh esteSistema call, so no two
 * of them share an instance; the shared_ptr keeps it alive for adapters that outlast the call.
 */
#include "core/opening/Plataforma.hpp"

#include "core/platform/linux/SistemaLinux.hpp"
#include "core/processes/EjecutorDesprendido.hpp"
#include "core/terminals/linux/AnfitrionLinux.hpp"
#include "core/terminals/linux/TerminalDelSistema.hpp"
#include "core/terminals/linux/TerminalLinux.hpp"

namespace tessary::plataforma {

namespace {

std::shared_ptr<const SistemaLinux> esteSistema() {
    return std::make_shared<const SistemaLinux>(SistemaLinux::delProceso());
}

} // namespace

ListaDeTerminales terminales() {
    return terminalesLinux(esteSistema());
}

std::optional<std::string> manejadorDelSistema() {
    return terminalDelSistema(*esteSistema());
}

std::shared_ptr<const BuscadorDeAnfitrion> buscadorDeAnfitrion() {
    return std::make_shared<const BuscadorDeAnfitrionLinux>(esteSistema());
}

std::unique_ptr<Ejecutor> ejecutorDeApertura() {
    return std::make_unique<EjecutorDesprendido>();
}

} // namespace tessary::plataforma
