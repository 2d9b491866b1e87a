#pragma once
// What the Linux adapters read from the machine: environment variables, the
// directories programs live in, the /proc tree and the account's shell. One
// value, so that a test can point every lookup at a machine of its own making.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct SistemaLinux {
    using Variable = std::function<std::optional<std::string>(std::string_view nombre)>;

    // The environment. An empty value counts as absent.
    Variable variable;
    // Root of the process tree: "/proc", or a made-up tree in tests.
    std::string raizProc = "/proc";
    // Searched after PATH: /usr/bin, /usr/local/bin, ~/.local/bin, /snap/bin.
    std::vector<std::string> directoriosUsuales;
    // Where helper programs that are not on PATH live (gnome-terminal-server).
    std::vector<std::string> directoriosDeServicios;
    // The password database's shell for this account, or none.
    std::function<std::optional<std::string>()> shellDeLaCuenta;

    // This machine, as the running process sees it; the environment is read
    // anew at every lookup.
    static SistemaLinux delProceso();

    std::optional<std::string> valor(std::string_view nombre) const;

    // The absolute path of an executable file called `nombre`: in PATH's
    // absolute entries first, then in the usual directories. A relative PATH
    // entry would make the answer depend on our working directory: skipped.
    std::optional<std::string> programa(std::string_view nombre) const;
    std::optional<std::string> servicio(std::string_view nombre) const;

    // The login shell a new window starts: $SHELL when it is usable (an
    // absolute path to an executable that is not nologin or false), else the
    // account's shell when usable, else /bin/sh.
    struct ShellDeInicio {
        std::string ruta;
        // Why a set $SHELL was passed over, for the window to say; empty otherwise.
        std::string aviso;
    };
    ShellDeInicio shellDeInicio() const;
    std::string shell() const { return shellDeInicio().ruta; }

    // $XDG_CONFIG_HOME (or ~/.config), then $XDG_CONFIG_DIRS (or /etc/xdg).
    std::vector<std::string> directoriosDeConfiguracion() const;
    // $XDG_DATA_HOME (or ~/.local/share), then $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
    std::vector<std::string> directoriosDeDatos() const;
};

// True for a regular file that may be executed.
bool esEjecutable(const std::string& ruta);

// The absolute path of an executable file called `nombre` in the first entry
// of `lista` (directories separated by ':', as in PATH) that has one.
// Relative entries are skipped: they would depend on our working directory.
std::optional<std::string> ejecutableEn(std::string_view lista, std::string_view nombre);

} // namespace tessary
