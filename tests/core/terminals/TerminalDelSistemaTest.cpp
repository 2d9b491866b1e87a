/*
 * Checks which terminal the desktop's own settings lead to, using a made-up Linux machine instead
 * of the real one. In the table test a new machine is filled with programs and desktop files,
 * changed by the case, and its answer compared with an identifier or with none. The second test
 * puts the same lookup into a catalogue beside a stored choice and follows one catalogue from an
 * ambiguous answer, through the user's choice, to the desktop's setting. The machine must outlive
 * the system object made from it, because that object's callbacks read the machine's members
 * through a pointer.
 */
#include "core/terminals/linux/TerminalDelSistema.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/terminals/linux/TerminalLinux.hpp"

#include "core/terminals/MaquinaLinux.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessary {
namespace {

using prueba::MaquinaLinux;

// The machine of every case: several terminals installed, desktop files
// where Debian puts them, and configuration and data directories of its own.
void preparar(MaquinaLinux& m) {
    // Neither wezterm, lxterm nor st is among these, and some cases below depend on that.
    for (const char* p : {"kitty", "foot", "konsole", "alacritty", "xterm", "gnome-terminal"}) {
        m.programa(p);
    }
    // This one goes into libexec, which the machine reports as a services directory and leaves off
    // PATH.
    m.programa("gnome-terminal-server", "libexec");
    // Neither config nor etc-xdg exists until a case writes into it, so a case that adds no file
    // starts without lists or kdeglobals.
    m.entorno["XDG_CONFIG_HOME"] = (m.raiz() / "config").string();
    m.entorno["XDG_CONFIG_DIRS"] = (m.raiz() / "etc-xdg").string();
    m.entorno["XDG_DATA_HOME"] = (m.raiz() / "share-home").string();
    m.entorno["XDG_DATA_DIRS"] = (m.raiz() / "share").string();
    m.archivo("share/applications/st.desktop", "[Desktop Entry]\nExec=st -e\n");
    // TryExec names a program this machine lacks, yet the case that lists this entry expects foot,
    // taken from the quoted path in Exec.
    m.archivo("share/applications/footish.desktop",
              "[Desktop Entry]\nName[de]=Fuß\nTryExec=nothing\nExec=\"/usr/bin/foot\" --server\n");
    m.archivo("share/xdg-terminals/org.gnome.Terminal.desktop",
              "[Desktop Entry]\nExec=gnome-terminal\n");
}

TEST(TerminalDelSistema, ResolvesFromTheDesktopsOwnSettings) {
    // `ajustar` runs after `preparar`, so it can add to or override the common setup. An empty
    // `esperado` means that the settings lead to no known terminal, even though several are
    // installed.
    struct Caso {
        const char* nombre;
        std::function<void(MaquinaLinux&)> ajustar;
        std::optional<std::string> esperado;
    };
    const Caso casos[] = {
        {"nothing at all", [](MaquinaLinux&) {}, std::nullopt},
        {"$TERMINAL by name", [](MaquinaLinux& m) { m.entorno["TERMINAL"] = "kitty"; }, "kitty"},
        {"$TERMINAL as a path with arguments",
         [](MaquinaLinux& m) { m.entorno["TERMINAL"] = "/usr/local/bin/foot --server"; }, "foot"},
        {"$TERMINAL wins over the lists",
         [](MaquinaLinux& m) {
             m.entorno["TERMINAL"] = "konsole";
             m.archivo("config/xdg-terminals.list", "kitty.desktop\n");
         },
         "org.kde.konsole"},
        {"$TERMINAL naming a terminal that is not ours",
         [](MaquinaLinux& m) {
             // The unknown name ends the search: falling through to the list would give kitty.
             m.entorno["TERMINAL"] = "st";
             m.archivo("config/xdg-terminals.list", "kitty.desktop\n");
         },
         std::nullopt},
        {"xdg-terminals.list, comments and missing entries skipped",
         [](MaquinaLinux& m) {
             // The comment, the blank line and the entry without a desktop file are passed over,
             // and so is WezTerm, which is not installed. The next line yields kitty once its plus
             // sign and the `:new-window` suffix are set aside, so foot is not reached.
             m.archivo("config/xdg-terminals.list", "# mine\n\n  wezterm-missing.desktop\n"
                                                    "org.wezfurlong.wezterm.desktop\n"
                                                    "+kitty.desktop:new-window\nfoot.desktop\n");
         },
         "kitty"},
        {"the desktop's own list comes first",
         [](MaquinaLinux& m) {
             // The variable holds two names, and the list that matches is that of the second, in
             // lower case in the file name.
             m.entorno["XDG_CURRENT_DESKTOP"] = "ubuntu:GNOME";
             m.archivo("config/xdg-terminals.list", "kitty.desktop\n");
             m.archivo("config/gnome-xdg-terminals.list",
                       "-kitty.desktop\norg.gnome.Terminal.desktop\n");
         },
         "org.gnome.Terminal"},
        {"the personal directory before the system's",
         [](MaquinaLinux& m) {
             m.archivo("etc-xdg/xdg-terminals.list", "kitty.desktop\n");
             m.archivo("config/xdg-terminals.list", "Alacritty.desktop\n");
         },
         "Alacritty"},
        {"the system's list when there is no personal one",
         [](MaquinaLinux& m) { m.archivo("etc-xdg/xdg-terminals.list", "debian-xterm.desktop\n"); },
         "debian-xterm"},
        {"an entry of ours under another name, by its Exec",
         [](MaquinaLinux& m) { m.archivo("config/xdg-terminals.list", "footish.desktop\n"); },
         "foot"},
        {"a listed terminal that is not ours",
         [](MaquinaLinux& m) {
             // Unlike a missing entry, st has a desktop file, so it counts as the desktop's choice
             // and kitty below it is not used.
             m.archivo("config/xdg-terminals.list", "st.desktop\nkitty.desktop\n");
         },
         std::nullopt},
        {"kdeglobals on KDE: TerminalService",
         [](MaquinaLinux& m) {
             m.entorno["XDG_CURRENT_DESKTOP"] = "KDE";
             // The two keys disagree on purpose: TerminalService wins although it comes second.
             m.archivo("config/kdeglobals", "[General]\nTerminalApplication=kitty\n"
                                            "TerminalService=org.kde.konsole.desktop\n");
         },
         "org.kde.konsole"},
        {"kdeglobals on KDE: TerminalApplication, with its KDE flag",
         [](MaquinaLinux& m) {
             m.entorno["XDG_CURRENT_DESKTOP"] = "KDE";
             // The TerminalService under another group must be ignored. The `[$e]` suffix is not
             // part of the key's name, and `alacritty -e` is reduced to its program.
             m.archivo("etc-xdg/kdeglobals", "[Colors:View]\nTerminalService=x.desktop\n"
                                             "[General]\nTerminalApplication[$e]=alacritty -e\n");
         },
         "Alacritty"},
        {"kdeglobals outside KDE is not read",
         [](MaquinaLinux& m) {
             m.entorno["XDG_CURRENT_DESKTOP"] = "XFCE";
             m.archivo("config/kdeglobals", "[General]\nTerminalApplication=kitty\n");
         },
         std::nullopt},
        {"x-terminal-emulator through its alternatives",
         [](MaquinaLinux& m) {
             // The chain is bin/x-terminal-emulator, then the link in alt, then alt/lxterm. The
             // last name decides, and lxterm counts as xterm.
             const std::string lxterm = m.programa("lxterm", "alt");
             std::filesystem::create_symlink(lxterm, m.raiz() / "alt" / "x-terminal-emulator.link");
             std::filesystem::create_symlink(m.raiz() / "alt" / "x-terminal-emulator.link",
                                             m.bin() / "x-terminal-emulator");
         },
         "debian-xterm"},
        {"x-terminal-emulator as a Debian wrapper",
         [](MaquinaLinux& m) {
             const std::string w = m.programa("gnome-terminal.wrapper", "alt");
             std::filesystem::create_symlink(w, m.bin() / "x-terminal-emulator");
         },
         "org.gnome.Terminal"},
        {"x-terminal-emulator that is not ours",
         [](MaquinaLinux& m) {
             const std::string w = m.programa("st", "alt");
             std::filesystem::create_symlink(w, m.bin() / "x-terminal-emulator");
         },
         std::nullopt},
    };
    for (const auto& c : casos) {
        // A new machine for each case keeps one case's files and variables out of the next.
        MaquinaLinux m;
        preparar(m);
        c.ajustar(m);
        EXPECT_EQ(terminalDelSistema(*m.sistema()), c.esperado) << c.nombre;
    }
}

TEST(TerminalDelSistema, SeveralInstalledAndNoHandlerUntilTheUserChooses) {
    MaquinaLinux m;
    preparar(m);
    // Its callbacks look into `m` at each call, so the TERMINAL set further down is seen without
    // building another system or catalogue.
    const auto sistema = m.sistema();
    PreferenciasEnMemoria preferencias;
    const CatalogoDeTerminales catalogo(
        terminalesLinux(sistema), [&] { return terminalDelSistema(*sistema); },
        [&] { return CatalogoDeTerminales::eleccionGuardada(preferencias); });
    const auto fallo = catalogo.resolver();
    ASSERT_FALSE(fallo.has_value());
    // The names follow the catalogue's order, not the order of installation in `preparar`, where
    // alacritty comes after konsole.
    EXPECT_EQ(fallo.error().mensaje,
              "Several terminals are installed (kitty, Alacritty, foot, Konsole, GNOME Terminal, "
              "xterm) and the desktop names none of them as its terminal. "
              "Pick one: tessary-cli defaults write tessary.terminalElegida -string kitty");
    // What that command stores.
    ASSERT_TRUE(preferencias.escribir("tessary.terminalElegida", std::string("kitty")).has_value());
    const auto resuelta = catalogo.resolver();
    ASSERT_TRUE(resuelta.has_value()) << resuelta.error().mensaje;
    EXPECT_EQ(resuelta->terminal->identificador(), "kitty");
    EXPECT_EQ(resuelta->origen, OrigenDeLaTerminal::eleccionDeLaPersona);

    // With the desktop naming one, that one is the system's.
    m.entorno["TERMINAL"] = "foot";
    // The stored kitty is removed first, so that foot can only come from the desktop's setting.
    ASSERT_TRUE(preferencias.borrar("tessary.terminalElegida").has_value());
    const auto delSistema = catalogo.resolver();
    ASSERT_TRUE(delSistema.has_value());
    EXPECT_EQ(delSistema->terminal->identificador(), "foot");
    EXPECT_EQ(delSistema->origen, OrigenDeLaTerminal::manejadorDelSistema);
}

} // namespace
} // namespace tessary
