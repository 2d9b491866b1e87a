#include "core/terminals/linux/TerminalLinux.hpp"

#include "core/opening/Comillas.hpp"
#include "core/opening/Directorio.hpp"
#include "core/platform/linux/ProcesosLinux.hpp"
#include "core/text/Ascii.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace tessary {

namespace {

using Entorno = std::map<std::string, std::string>;

std::vector<PerfilLinux> crearPerfiles() {
    using E = EnfoqueLinux;
    std::vector<PerfilLinux> p;
    p.push_back({.identificador = "kitty",
                 .nombre = "kitty",
                 .programa = "kitty",
                 .programas = {"kitty"},
                 .opcionDeDirectorio = "--directory=",
                 .opcionDeTitulo = "--title=",
                 .enfoque = E::kitty,
                 .poneWindowId = true});
    p.push_back({.identificador = "org.wezfurlong.wezterm",
                 .nombre = "WezTerm",
                 .programa = "wezterm",
                 // The windows belong to the GUI process, or to the mux server.
                 .programas = {"wezterm-gui", "wezterm-mux-server", "wezterm"},
                 .primeros = {"start"},
                 .opcionDeDirectorio = "--cwd=",
                 .antesDelComando = "--",
                 .enfoque = E::wezterm});
    p.push_back({.identificador = "com.mitchellh.ghostty",
                 .nombre = "Ghostty",
                 .programa = "ghostty",
                 .programas = {"ghostty"},
                 .opcionDeDirectorio = "--working-directory=",
                 .opcionDeTitulo = "--title=",
                 .antesDelComando = "-e"});
    p.push_back({.identificador = "Alacritty",
                 .nombre = "Alacritty",
                 .programa = "alacritty",
                 .programas = {"alacritty"},
                 .otrasEntradas = {"org.alacritty.Alacritty"},
                 .opcionDeDirectorio = "--working-directory=",
                 .opcionDeTitulo = "--title=",
                 .antesDelComando = "-e",
                 .poneWindowId = true});
    // getopt would take the shell's -l -i -c as foot's own options without "--".
    p.push_back(
        {.identificador = "foot",
         .nombre = "foot",
         .programa = "foot",
         .programas = {"foot", "footclient"},
         .otrasEntradas = {"footclient", "org.codeberg.dnkl.foot", "org.codeberg.dnkl.footclient"},
         .opcionDeDirectorio = "--working-directory=",
         .opcionDeTitulo = "--title=",
         .antesDelComando = "--"});
    p.push_back({.identificador = "org.kde.konsole",
                 .nombre = "Konsole",
                 .programa = "konsole",
                 .programas = {"konsole"},
                 .opcionDeDirectorio = "--workdir=",
                 .opcionDeTitulo = "-p",
                 .tituloAparte = true,
                 .prefijoDelTitulo = "tabtitle=",
                 .antesDelComando = "-e",
                 .enfoque = E::konsole,
                 .poneWindowId = true});
    // The client hands the window to gnome-terminal-server over D-Bus and exits.
    p.push_back({.identificador = "org.gnome.Terminal",
                 .nombre = "GNOME Terminal",
                 .programa = "gnome-terminal",
                 .programas = {"gnome-terminal-server", "gnome-terminal"},
                 .primeros = {"--window"},
                 .opcionDeDirectorio = "--working-directory=",
                 .opcionDeTitulo = "--title=",
                 .antesDelComando = "--",
                 .enfoque = E::gnomeTerminal,
                 .servidor = "gnome-terminal-server"});
    // Tilix joins the words after -e with blanks, so it is given one string
    // that it splits the way a shell would.
    p.push_back({.identificador = "com.gexperts.Tilix",
                 .nombre = "Tilix",
                 .programa = "tilix",
                 .programas = {"tilix"},
                 .opcionDeDirectorio = "--working-directory=",
                 .opcionDeTitulo = "--title=",
                 .antesDelComando = "-e",
                 .comandoEnUnaCadena = true,
                 .enfoque = E::tilix});
    // Terminator's -x list is joined with blanks on its way to a running
    // instance; -e takes one string that the user's shell runs.
    p.push_back({.identificador = "terminator",
                 .nombre = "Terminator",
                 .programa = "terminator",
                 .programas = {"terminator"},
                 .opcionDeDirectorio = "--working-directory=",
                 .opcionDeTitulo = "--title=",
                 .antesDelComando = "-e",
                 .comandoEnUnaCadena = true});
    p.push_back({.identificador = "xfce4-terminal",
                 .nombre = "Xfce Terminal",
                 .programa = "xfce4-terminal",
                 .programas = {"xfce4-terminal"},
                 .otrasEntradas = {"org.xfce.terminal"},
                 .primeros = {"--window"},
                 .opcionDeDirectorio = "--working-directory=",
                 .opcionDeTitulo = "--title=",
                 .antesDelComando = "-x",
                 .poneWindowId = true});
    p.push_back({.identificador = "rxvt-unicode",
                 .nombre = "urxvt",
                 .programa = "urxvt",
                 .programas = {"urxvt", "urxvtd", "urxvtc", "rxvt-unicode"},
                 .otrasEntradas = {"urxvt", "urxvtc"},
                 .opcionDeDirectorio = "-cd",
                 .directorioAparte = true,
                 .opcionDeTitulo = "-title",
                 .tituloAparte = true,
                 .antesDelComando = "-e",
                 .poneWindowId = true});
    // No directory option: the shell line's cd takes the window there.
    p.push_back({.identificador = "debian-xterm",
                 .nombre = "xterm",
                 .programa = "xterm",
                 .programas = {"xterm", "uxterm", "lxterm", "koi8rxterm"},
                 .otrasEntradas = {"xterm", "debian-uxterm", "uxterm"},
                 .opcionDeTitulo = "-T",
                 .tituloAparte = true,
                 .antesDelComando = "-e",
                 .poneWindowId = true});
    return p;
}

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

} // namespace

