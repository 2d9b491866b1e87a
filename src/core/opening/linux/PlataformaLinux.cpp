/*
 * Gives empty answers for the terminals, the system handler and the host finder, which is a null
 * pointer; only the executor is a real object.
 */
#include "core/opening/Plataforma.hpp"

#include "core/opening/EjecutorDeProcesos.hpp"

namespace tessary::plataforma {

ListaDeTerminales terminales() {
    return {};
}

std::optional<std::string> manejadorDelSistema() {
    return std::nullopt;
}

std::shared_ptr<const BuscadorDeAnfitrion> buscadorDeAnfitrion() {
    return nullptr;
}

std::unique_ptr<Ejecutor> ejecutorDeApertura() {
    return std::make_unique<EjecutorDeProcesos>();
}

} // namespace tessary::plataforma
