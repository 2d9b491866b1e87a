#include "core/remote/AperturaRemota.hpp"

#include "core/remote/LineaDeSsh.hpp"

namespace tessary::remoto {

std::expected<PlanDeApertura, std::string>
planRemoto(const Session& sesion, const Terminal& terminal, const std::string& home) {
    const std::string& destino = sesion.maquina.value_or("");
    if (!sesion.sessionId) {
        return std::unexpected("the Claude session in " + destino + ":" + sesion.cwd +
                               " has no sessionId; `claude -r` needs it");
    }
    auto linea = lineaDeReanudacion(destino, *sesion.sessionId);
    if (!linea) {
        return std::unexpected(std::move(linea.error()));
    }
    // The window opens where a new terminal would; the session's directory
    // is on the other machine.
    if (auto motivo = terminal.motivoParaNoAbrir(home)) {
        return std::unexpected(std::move(*motivo));
    }
    return terminal.planParaAbrir(home, *linea);
}

} // namespace tessary::remoto
