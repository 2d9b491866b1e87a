#pragma once
// What only the macOS workspace knows: whether an application is installed,
// by bundle identifier, and which application opens shell scripts. Elsewhere
// there is no workspace: no application is found and no handler is known
// (the Linux adapters look for their programs themselves).

#include <optional>
#include <string>
#include <string_view>

namespace tessary::espacio {

// True when the workspace has an application with this bundle identifier.
// Safe to call from any thread.
bool hayAplicacion(std::string_view identificador);

// The bundle identifier of the default application for the shell-script
// type (com.apple.terminal.shell-script), or none.
std::optional<std::string> manejadorDeGuiones();

} // namespace tessary::espacio
