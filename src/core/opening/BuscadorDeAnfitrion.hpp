#pragma once
// How the terminal that hosts a running session's process is found. The
// launcher walks the process's ancestors with `ps` unless the platform knows better.

#include "core/opening/Terminal.hpp"
#include "core/processes/Ejecutor.hpp"

#include <sys/types.h>

#include <expected>
#include <optional>

namespace tessary {

class BuscadorDeAnfitrion {
public:
    virtual ~BuscadorDeAnfitrion() = default;

    // The terminal among `conocidas` that hosts `pid`, or none. A failure is
    // dropped by the launcher, which then takes the resolved terminal as host.
    virtual std::expected<std::optional<TerminalCompartida>, FalloDeApertura>
    buscar(pid_t pid, const ListaDeTerminales& conocidas, const Ejecutor& ejecutor) const = 0;
};

} // namespace tessary
