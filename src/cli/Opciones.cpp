/*
 * Sorts a command's arguments into options and plain words, and answers for arguments that cannot
 * be read. leerOpciones either returns both lists or stops at the first failure, which
 * responderFallo turns into output and an exit status. The results are views into the arguments'
 * text, which must outlive them.
 */
#include "Opciones.hpp"

#include "Terminal.hpp"

namespace tessary::cli {

bool OpcionesLeidas::tiene(std::string_view nombre) const {
    for (const auto& [n, v] : dadas) {
        if (n == nombre) {
            return true;
        }
    }
    return false;
}

std::optional<std::string_view> OpcionesLeidas::valor(std::string_view nombre) const {
    std::optional<std::string_view> r;
    for (const auto& [n, v] : dadas) {
        if (n == nombre) {
            // No early return: a later value replaces this one, so `--terminal a --terminal=b`
            // gives "b".
            r = v;
        }
    }
    return r;
}

std::expected<OpcionesLeidas, FalloDeUso> leerOpciones(std::string_view comando, Argumentos args,
                                                       std::span<const Opcion> opciones) {
    const std::string prefijo = std::string(comando) + ": ";
    const auto uso = [&](std::string m) {
        return std::unexpected(FalloDeUso{2, prefijo + std::move(m)});
    };
    OpcionesLeidas r;
    bool soloPalabras = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // An empty argument and a lone "-" count as words.
        if (soloPalabras || a.size() < 2 || a.front() != '-') {
            r.palabras.push_back(a);
            continue;
        }
        if (a == "--") {
            soloPalabras = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            // Stops here: the arguments after it are not checked.
            return std::unexpected(FalloDeUso{0, {}});
        }
        // Only the first '=' splits: `--terminal=a=b` gives the value "a=b". Without one, igual is
        // npos and substr keeps the whole argument as the name.
        const std::size_t igual = a.starts_with("--") ? a.find('=') : std::string_view::npos;
        const std::string_view nombre = a.substr(0, igual);
        const Opcion* opcion = nullptr;
        for (const Opcion& o : opciones) {
            if (o.nombre == nombre) {
                opcion = &o;
            }
        }
        if (opcion == nullptr) {
            return uso("unknown option '" + std::string(nombre) + "'");
        }
        if (!opcion->conValor) {
            if (igual != std::string_view::npos) {
                return uso(std::string(nombre) + " takes no value");
            }
            r.dadas.emplace_back(nombre, std::string_view{});
        } else if (igual != std::string_view::npos) {
            r.dadas.emplace_back(nombre, a.substr(igual + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, even "--json" or "--", and the
            // loop then skips it.
            r.dadas.emplace_back(nombre, args[++i]);
        } else {
            return uso(std::string(nombre) + " needs a value");
        }
    }
    return r;
}

int errorDeUso(std::string_view mensaje) {
    // A command's own mistake points to that command's help, which shows its options.
    std::string_view ayuda = "--help";
    for (std::string_view comando : {"list", "plan", "open", "terminals", "defaults"}) {
        // The character after the name must end it, so "listing" is not taken for "list"; the size
        // is checked first to keep the index in range.
        if (mensaje.starts_with(comando) && mensaje.size() > comando.size() &&
            (mensaje[comando.size()] == ':' || mensaje[comando.size()] == ' ')) {
            ayuda = comando;
        }
    }
    std::string m = "tessary-cli: ";
    m += paraTerminal(mensaje);
    m += "\nRun 'tessary-cli ";
    m += ayuda;
    m += ayuda == "--help" ? "" : " --help";
    m += "' for usage.\n";
    escribirTodo(stderr, m);
    return 2;
}

int responderFallo(const FalloDeUso& fallo, std::string_view ayuda) {
    if (fallo.codigo == 0) {
        escribirTodo(stdout, ayuda);
        return 0;
    }
    return errorDeUso(fallo.mensaje);
}

} // namespace tessary::cli
