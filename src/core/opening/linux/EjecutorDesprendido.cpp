#include "core/opening/linux/EjecutorDesprendido.hpp"

#include "core/opening/Lanzamiento.hpp"
#include "core/platform/Archivos.hpp"
#include "core/text/Utf8.hpp"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessary {

using lanzamiento::fallo;

namespace {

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

} // namespace

std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
EjecutorDesprendido::correr(const std::string& ejecutable,
                            const std::vector<std::string>& args) const {
    archivos::Descriptor salida(archivoAnonimo());
    if (salida.get() < 0) {
        return fallo(errno);
    }

    const auto lanzado = lanzamiento::lanzar(ejecutable, args, {salida.get(), true});
    if (!lanzado) {
        return fallo(lanzado.error());
    }
    const pid_t pid = *lanzado;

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
        resultado.codigo = lanzamiento::codigoDe(estado);
    }
    resultado.salida = leerTodo(salida.get());
    return resultado;
}

} // namespace tessary
