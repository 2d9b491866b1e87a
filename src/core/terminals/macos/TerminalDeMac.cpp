/*
 * Supplies what the macOS terminal adapters inherit: identity fixed at construction, the installed
 * and hosting tests, and the wrapping of a script into a plan. A derived class writes AppleScript
 * text and hands it to planDeOsascript, which only builds the plan and does not consult
 * motivoParaNoAbrir, so a caller has to ask that first.
 */
#include "core/terminals/macos/TerminalDeMac.hpp"

#include "core/opening/Directorio.hpp"
#include "core/terminals/macos/AplicacionesInstaladas.hpp"
#include "core/text/Controles.hpp"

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
    // The slashes make the name match a whole path component: for iTerm.app,
    // "/Applications/iTerm.app/Contents/" matches and "/Applications/MyiTerm.app/Contents/" does
    // not.
    return p.comando.find("/" + nombreDelBundle_ + "/") != std::string::npos;
}

std::optional<std::string> TerminalDeMac::motivoParaNoAbrir(const std::string& cwd) const {
    // Typed text is checked first, so a directory failing both tests is refused for its
    // characters, not for being gone.
    if (tecleaLaLinea() &&
        (cwd.find_first_of("\\!") != std::string::npos || texto::tieneControles(cwd))) {
        return nombre_ +
               " types the command that resumes the session into your shell, and the "
               "directory " +
               cwd +
               " holds a backslash, a '!', a control character or a line break, which no "
               "quoting keeps safe in every shell; the session is not opened there";
    }
#ifdef __APPLE__
    // Elsewhere the plan is made for a Mac, whose files are not this machine's.
    return directorioQueFalta(cwd);
#else
    return std::nullopt;
#endif
}

PlanDeApertura TerminalDeMac::planDeOsascript(std::string programa) const {
    return PlanDeApertura::deComandos(
        {ComandoDeApertura{rutaOsascript_, {"-e", std::move(programa)}}});
}

} // namespace tessary
