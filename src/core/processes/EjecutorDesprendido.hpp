#pragma once
// Running programs that may outlive the call: a terminal that stays up as
// long as its window, and the helpers that focus a window, which are meant to
// exit. A terminal's first moments are watched so that a quick failure
// (gnome-terminal without a D-Bus session, xterm without a display) still
// comes back as a status.

#include "core/processes/Ejecutor.hpp"

#include <chrono>
#include <cstddef>

namespace tessary {

// Every child runs in a session of its own, with standard input from
// /dev/null, without the variables that name another terminal, and with its
// standard output and error on one pipe, so nothing of ours keeps it alive,
// blocks it or sends it SIGPIPE; its signal mask and dispositions are reset
// and no other descriptor of ours reaches it. A thread of ours reads that pipe
// for as long as anyone holds it and reaps the child whenever it ends; it
// keeps at most maximoDeSalida bytes, and only while the caller waits.
//
// correr waits for the program to exit, up to the deadline; past it, the
// program and its process group are killed and it is reported as not
// answering. lanzarVentana waits for the grace period only: a program that
// ends within it gives its real status and output; one still running counts
// as started (status 0 and the output so far).
//
// Stateless apart from its two durations, so one instance may be used from
// any number of threads.
class EjecutorDesprendido final : public Ejecutor {
public:
    // Failing terminals fail within tens of milliseconds.
    static constexpr std::chrono::milliseconds graciaPorDefecto{300};
    static constexpr std::size_t maximoDeSalida = 16 * 1024;

    explicit EjecutorDesprendido(std::chrono::milliseconds gracia = graciaPorDefecto,
                                 std::chrono::milliseconds plazo = plazoDeAyudantes)
        : gracia_(gracia), plazo_(plazo) {}

    std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
    correr(const std::string& ejecutable, const std::vector<std::string>& args) const override;

    std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
    lanzarVentana(const std::string& ejecutable,
                  const std::vector<std::string>& args) const override;

private:
    std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
    ejecutar(const std::string& ejecutable, const std::vector<std::string>& args,
             bool esVentana) const;

    std::chrono::milliseconds gracia_;
    std::chrono::milliseconds plazo_;
};

} // namespace tessary
