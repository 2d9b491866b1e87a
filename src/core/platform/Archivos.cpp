#include "core/platform/Archivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessary::archivos {

namespace {
int abrirDelSistema(const char* ruta, int banderas) {
    return ::open(ruta, banderas);
}
} // namespace

Llamadas llamadasDelSistema() {
    return Llamadas{&abrirDelSistema, &::read, &::pread};
}

Llamadas& llamadas() {
    static Llamadas actuales = llamadasDelSistema();
    return actuales;
}

Descriptor& Descriptor::operator=(Descriptor&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<Descriptor, int> abrirParaLeer(const std::string& ruta) {
    const int fd = llamadas().abrir(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::unexpected(errno);
    }
    return Descriptor(fd);
}

std::expected<std::size_t, int> leerCompleto(int fd, char* destino, std::size_t n) {
    std::size_t total = 0;
    while (total < n) {
        const ssize_t r = llamadas().leer(fd, destino + total, n - total);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        if (r == 0) {
            break;
        }
        total += static_cast<std::size_t>(r);
    }
    return total;
}

std::expected<std::size_t, int> leerCompletoEn(int fd, char* destino, std::size_t n,
                                               off_t posicion) {
    std::size_t total = 0;
    while (total < n) {
        const ssize_t r =
            llamadas().leerEn(fd, destino + total, n - total, posicion + static_cast<off_t>(total));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        const auto leidos = static_cast<std::size_t>(r);
        total += leidos;
        // Positioned reads are of regular files, where a short read means the end.
        if (leidos == 0 || total < n) {
            break;
        }
    }
    return total;
}

bool existe(const std::string& ruta) {
    struct stat st {};
    return ::stat(ruta.c_str(), &st) == 0;
}

std::string descripcion(int numero) {
    return std::strerror(numero);
}

} // namespace tessary::archivos
