/*
 * Builds JSON records by pasting the argument between fixed quotes without escaping it, so callers
 * must pass text that is already valid inside a JSON string.
 */
#pragma once
// Transcript records for tests, one line each.

#include <string>
#include <string_view>

namespace tessary::prueba {

inline std::string titulo(std::string_view t) {
    return "{\"type\":\"ai-title\",\"aiTitle\":\"" + std::string(t) + "\"}\n";
}

inline std::string nombre(std::string_view t) {
    return "{\"type\":\"custom-title\",\"customTitle\":\"" + std::string(t) +
           "\",\"sessionId\":\"x\"}\n";
}

inline std::string conCwd(std::string_view c) {
    return "{\"type\":\"user\",\"cwd\":\"" + std::string(c) + "\"}\n";
}

} // namespace tessary::prueba
