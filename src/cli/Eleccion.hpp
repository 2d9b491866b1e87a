#pragma once
// What `plan` and `open` share: finding the session named on the command
// line, and the terminal named by --terminal.

#include "Comandos.hpp"
#include "Opciones.hpp"

#include "core/index/Modelo.hpp"
#include "core/opening/Terminal.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::cli {

// What `plan` and `open` are asked.
struct Pedido {
    std::string sesion;                       // the words that name it, joined by spaces
    std::optional<std::string_view> terminal; // --terminal
    bool enJson = false;                      // --json, where the command takes it
};

// Reads the arguments of `comando` (SESSION... [--terminal TERMINAL] [--json]).
std::expected<Pedido, FalloDeUso> leerPedido(std::string_view comando, Argumentos args,
                                             bool aceptaJson);

// A session that the command line does not tell from the others.
struct SesionNoHallada {
    std::string mensaje;
    std::vector<Session> candidatos; // when several match
};

// A session's `id` ("claude:..."), its sessionId, or a prefix of exactly one
// sessionId ("claude:" before a sessionId or prefix is allowed too); else the
// words of `dado` as `list` takes them (`home` abbreviates the directories),
// when they find exactly one session (`prompts`: those searched with them).
std::expected<Session, SesionNoHallada>
buscarSesion(const std::vector<Session>& sesiones, std::string_view dado, std::string_view home,
             std::shared_ptr<const PromptsDelIndice> prompts = nullptr);

// The session named on the command line, from a fresh index; when it cannot
// be told, the report is made (as JSON on stdout with `enJson`, else on
// stderr with the problems met while indexing) and the error is the exit status.
std::expected<Session, int> sesionPedida(std::string_view comando, std::string_view dado,
                                         bool enJson);

// What a --terminal value must start with to name one of the macOS adapters
// on another system, where only their plans can be shown.
inline constexpr std::string_view prefijoMacos = "macos:";

// The terminal that --terminal names: one of this platform's, by identifier,
// name or program ("xterm"), or with prefijoMacos one of the macOS adapters,
// which only `plan` may take on other systems (`paraEjecutar` false).
std::expected<TerminalCompartida, std::string> terminalPedida(std::string_view dado,
                                                              bool paraEjecutar);

// What a command says of a preferences file that is not one JSON object.
std::string textoDePreferenciasCorruptas(const std::string& archivo, const std::string& destino);

// Before a command uses the stored choice of terminal: a preferences file that
// cannot be read or is corrupt is named on stderr, since the choice it may hold
// is then ignored without a word from the resolution.
void avisarSiLasPreferenciasNoSeLeen(std::string_view comando);

// The identifiers this platform's terminals answer to, comma-separated.
std::string identificadoresConocidos();

} // namespace tessary::cli
