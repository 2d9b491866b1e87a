#pragma once
// Asking another machine for its sessions: the user's ssh runs that
// machine's `tessary-cli list --json`, under a deadline after which it is
// stopped with its process group, and every way it can fail becomes one line
// that says what to do about it.

#include "core/remote/LineaDeSsh.hpp"
#include "core/remote/ListadoRemoto.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::remoto {

struct OpcionesDeConsulta {
    std::optional<std::string> ssh; // none: the ssh on PATH
    std::chrono::milliseconds plazo{std::chrono::seconds(segundosDeListado)};
};

struct ConsultaDeMaquina {
    std::string destino;
    // The failure is one line that starts with the destination.
    std::expected<ListadoRemoto, std::string> listado;
    std::chrono::milliseconds duracion{};
};

// What ssh's exit status and standard error say, as the line shown to the
// user: cannot connect (and why), asks for a password or a key passphrase,
// has no tessary-cli, answered something else. None for status 0.
std::optional<std::string> porQueFallo(const std::string& destino, int codigo,
                                       std::string_view errores);

// The one line that stands for the problems another machine's index met
// (its own "errores"): they are that machine's to show.
std::string lineaDeProblemas(const std::string& destino, std::size_t problemas);

ConsultaDeMaquina consultarMaquina(const std::string& destino,
                                   const OpcionesDeConsulta& opciones = {});

// Every machine at once, one thread each; `alLlegar` is called on those
// threads as each one answers (so it must be safe to call concurrently).
// Returns when all have answered or were stopped.
void consultarMaquinas(const std::vector<std::string>& destinos, const OpcionesDeConsulta& opciones,
                       const std::function<void(ConsultaDeMaquina)>& alLlegar);

} // namespace tessary::remoto
