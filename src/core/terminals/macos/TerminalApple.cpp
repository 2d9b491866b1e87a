/*
 * Drives Terminal through AppleScript text that is built here and wrapped into a plan for
 * osascript. Opening runs a shell line in Terminal; focusing searches the tabs of every window for
 * a tty.
 */
#include "core/terminals/macos/TerminalApple.hpp"

#include "core/opening/Comillas.hpp"

#include <utility>

namespace tessary {

TerminalApple::TerminalApple(std::string rutaOsascript)
    : TerminalDeMac("com.apple.Terminal", "Terminal", "Terminal.app", true,
                    std::move(rutaOsascript)) {}

PlanDeApertura TerminalApple::planParaAbrir(const std::string& cwd,
                                            const std::string& comando) const {
    // Quoted in two layers: the directory for the shell, then the whole line as an AppleScript
    // literal. The && keeps the command from running elsewhere when cd fails.
    const std::string linea = "cd " + comillasDeShell(cwd) + " && " + comando;
    return planDeOsascript("tell application \"Terminal\"\n"
                           "  activate\n"
                           "  do script " +
                           literalAppleScript(linea) +
                           "\n"
                           "end tell");
}

std::expected<PlanDeApertura, FalloDeApertura>
TerminalApple::planParaEnfocar(const std::string& tty) const {
    const std::string b = nombreDeDispositivo(tty);
    const std::string mensaje =
        "Tessary found no Terminal session on " + b + ". " +
        "The Claude session is still alive, but its window no longer exists.";
    // The tty is compared with and without "/dev/", so either form matches. On a match the tab is
    // selected, its window moves to the front and `return` ends the script. The final `error` is
    // therefore reached only when no tab matched, and makes osascript fail with the message.
    return planDeOsascript("tell application \"Terminal\"\n"
                           "  activate\n"
                           "  repeat with laVentana in windows\n"
                           "    repeat with laPestana in tabs of laVentana\n"
                           "      set elTty to tty of laPestana\n"
                           "      if elTty is " +
                           literalAppleScript("/dev/" + b) + " or elTty is " +
                           literalAppleScript(b) +
                           " then\n"
                           "        set selected of laPestana to true\n"
                           "        set index of laVentana to 1\n"
                           "        return\n"
                           "      end if\n"
                           "    end repeat\n"
                           "  end repeat\n"
                           "end tell\n"
                           "error " +
                           literalAppleScript(mensaje));
}

} // namespace tessary
