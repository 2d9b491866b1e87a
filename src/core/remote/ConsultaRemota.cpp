/*
 * Runs the local ssh as a child process, collects its two output streams under a deadline and
 * turns the outcome into a parsed listing or a one-line reason. consultarMaquina checks the
 * destination before it creates anything, starts ssh on two pipes, reads both in one poll loop and
 * reaps the child. Only then does it judge the result: first a stop of its own, then a signal,
 * then the exit status through porQueFallo, and last the text through leerListado. Each of these
 * tests relies on the earlier ones having passed. consultarMaquinas does the same on one thread
 * per destination, with the options and the callback shared between them.
 */
#include "core/remote/ConsultaRemota.hpp"

#include "core/opening/Comillas.hpp"
#include "core/platform/Archivos.hpp"
#include "core/platform/Posix.hpp"
#include "core/processes/InicioDeProcesos.hpp"
#include "core/remote/Destino.hpp"
#include "core/text/Blancos.hpp"
#include "core/text/Controles.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tessary::remoto {

namespace {

// Enough for every line ssh and a shell print when they fail.
constexpr std::size_t maximoDeErrores = 64 * 1024;
constexpr std::size_t largoDeLinea = 300;

// The last line that says something, without controls, cut short.
std::string ultimaLinea(std::string_view errores) {
    // Keeps the latest line that is not blank, so empty lines at the end do not hide the message.
    // A text with nothing but blanks gives an empty string.
    std::string_view ultima;
    while (!errores.empty()) {
        const auto fin = std::min(errores.find('\n'), errores.size());
        const std::string_view l = texto::recortarBlancos(errores.substr(0, fin));
        if (!l.empty()) {
            ultima = l;
        }
        // The last line may lack its '\n'; fin is then the size, and fin + 1 would pass the end
        // without this min.
        errores.remove_prefix(std::min(fin + 1, errores.size()));
    }
    std::string r = texto::sinControles(ultima);
    if (r.size() > largoDeLinea) {
        // The limit counts bytes, so it may fall inside a UTF-8 character. Continuation bytes have
        // the form 10xxxxxx; stepping back over them drops the split character whole. With a
        // two-byte character at bytes 299 and 300, r[300] is a continuation byte and the cut moves
        // to 299.
        std::size_t corte = largoDeLinea;
        while (corte > 0 && (static_cast<unsigned char>(r[corte]) & 0xC0) == 0x80) {
            --corte;
        }
        r.resize(corte);
        r += "…";
    }
    return r;
}

bool contiene(std::string_view texto, std::string_view que) {
    return texto.find(que) != std::string_view::npos;
}

std::string otraRespuesta(const std::string& destino, std::string_view detalle) {
    return destino + ": answered something else than a session list (" + std::string(detalle) +
           "); is " + std::string(programaRemoto) + " there Tessary's?";
}

} // namespace

// The first match wins. The shells' messages are looked for under every status but 0, because not
// every shell ends with 127 when it cannot find a command.
std::optional<std::string> porQueFallo(const std::string& destino, int codigo,
                                       std::string_view errores) {
    if (codigo == 0) {
        return std::nullopt;
    }
    const std::string linea = ultimaLinea(errores);
    const std::string programa(programaRemoto);
    // What sh, bash, dash, zsh, fish and csh say of a command they cannot find.
    if (codigo == 127 || codigo == 126 || contiene(errores, programa + ": command not found") ||
        contiene(errores, programa + ": not found") ||
        contiene(errores, programa + ": Command not found") ||
        contiene(errores, "Unknown command: " + programa)) {
        return destino + ": has no " + programa + " (" + linea +
               "); install Tessary there, on the PATH that `ssh " + destino + " " + programa +
               "` finds";
    }
    // ssh exits with 255 for an error of its own and otherwise with the status of the remote
    // command. Its errors are told apart by their text; one that fits neither group below is shown
    // as ssh wrote it.
    if (codigo == 255) {
        if (contiene(errores, "Host key verification failed") ||
            contiene(errores, "REMOTE HOST IDENTIFICATION HAS CHANGED") ||
            contiene(errores, "host key is known")) {
            return destino +
                   ": cannot connect: ssh does not know or no longer trusts its host key (" +
                   linea + "); run `ssh " + destino + "` once in a terminal to check it";
        }
        if (contiene(errores, "Permission denied") ||
            contiene(errores, "Too many authentication failures") ||
            contiene(errores, "passphrase")) {
            return destino +
                   ": asks for a password or a key passphrase, which Tessary never types (" +
                   linea + "); use a key without a passphrase prompt: load it with ssh-add, " +
                   "or copy it there with ssh-copy-id";
        }
        return destino + ": cannot connect (" + (linea.empty() ? "ssh said nothing" : linea) + ")";
    }
    // The command did run at the other end but failed in a way not known here. Status 2 without
    // any text gives "exit status 2: no message" as the detail.
    return otraRespuesta(destino, "exit status " + std::to_string(codigo) + ": " +
                                      (linea.empty() ? "no message" : linea));
}

