#pragma once
// Finding the terminal that hosts a running session on Linux: from /proc, and
// through tmux when the session runs in a tmux pane.

#include "core/opening/BuscadorDeAnfitrion.hpp"
#include "core/opening/linux/SistemaLinux.hpp"

#include <memory>

namespace tessary {

class BuscadorDeAnfitrionLinux final : public BuscadorDeAnfitrion {
public:
    explicit BuscadorDeAnfitrionLinux(std::shared_ptr<const SistemaLinux> sistema);

    // Without tmux: the walk of anfitrionEnProc. In a tmux pane ($TMUX and
    // $TMUX_PANE in the session's environment): the client attached to the
    // pane's session (else any client), the most recently active, asked of
    // tmux through `ejecutor`; the host is then the terminal around that
    // client, bound to it so that its plan goes through tmux first. No
    // client, or a client in no known terminal: none.
    std::expected<std::optional<TerminalCompartida>, FalloDeApertura>
    buscar(pid_t pid, const ListaDeTerminales& conocidas, const Ejecutor& ejecutor) const override;

private:
    std::shared_ptr<const SistemaLinux> sistema_;
};

} // namespace tessary
