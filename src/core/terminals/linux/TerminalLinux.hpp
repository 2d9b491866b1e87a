#pragma once
// The Linux terminals: one table of what each one is called, how it is started
// and how a running window of it can be brought forward, and one adapter that
// reads that table. Opening is always an argument list, never a shell string
// handed to the terminal.

#include "core/opening/Terminal.hpp"
#include "core/platform/linux/SistemaLinux.hpp"

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

// What a terminal offers to bring one of its windows or tabs forward, by the
// ids it leaves in the environment of the programs it runs.
enum class EnfoqueLinux {
    ninguno,
    kitty,         // remote control: kitty @ --to $KITTY_LISTEN_ON focus-window
    wezterm,       // wezterm cli activate-pane --pane-id $WEZTERM_PANE
    konsole,       // D-Bus setCurrentSession on $KONSOLE_DBUS_WINDOW
    tilix,         // D-Bus org.gtk.Actions.Activate activate-terminal $TILIX_ID
    gnomeTerminal, // its search provider's ActivateResult for $GNOME_TERMINAL_SCREEN
};

struct PerfilLinux {
    std::string identificador{}; // freedesktop desktop-entry id
    std::string nombre{};
    std::string programa{}; // what opens a window
    // Executables that are this terminal when seen as a session's ancestor.
    std::vector<std::string> programas{};
    // Other desktop-entry ids the same terminal goes by (upstream, older releases).
    std::vector<std::string> otrasEntradas{};
    // Arguments before the working directory.
    std::vector<std::string> primeros{};
    // The working-directory option: "--opt=" takes the directory in the same
    // word; with `directorioAparte` it is a word of its own. Empty: there is none.
    std::string opcionDeDirectorio{};
    bool directorioAparte = false;
    // The window-title option: "--title=" takes the title in the same word;
    // with `tituloAparte` it is a word of its own ("-T"), after which comes
    // `prefijoDelTitulo` and the title: a property ("tabtitle="), in a list
    // that ';' separates. Empty: the terminal takes none.
    std::string opcionDeTitulo{};
    bool tituloAparte = false;
    std::string prefijoDelTitulo{};
    // What comes before the command: "-e", "-x", "--", or nothing.
    std::string antesDelComando{};
    // The terminal takes the command as one string and splits it itself.
    bool comandoEnUnaCadena = false;
    EnfoqueLinux enfoque = EnfoqueLinux::ninguno;
    // It puts its X11 window id in WINDOWID (on X11), so that window can be raised.
    bool poneWindowId = false;
    // A helper that must be installed as well for the terminal to work.
    std::string servidor{};
};

// The twelve terminals, in catalogue order.
const std::vector<PerfilLinux>& perfilesLinux();

// The terminal whose executable or desktop entry this is, by program name
// (a path's last component) or desktop-entry id (with or without ".desktop"),
// letter case ignored for ids.
const PerfilLinux* perfilPorPrograma(std::string_view programa);
const PerfilLinux* perfilPorEntrada(std::string_view entrada);

bool perfilInstalado(const PerfilLinux& perfil, const SistemaLinux& sistema);

// What a new window runs: /bin/sh with a fixed script and the directory, the
// session id and the login shell as arguments of their own; `codigo` is POSIX
// sh text run after the cd, with the session id in $i. The login shell is
// started in between, for its PATH, with a command of fixed text.
std::vector<std::string> palabrasDeArranque(const std::string& cwd, const std::string& sessionId,
                                            const std::string& shell, std::string_view codigo);
// The same as one string, for the terminals that split their command
// themselves (GLib) or hand it to the user's shell, whichever that is: only
// fixed text and plain words in it; the directory goes by the terminal's own
// option. `codigo` must hold no single quote, backslash, '!' or line end.
std::string cadenaDeArranque(const std::string& sessionId, const std::string& shell,
                             std::string_view codigo);

// Where a tmux client that shows a session's pane is attached.
struct ClienteTmux {
    std::string tmux;   // the tmux program
    std::string socket; // the server's socket, from $TMUX
    std::string panel;  // the session's pane, "%3"
    pid_t pid = 0;      // the client's process
    std::string tty;    // the client's terminal device, "/dev/pts/4"
};

class TerminalLinux final : public Terminal {
public:
    TerminalLinux(const PerfilLinux& perfil, std::shared_ptr<const SistemaLinux> sistema);

    std::string identificador() const override { return perfil_->identificador; }
    std::string nombre() const override { return perfil_->nombre; }
    // The desktop entry's file name, Linux's counterpart of an application bundle.
    std::string nombreDelBundle() const override { return perfil_->identificador + ".desktop"; }
    bool puedeEnfocar() const override;
    bool estaInstalada() const override;

    // `comando` is POSIX sh text, run by /bin/sh in `cwd` (see palabrasDeArranque).
    PlanDeApertura planParaAbrir(const std::string& cwd, const std::string& comando) const override;
    PlanDeApertura planParaReanudar(const Session& sesion) const override;
    // A directory that is gone: the window would open somewhere else.
    std::optional<std::string> motivoParaNoAbrir(const std::string& cwd) const override;
    // A tty alone says nothing about which window holds it on Linux.
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocar(const std::string& tty) const override;
    // By the ids in the session's environment, or through tmux when this
    // terminal hosts the tmux client that shows the session.
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocarSesion(const SesionViva& viva) const override;
    bool hospeda(const ProcesoObservado& p) const override;

    const PerfilLinux& perfil() const { return *perfil_; }

    // This terminal as the host of `cliente`: focusing selects the pane and
    // switches the client first, then brings the client's window forward.
    std::shared_ptr<const TerminalLinux> conClienteTmux(ClienteTmux cliente) const;

private:
    PlanDeApertura planDeVentana(const std::string& cwd, const std::string& sessionId,
                                 const std::string& titulo, std::string_view codigo) const;
    // How to bring forward the window of the process with this environment.
    std::vector<ComandoDeApertura>
    comandosDeEnfoque(const std::map<std::string, std::string>& entorno) const;
    std::optional<ComandoDeApertura>
    comandoDelTerminal(const std::map<std::string, std::string>& entorno) const;
    std::optional<ComandoDeApertura>
    comandoDeVentanaX11(const std::map<std::string, std::string>& entorno) const;

    const PerfilLinux* perfil_;
    std::shared_ptr<const SistemaLinux> sistema_;
    std::optional<ClienteTmux> cliente_;
};

// One adapter per profile, in catalogue order.
ListaDeTerminales terminalesLinux(const std::shared_ptr<const SistemaLinux>& sistema);

} // namespace tessary
