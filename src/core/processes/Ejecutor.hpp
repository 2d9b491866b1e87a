#pragma once
// Running an external program to completion. An interface, so that the code
// that plans and carries out openings can be exercised against a scripted fake.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace tessary {

struct ResultadoDeEjecucion {
    // Exit status for a normal exit; the signal number for a process killed by one.
    std::int32_t codigo = 0;
    // Standard output and standard error together, in the order written, as
    // UTF-8 with invalid sequences replaced by U+FFFD. Not trimmed.
    std::string salida;
    // The signal that ended the process; 0 when it exited.
    std::int32_t senal = 0;

    bool operator==(const ResultadoDeEjecucion&) const = default;
};

// How long a program that is meant to exit (ps, tmux, osascript, a focusing
// helper) is given; past it, it is ended and reported.
inline constexpr std::chrono::milliseconds plazoDeAyudantes{5000};

// The program could not be started (or its end could not be collected), or
// it did not answer in time and was ended.
struct ErrorDeLanzamiento {
    int numero = 0;          // errno; ETIMEDOUT when it did not answer
    std::string descripcion; // strerror(numero), or which program did not answer
    bool sinRespuesta = false;

    bool operator==(const ErrorDeLanzamiento&) const = default;
};

class Ejecutor {
public:
    virtual ~Ejecutor() = default;

    // Runs `ejecutable` (used as given, not searched in PATH) with `args` and
    // waits for it. A non-zero exit is a result, not an error.
    virtual std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
    correr(const std::string& ejecutable, const std::vector<std::string>& args) const = 0;

    // A program that may stay up for as long as the window it opens (a
    // terminal): runners that can tell a quick failure from a start without
    // waiting for the window to close override it.
    virtual std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
    lanzarVentana(const std::string& ejecutable, const std::vector<std::string>& args) const {
        return correr(ejecutable, args);
    }
};

} // namespace tessary
