#include "core/opening/EjecutorDeProcesos.hpp"

#include "core/text/Utf8.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

extern char** environ;

namespace tessary {

namespace {

std::unexpected<ErrorDeLanzamiento> fallo(int numero) {
    return std::unexpected(ErrorDeLanzamiento{numero, std::strerror(numero)});
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { cerrar(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    void cerrar() {
        if (fd_ >= 0) {
            // Retrying close after EINTR on Linux could close a descriptor
            // another thread has just been given, so it is called once.
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

class Acciones {
public:
    Acciones() { error_ = posix_spawn_file_actions_init(&fa_); }
    ~Acciones() {
        if (error_ == 0) {
            posix_spawn_file_actions_destroy(&fa_);
        }
    }
    Acciones(const Acciones&) = delete;
    Acciones& operator=(const Acciones&) = delete;

    int error() const { return error_; }
    posix_spawn_file_actions_t* get() { return &fa_; }

private:
    posix_spawn_file_actions_t fa_;
    int error_;
};

class Atributos {
public:
    Atributos() { error_ = posix_spawnattr_init(&attr_); }
    ~Atributos() {
        if (error_ == 0) {
            posix_spawnattr_destroy(&attr_);
        }
    }
    Atributos(const Atributos&) = delete;
    Atributos& operator=(const Atributos&) = delete;

    int error() const { return error_; }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
    int error_;
};

int prepararAcciones(posix_spawn_file_actions_t* fa, int escritura) {
    // Both streams go into the same pipe so the caller sees them interleaved
    // exactly as the child wrote them.
    if (int e = posix_spawn_file_actions_adddup2(fa, escritura, STDOUT_FILENO); e != 0) {
        return e;
    }
    if (int e = posix_spawn_file_actions_adddup2(fa, escritura, STDERR_FILENO); e != 0) {
        return e;
    }
    // O_CLOEXEC only covers descriptors opened with it; anything another part
    // of the process opened without it must not reach the child either.
    return posix_spawn_file_actions_addclosefrom_np(fa, 3);
}

int prepararAtributos(posix_spawnattr_t* attr) {
    // The child should behave as one started from a shell, whatever mask or
    // SIGPIPE disposition this process runs with.
    sigset_t vacio;
    sigemptyset(&vacio);
    sigset_t porDefecto;
    sigemptyset(&porDefecto);
    sigaddset(&porDefecto, SIGPIPE);
    if (int e = posix_spawnattr_setsigmask(attr, &vacio); e != 0) {
        return e;
    }
    if (int e = posix_spawnattr_setsigdefault(attr, &porDefecto); e != 0) {
        return e;
    }
    return posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

} // namespace

std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
EjecutorDeProcesos::correr(const std::string& ejecutable,
                           const std::vector<std::string>& args) const {
    int extremos[2];
    if (::pipe2(extremos, O_CLOEXEC) != 0) {
        return fallo(errno);
    }
    Descriptor lectura(extremos[0]);
    Descriptor escritura(extremos[1]);

    Acciones acciones;
    if (acciones.error() != 0) {
        return fallo(acciones.error());
    }
    if (int e = prepararAcciones(acciones.get(), escritura.get()); e != 0) {
        return fallo(e);
    }
    Atributos atributos;
    if (atributos.error() != 0) {
        return fallo(atributos.error());
    }
    if (int e = prepararAtributos(atributos.get()); e != 0) {
        return fallo(e);
    }

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(ejecutable.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    // glibc reports a failed exec (missing file, no permission, bad format)
    // here, as the return value, not as an exit status of the child.
    if (int e = ::posix_spawn(&pid, ejecutable.c_str(), acciones.get(), atributos.get(),
                              argv.data(), environ);
        e != 0) {
        return fallo(e);
    }

    // Without closing our copy the pipe would never reach end of file.
    escritura.cerrar();

    // Read to end of file before waiting: a child writing more than the pipe
    // holds would otherwise never exit. End of file comes only when every
    // holder of the write end, background grandchildren included, has let go.
    std::string bytes;
    constexpr std::size_t bloque = 64 * 1024;
    for (;;) {
        const std::size_t antes = bytes.size();
        bytes.resize(antes + bloque);
        const ssize_t n = ::read(lectura.get(), bytes.data() + antes, bloque);
        if (n < 0 && errno == EINTR) {
            bytes.resize(antes);
            continue;
        }
        bytes.resize(antes + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) {
            // On a read error the child is still reaped; what was read is kept.
            break;
        }
    }
    lectura.cerrar();

    int estado = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &estado, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        // ECHILD: the process ignores SIGCHLD, so the child was reaped by the
        // kernel and its status is gone.
        return fallo(errno);
    }

    ResultadoDeEjecucion resultado;
    resultado.codigo = WIFSIGNALED(estado) ? WTERMSIG(estado) : WEXITSTATUS(estado);
    resultado.salida =
        texto::esUtf8Valido(bytes) ? std::move(bytes) : texto::reemplazarInvalidos(bytes);
    return resultado;
}

} // namespace tessary