const std::vector<PerfilLinux>& perfilesLinux() {
    static const std::vector<PerfilLinux> perfiles = crearPerfiles();
    return perfiles;
}

const PerfilLinux* perfilPorPrograma(std::string_view programa) {
    if (const auto barra = programa.rfind('/'); barra != std::string_view::npos) {
        programa.remove_prefix(barra + 1);
    }
    // Debian's x-terminal-emulator wrappers: gnome-terminal.wrapper and the like.
    constexpr std::string_view envoltorio = ".wrapper";
    if (programa.ends_with(envoltorio)) {
        programa.remove_suffix(envoltorio.size());
    }
    for (const auto& p : perfilesLinux()) {
        if (p.programa == programa ||
            std::find(p.programas.begin(), p.programas.end(), programa) != p.programas.end()) {
            return &p;
        }
    }
    return nullptr;
}

const PerfilLinux* perfilPorEntrada(std::string_view entrada) {
    constexpr std::string_view extension = ".desktop";
    if (entrada.ends_with(extension)) {
        entrada.remove_suffix(extension.size());
    }
    for (const auto& p : perfilesLinux()) {
        if (texto::igualesSinMayusculas(p.identificador, entrada)) {
            return &p;
        }
        for (const auto& otra : p.otrasEntradas) {
            if (texto::igualesSinMayusculas(otra, entrada)) {
                return &p;
            }
        }
    }
    return nullptr;
}

bool perfilInstalado(const PerfilLinux& perfil, const SistemaLinux& sistema) {
    return sistema.programa(perfil.programa).has_value() &&
           (perfil.servidor.empty() || sistema.servicio(perfil.servidor).has_value());
}

namespace arranque {

// The window's first program is /bin/sh with this fixed script; every value
// is one of its arguments, so no other parser ever reads one:
// $1 the directory, $2 the session id, $3 the login shell (empty: $SHELL),
// $4 what the second sh runs, $5 the login shell's command, $6 the same for
// the csh family, which refuses -l together with -c. After the cd, the login
// shell is started (its profile sets PATH) with a command of fixed text that
// runs $4 in /bin/sh again. The id and the shell travel in the environment;
// the directory does not (fish re-encodes what is not ASCII in a C locale),
// only its inode, to tell whether a profile has moved elsewhere.
constexpr std::string_view entrada =
    "l=${3:-${SHELL:-/bin/sh}}; cd -- \"$1\" || exec \"$l\" -l; "
    "TESSARY_DIR=$(ls -di .) TESSARY_SESSION_ID=$2 TESSARY_LOGIN_SHELL=$l TESSARY_RESUME=$4; "
    "export TESSARY_DIR TESSARY_SESSION_ID TESSARY_LOGIN_SHELL TESSARY_RESUME; "
    "case ${l##*/} in *csh) exec \"$l\" -c \"$6\";; *) exec \"$l\" -l -c \"$5\";; esac";
constexpr std::string_view login = "exec /bin/sh -c \"$TESSARY_RESUME\"";
// What a login csh would read before its command: the system's and the user's .login.
constexpr std::string_view loginCsh =
    "if ( -r /etc/csh.login ) source /etc/csh.login; "
    "if ( -r ~/.login ) source ~/.login; exec /bin/sh -c \"$TESSARY_RESUME\"";
// The resume command proper; $i is the session id.
constexpr std::string_view claude = "claude -r \"$i\"";

// Back in /bin/sh with the login shell's environment: the values are taken
// out of it, the command run where the profile left us if that is still the
// directory, and then the user's shell kept as a login shell.
std::string segunda(std::string_view codigo) {
    return "d=$TESSARY_DIR i=$TESSARY_SESSION_ID l=$TESSARY_LOGIN_SHELL; "
           "unset TESSARY_DIR TESSARY_SESSION_ID TESSARY_LOGIN_SHELL TESSARY_RESUME; "
           "if [ \"$(ls -di .)\" = \"$d\" ]; then " +
           std::string(codigo) +
           "; else echo \"tessary: the login shell left the session directory, so the "
           "session was not resumed\" >&2; fi; exec \"$l\" -l";
}

} // namespace arranque

