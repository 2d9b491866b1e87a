#pragma once
// The ssh command lines that reach another machine's Tessary. Host keys,
// agents, ProxyJump and the user's configuration stay ssh's business: the
// user's own ssh is run, with nothing that changes how it authenticates.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::remoto {

// What is run on the other machine, found on the PATH its ssh server gives.
inline constexpr std::string_view programaRemoto = "tessary-cli";

// How long a listing may take before ssh is stopped with its process group.
inline constexpr int segundosDeListado = 10;

// The arguments after `ssh` that list the sessions of `destino`:
// -o BatchMode=yes (never a prompt) -o ConnectTimeout=5 -- DEST tessary-cli list --json.
std::vector<std::string> argumentosDeListado(const std::string& destino);

// A word that a shell reads as itself: letters, digits and . _ - @ : + / %,
// not empty, no leading '-'. What a terminal window types must be made of it.
bool esPalabraSegura(std::string_view palabra);

// The command line, for /bin/sh, that resumes `sessionId` on `destino` in a
// terminal: ssh -t -- DEST tessary-cli resume ID. Every word is a safe word
// (esPalabraSegura, the id esIdDeSesionSeguro), so nothing is quoted, for
// this shell or the one at the other end; the error says which one is not.
std::expected<std::string, std::string> lineaDeReanudacion(const std::string& destino,
                                                           const std::string& sessionId);

// The ssh on PATH (its absolute entries only), or none.
std::optional<std::string> sshDelPath();

} // namespace tessary::remoto
