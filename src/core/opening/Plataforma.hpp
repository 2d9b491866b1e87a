#pragma once
// What the terminal catalogue and the launcher take from the platform.

#include "core/opening/BuscadorDeAnfitrion.hpp"
#include "core/opening/Terminal.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tessary::plataforma {

// The platform's terminals, in catalogue order; a new list on every call.
ListaDeTerminales terminales();

// The `identificador` of the system's own terminal, or none.
std::optional<std::string> manejadorDelSistema();

// How this platform finds the host of a running session; nullptr: walk with `ps`.
std::shared_ptr<const BuscadorDeAnfitrion> buscadorDeAnfitrion();

// What runs an opening plan's commands. Where terminals live as long as their
// window, it must not wait for the window to close.
std::unique_ptr<Ejecutor> ejecutorDeApertura();

} // namespace tessary::plataforma
