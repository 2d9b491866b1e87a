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

private:
    int fd_;
};

// Opens for reading only; never blocks on a FIFO, never becomes a controlling terminal.
// The error is the errno met.
std::expected<Descriptor, int> abrirParaLeer(const std::string& ruta);

// Reads until `n` bytes or end of file; retries when interrupted. The error is the errno met.
// The positioned form takes a short read as the end, as it is for regular files.
std::expected<std::size_t, int> leerCompleto(int fd, char* destino, std::size_t n);
std::expected<std::size_t, int> leerCompletoEn(int fd, char* destino, std::size_t n,
                                               off_t posicion);

// True when a file or directory is at the path (links followed, as a dangling one leads nowhere).
bool existe(const std::string& ruta);

// strerror's text for an errno.
std::string descripcion(int numero);

} // namespace tessary::archivos
