#include "core/processes/EjecutorDeProcesos.hpp"

#include "core/platform/Archivos.hpp"
#include "core/platform/Posix.hpp"
#include "core/processes/InicioDeProcesos.hpp"
#include "core/text/Utf8.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace tessary {

using procesos::fallo;

std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
EjecutorDeProcesos::correr(const std::string& ejecutable,
                           const std::vector<std::string>& args) const {
    int extremos[2];
    if (posix::tuberiaSinHerencia(extremos) != 0) {
        return fallo(errno);
    }
    archivos::Descriptor lectura(extremos[0]);
    archivos::Descriptor escritura(extremos[1]);

    const auto pid =
        procesos::iniciar(ejecutable, args, {.salida = escritura.get(), .grupoPropio = true});
    if (!pid) {
        return fallo(pid.error());
    }

    // Without closing our copy the pipe would never reach end of file.
    escritura = archivos::Descriptor();

    // Read to end of file before waiting: a child writing more than the pipe
    // holds would otherwise never exit. End of file comes only when every
    // holder of the write end, background grandchildren included, has let go.
    const auto limite = std::chrono::steady_clock::now() + plazo_;
    std::string bytes;
    constexpr std::size_t bloque = 64 * 1024;
    for (;;) {
        const auto queda =
            std::chrono::ceil<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        pollfd p{lectura.get(), POLLIN, 0};
        const int listo = queda.count() > 0 ? ::poll(&p, 1, static_cast<int>(queda.count())) : 0;
        if (listo < 0 && errno == EINTR) {
            continue;
        }
        if (listo == 0) {
            // A stopped tmux server, a hung osascript: end it, and whatever it
            // started, rather than wait for ever.
            ::kill(-*pid, SIGKILL);
            while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            return procesos::sinRespuesta(ejecutable, plazo_);
        }
        const std::size_t antes = bytes.size();
        bytes.resize(antes + bloque);
        const ssize_t n = listo < 0 ? -1 : ::read(lectura.get(), bytes.data() + antes, bloque);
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
    lectura = archivos::Descriptor();

    int estado = 0;
    pid_t r;
    do {
        r = ::waitpid(*pid, &estado, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        // ECHILD: the process ignores SIGCHLD, so the child was reaped by the
        // kernel and its status is gone.
        return fallo(errno);
    }

    ResultadoDeEjecucion resultado;
    resultado.codigo = procesos::codigoDe(estado);
    resultado.senal = procesos::senalDe(estado);
    resultado.salida =
        texto::esUtf8Valido(bytes) ? std::move(bytes) : texto::reemplazarInvalidos(bytes);
    return resultado;
}

} // namespace tessary
