#pragma once
// The Linux stand-in for the system's handler of shell scripts: the terminal
// the desktop says to use, when it is one of ours.

#include "core/platform/linux/SistemaLinux.hpp"

#include <optional>
#include <string>

namespace tessary {

// The `identificador` of one of the Linux adapters, from the first of these
// that names a terminal:
// 1. $TERMINAL (a program name or path; its first word);
// 2. the xdg-terminal-exec lists: "<desktop>-xdg-terminals.list" for each
//    name in $XDG_CURRENT_DESKTOP, then "xdg-terminals.list", in each
//    configuration directory in turn; an entry counts when it is one of ours
//    and installed, or when its desktop file exists (and then its Exec is what
//    is mapped); other entries are passed over as xdg-terminal-exec does;
// 3. on KDE, TerminalService, else TerminalApplication, of the first kdeglobals
//    that has either;
// 4. the x-terminal-emulator alternative with every link resolved (Debian's
//    wrappers, such as gnome-terminal.wrapper, stand for their terminal).
// A terminal named there that is not ours is no handler: none, without
// looking further. Nothing named anywhere: none.
std::optional<std::string> terminalDelSistema(const SistemaLinux& sistema);

} // namespace tessary
