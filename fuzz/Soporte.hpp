#pragma once
// What the fuzz targets share: failing loudly, reading parameters off the
// input, a scratch directory, and files served from memory through the
// Archivos seam so that a target can make a file of any size and shape
// without writing it.

#include "core/platform/Archivos.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::fuzz {

// Set by the replaying program, so that a failure names the input.
inline const char* entradaActual = nullptr;

// A property that does not hold: the run stops here, as a crash would.
inline void exigir(bool cumple, const char* que) {
    if (!cumple) {
        std::fprintf(stderr, "property violated: %s%s%s\n", que, entradaActual ? " in " : "",
                     entradaActual ? entradaActual : "");
        std::abort();
    }
}

// Takes parameters off the front of the input; past its end they are zero.
class Entrada {
public:
    Entrada(const std::uint8_t* datos, std::size_t n)
        : resto_(reinterpret_cast<const char*>(datos), n) {}

    std::uint8_t byte() {
        if (resto_.empty()) {
            return 0;
        }
        const auto b = static_cast<std::uint8_t>(resto_.front());
        resto_.remove_prefix(1);
        return b;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | byte();
        }
        return v;
    }
    std::uint64_t u64() { return (static_cast<std::uint64_t>(u32()) << 32) | u32(); }

    // The next bytes up to (not including) the first byte `separador`, which is consumed.
    std::string_view hasta(char separador) {
        const auto p = resto_.find(separador);
        const std::string_view r = resto_.substr(0, p);
        resto_.remove_prefix(p == std::string_view::npos ? resto_.size() : p + 1);
        return r;
    }
    std::string_view resto() const { return resto_; }

private:
    std::string_view resto_;
};

// A scratch directory for one input, removed with what it holds when the
// input is done; only an input that crashes leaves it behind.
class DirectorioDeTrabajo {
public:
    DirectorioDeTrabajo() {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / "tessary-fuzz-XXXXXX").string();
        exigir(::mkdtemp(plantilla.data()) != nullptr, "a scratch directory can be made");
        ruta_ = plantilla;
    }
    ~DirectorioDeTrabajo() {
        std::error_code ec;
        std::filesystem::remove_all(ruta_, ec);
    }
    DirectorioDeTrabajo(const DirectorioDeTrabajo&) = delete;
    DirectorioDeTrabajo& operator=(const DirectorioDeTrabajo&) = delete;

    const std::string& ruta() const { return ruta_; }

private:
    std::string ruta_;
};

inline void escribirArchivo(const std::string& ruta, std::string_view contenido) {
    const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    exigir(fd >= 0, "the scratch file can be written");
    std::size_t hecho = 0;
    while (hecho < contenido.size()) {
        const ssize_t w = ::write(fd, contenido.data() + hecho, contenido.size() - hecho);
        exigir(w > 0, "the scratch file can be written");
        hecho += static_cast<std::size_t>(w);
    }
    ::close(fd);
}

// A file of `tamano` bytes, all `relleno` except the pieces laid over it.
// Nothing of that size is ever allocated: reads are assembled on demand.
struct ArchivoVirtual {
    struct Pieza {
        std::uint64_t desde;
        std::string bytes;
    };
    std::uint64_t tamano = 0;
    char relleno = '\0';
    std::vector<Pieza> piezas; // later pieces lie over earlier ones

    // Copies bytes [desde, desde + n), clipped to the file, to `destino`; how many.
    std::size_t copiar(std::uint64_t desde, char* destino, std::uint64_t n) const {
        if (desde >= tamano) {
            return 0;
        }
        const std::uint64_t fin = desde + std::min(n, tamano - desde);
        std::memset(destino, relleno, static_cast<std::size_t>(fin - desde));
        for (const Pieza& p : piezas) {
            const std::uint64_t pFin = p.desde + p.bytes.size();
            const std::uint64_t a = std::max(desde, p.desde);
            const std::uint64_t b = std::min(fin, pFin);
            if (a < b) {
                std::memcpy(destino + (a - desde), p.bytes.data() + (a - p.desde),
                            static_cast<std::size_t>(b - a));
            }
        }
        return static_cast<std::size_t>(fin - desde);
    }
    std::string leer(std::uint64_t desde, std::uint64_t n) const {
        std::string r(desde >= tamano ? 0 : static_cast<std::size_t>(std::min(n, tamano - desde)),
                      '\0');
        copiar(desde, r.data(), r.size());
        return r;
    }
    char en(std::uint64_t pos) const { return leer(pos, 1)[0]; }
};

// While alive, every file the core opens is `archivo`: opening gives a real
// descriptor (of an empty memory file, regular as the core requires, so
// checking and closing work as usual) and reads are served
// from memory; sequential ones at most `trozo` bytes per call, as a pipe would.
class SeamEnMemoria {
public:
    // `conTamano`: the descriptor opened has the file's size (fstat tells it),
    // for a reader that plans its reads from the size; its bytes are still
    // only those read through the seam.
    SeamEnMemoria(const ArchivoVirtual& archivo, std::size_t trozo, bool conTamano = false) {
        estado() = Estado{&archivo, std::max<std::size_t>(trozo, 1), -1, conTamano};
        auto l = archivos::llamadasDelSistema();
        l.abrir = [](const char*, int banderas) {
            std::lock_guard g(cerrojo());
            exigir((banderas & O_ACCMODE) == O_RDONLY, "files are opened read-only");
            const int fd = ::memfd_create("archivo", MFD_CLOEXEC);
            if (estado().conTamano) {
                exigir(::ftruncate(fd, static_cast<off_t>(estado().archivo->tamano)) == 0,
                       "the descriptor takes the file's size");
            }
            estado().fd = fd;
            return fd;
        };
        // From the descriptor's own offset, which the reader may move with lseek.
        l.leer = [](int fd, void* destino, std::size_t n) -> ssize_t {
            std::lock_guard g(cerrojo());
            exigir(fd == estado().fd, "reads go to the open file");
            const off_t posicion = ::lseek(fd, 0, SEEK_CUR);
            exigir(posicion >= 0, "the open file has an offset");
            const std::string b = estado().archivo->leer(static_cast<std::uint64_t>(posicion),
                                                         std::min(n, estado().trozo));
            std::memcpy(destino, b.data(), b.size());
            ::lseek(fd, posicion + static_cast<off_t>(b.size()), SEEK_SET);
            return static_cast<ssize_t>(b.size());
        };
        l.leerEn = [](int fd, void* destino, std::size_t n, off_t pos) -> ssize_t {
            std::lock_guard g(cerrojo());
            exigir(fd == estado().fd, "reads go to the open file");
            exigir(pos >= 0, "positioned reads start inside the file's range");
            // Whole, as a regular file gives it: the core takes a short
            // positioned read as the end of the file.
            return static_cast<ssize_t>(estado().archivo->copiar(static_cast<std::uint64_t>(pos),
                                                                 static_cast<char*>(destino), n));
        };
        archivos::llamadas() = l;
    }
    ~SeamEnMemoria() { archivos::llamadas() = archivos::llamadasDelSistema(); }
    SeamEnMemoria(const SeamEnMemoria&) = delete;
    SeamEnMemoria& operator=(const SeamEnMemoria&) = delete;

private:
    struct Estado {
        const ArchivoVirtual* archivo = nullptr;
        std::size_t trozo = 1;
        int fd = -1;
        bool conTamano = false;
    };
    static Estado& estado() {
        static Estado e;
        return e;
    }
    // The core may read from several threads.
    static std::mutex& cerrojo() {
        static std::mutex m;
        return m;
    }
};

} // namespace tessary::fuzz
