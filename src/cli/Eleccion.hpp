#pragma once
// What `plan` and `open` share: finding the session named on the command
// line, and the terminal named by --terminal.

#include "Comandos.hpp"

#include "core/index/Modelo.hpp"
#include "core/opening/Terminal.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::cli {

// The AppleScript runner of the macOS adapters that --terminal picks; tests
// point it at a stand-in. Only this tool reads it.
inline constexpr const char* variableOsascript = "TESSARY_OSASCRIPT";

// What `plan` and `open` are asked.
struct Pedido {
    std::string_view sesion;
    std::optional<std::string_view> identificador; // --terminal
    bool enJson = false;                           // --json, where the command takes it
};

// Reads the arguments of `comando` (SESSION [--terminal ID] [--json]). The
// error is the exit status when there is nothing more to do: the help was
// printed (0) or the usage was wrong (2, reported).
std::expected<Pedido, int> leerPedido(std::string_view comando, Argumentos args,
                                      std::string_view ayuda, bool aceptaJson);

// The session named on the command line, from a fresh index; when it cannot
// be found, the report is made and the error is the exit status.
std::expected<Session, int> sesionPedida(std::string_view comando, std::string_view dado);

// A session's `id` ("claude:..."), its sessionId, or a prefix of exactly one
// sessionId ("claude:" before a sessionId or prefix is allowed too). The
// error names what was given and, when ambiguous, the candidates.
std::expected<Session, std::string> buscarSesion(const std::vector<Session>& sesiones,
                                                 std::string_view dado);

// Reports a session that could not be found on stderr, with the problems met
// while indexing (they may be why); returns 1.
int errorDeSesion(std::string_view comando, std::string_view mensaje,
                  const std::vector<IndexError>& problemas);

// The adapter whose identificador is `identificador`, ignoring letter case:
// the three macOS adapters first (whatever the system), then this platform's.
std::expected<TerminalCompartida, std::string>
terminalPorIdentificador(std::string_view identificador);

} // namespace tessary::cli
