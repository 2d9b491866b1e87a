#include "core/processes/InicioDeProcesos.hpp"

#include "core/platform/EntornoPropio.hpp"
#include "core/platform/Posix.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

namespace tessary::procesos {

namespace {

class Acciones {
public:
    Acciones() { error_ = posix_spawn_file_actions_init(&fa_); }
    ~Acciones() {
        if (error_ == 0) {
            posix_spawn_file_actions_destroy(&fa_);
        }
    }
    Acciones(const Acciones&) = delete;
    Acciones& operator=(const Acciones&) = delete;

    int error() const { return error_; }
    posix_spawn_file_actions_t* get() { return &fa_; }

private:
    posix_spawn_file_actions_t fa_;
    int error_;
};

class Atributos {
public:
    Atributos() { error_ = posix_spawnattr_init(&attr_); }
    ~Atributos() {
        if (error_ == 0) {
            posix_spawnattr_destroy(&attr_);
        }
    }
    Atributos(const Atributos&) = delete;
    Atributos& operator=(const Atributos&) = delete;

    int error() const { return error_; }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
    int error_;
};

int prepararAcciones(posix_spawn_file_actions_t* fa, const Opciones& o) {
    if (o.desprendido) {
        if (int e = posix_spawn_file_actions_addopen(fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            e != 0) {
            return e;
        }
    }
    // Both streams go to the same place so they keep the order the child wrote them in.
    if (int e = posix_spawn_file_actions_adddup2(fa, o.salida, STDOUT_FILENO); e != 0) {
        return e;
    }
    if (int e = posix_spawn_file_actions_adddup2(fa, o.errores >= 0 ? o.errores : o.salida,
                                                 STDERR_FILENO);
        e != 0) {
        return e;
    }
    // O_CLOEXEC only covers descriptors opened with it; anything another part
    // of the process opened without it must not reach the child either.
    return posix::noHeredarDescriptores(fa);
}

int prepararAtributos(posix_spawnattr_t* attr, const Opciones& o) {
    // The child should behave as one started from a shell, whatever mask or
    // dispositions this process runs with.
    sigset_t vacio;
    sigemptyset(&vacio);
    sigset_t porDefecto;
    if (o.desprendido) {
        // Every disposition we may have set (an ignored SIGINT, SIGHUP, SIGPIPE)
        // would otherwise reach the terminal and the shells it starts.
        sigfillset(&porDefecto);
        sigdelset(&porDefecto, SIGKILL);
        sigdelset(&porDefecto, SIGSTOP);
    } else {
        sigemptyset(&porDefecto);
        sigaddset(&porDefecto, SIGPIPE);
    }
    if (int e = posix_spawnattr_setsigmask(attr, &vacio); e != 0) {
        return e;
    }
    if (int e = posix_spawnattr_setsigdefault(attr, &porDefecto); e != 0) {
        return e;
    }
    const bool grupo = o.grupoPropio && !o.desprendido;
    if (grupo) {
        if (int e = posix_spawnattr_setpgroup(attr, 0); e != 0) {
            return e;
        }
    }
    // A session of its own: no signal meant for our terminal or process group
    // reaches it, and it keeps running when we end.
    const short banderas = static_cast<short>(
        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | (o.desprendido ? POSIX_SPAWN_SETSID : 0) |
        (grupo ? POSIX_SPAWN_SETPGROUP : 0) | posix::banderasDeNoHerencia());
    return posix_spawnattr_setflags(attr, banderas);
}

// Set by a terminal, a multiplexer or a running Claude Code for the programs
// it runs, naming that terminal, its window or pane, or that Claude Code. A
// new window that inherited them would be taken for the old one: focusing
// it later would select the old pane and raise the old window.
constexpr auto deOtraTerminal = std::to_array<std::string_view>({
    "ALACRITTY_LOG",
    "ALACRITTY_SOCKET",
    "ALACRITTY_WINDOW_ID",
    "CLAUDECODE",
    "CLAUDE_CODE_ENTRYPOINT",
    "CLAUDE_CODE_SSE_PORT",
    "COLORFGBG",
    "COLORTERM",
    "COLUMNS",
    "GHOSTTY_BIN_DIR",
    "GHOSTTY_RESOURCES_DIR",
    "GHOSTTY_SHELL_FEATURES",
    "GNOME_TERMINAL_SCREEN",
    "GNOME_TERMINAL_SERVICE",
    "INSIDE_EMACS",
    "ITERM_PROFILE",
    "ITERM_SESSION_ID",
    "KITTY_INSTALLATION_DIR",
    "KITTY_LISTEN_ON",
    "KITTY_PID",
    "KITTY_PUBLIC_KEY",
    "KITTY_WINDOW_ID",
    "KONSOLE_DBUS_SERVICE",
    "KONSOLE_DBUS_SESSION",
    "KONSOLE_DBUS_WINDOW",
    "KONSOLE_VERSION",
    "LC_TERMINAL",
    "LC_TERMINAL_VERSION",
    "LINES",
    "SHELL_SESSION_ID",
    "STY",
    "TERMINATOR_DBUS_NAME",
    "TERMINATOR_DBUS_PATH",
    "TERMINATOR_UUID",
    "TERM_PROGRAM",
    "TERM_PROGRAM_VERSION",
    "TERM_SESSION_ID",
    "TILIX_ID",
    "TMUX",
    "TMUX_PANE",
    "VSCODE_IPC_HOOK_CLI",
    "VTE_VERSION",
    "WEZTERM_EXECUTABLE",
    "WEZTERM_EXECUTABLE_DIR",
    "WEZTERM_PANE",
    "WEZTERM_UNIX_SOCKET",
    "WINDOW",
    "WINDOWID",
    "XTERM_LOCALE",
    "XTERM_SHELL",
    "XTERM_VERSION",
    "ZELLIJ",
    "ZELLIJ_PANE_ID",
    "ZELLIJ_SESSION_NAME",
});
static_assert(std::is_sorted(deOtraTerminal.begin(), deOtraTerminal.end()));

// What a child gets: our environment without what we set for ourselves, and
// for a window, without what names another terminal.
std::vector<char*> entornoDelHijo(bool desprendido) {
    std::vector<char*> e = entorno::paraLosHijos();
    if (desprendido) {
        std::erase_if(e, [](const char* v) {
            if (v == nullptr) {
                return false;
            }
            const std::string_view entrada(v);
            return nombraOtraTerminal(entrada.substr(0, entrada.find('=')));
        });
    }
    return e;
}

} // namespace

bool nombraOtraTerminal(std::string_view nombre) {
    return std::binary_search(deOtraTerminal.begin(), deOtraTerminal.end(), nombre);
}

std::expected<pid_t, int> iniciar(const std::string& ejecutable,
                                  const std::vector<std::string>& args, const Opciones& opciones) {
    Acciones acciones;
    if (acciones.error() != 0) {
        return std::unexpected(acciones.error());
    }
    if (int e = prepararAcciones(acciones.get(), opciones); e != 0) {
        return std::unexpected(e);
    }
    Atributos atributos;
    if (atributos.error() != 0) {
        return std::unexpected(atributos.error());
    }
    if (int e = prepararAtributos(atributos.get(), opciones); e != 0) {
        return std::unexpected(e);
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(ejecutable.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    std::vector<char*> entorno = entornoDelHijo(opciones.desprendido);
    pid_t pid = -1;
    if (int e = ::posix_spawn(&pid, ejecutable.c_str(), acciones.get(), atributos.get(),
                              argv.data(), entorno.data());
        e != 0) {
        return std::unexpected(e);
    }
    return pid;
}

int codigoDe(int estado) {
    return WIFSIGNALED(estado) ? WTERMSIG(estado) : WEXITSTATUS(estado);
}

int senalDe(int estado) {
    return WIFSIGNALED(estado) ? WTERMSIG(estado) : 0;
}

std::unexpected<ErrorDeLanzamiento> fallo(int numero) {
    return std::unexpected(ErrorDeLanzamiento{numero, std::strerror(numero)});
}

std::unexpected<ErrorDeLanzamiento> sinRespuesta(const std::string& ejecutable,
                                                 std::chrono::milliseconds plazo) {
    const auto ms = plazo.count();
    const std::string cuanto =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return std::unexpected(ErrorDeLanzamiento{
        ETIMEDOUT, ejecutable + " did not answer within " + cuanto + " and was stopped", true});
}

} // namespace tessary::procesos
