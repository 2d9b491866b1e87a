/*
 * Works out where Claude Code's state lies and tells a directory that is absent from one that is
 * there but unusable. raizDeClaude gives the path, which hayEstadoDeClaude then examines on disk.
 * The two path helpers work on the text alone: they resolve neither links nor "..".
 */
#include "core/index/EstadoDeClaude.hpp"

#include "core/platform/Archivos.hpp"
#include "core/platform/Hogar.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tessary {

std::string raizDeClaude() {
    if (const char* dir = std::getenv("CLAUDE_CONFIG_DIR"); dir != nullptr && *dir != '\0') {
        std::string r = dir;
        // Stops at one character, so "/" stays the root and "//" becomes "/".
        while (r.size() > 1 && r.back() == '/') {
            r.pop_back();
        }
        return r;
    }
    return unirRuta(directorioPersonal(), ".claude");
}

std::expected<bool, std::string> hayEstadoDeClaude(const std::string& raiz) {
    const auto fallo = [&](std::string_view porque) {
        return std::unexpected("Could not read Claude Code's state directory " + raiz + ": " +
                               std::string(porque));
    };
    struct stat st {};
    // lstat sees the link itself, so a link to nothing is not mistaken for an empty place.
    if (::lstat(raiz.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        return fallo(archivos::descripcion(errno));
    }
    if (S_ISLNK(st.st_mode) && ::stat(raiz.c_str(), &st) != 0) {
        const int err = errno;
        if (err != ENOENT) {
            return fallo(archivos::descripcion(err));
        }
        std::string destino(4096, '\0');
        // readlink adds no terminator; its result is the length, and a failure leaves the name
        // empty.
        const ssize_t n = ::readlink(raiz.c_str(), destino.data(), destino.size());
        destino.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return fallo("a symbolic link to " + destino + ", which does not exist");
    }
    if (!S_ISDIR(st.st_mode)) {
        return fallo(archivos::descripcion(ENOTDIR));
    }
    if (archivos::llamadas().acceso(raiz.c_str(), X_OK) != 0) {
        return fallo(archivos::descripcion(errno));
    }
    return true;
}

bool estaDentroDe(std::string_view ruta, std::string_view dir) {
    while (dir.size() > 1 && dir.back() == '/') {
        dir.remove_suffix(1);
    }
    if (!ruta.starts_with(dir)) {
        return false;
    }
    // The next character must be a slash: "/a/bc" is not inside "/a/b", nor is "/a/b" itself.
    return dir == "/" || (ruta.size() > dir.size() && ruta[dir.size()] == '/');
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
