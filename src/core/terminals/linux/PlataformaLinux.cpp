#include "core/opening/Plataforma.hpp"

#include "core/opening/linux/AnfitrionLinux.hpp"
#include "core/opening/linux/EjecutorDesprendido.hpp"
#include "core/opening/linux/SistemaLinux.hpp"
#include "core/opening/linux/TerminalDelSistema.hpp"
#include "core/opening/linux/TerminalLinux.hpp"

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
