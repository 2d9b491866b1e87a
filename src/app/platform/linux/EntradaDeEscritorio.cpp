/*
 * Converts between a program path and the text of a desktop entry, in two layers that must be
 * undone in reverse order. Writing quotes the argument for the command line and then escapes the
 * result as a string value; reading splits the file into keys, unescapes each value in
 * leerEntrada(), and leaves the quotes and %% to argumentosDeExec(). The functions keep no state,
 * and malformed input comes back as nullopt.
 */
#include "app/platform/linux/EntradaDeEscritorio.hpp"

#include <algorithm>

namespace tessary::app::escritorio {

namespace {

// '%' is not among these: it is doubled whether or not the argument is quoted.
constexpr std::string_view reservados = " \t\n\"'\\><~|&;$*?#()`";
// Shared by the writer and the reader: a character escaped by one and unknown to the other would
// not survive the round trip.
constexpr std::string_view escapadosEntreComillas = "\"`$\\";

bool esBlanco(char c) {
    return c == ' ' || c == '\t';
}

// Also strips a trailing carriage return, so files with CRLF line ends parse alike.
std::string_view sinBlancos(std::string_view t) {
    while (!t.empty() && esBlanco(t.front())) {
        t.remove_prefix(1);
    }
    while (!t.empty() && (esBlanco(t.back()) || t.back() == '\r')) {
        t.remove_suffix(1);
    }
    return t;
}

bool esClave(std::string_view clave) {
    // Name, then an optional [locale].
    const std::size_t corchete = clave.find('[');
    const std::string_view nombre = clave.substr(0, corchete);
    if (nombre.empty() || !std::ranges::all_of(nombre, [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-';
        })) {
        return false;
    }
    // At least one character must stand between the brackets: "Name[es]" has 8 characters, more
    // than 4 + 2, and passes; "Name[]" has 6 and fails.
    return corchete == std::string_view::npos ||
           (clave.back() == ']' && clave.size() > corchete + 2);
}

// Undoes valorDeTexto(). A lone backslash at the end is kept as it is.
std::string desescapar(std::string_view v) {
    std::string r;
    r.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            r += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's':
            r += ' ';
            break;
        case 'n':
            r += '\n';
            break;
        case 't':
            r += '\t';
            break;
        case 'r':
            r += '\r';
            break;
        case '\\':
            r += '\\';
            break;
        default: // not an escape of the string type: kept for the Exec rules
            r += '\\';
            r += v[i];
        }
    }
    return r;
}

} // namespace

// For the argument a b$c, quoting gives "a b\$c" and the string layer then doubles the backslash:
// "a b\\$c". An empty argument is quoted too, as it would otherwise vanish from the command line.
std::string argumentoDeExec(std::string_view argumento) {
    std::string citado;
    const bool citar =
        argumento.empty() || argumento.find_first_of(reservados) != std::string_view::npos;
    if (citar) {
        citado += '"';
    }
    for (char c : argumento) {
        if (c == '%') {
            citado += "%%";
            continue;
        }
        if (citar && escapadosEntreComillas.find(c) != std::string_view::npos) {
            citado += '\\';
        }
        citado += c;
    }
    if (citar) {
        citado += '"';
    }
    return valorDeTexto(citado);
}

std::string valorDeTexto(std::string_view valor) {
    std::string r;
    r.reserve(valor.size());
    for (std::size_t i = 0; i < valor.size(); ++i) {
        switch (valor[i]) {
        case '\\':
            r += "\\\\";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\t':
            r += "\\t";
            break;
        case '\r':
            r += "\\r";
            break;
        case ' ':
            // leerEntrada() trims blanks after the '=', so a leading space survives only as \s;
            // inner spaces need nothing.
            r += i == 0 ? "\\s" : " ";
            break;
        default:
            r += valor[i];
        }
    }
    return r;
}

std::optional<std::map<std::string, std::string, std::less<>>> leerEntrada(std::string_view texto) {
    std::map<std::string, std::string, std::less<>> claves;
    bool enLaEntrada = false;
    bool vistoUnGrupo = false;
    while (!texto.empty()) {
        const std::size_t fin = texto.find('\n');
        const std::string_view linea = sinBlancos(texto.substr(0, fin));
        texto.remove_prefix(fin == std::string_view::npos ? texto.size() : fin + 1);
        if (linea.empty() || linea.front() == '#') {
            continue;
        }
        if (linea.front() == '[') {
            // This also rejects a line holding just "[", so the length minus 2 below cannot wrap
            // around.
            if (linea.back() != ']') {
                return std::nullopt;
            }
            const std::string_view grupo = linea.substr(1, linea.size() - 2);
            if (!vistoUnGrupo && grupo != "Desktop Entry") {
                return std::nullopt;
            }
            // Just the first group is collected; a second [Desktop Entry] is skipped like any
            // other group, though its lines must still be well formed.
            enLaEntrada = grupo == "Desktop Entry" && !vistoUnGrupo;
            vistoUnGrupo = true;
            continue;
        }
        const std::size_t igual = linea.find('=');
        if (!vistoUnGrupo || igual == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view clave = sinBlancos(linea.substr(0, igual));
        if (!esClave(clave)) {
            return std::nullopt;
        }
        // A repeated key keeps its last value. Trimming comes before unescaping, so that a space
        // written as \s is not trimmed away.
        if (enLaEntrada) {
            claves.insert_or_assign(std::string(clave),
                                    desescapar(sinBlancos(linea.substr(igual + 1))));
        }
    }
    if (!vistoUnGrupo) {
        return std::nullopt;
    }
    return claves;
}

// Quotes may open in the middle of an argument and join with what surrounds them: a"b c"d is the
// one argument ab cd, and "" is an empty one. Blank input gives an empty list, and a field code
// such as %u is left as it stands.
std::optional<std::vector<std::string>> argumentosDeExec(std::string_view exec) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (true) {
        while (i < exec.size() && esBlanco(exec[i])) {
            ++i;
        }
        if (i == exec.size()) {
            return args;
        }
        std::string arg;
        while (i < exec.size() && !esBlanco(exec[i])) {
            const char c = exec[i++];
            if (c == '"') {
                while (true) {
                    if (i == exec.size()) {
                        return std::nullopt; // an unclosed quote
                    }
                    const char d = exec[i++];
                    if (d == '"') {
                        break;
                    }
                    // Inside quotes a backslash disappears only before a character of the shared
                    // set: \$ gives $, while \x stays \x. Outside quotes it is an ordinary
                    // character.
                    if (d == '\\' && i < exec.size() &&
                        escapadosEntreComillas.find(exec[i]) != std::string_view::npos) {
                        arg += exec[i++];
                    } else if (d == '%' && i < exec.size() && exec[i] == '%') {
                        // %% stands for % inside quotes too.
                        arg += '%';
                        ++i;
                    } else {
                        arg += d;
                    }
                }
            } else if (c == '%' && i < exec.size() && exec[i] == '%') {
                arg += '%';
                ++i;
            } else {
                arg += c;
            }
        }
        args.push_back(std::move(arg));
    }
}

} // namespace tessary::app::escritorio
