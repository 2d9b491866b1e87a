#pragma once
// Reading processes from /proc (or a made-up tree with the same layout).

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

} // namespace tessary
