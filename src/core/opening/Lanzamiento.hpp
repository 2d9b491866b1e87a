#pragma once
// Starting a program with posix_spawn, shared by the runners.

#include "core/opening/Ejecutor.hpp"

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace tessary::lanzamiento {

struct Opciones {
    int salida = -1; // becomes the child's standard output and standard error
    // Standard input from /dev/null, a session of its own and every signal
    // disposition at its default: for a program that outlives its caller.
    bool desprendido = false;
};

// Starts `ejecutable`, used as given (never searched in PATH), with argv[0] =
// ejecutable. No descriptor of the caller but `salida` reaches the child. The
// error is the errno met; glibc reports a failed exec here too.
std::expected<pid_t, int> lanzar(const std::string& ejecutable,
                                 const std::vector<std::string>& args, const Opciones& opciones);

// The exit status, or the signal number for a process ended by one.
int codigoDe(int estado);

std::unexpected<ErrorDeLanzamiento> fallo(int numero);

} // namespace tessary::lanzamiento