// Gives a line for 0 too ("0 problems"), so whether there is anything to show is for the caller to
// decide.
std::string lineaDeProblemas(const std::string& destino, std::size_t problemas) {
    return destino + ": met " + std::to_string(problemas) +
           (problemas == 1 ? " problem" : " problems") + " reading its Claude Code state; `ssh " +
           destino + " " + std::string(programaRemoto) + " list` shows them";
}

ConsultaDeMaquina consultarMaquina(const std::string& destino, const OpcionesDeConsulta& opciones) {
    using reloj = std::chrono::steady_clock;
    // Taken before the checks and the start of ssh, so both the deadline and the reported duration
    // include them.
    const auto inicio = reloj::now();
    ConsultaDeMaquina r{destino, std::unexpected(std::string()), {}};
    // Every way out goes through here, which is how a failure gets its duration too. It moves r
    // out, so it can run only once per query.
    const auto terminar = [&](std::expected<ListadoRemoto, std::string> listado) {
        r.listado = std::move(listado);
        r.duracion = std::chrono::duration_cast<std::chrono::milliseconds>(reloj::now() - inicio);
        return std::move(r);
    };
    if (auto motivo = motivoContraDestino(destino)) {
        return terminar(std::unexpected(destino + ": " + *motivo));
    }
    const std::optional<std::string> ssh = opciones.ssh ? opciones.ssh : sshDelPath();
    if (!ssh) {
        return terminar(std::unexpected(destino + ": cannot connect: there is no ssh on PATH "
                                                  "(Debian's package openssh-client)"));
    }

    // Two pipes, because the answer must stay pure JSON while ssh's messages are needed apart to
    // explain a failure. Each pair is handed to Descriptor at once, before a later step can fail
    // and return.
    int salida[2];
    int errores[2];
    if (posix::tuberiaSinHerencia(salida) != 0) {
        return terminar(std::unexpected(destino + ": cannot start ssh: " + std::strerror(errno)));
    }
    archivos::Descriptor leerSalida(salida[0]), escribirSalida(salida[1]);
    if (posix::tuberiaSinHerencia(errores) != 0) {
        return terminar(std::unexpected(destino + ": cannot start ssh: " + std::strerror(errno)));
    }
    archivos::Descriptor leerErrores(errores[0]), escribirErrores(errores[1]);
    // A session of its own: no terminal to ask on, and one process group to
    // stop whatever ssh started (a ProxyCommand, a jump host's ssh).
    const auto pid = procesos::iniciar(*ssh, argumentosDeListado(destino),
                                       {escribirSalida.get(), true, escribirErrores.get()});
    if (!pid) {
        return terminar(std::unexpected(destino + ": cannot start " + *ssh + ": " +
                                        std::strerror(pid.error())));
    }
    // A pipe reports its end only when every write end is closed. Were the parent to keep its own
    // copies, read would not return 0 after ssh ends and each query would last until the deadline.
    escribirSalida = archivos::Descriptor();
    escribirErrores = archivos::Descriptor();

    const auto limite = inicio + opciones.plazo;
    std::string respuesta;
    std::string diagnostico;
    bool abiertos[2] = {true, true};
    std::optional<std::string> corte;
    char bloque[64 * 1024];
    // Ends when both pipes have reached their end or when corte holds a reason to stop ssh.
    // Reading both together keeps ssh from blocking on one full pipe while this side waits on the
    // other.
    while ((abiertos[0] || abiertos[1]) && !corte) {
        // Rounded up: with 0.4 ms left, poll waits 1 ms. Rounding down would give 0 and report the
        // deadline before it is reached.
        const auto queda =
            std::chrono::ceil<std::chrono::milliseconds>(limite - reloj::now()).count();
        if (queda <= 0) {
            corte = destino + ": cannot connect: no answer within " +
                    std::to_string(opciones.plazo.count() / 1000) + " s, so ssh was stopped";
            break;
        }
        // poll skips a negative descriptor and leaves its revents at 0, so a pipe already at its
        // end neither wakes the loop nor is read again.
        pollfd p[2] = {{abiertos[0] ? leerSalida.get() : -1, POLLIN, 0},
                       {abiertos[1] ? leerErrores.get() : -1, POLLIN, 0}};
        const int listos = ::poll(p, 2, static_cast<int>(queda));
        if (listos < 0) {
            if (errno == EINTR) {
                continue;
            }
            corte = destino + ": cannot read what ssh answers: " + std::strerror(errno);
            break;
        }
        // When poll times out both revents are 0, nothing is read, and the next turn finds the
        // deadline passed. Any event leads to a read, including a hang-up without POLLIN, since
        // that read is what reports the end.
        for (int k = 0; k < 2; ++k) {
            if (!abiertos[k] || p[k].revents == 0) {
                continue;
            }
            const ssize_t n =
                ::read(k == 0 ? leerSalida.get() : leerErrores.get(), bloque, sizeof bloque);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                abiertos[k] = false;
                continue;
            }
            std::string& destinoDeBytes = k == 0 ? respuesta : diagnostico;
            const std::size_t tope = k == 0 ? maximoDeRespuesta : maximoDeErrores;
            // Stores at most tope + 1 bytes; the extra byte is what lets the answer be seen to
            // exceed its limit. For diagnostico the limit is 65536: with 65500 bytes held and 100
            // read, 37 are kept. Later bytes are still read but dropped, so a talkative ssh does
            // not block.
            const std::size_t cabe = std::min<std::size_t>(
                static_cast<std::size_t>(n), tope + 1 - std::min(tope + 1, destinoDeBytes.size()));
            destinoDeBytes.append(bloque, cabe);
            if (k == 0 && respuesta.size() > maximoDeRespuesta) {
                corte = otraRespuesta(
                    destino, "more than " + std::to_string(maximoDeRespuesta >> 20) + " MiB");
            }
        }
    }
    if (corte) {
        // The whole group: ssh and whatever it started.
        ::kill(-*pid, SIGKILL);
    }
    // Reaps the child on the stopped path as well, which is why corte is returned only afterwards;
    // otherwise a zombie would remain. A wait interrupted by a signal is repeated.
    int estado = 0;
    while (::waitpid(*pid, &estado, 0) < 0 && errno == EINTR) {
    }
    if (corte) {
        return terminar(std::unexpected(std::move(*corte)));
    }
    // codigoDe gives a plain number for both kinds of ending, so 15 could be an exit status or a
    // signal. WIFSIGNALED must settle that before porQueFallo reads the number as a status.
    const int codigo = procesos::codigoDe(estado);
    if (WIFSIGNALED(estado)) {
        return terminar(std::unexpected(destino + ": cannot connect: ssh was ended by signal " +
                                        std::to_string(codigo)));
    }
    if (auto fallo = porQueFallo(destino, codigo, diagnostico)) {
        return terminar(std::unexpected(std::move(*fallo)));
    }
    // Reached only with status 0, so whatever ssh wrote to standard error is ignored here.
    // leerListado's reason lacks the machine's name, which otraRespuesta adds.
    auto listado = leerListado(respuesta, destino);
    if (!listado) {
        return terminar(std::unexpected(otraRespuesta(destino, listado.error())));
    }
    return terminar(std::move(*listado));
}

// The jthreads join when hilos is destroyed at the end of the function, so the references to
// alLlegar and opciones outlive every use. A destination listed twice is asked twice, and an empty
// list returns without a call. An exception that leaves alLlegar ends the program, as it does in
// any thread.
void consultarMaquinas(const std::vector<std::string>& destinos, const OpcionesDeConsulta& opciones,
                       const std::function<void(ConsultaDeMaquina)>& alLlegar) {
    std::vector<std::jthread> hilos;
    hilos.reserve(destinos.size());
    for (const auto& d : destinos) {
        hilos.emplace_back([&alLlegar, &opciones, d] { alLlegar(consultarMaquina(d, opciones)); });
    }
}

} // namespace tessary::remoto