std::vector<std::string> palabrasDeArranque(const std::string& cwd, const std::string& sessionId,
                                            const std::string& shell, std::string_view codigo) {
    return {"/bin/sh",
            "-c",
            std::string(arranque::entrada),
            "sh",
            cwd,
            sessionId,
            shell,
            arranque::segunda(codigo),
            std::string(arranque::login),
            std::string(arranque::loginCsh)};
}

std::string cadenaDeArranque(const std::string& sessionId, const std::string& shell,
                             std::string_view codigo) {
    // Single quotes read alike in every shell (fish and csh included) around
    // text without a single quote, backslash, '!' or line end, as the fixed
    // texts are. The directory is the terminal's own option here; "." keeps the cd harmless.
    const auto entreComillas = [](std::string_view s) { return comillasDeShell(s); };
    return "/bin/sh -c " + entreComillas(arranque::entrada) + " sh . " +
           (esPalabraLlana(sessionId) ? sessionId : entreComillas(sessionId)) + " " +
           (esPalabraLlana(shell) ? shell : "''") + " " + entreComillas(arranque::segunda(codigo)) +
           " " + entreComillas(arranque::login) + " " + entreComillas(arranque::loginCsh);
}

TerminalLinux::TerminalLinux(const PerfilLinux& perfil, std::shared_ptr<const SistemaLinux> sistema)
    : perfil_(&perfil), sistema_(std::move(sistema)) {}

bool TerminalLinux::puedeEnfocar() const {
    // Through tmux the pane is selected whatever the terminal around it can do.
    return cliente_.has_value() || perfil_->enfoque != EnfoqueLinux::ninguno ||
           perfil_->poneWindowId;
}

bool TerminalLinux::estaInstalada() const {
    return perfilInstalado(*perfil_, *sistema_);
}

PlanDeApertura TerminalLinux::planParaAbrir(const std::string& cwd,
                                            const std::string& comando) const {
    return planDeVentana(cwd, "", "", comando);
}

PlanDeApertura TerminalLinux::planParaReanudar(const Session& sesion) const {
    return planDeVentana(sesion.cwd, sesion.sessionId.value_or(""), sesion.titulo,
                         arranque::claude);
}

std::optional<std::string> TerminalLinux::motivoParaNoAbrir(const std::string& cwd) const {
    return directorioQueFalta(cwd);
}

