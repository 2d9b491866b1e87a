/*
 * Turns raw text into shell words and AppleScript literals, and tests whether text can stand
 * unquoted. Both quoting functions build on one character-replacing pass, and palabraParaTeclear
 * quotes only what esPalabraLlana rejects.
 */
#include "core/opening/Comillas.hpp"

#include <algorithm>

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
    // Each inner quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s', and empty text becomes ''.
    return "'" + reemplazar(v, '\'', "'\\''") + "'";
}

std::string literalAppleScript(std::string_view v) {
    // The order matters: escaping the quotes first would double their backslashes.
    return "\"" + reemplazar(reemplazar(v, '\\', "\\\\"), '"', "\\\"") + "\"";
}

std::string nombreDeDispositivo(std::string_view tty) {
    constexpr std::string_view dev = "/dev/";
    // Only a prefix is cut, so a bare "pts/3" comes back unchanged.
    if (tty.starts_with(dev)) {
        tty.remove_prefix(dev.size());
    }
    return std::string(tty);
}

bool esIdDeSesionSeguro(std::string_view id) {
    return !id.empty() && id.front() != '-' && std::all_of(id.begin(), id.end(), [](char c) {
        // Explicit ranges keep the test independent of the locale and reject every byte of a
        // non-ASCII character.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

bool esPalabraLlana(std::string_view s) {
    return !s.empty() && s.front() != '-' && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    });
}

std::string palabraParaTeclear(std::string_view s) {
    return esPalabraLlana(s) ? std::string(s) : comillasDeShell(s);
}

} // namespace tessary
