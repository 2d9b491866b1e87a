#include "Terminal.hpp"

#include "Linea.hpp"

#include "core/text/Controles.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessary::cli {

namespace {

// The errno of the first failed write to stdout; 0 while all went well.
int errorDeSalida = 0;

bool variablePuesta(const char* nombre) {
    const char* v = std::getenv(nombre);
    return v != nullptr && *v != '\0';
}

} // namespace

bool usarColores(std::FILE* f) {
    if (variablePuesta("NO_COLOR")) {
        return false;
    }
    if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0) {
        return false;
    }
    return ::isatty(::fileno(f)) == 1;
}

std::optional<std::size_t> anchoDeTerminal(std::FILE* f) {
    const int fd = ::fileno(f);
    if (::isatty(fd) != 1) {
        return std::nullopt;
    }
    struct winsize ws {};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
        return std::nullopt;
    }
    return ws.ws_col;
}

std::string paraTerminal(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (const std::size_t n = texto::largoDeControl(texto, i)) {
            r += "\uFFFD";
            i += n - 1;
        } else {
            r += texto[i];
        }
    }
    return r;
}

std::string paraTerminalConLineas(std::string_view texto) {
    std::string r;
    for (std::size_t inicio = 0;;) {
        const std::size_t fin = texto.find('\n', inicio);
        r += paraTerminal(texto.substr(inicio, fin - inicio));
        if (fin == std::string_view::npos) {
            return r;
        }
        r += '\n';
        inicio = fin + 1;
    }
}

void escribirTodo(std::FILE* f, std::string_view texto) {
    const bool esSalida = f == stdout;
    if (esSalida && errorDeSalida != 0) {
        return;
    }
    // Every message may quote a path or a title from Claude Code's files: none
    // of it may drive the terminal. On a terminal, messages break between words.
    std::string envuelto;
    if (f == stderr) {
        envuelto = paraTerminalConLineas(texto);
        if (const auto ancho = anchoDeTerminal(f)) {
            envuelto = envolver(envuelto, ancho);
        }
        texto = envuelto;
    }
    // Straight to the descriptor: nothing is left in a buffer whose failure
    // would show only at exit.
    std::fflush(f);
    const int fd = ::fileno(f);
    while (!texto.empty()) {
        const ssize_t n = ::write(fd, texto.data(), texto.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (esSalida) {
                errorDeSalida = n < 0 ? errno : EIO;
            }
            return;
        }
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
}

int terminarSalida(int codigo) {
    if (errorDeSalida == 0 || errorDeSalida == EPIPE) {
        return codigo;
    }
    escribirTodo(stderr,
                 std::string("tessary-cli: write error: ") + std::strerror(errorDeSalida) + "\n");
    return 1;
}

} // namespace tessary::cli
