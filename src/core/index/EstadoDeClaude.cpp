#include "core/index/EstadoDeClaude.hpp"

#include "core/platform/Hogar.hpp"

#include <cstdlib>

namespace tessary {

std::string raizDeClaude() {
    if (const char* dir = std::getenv("CLAUDE_CONFIG_DIR"); dir != nullptr && *dir != '\0') {
        std::string r = dir;
        while (r.size() > 1 && r.back() == '/') {
            r.pop_back();
        }
        return r;
    }
    return unirRuta(directorioPersonal(), ".claude");
}

std::string unirRuta(const std::string& base, std::string_view nombre) {
    std::string r = base;
    if (r.empty() || r.back() != '/') {
        r += '/';
    }
    r += nombre;
    return r;
}

} // namespace tessary
