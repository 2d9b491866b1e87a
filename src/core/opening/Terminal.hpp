#pragma once
// A terminal application that can open a session in a new window and, maybe,
// bring a running session's tab to the front. Adapters only build plans.

#include "core/index/Modelo.hpp"
#include "core/opening/Comillas.hpp"
#include "core/opening/Plan.hpp"
#include "core/processes/Ejecutor.hpp"

#include <sys/types.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessary {

// Why a plan could not be made: a message of our own, or a program that could
// not be started (passed on unchanged).
using FalloDeApertura = std::variant<IndexError, ErrorDeLanzamiento>;

// What is known of one process while looking for the terminal that hosts a session.
struct ProcesoObservado {
    pid_t pid = 0;
    // The command column of `ps -o comm=`: on macOS the executable's path, on
    // Linux its name cut to 15 characters (and settable by the process itself).
    std::string comando;
};

// The running session that is to be brought to the front.
struct SesionViva {
    pid_t pid = 0;
    std::string tty; // bare device name
};

class Terminal {
public:
    virtual ~Terminal() = default;

    virtual std::string identificador() const = 0; // the key of the stored choice
    virtual std::string nombre() const = 0;        // shown to the user
    virtual std::string nombreDelBundle() const = 0;
    virtual bool puedeEnfocar() const = 0;
    virtual bool estaInstalada() const = 0;

    // A new window in `cwd` running the command line `comando`.
    virtual PlanDeApertura planParaAbrir(const std::string& cwd,
                                         const std::string& comando) const = 0;

    // Why this terminal will not open a window in `cwd`, or none. Asked before
    // a session is resumed, so that nothing starts when it would go wrong.
    virtual std::optional<std::string> motivoParaNoAbrir(const std::string& cwd) const {
        (void)cwd;
        return std::nullopt;
    }

    // A new window resuming `sesion` (which has a sessionId) in its directory.
    // Terminals that can hand the values over apart from any command text override it.
    virtual PlanDeApertura planParaReanudar(const Session& sesion) const {
        return planParaAbrir(sesion.cwd,
                             "claude -r " + comillasDeShell(sesion.sessionId.value_or("")));
    }

    // The tab whose terminal device is `tty` (with or without "/dev/") to the front.
    virtual std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocar(const std::string& tty) const = 0;

    // Terminals that need more than the tty to find the tab (process ids,
    // their environment) override this; the rest go by the tty alone.
    virtual std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocarSesion(const SesionViva& viva) const {
        return planParaEnfocar(viva.tty);
    }

    // Whether this terminal's program is the process `p`.
    virtual bool hospeda(const ProcesoObservado& p) const = 0;
};

// Adapters are immutable, so sharing one is as good as copying it.
using TerminalCompartida = std::shared_ptr<const Terminal>;
using ListaDeTerminales = std::vector<TerminalCompartida>;

} // namespace tessary
