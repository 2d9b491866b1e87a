// How a running session's window or tab is brought forward: through the
// terminal's own remote control, or by its X11 window id, or through tmux.

#include "core/terminals/linux/TerminalLinux.hpp"

#include "core/opening/Comillas.hpp"
#include "core/platform/linux/ProcesosLinux.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace tessary {

namespace {

using Entorno = std::map<std::string, std::string>;

bool soloDigitos(std::string_view s) {
    return !s.empty() && s.size() <= 20 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The ids below end up as words of a command line, and some inside D-Bus
// values that gdbus parses: only the characters they are made of get through.
bool esUuid(std::string_view s) {
    return s.size() == 36 && std::all_of(s.begin(), s.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
           });
}

bool esNombreDBus(std::string_view s) {
    return !s.empty() && s.size() <= 255 && s.front() != '-' &&
           std::all_of(s.begin(), s.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' ||
                      c == ':' || c == '-';
           });
}

// The number after `prefijo`, as in "/Windows/2".
std::optional<std::string> numeroTras(std::string_view s, std::string_view prefijo) {
    if (!s.starts_with(prefijo) || !soloDigitos(s.substr(prefijo.size()))) {
        return std::nullopt;
    }
    return std::string(s.substr(prefijo.size()));
}

std::optional<std::string> de(const Entorno& e, const std::string& nombre) {
    const auto it = e.find(nombre);
    if (it == e.end() || it->second.empty()) {
        return std::nullopt;
    }
    return it->second;
}

