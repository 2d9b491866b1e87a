#pragma once
// A temporary directory for one test, removed with everything in it afterwards.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessary::prueba {

// A path that also joins like a string: tests build paths both ways.
class Ruta : public std::filesystem::path {
public:
    using std::filesystem::path::path;
    Ruta(std::filesystem::path p) : std::filesystem::path(std::move(p)) {}

    friend std::string operator+(const Ruta& r, std::string_view s) {
        return r.string() + std::string(s);
    }
    friend std::string operator+(std::string_view s, const Ruta& r) {
        return std::string(s) + r.string();
    }
};

class DirectorioTemporal {
public:
    DirectorioTemporal() {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / "tessary-XXXXXX").string();
        if (::mkdtemp(plantilla.data()) == nullptr) {
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        }
        ruta_ = plantilla;
    }
    ~DirectorioTemporal() {
        std::error_code ec;
        std::filesystem::remove_all(ruta_, ec);
    }
    DirectorioTemporal(const DirectorioTemporal&) = delete;
    DirectorioTemporal& operator=(const DirectorioTemporal&) = delete;

    const Ruta& ruta() const { return ruta_; }
    std::string operator/(std::string_view relativa) const { return (ruta_ / relativa).string(); }

    // Writes `contenido` at the relative path, creating the directories on
    // the way; with `permisos`, the file then has those.
    std::string escribir(std::string_view relativa, std::string_view contenido,
                         std::optional<std::filesystem::perms> permisos = {}) const {
        const auto p = ruta_ / relativa;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
        f.close();
        if (permisos) {
            std::filesystem::permissions(p, *permisos);
        }
        return p.string();
    }

    std::string crearDirectorio(std::string_view relativa) const {
        const auto p = ruta_ / relativa;
        std::filesystem::create_directories(p);
        return p.string();
    }

private:
    Ruta ruta_;
};

// Sets a file's modification time to `segundos` after 1970.
inline void fijarMtime(const std::string& ruta, std::int64_t segundos) {
    // Access time first, then modification time.
    timespec ts[2]{{segundos, 0}, {segundos, 0}};
    ::utimensat(AT_FDCWD, ruta.c_str(), ts, 0);
}

// A file's bytes, all of them; empty when it cannot be read.
inline std::string leerArchivo(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::chrono::system_clock::time_point enMilisegundos(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

} // namespace tessary::prueba
