/*
 * Opens, reads and classifies files, returning failures as values. abrirRegular adds a type check
 * to abrirParaLeer, and the two read loops work on a bare descriptor. One int carries two kinds of
 * error: an errno, or a negative code that noEsRegular derives from a position in `tipos` and
 * descripcion turns back into words. Opens and reads go through the replaceable table of
 * llamadas(); stat, fstat and close go straight to the system.
 */
#include "core/platform/Archivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tessary::archivos {

namespace {
int abrirDelSistema(const char* ruta, int banderas) {
    return ::open(ruta, banderas);
}
int accesoDelSistema(const char* ruta, int modo) {
    return ::faccessat(AT_FDCWD, ruta, modo, AT_EACCESS);
}

// The kinds noEsRegular names, in the order of their codes.
constexpr std::array<std::pair<mode_t, const char*>, 4> tipos{{
    {S_IFIFO, "Not a regular file (a FIFO)"},
    {S_IFCHR, "Not a regular file (a character device)"},
    {S_IFBLK, "Not a regular file (a block device)"},
    {S_IFSOCK, "Not a regular file (a socket)"},
}};
// The four entries take -1 to -4, so every other type gets -5.
constexpr int otroTipo = -static_cast<int>(tipos.size()) - 1;
} // namespace

Llamadas llamadasDelSistema() {
    return Llamadas{&abrirDelSistema, &::read, &::pread, &accesoDelSistema};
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
        // The source gives up the descriptor, or its destructor would close the one now owned
        // here.
        o.fd_ = -1;
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int Descriptor::cerrar() {
    const int r = ::close(fd_);
    // Cleared even when close fails, so that the destructor does not close the same number again
    // after it may have been reused.
    fd_ = -1;
    return r;
}

int noEsRegular(mode_t tipo) {
    for (std::size_t i = 0; i < tipos.size(); ++i) {
        if ((tipo & S_IFMT) == tipos[i].first) {
            return -static_cast<int>(i) - 1;
        }
    }
    return otroTipo;
}

std::expected<Descriptor, int> abrirParaLeer(const std::string& ruta) {
    const int fd = llamadas().abrir(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::unexpected(errno);
    }
    return Descriptor(fd);
}

std::expected<Descriptor, int> abrirRegular(const std::string& ruta) {
    auto d = abrirParaLeer(ruta);
    if (!d) {
        const int err = d.error();
        // A socket cannot be opened at all; say what it is rather than ENXIO.
        struct stat st {};
        if (err == ENXIO && ::stat(ruta.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            return std::unexpected(noEsRegular(st.st_mode));
        }
        return std::unexpected(err);
    }
    struct stat st {};
    // The type is asked of the open descriptor, not of the path, so it is that of the file to be
    // read even if the path is replaced meanwhile.
    if (::fstat(d->get(), &st) != 0) {
        return std::unexpected(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return std::unexpected(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(noEsRegular(st.st_mode));
    }
    return d;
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
        // A short read is not the end here: given 60 of 100 bytes, the loop asks for the other 40
        // and stops early only on 0 or an error.
        total += static_cast<std::size_t>(r);
    }
    return total;
}

std::expected<std::size_t, int> leerCompletoEn(int fd, char* destino, std::size_t n,
                                               off_t posicion) {
    std::size_t total = 0;
    // Only an interrupted call goes round again: a successful read either fills the buffer or
    // leaves through the break below.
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

bool falta(const std::string& ruta) {
    struct stat st {};
    return ::stat(ruta.c_str(), &st) != 0 && errno == ENOENT;
}

std::string descripcion(int numero) {
    if (numero < 0) {
        // Undoes noEsRegular: -1 gives index 0, the FIFO, while -5 gives 4, past the table, and so
        // the general text.
        const auto i = static_cast<std::size_t>(-numero - 1);
        return i < tipos.size() ? tipos[i].second : "Not a regular file";
    }
    return std::strerror(numero);
}

} // namespace tessary::archivos
