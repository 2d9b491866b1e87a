#pragma once
// Reading processes from /proc (or a made-up tree with the same layout), and
// the walk up from a session's process to the terminal that hosts it.

#include "core/opening/Terminal.hpp"

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

namespace tessary {

struct ProcesoLinux {
    pid_t pid = 0;
    pid_t padre = 0;
    pid_t sesion = 0; // the session leader's pid
    // The target of /proc/PID/exe, without the " (deleted)" of a replaced
    // binary; empty when it cannot be read (another user's process).
    std::string ejecutable;
    // /proc/PID/comm: at most 15 bytes, and whatever the process chose to call itself.
    std::string nombre;
};

// None when the process is gone or its stat cannot be understood.
std::optional<ProcesoLinux> leerProceso(const std::string& raizProc, pid_t pid);

// /proc/PID/environ as name and value; empty when it cannot be read.
std::map<std::string, std::string> leerEntorno(const std::string& raizProc, pid_t pid);

struct Anfitrion {
    TerminalCompartida terminal;
    pid_t pid = 0; // the terminal's process
};

// The process itself, its session leader, the leader's parent and on up, at
// most 12 processes. Each is matched against `conocidas` by its executable
// first and by its comm second; the first match is the host.
std::optional<Anfitrion> anfitrionEnProc(const std::string& raizProc, pid_t pid,
                                         const ListaDeTerminales& conocidas);

} // namespace tessary
