#pragma once
// Finding the terminal that hosts a running session on Linux: from /proc, and
// through tmux when the session runs in a tmux pane.

#include "core/opening/BuscadorDeAnfitrion.hpp"
#include "core/platform/linux/SistemaLinux.hpp"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace tessary {

struct Anfitrion {
    TerminalCompartida terminal;
    pid_t pid = 0; // the terminal's process
};

// The process itself, its session leader, the leader's parent and on up, at
// most 12 processes. Each is matched against `conocidas` by its executable
// first and by its comm second; the first match is the host.
std::optional<Anfitrion> anfitrionEnProc(const std::string& raizProc, pid_t pid,
                                         const ListaDeTerminales& conocidas);

class BuscadorDeAnfitrionLinux final : public BuscadorDeAnfitrion {
public:
    explicit BuscadorDeAnfitrionLinux(std::shared_ptr<const SistemaLinux> sistema);

    // Without tmux: the walk of anfitrionEnProc. In a tmux pane ($TMUX and
    // $TMUX_PANE in the session's environment): the client attached to the
    // pane's session (else any client), the most recently active, asked of
    // tmux through `ejecutor`; the host is then the terminal around that
    // client, bound to it so that its plan goes through tmux first. No
    // client in a known terminal: none. No client at all: a host whose
    // focusing fails with the tmux session's name and the command to attach.
    std::expected<std::optional<TerminalCompartida>, FalloDeApertura>
    buscar(pid_t pid, const ListaDeTerminales& conocidas, const Ejecutor& ejecutor) const override;

private:
    std::expected<std::optional<TerminalCompartida>, FalloDeApertura>
    sinCliente(const std::string& tmux, const std::string& socket, const std::string& panel,
               const Ejecutor& ejecutor) const;

    std::shared_ptr<const SistemaLinux> sistema_;
};

} // namespace tessary
