#include "core/processes/EjecutorDesprendido.hpp"

#include "core/platform/Archivos.hpp"
#include "core/processes/InicioDeProcesos.hpp"
#include "core/text/Utf8.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessary {

using procesos::fallo;

namespace {

// What the watcher learns, shared with the caller for as long as either needs it.
struct Vigilancia {
    std::mutex m;
    std::condition_variable cv;
    pid_t pid = 0; // set once the child is started; -1: it never was
    bool termino = false;
    int estado = 0;
    int error = 0;
    // Output is kept while the caller waits, up to the limit; after that it
    // is read and dropped, so a terminal that writes for hours costs nothing.
    bool atento = true;
    std::string salida;
};

// A descriptor of 3 or more: a pipe end on 0, 1 or 2 (one of our standard
// streams being closed) would be undone by the child's own redirections.
int porEncimaDeLosEstandares(int fd) {
    if (fd < 0 || fd >= 3) {
        return fd;
    }
    const int alto = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int e = errno;
    ::close(fd);
    errno = e;
    return alto;
}

void guardar(Vigilancia& v, const char* bytes, std::size_t n) {
    std::lock_guard<std::mutex> l(v.m);
    if (v.atento && v.salida.size() < EjecutorDesprendido::maximoDeSalida) {
        v.salida.append(bytes, std::min(n, EjecutorDesprendido::maximoDeSalida - v.salida.size()));
    }
}

// Reads what is in the pipe now; false at end of file or on an error.
bool leerLoQueHay(int fd, Vigilancia& v) {
    char bloque[16384];
    for (;;) {
        const ssize_t n = ::read(fd, bloque, sizeof bloque);
        if (n > 0) {
            guardar(v, bloque, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Reads the child's output until every holder has closed it and reaps the
// child when it ends, whichever comes first. A pidfd says when it ends; a
// kernel without one is asked every tenth of a second.
void vigilar(archivos::Descriptor lectura, const std::shared_ptr<Vigilancia>& v) {
    pid_t pid;
    {
        std::unique_lock<std::mutex> l(v->m);
        v->cv.wait(l, [&] { return v->pid != 0; });
        pid = v->pid;
    }
    if (pid < 0) {
        return;
    }
    archivos::Descriptor alFin(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool abierta = true;
    bool vivo = true;
    while (abierta || vivo) {
        pollfd fds[2];
        nfds_t n = 0;
        if (abierta) {
            fds[n++] = {lectura.get(), POLLIN, 0};
        }
        const nfds_t delFin = n;
        if (vivo && alFin.get() >= 0) {
            fds[n++] = {alFin.get(), POLLIN, 0};
        }
        const int espera = vivo && alFin.get() < 0 ? 100 : -1;
        if (::poll(fds, n, espera) < 0 && errno != EINTR) {
            // Nothing sensible is left to wait on: reap it blocking.
            abierta = false;
        }
        if (abierta && fds[0].revents != 0 && !leerLoQueHay(lectura.get(), *v)) {
            abierta = false;
        }
        if (!vivo) {
            continue;
        }
        if (alFin.get() >= 0 && abierta && fds[delFin].revents == 0) {
            continue;
        }
        int estado = 0;
        const pid_t r = ::waitpid(pid, &estado, abierta ? WNOHANG : 0);
        if (r == 0 || (r < 0 && errno == EINTR)) {
            continue;
        }
        // What it wrote before it ended comes with its status.
        if (abierta && !leerLoQueHay(lectura.get(), *v)) {
            abierta = false;
        }
        {
            std::lock_guard<std::mutex> l(v->m);
            v->termino = true;
            v->estado = estado;
            v->error = r < 0 ? errno : 0;
        }
        v->cv.notify_all();
        vivo = false;
    }
}

// Without a thread to spare: the output goes nowhere and the end is looked
// for only while the caller waits. A child that outlives the wait cannot be
// reaped, which beats blocking for as long as its window stays open.
std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
sinHilo(const std::string& ejecutable, const std::vector<std::string>& args,
        std::chrono::milliseconds espera, bool esVentana) {
    archivos::Descriptor nulo(porEncimaDeLosEstandares(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
    if (nulo.get() < 0) {
        return fallo(errno);
    }
    const auto pid = procesos::iniciar(ejecutable, args, {nulo.get(), true});
    if (!pid) {
        return fallo(pid.error());
    }
    const auto limite = std::chrono::steady_clock::now() + espera;
    for (;;) {
        int estado = 0;
        const pid_t r = ::waitpid(*pid, &estado, WNOHANG);
        if (r == *pid) {
            return ResultadoDeEjecucion{procesos::codigoDe(estado), "", procesos::senalDe(estado)};
        }
        if (r < 0 && errno != EINTR) {
            return fallo(errno);
        }
        if (std::chrono::steady_clock::now() >= limite) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (esVentana) {
        return ResultadoDeEjecucion{};
    }
    ::kill(-*pid, SIGKILL);
    while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return procesos::sinRespuesta(ejecutable, espera);
}

} // namespace

std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
EjecutorDesprendido::correr(const std::string& ejecutable,
                            const std::vector<std::string>& args) const {
    return ejecutar(ejecutable, args, false);
}

std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
EjecutorDesprendido::lanzarVentana(const std::string& ejecutable,
                                   const std::vector<std::string>& args) const {
    return ejecutar(ejecutable, args, true);
}

std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
EjecutorDesprendido::ejecutar(const std::string& ejecutable, const std::vector<std::string>& args,
                              bool esVentana) const {
    const auto espera = esVentana ? gracia_ : plazo_;
    int extremos[2];
    if (::pipe2(extremos, O_CLOEXEC) != 0) {
        return fallo(errno);
    }
    archivos::Descriptor lectura(porEncimaDeLosEstandares(extremos[0]));
    archivos::Descriptor escritura(porEncimaDeLosEstandares(extremos[1]));
    if (lectura.get() < 0 || escritura.get() < 0) {
        return fallo(errno);
    }
    // Only our end: the child's writes must block, never fail, when it is full.
    ::fcntl(lectura.get(), F_SETFL, ::fcntl(lectura.get(), F_GETFL) | O_NONBLOCK);

    // The watcher comes first, so that a child is never started without one.
    auto v = std::make_shared<Vigilancia>();
    try {
        std::thread(vigilar, std::move(lectura), v).detach();
    } catch (const std::system_error&) {
        return sinHilo(ejecutable, args, espera, esVentana);
    }

    const auto lanzado = procesos::iniciar(ejecutable, args, {escritura.get(), true});
    {
        std::lock_guard<std::mutex> l(v->m);
        v->pid = lanzado ? *lanzado : -1;
    }
    v->cv.notify_all();
    if (!lanzado) {
        return fallo(lanzado.error());
    }
    // Without closing our copy the pipe would never reach end of file.
    escritura = archivos::Descriptor();

    std::unique_lock<std::mutex> l(v->m);
    const bool termino = v->cv.wait_for(l, espera, [&] { return v->termino; });
    v->atento = false;
    if (!termino && !esVentana) {
        l.unlock();
        // The whole group: a helper's own children go with it.
        ::kill(-*lanzado, SIGKILL);
        return procesos::sinRespuesta(ejecutable, espera);
    }
    if (termino && v->error != 0) {
        // ECHILD: SIGCHLD is ignored, so the status is gone.
        return fallo(v->error);
    }
    ResultadoDeEjecucion resultado;
    if (termino) {
        resultado.codigo = procesos::codigoDe(v->estado);
        resultado.senal = procesos::senalDe(v->estado);
    }
    resultado.salida = texto::esUtf8Valido(v->salida) ? std::move(v->salida)
                                                      : texto::reemplazarInvalidos(v->salida);
    return resultado;
}

} // namespace tessary
