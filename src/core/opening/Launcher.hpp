#pragma once
// Turns one session into a plan: a session that is not running is resumed in
// the resolved terminal; a running one is brought to the front in the
// terminal that hosts it, or reported as impossible to focus. `ps` is run
// only through the given Ejecutor.

#include "core/i18n/Textos.hpp"
#include "core/index/Modelo.hpp"
#include "core/opening/BuscadorDeAnfitrion.hpp"
#include "core/opening/Plan.hpp"
#include "core/opening/Terminal.hpp"
#include "core/processes/Ejecutor.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tessary {

// Walks from a process up through its ancestors with `ps -o ppid=,comm=`,
// asking each known terminal whether it is that process.
class BuscadorPorPs final : public BuscadorDeAnfitrion {
public:
    static constexpr int maximoDeConsultas = 12;

    explicit BuscadorPorPs(std::string rutaPs) : rutaPs_(std::move(rutaPs)) {}

    // None when `ps` exits non-zero, prints nothing or an unreadable line, or
    // when pid 1 or the limit of lookups is reached first.
    std::expected<std::optional<TerminalCompartida>, FalloDeApertura>
    buscar(pid_t pid, const ListaDeTerminales& conocidas, const Ejecutor& ejecutor) const override;

private:
    std::string rutaPs_;
};

class Launcher {
public:
    // `ejecutor` must outlive the launcher. Without a `buscador` the host is
    // found by walking the process's ancestors with `rutaPs`.
    // `textos`: the language of the failures said in the user's words (a
    // directory that is gone); the others are English.
    Launcher(TerminalCompartida terminal, const Ejecutor& ejecutor, std::string rutaPs,
             ListaDeTerminales conocidas,
             std::shared_ptr<const BuscadorDeAnfitrion> buscador = nullptr,
             Textos textos = Textos(Idioma::en));

    std::expected<PlanDeApertura, FalloDeApertura> plan(const Session& sesion) const;

private:
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaReanudar(const Session& sesion, const std::string& sessionId) const;
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaSesionViva(const Session& sesion, const std::string& sessionId) const;
    // The bare device name, or none when the process has no controlling terminal.
    std::expected<std::optional<std::string>, FalloDeApertura> ttyDe(pid_t pid) const;

    TerminalCompartida terminal_;
    const Ejecutor& ejecutor_;
    std::string rutaPs_;
    ListaDeTerminales conocidas_;
    std::shared_ptr<const BuscadorDeAnfitrion> buscador_;
    Textos textos_;
};

} // namespace tessary
