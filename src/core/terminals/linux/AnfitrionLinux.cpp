#include "core/terminals/linux/AnfitrionLinux.hpp"

#include "core/opening/Comillas.hpp"

#include "core/platform/linux/ProcesosLinux.hpp"
#include "core/terminals/linux/TerminalLinux.hpp"

#include <unistd.h>

#include <charconv>
#include <memory>
#include <utility>

namespace tessary {

namespace {

constexpr int pasosMaximos = 12;

// An empty name matches nothing, so a process with no known executable is still judged by its comm
// on the next turn of the loop in anfitrionEnProc.
bool hospedaA(const Terminal& t, pid_t pid, const std::string& comando) {
    return !comando.empty() && t.hospeda(ProcesoObservado{pid, comando});
}

struct Cliente {
    long long actividad = 0;
    pid_t pid = 0;
    std::string tty;
};

// The whole text must be the number: "12x" stops from_chars before the end and gives none, as do
// an empty text, a leading blank or plus sign, and a value too big for N.
template <typename N>
std::optional<N> numero(std::string_view texto) {
    N v{};
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    if (ec != std::errc{} || fin != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return v;
}

// Lines of "activity pid tty"; the most recently active client, or none.
std::optional<Cliente> masReciente(std::string_view salida) {
    std::optional<Cliente> mejor;
    while (!salida.empty()) {
        // The last line may lack its line break; find then gives npos, which the min turns into
        // the end of the text.
        const auto fin = std::min(salida.find('\n'), salida.size());
        std::string_view linea = salida.substr(0, fin);
        // Clamped because removing more than the view holds is undefined: for "5 40 /dev/pts/1"
        // with no line break fin is 15, so 15 characters go and not 16, and the loop ends.
        salida.remove_prefix(std::min(fin + 1, salida.size()));
        const auto a = linea.find(' ');
        // A missing first blank is carried into b as npos, so the one test below covers both
        // blanks.
        const auto b = a == std::string_view::npos ? a : linea.find(' ', a + 1);
        if (b == std::string_view::npos) {
            continue;
        }
        const auto actividad = numero<long long>(linea.substr(0, a));
        const auto pid = numero<pid_t>(linea.substr(a + 1, b - a - 1));
        const std::string_view tty = linea.substr(b + 1);
        // A line that fails here is skipped and the others still count. The pid must be above 1
        // because the climb through /proc starts from it.
        if (!actividad || !pid || *pid <= 1 || !tty.starts_with("/dev/")) {
            continue;
        }
        // Strictly greater, so on a tie the client listed first stays: activities 100, 250, 250
        // give the second line.
        if (!mejor || *actividad > mejor->actividad) {
            mejor = Cliente{*actividad, *pid, std::string(tty)};
        }
    }
    return mejor;
}

// Accepts "%3" but not "%", "3", "%-1" or "%3:1", so that what follows -t is a pane id and no
// other form of tmux target.
bool esPanel(std::string_view p) {
    return p.size() > 1 && p.front() == '%' && numero<unsigned>(p.substr(1)).has_value();
}

// The session lives in a tmux session that no client shows: there is no
// window to raise, but the user can attach to it. Stands as the host so that
// the launcher passes its message on instead of blaming the terminal.
class TmuxSinCliente final : public Terminal {
public:
    explicit TmuxSinCliente(std::string mensaje) : mensaje_(std::move(mensaje)) {}

    std::string identificador() const override { return "tmux"; }
    std::string nombre() const override { return "tmux"; }
    std::string nombreDelBundle() const override { return "tmux"; }
    bool puedeEnfocar() const override { return true; }
    bool estaInstalada() const override { return true; }
    PlanDeApertura planParaAbrir(const std::string&, const std::string&) const override {
        return PlanDeApertura::sinEnfoque(std::nullopt);
    }
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocar(const std::string&) const override {
        // The message travels as the error of the plan, since there is no window for which a plan
        // could be made.
        return std::unexpected(FalloDeApertura(IndexError{IndexSource::launcher, mensaje_}));
    }
    // sinCliente makes this host directly; it is not meant to be matched during a climb.
    bool hospeda(const ProcesoObservado&) const override { return false; }

private:
    std::string mensaje_;
};

// The command that attaches to `sesion`: the server's socket is named unless
// it is the default one, which tmux finds by itself.
std::string comandoParaAdjuntar(const SistemaLinux& s, const std::string& socket,
                                const std::string& sesion) {
    // Rebuilds tmux's default path, for example /tmp/tmux-1000/default for uid 1000. The
    // comparison is of text only: the same socket spelled otherwise just gets an -S that is not
    // needed.
    const std::string porDefecto = s.valor("TMUX_TMPDIR").value_or("/tmp") + "/tmux-" +
                                   std::to_string(::getuid()) + "/default";
    std::string c = "tmux ";
    if (socket != porDefecto) {
        c += "-S " + palabraParaTeclear(socket) + " ";
    }
    return c + "attach -t " + palabraParaTeclear(sesion);
}

} // namespace

// Called once list-clients has given no usable client. A tmux that cannot be run is an error; one
// that answers with a failure status or no usable name gives no host.
std::expected<std::optional<TerminalCompartida>, FalloDeApertura>
BuscadorDeAnfitrionLinux::sinCliente(const std::string& tmux, const std::string& socket,
                                     const std::string& panel, const Ejecutor& ejecutor) const {
    auto r = ejecutor.correr(
        tmux, {"-S", socket, "display-message", "-p", "-t", panel, "#{session_name}"});
    if (!r) {
        return std::unexpected(FalloDeApertura{r.error()});
    }
    std::string sesion = r->salida;
    // The line end that closes tmux's output has to go first, or the test below for a line break
    // inside the name would reject every answer.
    while (!sesion.empty() && (sesion.back() == '\n' || sesion.back() == '\r')) {
        sesion.pop_back();
    }
    if (r->codigo != 0 || sesion.empty() || sesion.find('\n') != std::string::npos) {
        return std::optional<TerminalCompartida>{};
    }
    return std::optional<TerminalCompartida>{
        std::make_shared<const TmuxSinCliente>("the session runs in the tmux session " + sesion +
                                               ", which no tmux client shows; attach to it with: " +
                                               comandoParaAdjuntar(*sistema_, socket, sesion))};
}

BuscadorDeAnfitrionLinux::BuscadorDeAnfitrionLinux(std::shared_ptr<const SistemaLinux> sistema)
    : sistema_(std::move(sistema)) {}

std::expected<std::optional<TerminalCompartida>, FalloDeApertura>
BuscadorDeAnfitrionLinux::buscar(pid_t pid, const ListaDeTerminales& conocidas,
                                 const Ejecutor& ejecutor) const {
    const SistemaLinux& s = *sistema_;
    const auto entorno = leerEntorno(s.raizProc, pid);
    const auto tmuxVar = entorno.find("TMUX");
    const auto panelVar = entorno.find("TMUX_PANE");
    // An empty $TMUX counts as no tmux. An empty $TMUX_PANE gets past this test but fails esPanel
    // below, which gives no host.
    if (tmuxVar == entorno.end() || panelVar == entorno.end() || tmuxVar->second.empty()) {
        auto anfitrion = anfitrionEnProc(s.raizProc, pid, conocidas);
        if (!anfitrion) {
            return std::optional<TerminalCompartida>{};
        }
        return std::optional<TerminalCompartida>{anfitrion->terminal};
    }

    // $TMUX is "socket,server pid,session index".
    const std::string socket = tmuxVar->second.substr(0, tmuxVar->second.find(','));
    const std::string& panel = panelVar->second;
    const auto tmux = s.programa("tmux");
    // The emptiness test must come before front(). Only an absolute socket path is accepted.
    if (socket.empty() || socket.front() != '/' || !esPanel(panel) || !tmux) {
        return std::optional<TerminalCompartida>{};
    }
    const std::string formato = "#{client_activity} #{client_pid} #{client_tty}";
    std::optional<Cliente> cliente;
    // The first pass lists the clients of the pane's session; the second drops -t and lists those
    // of the whole server, one of which can be switched to the pane.
    for (const bool delPanel : {true, false}) {
        std::vector<std::string> args = {"-S", socket, "list-clients", "-F", formato};
        if (delPanel) {
            args.insert(args.end(), {"-t", panel});
        }
        auto r = ejecutor.correr(*tmux, args);
        if (!r) {
            return std::unexpected(FalloDeApertura{r.error()});
        }
        // A failure status does not end the search: it leaves the client unset, so the next pass,
        // or sinCliente, takes over.
        if (r->codigo == 0) {
            cliente = masReciente(r->salida);
        }
        if (cliente) {
            break;
        }
    }
    if (!cliente) {
        return sinCliente(*tmux, socket, panel, ejecutor);
    }
    const auto anfitrion = anfitrionEnProc(s.raizProc, cliente->pid, conocidas);
    // Only TerminalLinux can be bound to a tmux client. The raw pointer stays valid because
    // anfitrion holds the shared one until the return.
    const auto* terminal =
        anfitrion ? dynamic_cast<const TerminalLinux*>(anfitrion->terminal.get()) : nullptr;
    if (terminal == nullptr) {
        return std::optional<TerminalCompartida>{};
    }
    // The client's pid goes along because the focusing plan reads that process's environment to
    // find the window.
    return std::optional<TerminalCompartida>{terminal->conClienteTmux(
        ClienteTmux{*tmux, socket, panel, cliente->pid, std::move(cliente->tty)})};
}

std::optional<Anfitrion> anfitrionEnProc(const std::string& raizProc, pid_t pid,
                                         const ListaDeTerminales& conocidas) {
    // Example: process 900 with session leader 700, whose parent is 650. The steps are 900, 700,
    // 650; whatever lies between 900 and 700 is not looked at. Only the first step jumps to the
    // leader, later ones go from parent to parent.
    pid_t actual = pid;
    for (int paso = 0; paso < pasosMaximos; ++paso) {
        const auto p = leerProceso(raizProc, actual);
        // A process that cannot be read, for instance because it has just ended, breaks the chain,
        // and the search ends without a host.
        if (!p) {
            return std::nullopt;
        }
        // comm is cut to 15 bytes and can be set by the process, so the
        // executable decides whenever it names a terminal.
        for (const std::string* comando : {&p->ejecutable, &p->nombre}) {
            for (const auto& t : conocidas) {
                if (t && hospedaA(*t, actual, *comando)) {
                    return Anfitrion{t, actual};
                }
            }
        }
        // A terminal starts each window's shell as a session leader, so the
        // leader's parent is the terminal, however deep the session's process is.
        const pid_t siguiente =
            (paso == 0 && p->sesion > 1 && p->sesion != actual) ? p->sesion : p->padre;
        // Pid 1 is init and 0 means no parent, so there is no terminal left to find above.
        if (siguiente <= 1) {
            return std::nullopt;
        }
        actual = siguiente;
    }
    return std::nullopt;
}

} // namespace tessary
