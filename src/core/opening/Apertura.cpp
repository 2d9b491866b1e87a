/*
 * Turns a session into a decision (commands to run, a notice or an error) and then runs the
 * commands. Deciding and running are separate calls: decidirApertura starts none of the plan's
 * commands, and its caller passes the Correr list to ejecutarComandos. Sessions with a maquina are
 * planned by planRemoto, the others by a Launcher. Failures come back as text, worded by Textos or
 * carried over from the error itself.
 */
#include "core/opening/Apertura.hpp"

#include "core/opening/Launcher.hpp"
#include "core/platform/Hogar.hpp"
#include "core/remote/AperturaRemota.hpp"
#include "core/text/Blancos.hpp"

#include <utility>

namespace tessary {

std::string textoDeFallo(const FalloDeApertura& fallo, const Textos& textos) {
    if (const auto* e = std::get_if<IndexError>(&fallo)) {
        return e->mensaje;
    }
    // With IndexError ruled out, std::get relies on ErrorDeLanzamiento being the one alternative
    // left; a further one in FalloDeApertura would make it throw.
    const auto& lanzamiento = std::get<ErrorDeLanzamiento>(fallo);
    // It names the program that did not answer, which is all there is to say.
    if (lanzamiento.sinRespuesta) {
        return lanzamiento.descripcion;
    }
    return textos.noSePudoAbrir(lanzamiento.descripcion);
}

DecisionDeApertura decidirApertura(const Session& sesion, const TerminalCompartida& terminal,
                                   const ListaDeTerminales& conocidas, const Ejecutor& ejecutorDePs,
                                   const Textos& textos,
                                   std::shared_ptr<const BuscadorDeAnfitrion> buscador,
                                   std::string rutaPs) {
    if (sesion.maquina) {
        // Running or not, the other machine's Tessary decides what resuming means there.
        auto plan = remoto::planRemoto(sesion, *terminal, directorioPersonal());
        if (!plan) {
            return {DecisionDeApertura::Error{std::move(plan.error())}, std::nullopt};
        }
        if (const auto* comandos = plan->comandos()) {
            return {DecisionDeApertura::Correr{*comandos}, std::nullopt};
        }
        // A remote plan without commands ends as an error, whereas a local one below becomes a
        // notice.
        return {DecisionDeApertura::Error{terminal->nombre() + " cannot open a new window"},
                std::nullopt};
    }
    const Launcher launcher(terminal, ejecutorDePs, std::move(rutaPs), conocidas,
                            std::move(buscador), textos);
    auto plan = launcher.plan(sesion);
    if (!plan) {
        return {DecisionDeApertura::Error{textoDeFallo(plan.error(), textos)}, std::nullopt};
    }
    if (const auto* comandos = plan->comandos()) {
        return {DecisionDeApertura::Correr{*comandos}, std::nullopt};
    }
    // Dereferenced without a check, so this relies on a plan that has no commands holding this
    // case instead.
    const auto& sinEnfoque = *plan->noSePuedeEnfocar();
    if (!sinEnfoque.tty) {
        return {DecisionDeApertura::Aviso{std::string(textos.vivaSinTty)}, std::nullopt};
    }
    // Named after the resolved terminal, even when another one hosts the session.
    return {DecisionDeApertura::Aviso{textos.vivaSinEnfoque(*sinEnfoque.tty, terminal->nombre())},
            std::nullopt};
}

DecisionDeApertura decidirApertura(const Session& sesion, const CatalogoDeTerminales& catalogo,
                                   const Ejecutor& ejecutorDePs, const Textos& textos,
                                   std::shared_ptr<const BuscadorDeAnfitrion> buscador,
                                   std::string rutaPs) {
    auto resuelta = catalogo.resolver(textos);
    if (!resuelta) {
        return {DecisionDeApertura::Error{resuelta.error().mensaje}, std::nullopt};
    }
    DecisionDeApertura d =
        decidirApertura(sesion, resuelta->terminal, catalogo.conocidas(), ejecutorDePs, textos,
                        std::move(buscador), std::move(rutaPs));
    // Moved only now, because the call above still reads the terminal through `resuelta`. On a
    // plan that failed the terminal is filled in too, so a caller can tell it from a failed
    // resolution.
    d.resuelta = std::move(*resuelta);
    return d;
}

std::optional<std::string> ejecutarComandos(const std::vector<ComandoDeApertura>& comandos,
                                            const Ejecutor& ejecutor, const Textos& textos) {
    // Commands that already ran are not undone: if the second of three exits with 1, the first
    // keeps its effect and the third is not started.
    for (const ComandoDeApertura& c : comandos) {
        auto r = c.abreVentana ? ejecutor.lanzarVentana(c.ejecutable, c.args)
                               : ejecutor.correr(c.ejecutable, c.args);
        if (!r) {
            if (r.error().sinRespuesta) {
                return r.error().descripcion;
            }
            return textos.noSePudoLanzar(c.ejecutable, r.error().descripcion);
        }
        // A signal counts as failure even with codigo 0, and it decides the wording when both are
        // set. `salida` is a view into r->salida, so the message must be built while `r` is alive.
        if (r->codigo != 0 || r->senal != 0) {
            const std::string_view salida = texto::recortarBlancos(r->salida);
            const std::string_view dicho = salida.empty() ? textos.sinSalida : salida;
            return r->senal != 0 ? textos.comandoMatado(c.ejecutable, r->senal, dicho)
                                 : textos.comandoFallo(c.ejecutable, r->codigo, dicho);
        }
    }
    return std::nullopt;
}

} // namespace tessary
