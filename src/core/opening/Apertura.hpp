#pragma once
// Opening a session as the panel does it, without the panel: decide what to
// do (resolve the terminal, ask the launcher for a plan) and then run the
// plan's commands, turning every outcome into the text the user is shown.

#include "core/i18n/Textos.hpp"
#include "core/index/Modelo.hpp"
#include "core/opening/BuscadorDeAnfitrion.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/opening/Plan.hpp"
#include "core/opening/Plataforma.hpp"
#include "core/opening/Terminal.hpp"
#include "core/processes/Ejecutor.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessary {

inline constexpr std::string_view rutaDePs = "/bin/ps";

struct DecisionDeApertura {
    // Run these, in order (ejecutarComandos).
    struct Correr {
        std::vector<ComandoDeApertura> comandos;
    };
    // The session is alive but cannot be brought forward: a notice, not an error.
    struct Aviso {
        std::string texto;
    };
    // Nothing can be done; the text says why.
    struct Error {
        std::string texto;
    };

    std::variant<Correr, Aviso, Error> caso;
    // The terminal resolved on the way; none when resolution failed.
    std::optional<TerminalResuelta> resuelta;
};

// The text shown for a failure to plan: an IndexError's own message, else
// noSePudoAbrir with the system's description.
std::string textoDeFallo(const FalloDeApertura& fallo, const Textos& textos);

// Plans the opening of `sesion` in `terminal`, with `conocidas` as the
// terminals that may host a running session. `ejecutorDePs` runs `ps` here.
DecisionDeApertura decidirApertura(
    const Session& sesion, const TerminalCompartida& terminal, const ListaDeTerminales& conocidas,
    const Ejecutor& ejecutorDePs, const Textos& textos,
    std::shared_ptr<const BuscadorDeAnfitrion> buscador = plataforma::buscadorDeAnfitrion(),
    std::string rutaPs = std::string(rutaDePs));

// The same after resolving the terminal with `catalogo`; its known terminals
// are the possible hosts.
DecisionDeApertura decidirApertura(
    const Session& sesion, const CatalogoDeTerminales& catalogo, const Ejecutor& ejecutorDePs,
    const Textos& textos,
    std::shared_ptr<const BuscadorDeAnfitrion> buscador = plataforma::buscadorDeAnfitrion(),
    std::string rutaPs = std::string(rutaDePs));

// Runs the commands one after the other and stops at the first that cannot be
// started or exits non-zero; none when all exited with status 0.
std::optional<std::string> ejecutarComandos(const std::vector<ComandoDeApertura>& comandos,
                                            const Ejecutor& ejecutor, const Textos& textos);

} // namespace tessary
