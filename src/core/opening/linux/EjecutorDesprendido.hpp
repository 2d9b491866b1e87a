#pragma once
// Running a program that may outlive the call: a terminal that stays up as
// long as its window. Its first moments are watched so that a quick failure
// (gnome-terminal without a D-Bus session) still comes back as a status.

#include "core/opening/Ejecutor.hpp"

#include <chrono>

namespace tessary {

// The child runs in a session of its own, with standard input from /dev/null
// and standard output and error into one anonymous temporary file, so nothing
// of ours keeps it alive, blocks it or sends it SIGPIPE; its signal mask and
// dispositions are reset and no other descriptor of ours reaches it.
// A child that ends within the grace period gives its real status and output.
// One still running then counts as started: status 0 and the output so far.
// Every child is reaped, however long it lives. Stateless apart from the
// grace period, so one instance may be used from any number of threads.
class EjecutorDesprendido final : public Ejecutor {
public:
    // gnome-terminal without a D-Bus session fails within 50 ms; `kitty @`,
    // a Python program, needs about 0.5 s to fail and 1 s to succeed.
    static constexpr std::chrono::milliseconds graciaPorDefecto{1500};

    explicit EjecutorDesprendido(std::chrono::milliseconds gracia = graciaPorDefecto)
        : gracia_(gracia) {}

    std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
    correr(const std::string& ejecutable, const std::vector<std::string>& args) const override;

private:
    std::chrono::milliseconds gracia_;
};

} // namespace tessary
