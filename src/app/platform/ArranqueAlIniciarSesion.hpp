#pragma once
// Opening the application when the user logs in: the system's login-item
// registration of the application itself.

#include <expected>
#include <memory>
#include <string>

namespace tessary::app {

// Only `activado` counts as on; every other state is off, and registering
// again turns it on.
enum class EstadoDeArranque {
    activado,
    noRegistrado,      // nothing registered
    desactivado,       // registered, but switched off (on Linux: Hidden=true)
    ejecutableAusente, // registered for a program that is no longer there
    ilegible,          // something is there that cannot be read as a registration
};

class ArranqueAlIniciarSesion {
public:
    virtual ~ArranqueAlIniciarSesion() = default;

    // Asks the system now; nothing is cached.
    virtual EstadoDeArranque estado() const = 0;
    // Failures carry the system's description of what went wrong, and where.
    virtual std::expected<void, std::string> registrar() = 0;
    virtual std::expected<void, std::string> desregistrar() = 0;
};

// This system's login item for the running application.
std::shared_ptr<ArranqueAlIniciarSesion> arranqueDelSistema();

} // namespace tessary::app
