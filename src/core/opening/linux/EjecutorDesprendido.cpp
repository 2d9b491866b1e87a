#include "core/opening/linux/EjecutorDesprendido.hpp"

#include "core/text/Utf8.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace tessary {

namespace {

std::unexpected<ErrorDeLanzamiento> fallo(int numero) {
    return std::unexpected(ErrorDeLanzamiento{numero, std::strerror(numero)});
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// An unnamed file: it goes away with the last descriptor, the child's included.
int archivoAnonimo() {
    std::string dir = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t != nullptr && t[0] == '/') {
        dir = t;
    }
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without O_TMPFILE: a named file, unlinked at once.
        std::string plantilla = dir + "/tessary-XXXXXX";
        fd = ::mkostemp(plantilla.data(), O_CLOEXEC);
        if (fd >= 0) {
            ::unlink(plantilla.c_str());
        }
    }
    if (fd >= 0 && fd < 3) {
        // With a standard stream of ours closed the file could land on 0, 1
        // or 2, which the child's own streams are about to replace.
        const int alto = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        const int e = errno;
        ::close(fd);
        errno = e;
        fd = alto;
    }
    return fd;
}

std::string leerTodo(int fd) {
    std::string bytes;
    char bloque[16384];
    off_t posicion = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, bloque, sizeof bloque, posicion);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(bloque, static_cast<std::size_t>(n));
        posicion += n;
    }
    return texto::esUtf8Valido(bytes) ? bytes : texto::reemplazarInvalidos(bytes);
}

// What the reaper learns, shared with the caller for as long as either needs it.
struct Fin {
    std::mutex m;
    std::condition_variable cv;
    bool listo = false;
    int estado = 0;
    int error = 0;
};

void esperarFin(pid_t pid, const std::shared_ptr<Fin>& fin) {
    int estado = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &estado, 0);
    } while (r < 0 && errno == EINTR);
    const int error = r < 0 ? errno : 0;
    {
        std::lock_guard<std::mutex> l(fin->m);
        fin->listo = true;
        fin->estado = estado;
        fin->error = error;
    }
    fin->cv.notify_all();
}

int prepararAcciones(posix_spawn_file_actions_t* fa, int salida) {
    if (int e = posix_spawn_file_actions_addopen(fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        e != 0) {
        return e;
    }
    if (int e = posix_spawn_file_actions_adddup2(fa, salida, STDOUT_FILENO); e != 0) {
        return e;
    }
    if (int e = posix_spawn_file_actions_adddup2(fa, salida, STDERR_FILENO); e != 0) {
        return e;
    }
    return posix_spawn_file_actions_addclosefrom_np(fa, 3);
}

int prepararAtributos(posix_spawnattr_t* attr) {
    sigset_t vacio;
    sigemptyset(&vacio);
    // Every disposition we may have set (an ignored SIGINT, SIGHUP, SIGPIPE)
    // would otherwise reach the terminal and the shells it starts.
    sigset_t todas;
    sigfillset(&todas);
    sigdelset(&todas, SIGKILL);
    sigdelset(&todas, SIGSTOP);
    if (int e = posix_spawnattr_setsigmask(attr, &vacio); e != 0) {
        return e;
    }
    if (int e = posix_spawnattr_setsigdefault(attr, &todas); e != 0) {
        return e;
    }
    // Its own session: no signal meant for our terminal or process group
    // reaches it, and it keeps running when we end.
    return posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
}

} // namespace

std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
EjecutorDesprendido::correr(const std::string& ejecutable,
                            const std::vector<std::string>& args) const {
    Descriptor salida(archivoAnonimo());
    if (salida.get() < 0) {
        return fallo(errno);
    }

    posix_spawn_file_actions_t acciones;
    if (int e = posix_spawn_file_actions_init(&acciones); e != 0) {
        return fallo(e);
    }
    posix_spawnattr_t atributos;
    if (int e = posix_spawnattr_init(&atributos); e != 0) {
        posix_spawn_file_actions_destroy(&acciones);
        return fallo(e);
    }
    int e = prepararAcciones(&acciones, salida.get());
    if (e == 0) {
        e = prepararAtributos(&atributos);
    }

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(ejecutable.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (e == 0) {
        // glibc reports a failed exec here, as the return value.
        e = ::posix_spawn(&pid, ejecutable.c_str(), &acciones, &atributos, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    if (e != 0) {
        return fallo(e);
    }

    auto fin = std::make_shared<Fin>();
    bool conHilo = true;
    try {
        // The child may live for hours: a detached thread waits for it so that
        // it never stays a zombie, and tells us if it ends within the grace period.
        std::thread([pid, fin] { esperarFin(pid, fin); }).detach();
    } catch (const std::system_error&) {
        conHilo = false;
    }

    bool termino = false;
    int estado = 0;
    int error = 0;
    if (conHilo) {
        std::unique_lock<std::mutex> l(fin->m);
        termino = fin->cv.wait_for(l, gracia_, [&] { return fin->listo; });
        estado = fin->estado;
        error = fin->error;
    } else {
        // No thread to spare: look for the end during the grace period only.
        // A child that outlives it cannot be reaped, which beats blocking here
        // for as long as its window stays open.
        const auto limite = std::chrono::steady_clock::now() + gracia_;
        for (;;) {
            const pid_t r = ::waitpid(pid, &estado, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR)) {
                termino = true;
                error = r < 0 ? errno : 0;
                break;
            }
            if (std::chrono::steady_clock::now() >= limite) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    if (termino && error != 0) {
        // ECHILD: SIGCHLD is ignored, so the status is gone.
        return fallo(error);
    }
    ResultadoDeEjecucion resultado;
    if (termino) {
        resultado.codigo = WIFSIGNALED(estado) ? WTERMSIG(estado) : WEXITSTATUS(estado);
    }
    resultado.salida = leerTodo(salida.get());
    return resultado;
}

} // namespace tessary
