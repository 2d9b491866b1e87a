#pragma once
// The real Ejecutor: starts a child process with posix_spawn.

#include "core/processes/Ejecutor.hpp"

namespace tessary {

// The child inherits the environment, working directory and standard input;
// its standard output and standard error share one pipe; no other descriptor
// of ours reaches it; its signal mask and SIGPIPE are reset as a shell would
// leave them. A program still running, or whose output is still held open,
// `plazo` after it started is killed, with everything it started (it runs in
// a process group of its own), and reported as not answering. Nothing
// but the deadline is kept, so one instance may be used from any number of threads.
class EjecutorDeProcesos final : public Ejecutor {
public:
    explicit EjecutorDeProcesos(std::chrono::milliseconds plazo = plazoDeAyudantes)
        : plazo_(plazo) {}

    std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
    correr(const std::string& ejecutable, const std::vector<std::string>& args) const override;

private:
    std::chrono::milliseconds plazo_;
};

} // namespace tessary