PlanDeApertura TerminalLinux::planDeVentana(const std::string& cwd, const std::string& sessionId,
                                            const std::string& titulo,
                                            std::string_view codigo) const {
    const PerfilLinux& p = *perfil_;
    std::vector<std::string> args = p.primeros;
    if (!p.opcionDeDirectorio.empty() && !cwd.empty()) {
        if (p.directorioAparte) {
            args.push_back(p.opcionDeDirectorio);
            args.push_back(cwd);
        } else {
            args.push_back(p.opcionDeDirectorio + cwd);
        }
    }
    // Several resumed sessions are told apart by their windows' titles. The
    // title comes from a file: one argument, without controls, and as a
    // property (Konsole's, split at ';') without a ';' that would start another.
    std::string limpio = sinControles(titulo);
    if (!p.prefijoDelTitulo.empty()) {
        std::replace(limpio.begin(), limpio.end(), ';', ',');
    }
    if (!p.opcionDeTitulo.empty() && !limpio.empty()) {
        if (p.tituloAparte) {
            args.push_back(p.opcionDeTitulo);
            args.push_back(p.prefijoDelTitulo + limpio);
        } else {
            args.push_back(p.opcionDeTitulo + p.prefijoDelTitulo + limpio);
        }
    }
    // The login shell's profile is what puts claude on PATH.
    const std::string shell = sistema_->shell();
    if (!p.antesDelComando.empty()) {
        args.push_back(p.antesDelComando);
    }
    if (p.comandoEnUnaCadena) {
        args.push_back(cadenaDeArranque(sessionId, shell, codigo));
    } else {
        for (auto& palabra : palabrasDeArranque(cwd, sessionId, shell, codigo)) {
            args.push_back(std::move(palabra));
        }
    }
    // A terminal that is not installed still gets a plan; running it reports
    // that the program is missing.
    std::string ejecutable = sistema_->programa(p.programa).value_or("/usr/bin/" + p.programa);
    return PlanDeApertura::deComandos(
        {ComandoDeApertura{std::move(ejecutable), std::move(args), true}});
}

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
    case EnfoqueLinux::kitty: {
        const auto direccion = de(entorno, "KITTY_LISTEN_ON");
        const auto ventana = de(entorno, "KITTY_WINDOW_ID");
        const auto kitty = s.programa("kitty");
        if (!direccion || !ventana || !soloDigitos(*ventana) || !escuchaKitty(*direccion) ||
            !kitty) {
            return std::nullopt;
        }
        return ComandoDeApertura{
            *kitty, {"@", "--to", *direccion, "focus-window", "--match", "id:" + *ventana}};
    }
    case EnfoqueLinux::wezterm: {
        const auto panel = de(entorno, "WEZTERM_PANE");
        const auto wezterm = s.programa("wezterm");
        if (!panel || !soloDigitos(*panel) || !wezterm) {
            return std::nullopt;
        }
        std::vector<std::string> cli = {"cli", "--no-auto-start", "activate-pane", "--pane-id",
                                        *panel};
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
    case EnfoqueLinux::konsole: {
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
                                      *ventana, "--method",
                                      "org.kde.konsole.Window.setCurrentSession", *numero}};
        }
        for (const char* nombre : {"qdbus", "qdbus6", "qdbus-qt6", "qdbus-qt5"}) {
            if (const auto qdbus = s.programa(nombre)) {
                return ComandoDeApertura{*qdbus,
                                         {*servicio, *ventana, "setCurrentSession", *numero}};
            }
        }
        return std::nullopt;
    }
    case EnfoqueLinux::tilix: {
        const auto id = de(entorno, "TILIX_ID");
        const auto gdbus = s.programa("gdbus");
        if (!id || !esUuid(*id) || !gdbus) {
            return std::nullopt;
        }
        return ComandoDeApertura{*gdbus,
                                 {"call", "--session", "--dest", "com.gexperts.Tilix",
                                  "--object-path", "/com/gexperts/Tilix", "--method",
                                  "org.gtk.Actions.Activate", "activate-terminal",
                                  "[<'" + *id + "'>]", "{}"}};
    }
    case EnfoqueLinux::gnomeTerminal: {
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
                                 {"call", "--session", "--dest", "org.gnome.Terminal",
                                  "--object-path", "/org/gnome/Terminal/SearchProvider", "--method",
                                  "org.gnome.Shell.SearchProvider2.ActivateResult",
                                  "'" + uuid + "'", "[]", "0"}};
    }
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

bool TerminalLinux::hospeda(const ProcesoObservado& p) const {
    std::string_view comando = p.comando;
    constexpr std::string_view borrado = " (deleted)";
    if (comando.ends_with(borrado)) {
        comando.remove_suffix(borrado.size());
    }
    const auto barra = comando.rfind('/');
    const bool esRuta = barra != std::string_view::npos;
    if (esRuta) {
        comando.remove_prefix(barra + 1);
    }
    if (comando.empty()) {
        return false;
    }
    for (const auto& programa : perfil_->programas) {
        if (programa == comando) {
            return true;
        }
        // comm keeps the first 15 bytes: "gnome-terminal-" is gnome-terminal-server.
        if (!esRuta && comando.size() == 15 && std::string_view(programa).starts_with(comando)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<const TerminalLinux> TerminalLinux::conClienteTmux(ClienteTmux cliente) const {
    auto copia = std::make_shared<TerminalLinux>(*this);
    copia->cliente_ = std::move(cliente);
    return copia;
}

ListaDeTerminales terminalesLinux(const std::shared_ptr<const SistemaLinux>& sistema) {
    ListaDeTerminales lista;
    for (const auto& p : perfilesLinux()) {
        lista.push_back(std::make_shared<const TerminalLinux>(p, sistema));
    }
    return lista;
}

} // namespace tessary
