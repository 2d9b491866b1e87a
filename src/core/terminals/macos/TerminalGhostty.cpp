/*
 * Builds the AppleScript that opens a Ghostty window, passing directory and command as separate
 * settings of a surface configuration. Because no directory is typed into a shell, the base
 * class's character check does not apply here. Focusing yields no script, only a failure that
 * carries the device name.
 */
#include "core/terminals/macos/TerminalGhostty.hpp"

#include "core/opening/Comillas.hpp"

#include <utility>

namespace tessary {

TerminalGhostty::TerminalGhostty(std::string rutaOsascript)
    : TerminalDeMac("com.mitchellh.ghostty", "Ghostty", "Ghostty.app", false,
                    std::move(rutaOsascript)) {}

// Both values pass through literalAppleScript so that their characters cannot end the string
// literal early. The `& return` stays outside the literal: it is AppleScript's line-end constant,
// which submits the command.
PlanDeApertura TerminalGhostty::planParaAbrir(const std::string& cwd,
                                              const std::string& comando) const {
    // Ghostty takes the directory itself, so no shell line (and no shell quoting) is built.
    return planDeOsascript("tell application \"Ghostty\"\n"
                           "  activate\n"
                           "  set configuracion to new surface configuration\n"
                           "  set initial working directory of configuracion to " +
                           literalAppleScript(cwd) +
                           "\n"
                           "  set initial input of configuracion to " +
                           literalAppleScript(comando) +
                           " & return\n"
                           "  new window with configuration configuracion\n"
                           "end tell");
}

std::expected<PlanDeApertura, FalloDeApertura>
TerminalGhostty::planParaEnfocar(const std::string& tty) const {
    return PlanDeApertura::sinEnfoque(nombreDeDispositivo(tty));
}

} // namespace tessary
