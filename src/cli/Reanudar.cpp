// tessary-cli resume: a session resumed in the terminal this runs in, with the
// same checks and the same start through the login shell as a new window.

#include "Comandos.hpp"
#include "Eleccion.hpp"
#include "Opciones.hpp"
#include "Terminal.hpp"

#include "core/opening/Apertura.hpp"
#include "core/opening/Comillas.hpp"
#include "core/opening/Directorio.hpp"
#include "core/opening/Launcher.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/text/Blancos.hpp"

#ifndef __APPLE__
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/platform/linux/ProcesosLinux.hpp"
#include "core/platform/linux/SistemaLinux.hpp"
#include "core/terminals/linux/AnfitrionLinux.hpp"
#include "core/terminals/linux/GuionDeArranque.hpp"
#endif

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tessary::cli {

// The last line of this text follows from how the command ends: on success this process has been
// replaced, so the status seen by the caller is that of the program that took its place.
const std::string_view ayudaDeResume =
    "usage: tessary-cli resume SESSION\n"
    "\n"
    "Resumes SESSION in this terminal: enters its directory and runs `claude -r` through\n"
    "your login shell, as a new window would; afterwards you are left in your login shell\n"
    "there. A session that is running is not started twice: when it runs in tmux this\n"
    "terminal attaches to its pane, otherwise the command says where it runs.\n"
    "SESSION is as for `plan`. This is what another machine's Tessary runs over ssh.\n"
    "\n"
    "Exit status: 1 not resumed, 2 usage error; otherwise that of the shell or tmux.\n";

namespace {

// Returns the exit status 1, so that a caller can report and leave in one statement. The text may
// hold several lines, which paraTerminalConLineas is given to handle.
int noReanudada(std::string_view texto) {
    std::string m = "tessary-cli: resume: ";
    m += paraTerminalConLineas(texto);
    m += '\n';
    escribirTodo(stderr, m);
    return 1;
}

// Replaces this process with `ejecutable`; returns only on failure.
int reemplazarCon(const std::string& ejecutable, const std::vector<std::string>& args) {
    // The pointers lead into `ejecutable` and `args`, which must stay alive and unchanged until
    // the call. The casts are there because execv takes pointers to non-const characters, though
    // it does not modify them.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ejecutable.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // Whatever is still in the stdio buffers is lost when the process image is replaced, so it is
    // written out first.
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(ejecutable.c_str(), argv.data());
    // Saved at once, as building the message may itself change errno.
    const int e = errno;
    return noReanudada("cannot start " + ejecutable + ": " + std::strerror(e));
}

#ifndef __APPLE__

// The terminal this command runs in, as the launcher sees a terminal: it
// "opens" the session by running here what a new window would run.
class TerminalPresente final : public Terminal {
public:
    // The shell is kept for planParaReanudar, which starts the session through it.
    explicit TerminalPresente(std::string shell) : shell_(std::move(shell)) {}

    std::string identificador() const override { return "tessary-cli"; }
    std::string nombre() const override { return "this terminal"; }
    std::string nombreDelBundle() const override { return {}; }
    bool puedeEnfocar() const override { return false; }
    bool estaInstalada() const override { return true; }
    // A plan without commands, which comandoResume would answer with "cannot be resumed here"; the
    // plan with a command comes from planParaReanudar.
    PlanDeApertura planParaAbrir(const std::string&, const std::string&) const override {
        return PlanDeApertura::sinEnfoque(std::nullopt);
    }
    std::optional<std::string> motivoParaNoAbrir(const std::string& cwd) const override {
        return directorioQueFalta(cwd);
    }
    PlanDeApertura planParaReanudar(const Session& sesion) const override {
        auto palabras =
            palabrasDeArranque(sesion.cwd, sesion.sessionId.value_or(""), shell_, arranque::claude);
        // The first word is the program and the rest are its arguments, so it is taken out of the
        // list; palabrasDeArranque has to give at least one word. An absent sessionId is passed on
        // as an empty text.
        std::string sh = palabras.front();
        palabras.erase(palabras.begin());
        return PlanDeApertura::deComandos({ComandoDeApertura{std::move(sh), std::move(palabras)}});
    }
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocar(const std::string& tty) const override {
        return PlanDeApertura::sinEnfoque(nombreDeDispositivo(tty));
    }
    bool hospeda(const ProcesoObservado&) const override { return false; }

private:
    std::string shell_;
};

// Accepts a percent sign and one to ten digits: "%12" passes, "%" and "%1a" do not. The value is
// read from another process's environment and becomes a tmux target, so its form is checked first.
bool esPanelDeTmux(std::string_view p) {
    return p.size() > 1 && p.size() < 12 && p.front() == '%' &&
           p.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

// A running session: attached to when it runs in a tmux pane, else refused
// with where it runs.
int sesionViva(const Session& s, const SistemaLinux& sistema) {
    // Read without a test: comandoResume calls this only with a session that has a sessionId.
    const std::string& id = *s.sessionId;
    // Without a pid there is no environment to read and no place to name, so the refusal is the
    // short one.
    if (!s.pid) {
        return noReanudada("the session " + id +
                           " is already running on this machine; it is not started a second time");
    }
    const pid_t pid = static_cast<pid_t>(*s.pid);
    const auto entorno = leerEntorno(sistema.raizProc, pid);
    const auto tmuxVar = entorno.find("TMUX");
    const auto panelVar = entorno.find("TMUX_PANE");
    const auto tmux = sistema.programa("tmux");
    // Attaching needs both variables and an installed tmux; when one is missing, or has an
    // unexpected form, control falls through to the refusal at the end.
    if (tmuxVar != entorno.end() && panelVar != entorno.end() && tmux) {
        // $TMUX is "socket,server pid,session index".
        const std::string socket = tmuxVar->second.substr(0, tmuxVar->second.find(','));
        const std::string& panel = panelVar->second;
        if (socket.starts_with('/') && esPanelDeTmux(panel)) {
            // The lone ";" words separate tmux commands and need no escaping, since no shell reads
            // them. Window and pane are selected first, so that the client added at the end
            // arrives at the right one.
            std::vector<std::string> args = {
                "-S", socket, "select-window", "-t", panel, ";", "select-pane", "-t", panel, ";"};
            const auto propio = sistema.valor("TMUX");
            if (propio && propio->substr(0, propio->find(',')) == socket) {
                // Already a client of that server: this client shows the pane.
                args.insert(args.end(), {"switch-client", "-t", panel});
            } else {
                // A client of another server would refuse to nest without this.
                ::unsetenv("TMUX");
                args.insert(args.end(), {"attach-session", "-t", panel});
            }
            return reemplazarCon(*tmux, args);
        }
    }
    // The description grows with what can be found out: the pid is certain, while the device and
    // the host terminal are added when their lookups succeed.
    std::string donde = "pid " + std::to_string(pid);
    const EjecutorDeProcesos ejecutor;
    if (auto r = ejecutor.correr(std::string(rutaDePs), {"-o", "tty=", "-p", std::to_string(pid)});
        r && r->codigo == 0) {
        const std::string_view tty = texto::recortarBlancos(r->salida);
        if (!tty.empty() && tty != "?" && tty != "??") {
            donde += ", on " + nombreDeDispositivo(tty);
        }
    }
    if (const auto anfitrion =
            anfitrionEnProc(sistema.raizProc, pid, CatalogoDeTerminales::todas())) {
        donde += ", in " + anfitrion->terminal->nombre();
    }
    return noReanudada("the session " + id + " is already running on this machine (" + donde +
                       "); it is not started a second time");
}

#endif

} // namespace

int comandoResume(Argumentos args) {
    // The empty list means that this command has no options of its own.
    const auto leidas = leerOpciones("resume", args, {});
    if (!leidas) {
        return responderFallo(leidas.error(), ayudaDeResume);
    }
    if (leidas->palabras.empty()) {
        return errorDeUso("resume: which session?");
    }
    // Unlike `plan`, which takes several words, a search of more than one word has to be quoted
    // here to arrive as a single argument.
    if (leidas->palabras.size() > 1) {
        return errorDeUso("resume: give one session");
    }
    const auto encontrada = sesionPedida("resume", leidas->palabras.front(), false);
    if (!encontrada) {
        return encontrada.error();
    }
#ifdef __APPLE__
    return noReanudada("resume is not available on macOS yet; use tessary-cli open");
#else
    const auto sistema = SistemaLinux::delProceso();
    // A running session is dealt with before any launcher exists, so it cannot reach the start of
    // a new process below. The test of sessionId also covers the unchecked read in sesionViva.
    if (encontrada->sessionId && encontrada->liveState != LiveState::dead) {
        return sesionViva(*encontrada, sistema);
    }
    // The launcher makes the checks of every opening (the id's characters,
    // an absolute directory that is still there) before the plan is made.
    const auto terminal = std::make_shared<const TerminalPresente>(sistema.shell());
    const EjecutorDeProcesos ejecutor;
    const Launcher launcher(terminal, ejecutor, std::string(rutaDePs), {});
    auto plan = launcher.plan(*encontrada);
    if (!plan) {
        return noReanudada(textoDeFallo(plan.error(), Textos(Idioma::en)));
    }
    const auto* comandos = plan->comandos();
    // Exactly one command can be carried out, since running it replaces this process and nothing
    // would be left to start a second.
    if (comandos == nullptr || comandos->size() != 1) {
        return noReanudada("the session " + encontrada->id() + " cannot be resumed here");
    }
    // `plan` owns these strings and lives until the process is replaced, as the pointers built
    // from them require.
    return reemplazarCon(comandos->front().ejecutable, comandos->front().args);
#endif
}

} // namespace tessary::cli
