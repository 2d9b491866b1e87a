#include "Terminal.hpp"

#include <unistd.h>

#include <cstdlib>

namespace tessary::cli {

bool usarColores(std::FILE* f) {
    const char* noColor = std::getenv("NO_COLOR");
    if (noColor != nullptr && *noColor != '\0') {
        return false;
    }
    return ::isatty(::fileno(f)) == 1;
}

std::string paraTerminal(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // C1 controls are U+0080-009F, encoded as C2 80 - C2 9F.
        const bool c1 = c == 0xC2 && i + 1 < texto.size() &&
                        static_cast<unsigned char>(texto[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(texto[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            r += "\uFFFD";
            i += c1 ? 1 : 0;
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
    std::fwrite(texto.data(), 1, texto.size(), f);
    std::fflush(f);
}

} // namespace tessary::cli
