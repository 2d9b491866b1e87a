#pragma once
// Starting a program with posix_spawn, shared by the runners.

#include "core/processes/Ejecutor.hpp"

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::procesos {

struct Opciones {
    int salida = -1; // becomes the child's standard output and standard error
    // Standard input from /dev/null, a session of its own, every signal
    // disposition at its default and no variable that names another terminal
    // (nombraOtraTerminal): for a program that outlives its caller.
    bool desprendido = false;
    int errores = -1; // when set, the child's standard error instead of `salida`
    // A process group of its own (implied by `desprendido`), so that the
    // caller can end the child together with everything it started.
    bool grupoPropio = false;
};

// Starts `ejecutable`, used as given (never searched in PATH), with argv[0] =
// ejecutable. No descriptor of the caller but `salida` reaches the child. The
// error is the errno met; glibc reports a failed exec here too.
std::expected<pid_t, int> iniciar(const std::string& ejecutable,
                                  const std::vector<std::string>& args, const Opciones& opciones);

// Whether the environment variable `nombre` is one that a terminal, a
// multiplexer or a running Claude Code sets to name itself, its window or pane.
bool nombraOtraTerminal(std::string_view nombre);

// The exit status, or the signal number for a process ended by one.
int codigoDe(int estado);
// The signal that ended the process, or 0 when it exited.
int senalDe(int estado);

std::unexpected<ErrorDeLanzamiento> fallo(int numero);

// `ejecutable` did not answer within `plazo` and was ended.
std::unexpected<ErrorDeLanzamiento> sinRespuesta(const std::string& ejecutable,
                                                 std::chrono::milliseconds plazo);

} // namespace tessary::procesos
