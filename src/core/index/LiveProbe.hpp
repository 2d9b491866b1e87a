#pragma once
// The files Claude Code keeps for its running sessions, kept only while their
// process still exists.

#include "core/index/Modelo.hpp"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessary {

struct LiveInfo {
    std::int32_t pid = 0;
    LiveState estado = LiveState::idle;
    std::string cwd;
    std::optional<std::string> nombre;

    bool operator==(const LiveInfo&) const = default;
};

struct LiveProbeResult {
    std::unordered_map<std::string, LiveInfo> vivas;
    std::vector<IndexError> errores;

    bool operator==(const LiveProbeResult&) const = default;
};

struct LiveProbe {
    // A live-session file larger than this is not one; it is reported, not read.
    static constexpr std::size_t tamanoMaximo = 16u << 20;

    // Whether a process with this id exists (the null signal; EPERM counts as alive).
    using ProcesoVivo = bool (*)(pid_t);
    static bool procesoVivo(pid_t pid);

    // When the process with this id started, in clock ticks since boot (field
    // 22 of /proc/<pid>/stat); none where the platform does not say.
    using InicioDelProceso = std::optional<std::uint64_t> (*)(pid_t);
    static std::optional<std::uint64_t> inicioDelProceso(pid_t pid);

    // What the probe asks about processes. Without `inicio`, no start time is known.
    struct Procesos {
        ProcesoVivo vivo = &procesoVivo;
        InicioDelProceso inicio = &inicioDelProceso;
    };

    static std::string directorioPorOmision();

    // Never fails as a whole. A file whose `procStart` differs from the start
    // time of the process now holding its pid was left by a session whose pid
    // has been reused: that session is not running.
    static LiveProbeResult sondear(const std::string& directorio);
    static LiveProbeResult sondear(const std::string& directorio, Procesos procesos);
    static LiveProbeResult sondear(const std::string& directorio, ProcesoVivo vivo) {
        return sondear(directorio, Procesos{vivo, nullptr});
    }

    // A start time as written in a file: decimal digits only, within 64 bits.
    static std::optional<std::uint64_t> inicioEscrito(std::string_view digitos);

    // "waiting" (Claude asks the user something) is waiting; "busy" and "shell"
    // are busy; anything else, or nothing, is idle.
    static LiveState estadoDe(const std::optional<std::string_view>& status);
};

} // namespace tessary
