#include "core/opening/Plataforma.hpp"

#include "core/platform/EspacioDeTrabajo.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/terminals/macos/TerminalApple.hpp"
#include "core/terminals/macos/TerminalGhostty.hpp"
#include "core/terminals/macos/TerminalITerm.hpp"

#include <memory>

namespace tessary::plataforma {

ListaDeTerminales terminales() {
    constexpr const char* osascript = "/usr/bin/osascript";
    return {std::make_shared<const TerminalITerm>(osascript),
            std::make_shared<const TerminalGhostty>(osascript),
            std::make_shared<const TerminalApple>(osascript)};
}

// The workspace's default application for shell scripts.
std::optional<std::string> manejadorDelSistema() {
    return espacio::manejadorDeGuiones();
}

// `ps -o comm=` gives the executable's path on macOS, so the ps walk suffices.
std::shared_ptr<const BuscadorDeAnfitrion> buscadorDeAnfitrion() {
    return nullptr;
}

// osascript returns once the terminal has taken the Apple event, so it can be waited for.
std::unique_ptr<Ejecutor> ejecutorDeApertura() {
    return std::make_unique<EjecutorDeProcesos>();
}

} // namespace tessary::plataforma
