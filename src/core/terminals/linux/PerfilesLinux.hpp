#pragma once
// The Linux terminals as one table: what each one is called, how it is
// started and how a running window of it can be brought forward.

#include "core/platform/linux/SistemaLinux.hpp"

#include <string>
#include <string_view>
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

} // namespace tessary
