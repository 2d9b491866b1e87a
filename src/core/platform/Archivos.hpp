#pragma once
// Thin layer over the file system calls the index makes, so that tests can
// make a read fail where no real file would (root reads files whatever their mode).

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <string>

namespace tessary::archivos {

struct Llamadas {
    int (*abrir)(const char* ruta, int banderas);
    ssize_t (*leer)(int fd, void* destino, std::size_t n);
    ssize_t (*leerEn)(int fd, void* destino, std::size_t n, off_t posicion);
    // access(2), against the effective ids: as root a mode does not deny it.
    int (*acceso)(const char* ruta, int modo);
};

// The calls in use; tests swap them and put them back. The index makes them
// from several threads at once (transcripts are read in parallel), so a
// replacement must be safe to call concurrently, and must not be swapped
// while an index is being built.
Llamadas& llamadas();
Llamadas llamadasDelSistema();

// An open file descriptor, closed when it goes away; an error while closing is ignored.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Descriptor& operator=(Descriptor&& o) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    // Closes now and says how that went: closing reports the errors of
    // delayed writes, so a write checks it.
    int cerrar();

private:
    int fd_;
};

// Opens for reading only; never blocks on a FIFO, never becomes a controlling terminal.
// The error is the errno met.
std::expected<Descriptor, int> abrirParaLeer(const std::string& ruta);

// Opens a regular file for reading only (a link to one is followed). Anything
// else is refused before a byte is read: a device can give bytes without end
// and a FIFO can block. A directory gives EISDIR, a FIFO, device or socket
// noEsRegular(its type); any other error is the errno met.
std::expected<Descriptor, int> abrirRegular(const std::string& ruta);

// The error for a file of this type that is not a regular file: negative, so
// it never meets an errno; descripcion() names the type.
int noEsRegular(mode_t tipo);

// Reads until `n` bytes or end of file; retries when interrupted. The error is the errno met.
// The positioned form takes a short read as the end, as it is for regular files.
std::expected<std::size_t, int> leerCompleto(int fd, char* destino, std::size_t n);
std::expected<std::size_t, int> leerCompletoEn(int fd, char* destino, std::size_t n,
                                               off_t posicion);

// True when a file or directory is at the path (links followed, as a dangling one leads nowhere).
bool existe(const std::string& ruta);

// True when nothing is at the path: no entry, or a link that leads nowhere.
// A directory on the way that cannot be searched, or is not one, is not an
// absence: opening the path then says what it is.
bool falta(const std::string& ruta);

// strerror's text for an errno; for noEsRegular's errors, the file's type.
std::string descripcion(int numero);

} // namespace tessary::archivos
