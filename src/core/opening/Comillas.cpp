#include "core/opening/Comillas.hpp"

namespace tessary {

namespace {

std::string reemplazar(std::string_view texto, char buscado, std::string_view por) {
    std::string r;
    r.reserve(texto.size() + 2);
    for (char c : texto) {
        if (c == buscado) {
            r += por;
        } else {
            r += c;
        }
    }
    return r;
}

} // namespace

std::string comillasDeShell(std::string_view v) {
    return "'" + reemplazar(v, '\'', "'\\''") + "'";
}

std::string literalAppleScript(std::string_view v) {
    // The order matters: escaping the quotes first would double their backslashes.
    return "\"" + reemplazar(reemplazar(v, '\\', "\\\\"), '"', "\\\"") + "\"";
}

std::string nombreDeDispositivo(std::string_view tty) {
    constexpr std::string_view dev = "/dev/";
    if (tty.starts_with(dev)) {
        tty.remove_prefix(dev.size());
    }
    return std::string(tty);
}

} // namespace tessary
