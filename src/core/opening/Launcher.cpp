#include "core/opening/Launcher.hpp"

#include "core/opening/Comillas.hpp"
#include "core/opening/Directorio.hpp"
#include "core/text/Blancos.hpp"

#include <charconv>
#include <utility>

namespace tessary {

namespace {

IndexError fallo(std::string mensaje) {
    return IndexError{IndexSource::launcher, std::move(mensaje)};
}

std::string decimal(std::int64_t n) {
    char cifras[24];
    const auto fin = std::to_chars(cifras, cifras + sizeof cifras, n).ptr;
    return std::string(cifras, fin);
}

std::string recortada(std::string_view texto) {
    const std::string_view r = texto::recortarBlancos(texto);
    return r.empty() ? std::string("(empty)") : std::string(r);
}

// A decimal signed 32-bit integer taking the whole text, else 0.
pid_t pidDe(std::string_view texto) {
    std::int32_t n = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
    if (error != std::errc{} || fin != texto.data() + texto.size()) {
        return 0;
    }
    return static_cast<pid_t>(n);
}

} // namespace

std::expected<std::optional<TerminalCompartida>, FalloDeApertura>
BuscadorPorPs::buscar(pid_t pid, const ListaDeTerminales& conocidas,
                      const Ejecutor& ejecutor) const {
    pid_t actual = pid;
    for (int consultas = 0; consultas < maximoDeConsultas;) {
        auto r = ejecutor.correr(rutaPs_, {"-o", "ppid=,comm=", "-p", decimal(actual)});
        if (!r) {
            return std::unexpected(FalloDeApertura(std::move(r.error())));
        }
        if (r->codigo != 0) {
            return std::nullopt;
        }
        const std::string_view linea = texto::recortarBlancos(r->salida);
        if (linea.empty()) {
            return std::nullopt;
        }
        ++consultas;
        const std::size_t blanco = texto::primerBlanco(linea);
        if (blanco == std::string_view::npos) {
            return std::nullopt;
        }
        const pid_t padre = pidDe(linea.substr(0, blanco));
        const ProcesoObservado proceso{actual,
                                       std::string(texto::recortarBlancos(linea.substr(blanco)))};
        for (const auto& t : conocidas) {
            if (t->hospeda(proceso)) {
                return t;
            }
        }
        if (padre <= 1) {
            return std::nullopt;
        }
        actual = padre;
    }
    return std::nullopt;
}

Launcher::Launcher(TerminalCompartida terminal, const Ejecutor& ejecutor, std::string rutaPs,
                   ListaDeTerminales conocidas, std::shared_ptr<const BuscadorDeAnfitrion> buscador,
                   Textos textos)
    : terminal_(std::move(terminal)), ejecutor_(ejecutor), rutaPs_(std::move(rutaPs)),
      conocidas_(std::move(conocidas)),
      buscador_(buscador ? std::move(buscador) : std::make_shared<const BuscadorPorPs>(rutaPs_)),
      textos_(std::move(textos)) {}

std::expected<PlanDeApertura, FalloDeApertura> Launcher::plan(const Session& sesion) const {
    // Checked first, for running sessions too: nothing can be done without it.
    if (!sesion.sessionId) {
        return std::unexpected(fallo("the Claude session in " + sesion.cwd +
                                     " has no sessionId; `claude -r` needs it"));
    }
    if (sesion.liveState == LiveState::dead) {
        return planParaReanudar(sesion, *sesion.sessionId);
    }
    return planParaSesionViva(sesion, *sesion.sessionId);
}

std::expected<PlanDeApertura, FalloDeApertura>
Launcher::planParaReanudar(const Session& sesion, const std::string& sessionId) const {
    // The id and the directory come from files anyone can write into (an
    // unpacked archive, a cloned repository): refused here when no terminal
    // could be handed them safely.
    if (!esIdDeSesionSeguro(sessionId)) {
        return std::unexpected(fallo("the Claude session in " + sesion.cwd + " has the sessionId " +
                                     sessionId +
                                     ", which holds something other than letters, digits, '-', "
                                     "'_' and '.'; it is not resumed"));
    }
    if (sesion.cwd.find('\0') != std::string::npos) {
        return std::unexpected(fallo("the directory of the Claude session " + sessionId +
                                     " holds a NUL character; no program can be started there"));
    }
    // The history's directory is not checked when it is read, and a word
    // such as "-P" after `cd` would be taken as an option, not a place.
    if (!sesion.cwd.starts_with('/')) {
        return std::unexpected(fallo("the Claude session in " + sesion.cwd +
                                     " cannot be resumed: its directory is not an absolute "
                                     "path"));
    }
    if (auto motivo = terminal_->motivoParaNoAbrir(sesion.cwd)) {
        // A directory that is gone (the adapter's reason is the English text
        // of it) is said in the user's language.
        if (const auto falta = faltaDeDirectorio(sesion.cwd);
            falta && motivo == directorioQueFalta(sesion.cwd)) {
            motivo =
                textos_.directorioQueFalta(sesion.cwd, *falta == FaltaDeDirectorio::noEsDirectorio);
        }
        return std::unexpected(fallo(std::move(*motivo)));
    }
    return terminal_->planParaReanudar(sesion);
}

std::expected<PlanDeApertura, FalloDeApertura>
Launcher::planParaSesionViva(const Session& sesion, const std::string& sessionId) const {
    if (!sesion.pid) {
        return std::unexpected(fallo("the live session " + sessionId +
                                     " has no pid; without a pid its tty cannot be resolved"));
    }
    const pid_t pid = static_cast<pid_t>(*sesion.pid);
    auto tty = ttyDe(pid);
    if (!tty) {
        return std::unexpected(std::move(tty.error()));
    }
    if (!*tty) {
        return PlanDeApertura::sinEnfoque(std::nullopt);
    }
    TerminalCompartida anfitrion = terminal_;
    // Not finding the host is no failure: the resolved terminal is the best
    // guess. A program that did not answer (a stopped tmux server) is, or the
    // user would be told that the terminal cannot focus instead.
    auto encontrado = buscador_->buscar(pid, conocidas_, ejecutor_);
    if (encontrado && *encontrado) {
        anfitrion = std::move(**encontrado);
    } else if (!encontrado) {
        const auto* e = std::get_if<ErrorDeLanzamiento>(&encontrado.error());
        if (e != nullptr && e->sinRespuesta) {
            return std::unexpected(std::move(encontrado.error()));
        }
    }
    if (!anfitrion->puedeEnfocar()) {
        return PlanDeApertura::sinEnfoque(**tty);
    }
    return anfitrion->planParaEnfocarSesion(SesionViva{pid, **tty});
}

std::expected<std::optional<std::string>, FalloDeApertura> Launcher::ttyDe(pid_t pid) const {
    auto r = ejecutor_.correr(rutaPs_, {"-o", "tty=", "-p", decimal(pid)});
    if (!r) {
        return std::unexpected(FalloDeApertura(std::move(r.error())));
    }
    if (r->codigo != 0) {
        return std::unexpected(fallo("ps could not resolve the tty of pid " + decimal(pid) +
                                     ": exit code " + decimal(r->codigo) +
                                     ", output: " + recortada(r->salida)));
    }
    const std::string_view tty = texto::recortarBlancos(r->salida);
    // macOS prints "??" for no controlling terminal, procps prints "?".
    if (tty.empty() || tty == "??" || tty == "?") {
        return std::nullopt;
    }
    return nombreDeDispositivo(tty);
}

} // namespace tessary