bool esSocket(const std::string& ruta) {
    struct stat st {};
    return ::stat(ruta.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// kitty listens on a socket file, an abstract socket or TCP; a socket file
// that is not there means the kitty that made it has gone.
bool escuchaKitty(const std::string& direccion) {
    if (direccion.starts_with("unix:@") && direccion.size() > 6) {
        return true;
    }
    if (direccion.starts_with("unix:/")) {
        return esSocket(direccion.substr(5));
    }
    return direccion.starts_with("tcp:") && direccion.size() > 4;
}

std::optional<std::string> ttyDesnudo(const std::string& tty) {
    std::string b = nombreDeDispositivo(tty);
    if (b.empty()) {
        return std::nullopt;
    }
    return b;
}

// kitty remote control: the window by its id, through the socket it listens on.
std::optional<ComandoDeApertura> porKitty(const Entorno& entorno, const SistemaLinux& s) {
    const auto direccion = de(entorno, "KITTY_LISTEN_ON");
    const auto ventana = de(entorno, "KITTY_WINDOW_ID");
    const auto kitty = s.programa("kitty");
    if (!direccion || !ventana || !soloDigitos(*ventana) || !escuchaKitty(*direccion) || !kitty) {
        return std::nullopt;
    }
    return ComandoDeApertura{
        *kitty, {"@", "--to", *direccion, "focus-window", "--match", "id:" + *ventana}};
}

// wezterm's command line: the pane by its id.
std::optional<ComandoDeApertura> porWezterm(const Entorno& entorno, const SistemaLinux& s) {
    const auto panel = de(entorno, "WEZTERM_PANE");
    const auto wezterm = s.programa("wezterm");
    if (!panel || !soloDigitos(*panel) || !wezterm) {
        return std::nullopt;
    }
    std::vector<std::string> cli = {"cli", "--no-auto-start", "activate-pane", "--pane-id", *panel};
    // wezterm cli takes the instance's socket from its environment only.
    const auto socket = de(entorno, "WEZTERM_UNIX_SOCKET");
    const auto env = s.programa("env");
    if (socket && socket->front() == '/' && env) {
        std::vector<std::string> args = {"WEZTERM_UNIX_SOCKET=" + *socket, *wezterm};
        args.insert(args.end(), cli.begin(), cli.end());
        return ComandoDeApertura{*env, std::move(args)};
    }
    return ComandoDeApertura{*wezterm, std::move(cli)};
}

// Konsole's D-Bus: the window's current session (tab); the window itself stays where it is.
std::optional<ComandoDeApertura> porKonsole(const Entorno& entorno, const SistemaLinux& s) {
    const auto servicio = de(entorno, "KONSOLE_DBUS_SERVICE");
    const auto ventana = de(entorno, "KONSOLE_DBUS_WINDOW");
    const auto sesion = de(entorno, "KONSOLE_DBUS_SESSION");
    if (!servicio || !ventana || !sesion || !esNombreDBus(*servicio) ||
        !numeroTras(*ventana, "/Windows/")) {
        return std::nullopt;
    }
    const auto numero = numeroTras(*sesion, "/Sessions/");
    if (!numero) {
        return std::nullopt;
    }
    if (const auto gdbus = s.programa("gdbus")) {
        return ComandoDeApertura{*gdbus,
                                 {"call", "--session", "--dest", *servicio, "--object-path",
                                  *ventana, "--method", "org.kde.konsole.Window.setCurrentSession",
                                  *numero}};
    }
    for (const char* nombre : {"qdbus", "qdbus6", "qdbus-qt6", "qdbus-qt5"}) {
        if (const auto qdbus = s.programa(nombre)) {
            return ComandoDeApertura{*qdbus, {*servicio, *ventana, "setCurrentSession", *numero}};
        }
    }
    return std::nullopt;
}

// Tilix's D-Bus action that activates a terminal by its id.
std::optional<ComandoDeApertura> porTilix(const Entorno& entorno, const SistemaLinux& s) {
    const auto id = de(entorno, "TILIX_ID");
    const auto gdbus = s.programa("gdbus");
    if (!id || !esUuid(*id) || !gdbus) {
        return std::nullopt;
    }
    return ComandoDeApertura{*gdbus,
                             {"call", "--session", "--dest", "com.gexperts.Tilix", "--object-path",
                              "/com/gexperts/Tilix", "--method", "org.gtk.Actions.Activate",
                              "activate-terminal", "[<'" + *id + "'>]", "{}"}};
}

// GNOME Terminal's search provider, which activates a screen (tab) by its id.
std::optional<ComandoDeApertura> porGnomeTerminal(const Entorno& entorno, const SistemaLinux& s) {
    // "/org/gnome/Terminal/screen/<uuid with _ for ->".
    const auto pantalla = de(entorno, "GNOME_TERMINAL_SCREEN");
    const auto gdbus = s.programa("gdbus");
    constexpr std::string_view prefijo = "/org/gnome/Terminal/screen/";
    if (!pantalla || !pantalla->starts_with(prefijo) || !gdbus) {
        return std::nullopt;
    }
    std::string uuid = pantalla->substr(prefijo.size());
    std::replace(uuid.begin(), uuid.end(), '_', '-');
    if (!esUuid(uuid)) {
        return std::nullopt;
    }
    bool hayProveedor = false;
    for (const auto& d : s.directoriosDeDatos()) {
        struct stat st {};
        const std::string ini = d + "/gnome-shell/search-providers/"
                                    "gnome-terminal-search-provider.ini";
        if (::stat(ini.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            hayProveedor = true;
            break;
        }
    }
    if (!hayProveedor) {
        return std::nullopt;
    }
    return ComandoDeApertura{*gdbus,
                             {"call", "--session", "--dest", "org.gnome.Terminal", "--object-path",
                              "/org/gnome/Terminal/SearchProvider", "--method",
                              "org.gnome.Shell.SearchProvider2.ActivateResult", "'" + uuid + "'",
                              "[]", "0"}};
}

} // namespace

std::expected<PlanDeApertura, FalloDeApertura>
TerminalLinux::planParaEnfocar(const std::string& tty) const {
    return PlanDeApertura::sinEnfoque(ttyDesnudo(tty));
}

std::expected<PlanDeApertura, FalloDeApertura>
TerminalLinux::planParaEnfocarSesion(const SesionViva& viva) const {
    if (cliente_) {
        const ClienteTmux& c = *cliente_;
        std::vector<ComandoDeApertura> comandos = {
            {c.tmux, {"-S", c.socket, "select-window", "-t", c.panel}},
            {c.tmux, {"-S", c.socket, "select-pane", "-t", c.panel}},
            {c.tmux, {"-S", c.socket, "switch-client", "-c", c.tty, "-t", c.panel}},
        };
        // The client's own environment names its window; the pane's names
        // whatever started the tmux server.
        for (auto& extra : comandosDeEnfoque(leerEntorno(sistema_->raizProc, c.pid))) {
            comandos.push_back(std::move(extra));
        }
        return PlanDeApertura::deComandos(std::move(comandos));
    }
    const Entorno entorno = leerEntorno(sistema_->raizProc, viva.pid);
    if (de(entorno, "TMUX")) {
        // Inside tmux the terminal ids are the tmux server's; only the host
        // finder, which asks tmux for the client, can focus such a session.
        return PlanDeApertura::sinEnfoque(ttyDesnudo(viva.tty));
    }
    auto comandos = comandosDeEnfoque(entorno);
    if (comandos.empty()) {
        return PlanDeApertura::sinEnfoque(ttyDesnudo(viva.tty));
    }
    return PlanDeApertura::deComandos(std::move(comandos));
}

std::vector<ComandoDeApertura> TerminalLinux::comandosDeEnfoque(const Entorno& entorno) const {
    std::vector<ComandoDeApertura> comandos;
    if (auto propio = comandoDelTerminal(entorno)) {
        comandos.push_back(std::move(*propio));
        // Konsole's D-Bus picks the tab but leaves the window where it is.
        if (perfil_->enfoque != EnfoqueLinux::konsole) {
            return comandos;
        }
    }
    if (perfil_->poneWindowId) {
        if (auto ventana = comandoDeVentanaX11(entorno)) {
            comandos.push_back(std::move(*ventana));
        }
    }
    return comandos;
}

std::optional<ComandoDeApertura> TerminalLinux::comandoDelTerminal(const Entorno& entorno) const {
    const SistemaLinux& s = *sistema_;
    switch (perfil_->enfoque) {
    case EnfoqueLinux::ninguno:
        return std::nullopt;
    case EnfoqueLinux::kitty:
        return porKitty(entorno, s);
    case EnfoqueLinux::wezterm:
        return porWezterm(entorno, s);
    case EnfoqueLinux::konsole:
        return porKonsole(entorno, s);
    case EnfoqueLinux::tilix:
        return porTilix(entorno, s);
    case EnfoqueLinux::gnomeTerminal:
        return porGnomeTerminal(entorno, s);
    }
    return std::nullopt;
}

std::optional<ComandoDeApertura> TerminalLinux::comandoDeVentanaX11(const Entorno& entorno) const {
    const auto ventana = de(entorno, "WINDOWID");
    // xdotool and wmctrl reach the X server of our own DISPLAY.
    if (!ventana || !soloDigitos(*ventana) || !sistema_->valor("DISPLAY")) {
        return std::nullopt;
    }
    if (const auto xdotool = sistema_->programa("xdotool")) {
        return ComandoDeApertura{*xdotool, {"windowactivate", *ventana}};
    }
    if (const auto wmctrl = sistema_->programa("wmctrl")) {
        return ComandoDeApertura{*wmctrl, {"-i", "-a", *ventana}};
    }
    return std::nullopt;
}

} // namespace tessary
