/*
 * Holds the table of supported terminal emulators: how each spells its options on the command
 * line, which processes own its windows and how a window can be focused. The table is built once,
 * and both lookups return pointers into it, one from a program name or path and the other from a
 * desktop entry name. Both scan in table order and return the first match, so a name shared by two
 * entries would go to the earlier one. The installation check works on a single entry against the
 * running system.
 */
#include "core/terminals/linux/PerfilesLinux.hpp"

#include "core/text/Ascii.hpp"

#include <algorithm>

namespace tessary {

namespace {

// The designated initializers must follow the order in which PerfilLinux declares its fields, or
// the code does not compile. A field that is not named keeps its default, so an entry lists only
// what sets its terminal apart.
std::vector<PerfilLinux> crearPerfiles() {
    using E = EnfoqueLinux;
    std::vector<PerfilLinux> p;
    // No antesDelComando, as kitty takes the words after its options as the program to run. With
    // both enfoque and poneWindowId set, comandosDeEnfoque tries the remote control first and
    // turns to the X11 window id only when that gives no command.
    p.push_back({.identificador = "kitty",
                 .nombre = "kitty",
                 .programa = "kitty",
                 .programas = {"kitty"},
                 .opcionDeDirectorio = "--directory=",
                 .opcionDeTitulo = "--title=",
                 .enfoque = E::kitty,
                 .poneWindowId = true});
    // "start" is wezterm's subcommand and has to come before the options. Without poneWindowId
    // there is no second way to focus when the pane's id is missing from the environment.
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
    // The desktop entry goes by two names, and either one leads here through perfilPorEntrada.
    // Focusing relies on the X11 window id alone.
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
    // The title is a word of its own after -p and needs the property name in front, as in -p
    // tabtitle=Name. Here poneWindowId is more than a fallback: the D-Bus call only picks the tab,
    // so comandosDeEnfoque adds the window command after it.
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
    // -x takes all the remaining words as the command, whereas this terminal's -e would want a
    // single string. For that reason comandoEnUnaCadena is not set.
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
    // Directory and title are words of their own after their options, not joined with "=". With
    // urxvtc the window belongs to the urxvtd daemon, so the daemon's name must be in programas
    // for a climb through the processes to find it.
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
} // namespace

// Built on the first call, which the language makes safe across threads. The vector is const and
// lives until the program ends, so pointers to its elements stay valid; changing it to one that
// grows would break the callers that keep them.
const std::vector<PerfilLinux>& perfilesLinux() {
    static const std::vector<PerfilLinux> perfiles = crearPerfiles();
    return perfiles;
}

// Takes a bare name or a path: "/usr/bin/gnome-terminal.wrapper" loses its directory, then
// ".wrapper", and finds GNOME Terminal. Case matters here, unlike in perfilPorEntrada. Null when
// no entry has the name, which includes an empty one.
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
        // The process names count as well, so "wezterm-gui" or "urxvtd" leads to the entry whose
        // programa is "wezterm" or "urxvt".
        if (p.programa == programa ||
            std::find(p.programas.begin(), p.programas.end(), programa) != p.programas.end()) {
            return &p;
        }
    }
    return nullptr;
}

// The name may come with or without its extension: "footclient.desktop" becomes "footclient", is
// found among the otrasEntradas of foot and gives that entry, whose programa is "foot". Null when
// nothing matches.
const PerfilLinux* perfilPorEntrada(std::string_view entrada) {
    constexpr std::string_view extension = ".desktop";
    if (entrada.ends_with(extension)) {
        entrada.remove_suffix(extension.size());
    }
    for (const auto& p : perfilesLinux()) {
        // The case of the name is ignored, so "alacritty" finds the entry identified as
        // "Alacritty". The extension removed above must be in lower case.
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

// An entry that names a servidor needs that service as well as its program, because the program by
// itself opens no window. Only GNOME Terminal sets one; for the others finding the program is
// enough.
bool perfilInstalado(const PerfilLinux& perfil, const SistemaLinux& sistema) {
    return sistema.programa(perfil.programa).has_value() &&
           (perfil.servidor.empty() || sistema.servicio(perfil.servidor).has_value());
}

} // namespace tessary
