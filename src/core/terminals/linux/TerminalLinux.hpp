#pragma once
// The Linux terminals' adapter: one class that reads the table of profiles.
// Opening is always an argument list, never a shell string handed to the
// terminal; focusing is in EnfoqueLinux.cpp.

#include "core/opening/Terminal.hpp"
#include "core/platform/linux/SistemaLinux.hpp"
#include "core/terminals/linux/GuionDeArranque.hpp"
#include "core/terminals/linux/PerfilesLinux.hpp"

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

// Where a tmux client that shows a session's pane is attached.
struct ClienteTmux {
    std::string tmux;   // the tmux program
    std::string socket; // the server's socket, from $TMUX
    std::string panel;  // the session's pane, "%3"
    pid_t pid = 0;      // the client's process
    std::string tty;    // the client's terminal device, "/dev/pts/4"
};

class TerminalLinux final : public Terminal {
public:
    TerminalLinux(const PerfilLinux& perfil, std::shared_ptr<const SistemaLinux> sistema);

    std::string identificador() const override { return perfil_->identificador; }
    std::string nombre() const override { return perfil_->nombre; }
    // The desktop entry's file name, Linux's counterpart of an application bundle.
    std::string nombreDelBundle() const override { return perfil_->identificador + ".desktop"; }
    bool puedeEnfocar() const override;
    bool estaInstalada() const override;

    // `comando` is POSIX sh text, run by /bin/sh in `cwd` (see palabrasDeArranque).
    PlanDeApertura planParaAbrir(const std::string& cwd, const std::string& comando) const override;
    PlanDeApertura planParaReanudar(const Session& sesion) const override;
    // A directory that is gone: the window would open somewhere else.
    std::optional<std::string> motivoParaNoAbrir(const std::string& cwd) const override;
    // A tty alone says nothing about which window holds it on Linux.
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocar(const std::string& tty) const override;
    // By the ids in the session's environment, or through tmux when this
    // terminal hosts the tmux client that shows the session.
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocarSesion(const SesionViva& viva) const override;
    bool hospeda(const ProcesoObservado& p) const override;

    const PerfilLinux& perfil() const { return *perfil_; }

    // This terminal as the host of `cliente`: focusing selects the pane and
    // switches the client first, then brings the client's window forward.
    std::shared_ptr<const TerminalLinux> conClienteTmux(ClienteTmux cliente) const;

private:
    PlanDeApertura planDeVentana(const std::string& cwd, const std::string& sessionId,
                                 const std::string& titulo, std::string_view codigo) const;
    // How to bring forward the window of the process with this environment.
    std::vector<ComandoDeApertura>
    comandosDeEnfoque(const std::map<std::string, std::string>& entorno) const;
    std::optional<ComandoDeApertura>
    comandoDelTerminal(const std::map<std::string, std::string>& entorno) const;
    std::optional<ComandoDeApertura>
    comandoDeVentanaX11(const std::map<std::string, std::string>& entorno) const;

    const PerfilLinux* perfil_;
    std::shared_ptr<const SistemaLinux> sistema_;
    std::optional<ClienteTmux> cliente_;
};

// One adapter per profile, in catalogue order.
ListaDeTerminales terminalesLinux(const std::shared_ptr<const SistemaLinux>& sistema);

} // namespace tessary
