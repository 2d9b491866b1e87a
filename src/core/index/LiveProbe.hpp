#pragma once
// The files Claude Code keeps for its running sessions, kept only while their
// process still exists.

#include "core/index/Modelo.hpp"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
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

    static std::string directorioPorOmision();

    // Never fails as a whole.
    static LiveProbeResult sondear(const std::string& directorio, ProcesoVivo vivo = &procesoVivo);

    // "busy", "shell" and "waiting" are busy; anything else, or nothing, is idle.
    static LiveState estadoDe(const std::optional<std::string_view>& status);
};

} // namespace tessary
