/*
 * Builds the two AppleScript programs for iTerm2: one opens a window and types a shell line into
 * it, the other searches the open sessions for a tty. Each value that comes from outside is turned
 * into an AppleScript literal before it joins the program, and the result goes through
 * planDeOsascript.
 */
#include "core/terminals/macos/TerminalITerm.hpp"

#include "core/opening/Comillas.hpp"

#include <utility>

namespace tessary {

TerminalITerm::TerminalITerm(std::string rutaOsascript)
    : TerminalDeMac("com.googlecode.iterm2", "iTerm2", "iTerm.app", true,
                    std::move(rutaOsascript)) {}

PlanDeApertura TerminalITerm::planParaAbrir(const std::string& cwd,
                                            const std::string& comando) const {
    // Two layers of quoting, in this order: the directory is quoted for the shell here, then the
    // whole line is quoted for AppleScript below. `&&` keeps the command from running in the wrong
    // directory when cd fails. comando is inserted as it is, so it must already be a valid shell
    // line.
    const std::string linea = "cd " + comillasDeShell(cwd) + " && " + comando;
    return planDeOsascript("tell application \"iTerm2\"\n"
                           "  activate\n"
                           "  set ventanaNueva to (create window with default profile)\n"
                           "  tell current session of ventanaNueva\n"
                           "    write text " +
                           literalAppleScript(linea) +
                           "\n"
                           "  end tell\n"
                           "end tell");
}

std::expected<PlanDeApertura, FalloDeApertura>
TerminalITerm::planParaEnfocar(const std::string& tty) const {
    const std::string b = nombreDeDispositivo(tty);
    const std::string mensaje =
        "Tessary found no iTerm2 session on " + b + ". " +
        "The Claude session is still alive, but its window no longer exists.";
    // The search goes through windows, tabs and sessions, and accepts the tty with or without its
    // "/dev/" prefix: for ttys003, both "/dev/ttys003" and "ttys003" match. A match selects
    // window, tab and session, then `return` ends the script. The final `error` is therefore
    // reached only when nothing matched, and makes osascript fail with that message.
    return planDeOsascript("tell application \"iTerm2\"\n"
                           "  activate\n"
                           "  repeat with laVentana in windows\n"
                           "    repeat with laPestana in tabs of laVentana\n"
                           "      repeat with laSesion in sessions of laPestana\n"
                           "        set elTty to tty of laSesion\n"
                           "        if elTty is " +
                           literalAppleScript("/dev/" + b) + " or elTty is " +
                           literalAppleScript(b) +
                           " then\n"
                           "          select laVentana\n"
                           "          select laPestana\n"
                           "          select laSesion\n"
                           "          return\n"
                           "        end if\n"
                           "      end repeat\n"
                           "    end repeat\n"
                           "  end repeat\n"
                           "end tell\n"
                           "error " +
                           literalAppleScript(mensaje));
}

} // namespace tessary
