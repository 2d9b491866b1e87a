/*
 * Answers questions about one macOS terminal from the identity fixed at construction. The
 * identifier decides whether it is installed, the bundle name whether it hosts a process.
 */
#include "core/opening/TerminalDeMac.hpp"

#include "core/opening/AplicacionesInstaladas.hpp"

#include <utility>

namespace tessary {

TerminalDeMac::TerminalDeMac(std::string identificador, std::string nombre,
                             std::string nombreDelBundle, bool puedeEnfocar,
                             std::string rutaOsascript)
    : identificador_(std::move(identificador)), nombre_(std::move(nombre)),
      nombreDelBundle_(std::move(nombreDelBundle)), puedeEnfocar_(puedeEnfocar),
      rutaOsascript_(std::move(rutaOsascript)) {}

bool TerminalDeMac::estaInstalada() const {
    return AplicacionesInstaladas::hay(identificador_);
}

bool TerminalDeMac::hospeda(const ProcesoObservado& p) const {
    // The slashes on both sides make the name match a whole path component: "Terminal.app" is not
    // found in "/MyTerminal.app/".
    return p.comando.find("/" + nombreDelBundle_ + "/") != std::string::npos;
}

PlanDeApertura TerminalDeMac::planDeOsascript(std::string programa) const {
    return PlanDeApertura::deComandos(
        {ComandoDeApertura{rutaOsascript_, {"-e", std::move(programa)}}});
}

} // namespace tessary
