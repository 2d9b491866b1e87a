// tessary-cli defaults: Tessary's preferences, shaped like macOS `defaults`
// for the one domain this tool knows.

#include "Comandos.hpp"
#include "Eleccion.hpp"
#include "Terminal.hpp"

#include "core/PrimerArranque.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/platform/Preferencias.hpp"
#include "core/remote/Destino.hpp"
#include "core/text/Ascii.hpp"

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace tessary::cli {

const std::string_view ayudaDeDefaults =
    "usage: tessary-cli defaults read KEY\n"
    "       tessary-cli defaults write KEY [-string] VALUE\n"
    "       tessary-cli defaults write KEY -bool true|false\n"
    "       tessary-cli defaults write KEY -array [VALUE...]\n"
    "       tessary-cli defaults delete KEY\n"
    "       tessary-cli defaults list\n"
    "\n"
    "Reads and changes the preferences Tessary shares with this tool, kept in\n"
    "$XDG_CONFIG_HOME/tessary/preferencias.json (default ~/.config/tessary/). Keys:\n"
    "  tessary.idioma                            \"en\" or \"es\"\n"
    "  tessary.terminalElegida                   a terminal's identifier, or its program\n"
    "                                            name (stored as the identifier); see\n"
    "                                            `tessary-cli terminals`\n"
    "  tessary.avisarEspera                      a boolean: a notification when a session\n"
    "                                            starts waiting for you (absent: true)\n"
    "  lumbrack.panelMostradoEnPrimerArranque    a boolean\n"
    "  tessary.maquinas                          a list of ssh destinations (host,\n"
    "                                            user@host, a Host of ~/.ssh/config)\n"
    "                                            whose sessions the panel lists too\n"
    "write checks the value and refuses other keys. read prints a string as it is, a\n"
    "boolean as 1 or 0 and a list one value a line; list prints every stored key and\n"
    "its value (a list as JSON). A value given\n"
    "without a type takes the key's own; -bool takes true, false, yes or no, in any\n"
    "letter case.\n"
    "Exit status: 0 done, 1 failed (a missing key included), 2 usage error.\n";

namespace {

// The type a key is declared with decides which type options and how many values valorParaGuardar
// accepts for it. What a stored value really holds is looked at separately, in comoSeLee.
enum class Tipo { texto, booleano, lista };

struct Clave {
    std::string_view nombre;
    Tipo tipo;
};

// The keys that write accepts; read and delete also take another name when the file already holds
// it. A new text key needs its own branch in valorParaGuardar, because a text key other than
// claveIdioma is looked up there as a terminal.
constexpr Clave claves[] = {
    {claveIdioma, Tipo::texto},          {claveTerminalElegida, Tipo::texto},
    {claveAvisarEspera, Tipo::booleano}, {PrimerArranque::clave, Tipo::booleano},
    {claveMaquinas, Tipo::lista},
};

// The match is exact, letter case included. The pointer refers to the static table, so it stays
// valid for the whole run; nullptr means the name is not in the table.
const Clave* claveConocida(std::string_view nombre) {
    for (const Clave& c : claves) {
        if (c.nombre == nombre) {
            return &c;
        }
    }
    return nullptr;
}

std::string nombresDeClaves() {
    std::string r;
    for (const Clave& c : claves) {
        r += r.empty() ? "" : ", ";
        r += c.nombre;
    }
    return r;
}

// Gives nullopt for anything but the four words, so the caller can tell a bad value from false.
// "YES" gives true, while "1" and "0", the forms read prints, give nullopt.
std::optional<bool> booleano(std::string_view texto) {
    if (texto::igualesSinMayusculas(texto, "true") || texto::igualesSinMayusculas(texto, "yes")) {
        return true;
    }
    if (texto::igualesSinMayusculas(texto, "false") || texto::igualesSinMayusculas(texto, "no")) {
        return false;
    }
    return std::nullopt;
}

// Returns 1 so that a caller can report and leave in one statement. guardadoONada drops the
// result, and its callers return the 1 themselves.
int fallo(std::string_view mensaje) {
    escribirTodo(stderr, "tessary-cli: defaults: " + paraTerminalConLineas(mensaje) + "\n");
    return 1;
}

std::string citado(std::string_view t) {
    return "'" + paraTerminal(t) + "'";
}

// The value to store under `clave`, checked; the error says why not.
// The machines, each checked as ssh would take it, each once.
std::expected<ValorDePreferencia, std::string> maquinasParaGuardar(Argumentos dadas) {
    // With no values given, this stays empty and is stored as an empty list, which differs from
    // deleting the key: read then succeeds and prints nothing.
    ListaDeTextos l;
    for (std::string_view d : dadas) {
        // The first destination refused ends the whole request, so a list is never stored in part.
        if (auto motivo = remoto::motivoContraDestino(d)) {
            return std::unexpected(citado(d) + " is not an ssh destination: " + *motivo);
        }
        // Keeps the first of equal entries and the order given: a, b, a is stored as a, b. The
        // comparison is exact, so two spellings that differ in letter case both stay.
        if (std::find(l.begin(), l.end(), d) == l.end()) {
            l.emplace_back(d);
        }
    }
    return l;
}

// Checks that the type option fits the key before looking at the value, so the message names the
// first thing to correct. An empty `tipo` fits any key.
std::expected<ValorDePreferencia, std::string>
valorParaGuardar(const Clave& clave, std::string_view tipo, Argumentos dadas) {
    const std::string nombre(clave.nombre);
    // A single value without a type is accepted too: `write tessary.maquinas host1` stores a list
    // of one.
    if (clave.tipo == Tipo::lista) {
        if (tipo == "-string" || tipo == "-bool") {
            return std::unexpected(nombre + " is a list: write it with -array VALUE...");
        }
        return maquinasParaGuardar(dadas);
    }
    // The size check is what makes dadas.front() below valid: the span may be empty, as after a
    // bare -array. A boolean or text key therefore refuses -array even with exactly one value.
    if (tipo == "-array" || dadas.size() != 1) {
        return std::unexpected(nombre + " takes one value, not a list");
    }
    const std::string_view dado = dadas.front();
    if (clave.tipo == Tipo::booleano) {
        if (tipo == "-string") {
            return std::unexpected(nombre + " is a boolean: write it with -bool true|false");
        }
        if (const auto b = booleano(dado)) {
            return *b;
        }
        return std::unexpected(nombre + " takes true or false, not " + citado(dado));
    }
    if (tipo == "-bool") {
        return std::unexpected(nombre + " is a string, not a boolean");
    }
    // Unlike the boolean words, the language code must be typed in lower case: "EN" is refused.
    if (clave.nombre == claveIdioma) {
        if (dado == "en" || dado == "es") {
            return std::string(dado);
        }
        return std::unexpected(nombre + " takes en or es, not " + citado(dado));
    }
    // The terminal: stored by its identifier, whichever way it was named.
    if (const auto t = CatalogoDeTerminales::buscarPorNombre(dado, CatalogoDeTerminales::todas())) {
        return t->identificador();
    }
    return std::unexpected("no terminal is called " + citado(dado) +
                           "; known here: " + identificadoresConocidos());
}

// A choice of a terminal that is not installed is kept (it may be installed
// next), but every opening fails until it is: the user hears it now.
void avisarSiNoEstaInstalada(const std::string& identificador) {
    // One copy of the catalogue serves both the lookup and the list of installed terminals below,
    // so the two agree.
    const auto todas = CatalogoDeTerminales::todas();
    const auto t = CatalogoDeTerminales::buscarPorNombre(identificador, todas);
    if (!t || t->estaInstalada()) {
        return;
    }
    std::string instaladas;
    for (const auto& otra : todas) {
        if (otra->estaInstalada()) {
            instaladas += instaladas.empty() ? "" : ", ";
            instaladas += otra->nombre();
        }
    }
    escribirTodo(stderr, "tessary-cli: defaults: stored, but " + t->nombre() +
                             " is not installed here, so sessions will not open until it is "
                             "(installed now: " +
                             (instaladas.empty() ? "none" : instaladas) + ")\n");
}

std::string sinValor(std::string_view clave) {
    return "the key " + std::string(clave) + " is not set";
}

// Turns a stored member into text without a final newline, which the callers add. `enUnaLinea`
// matters just for lists: the list ["a","b"] comes out as its JSON when true, and as a and b on
// two lines when false.
std::string comoSeLee(const PreferenciasEnArchivo::Contenido::Miembro& m, bool enUnaLinea) {
    // A member can be present without a value of a known type; its JSON text is shown as it
    // stands, so list and read still have something to print.
    if (!m.valor) {
        return m.json;
    }
    if (const auto* l = std::get_if<ListaDeTextos>(&*m.valor)) {
        if (enUnaLinea) {
            return m.json;
        }
        std::string r;
        for (std::size_t i = 0; i < l->size(); ++i) {
            r += i == 0 ? "" : "\n";
            r += (*l)[i];
        }
        return r;
    }
    if (const auto* b = std::get_if<bool>(&*m.valor)) {
        return *b ? "1" : "0";
    }
    // What is neither a list nor a boolean is taken as a string. Another alternative added to the
    // variant needs a branch above, since std::get throws std::bad_variant_access on a mismatch.
    return std::get<std::string>(*m.valor);
}

enum class Accion { leer, escribir, borrar, listar };

// One request of the command line, before anything is read or written.
struct Pedido {
    Accion accion = Accion::listar;
    std::string_view clave; // empty for list
    std::string_view tipo;  // write: "-string", "-bool", "-array", or empty for the key's own
    Argumentos valores;     // write
};

// The error is the usage message.
std::expected<Pedido, std::string> leerPedido(Argumentos args) {
    if (args.empty()) {
        return std::unexpected("defaults: give read, write, delete or list");
    }
    const std::string_view accion = args[0];
    Pedido p;
    if (accion == "read") {
        p.accion = Accion::leer;
    } else if (accion == "write") {
        p.accion = Accion::escribir;
    } else if (accion == "delete") {
        p.accion = Accion::borrar;
    } else if (accion == "list") {
        p.accion = Accion::listar;
    } else {
        return std::unexpected("defaults: unknown action '" + std::string(accion) + "'");
    }
    // list is settled here because the checks that follow all assume a key in args[1].
    if (p.accion == Accion::listar) {
        if (args.size() != 1) {
            return std::unexpected("defaults: list takes no key");
        }
        return p;
    }
    if (args.size() < 2) {
        return std::unexpected("defaults: " + std::string(accion) + " needs a key");
    }
    p.clave = args[1];
    // Must come before the test of the first character, since front() on an empty view is
    // undefined.
    if (p.clave.empty()) {
        return std::unexpected("defaults: the key is empty");
    }
    // Catches the options typed before the key: `write -bool KEY true` is told about the order
    // instead of being refused as an unknown key.
    if (p.clave.front() == '-') {
        return std::unexpected("defaults: '" + std::string(p.clave) +
                               "' is an option, not a key; the key comes first");
    }
    if (p.accion == Accion::escribir) {
        const auto esTipo = [](std::string_view t) {
            return t == "-string" || t == "-bool" || t == "-array";
        };
        // Three arguments with a plain last one is the untyped form: `write KEY en` gives valores
        // {en} and leaves tipo empty. A type name in that place is not taken as a value, so `write
        // KEY -bool` falls through to the usage error.
        if (args.size() == 3 && !esTipo(args[2])) {
            p.valores = args.subspan(2);
        } else if ((args.size() >= 3 && args[2] == "-array") ||
                   (args.size() == 4 && esTipo(args[2]))) {
            // -array takes any number of values, none included, when subspan(3) of three arguments
            // is an empty span. -string and -bool need exactly one, and it may itself look like a
            // type: `write KEY -string -bool` has the value "-bool".
            p.tipo = args[2];
            p.valores = args.subspan(3);
        } else {
            return std::unexpected(
                "defaults: write KEY [-string VALUE | -bool true|false | -array VALUE...]");
        }
    } else if (args.size() != 2) {
        return std::unexpected("defaults: " + std::string(accion) + " takes one key");
    }
    return p;
}

// Checks the key, then the value, and calls escribir only when both pass, so a refused request
// leaves the preferences as they were.
int escribirClave(PreferenciasEnArchivo& defaults, const Pedido& p) {
    const Clave* conocida = claveConocida(p.clave);
    if (conocida == nullptr) {
        return fallo(citado(p.clave) + " is not one of Tessary's keys (" + nombresDeClaves() + ")");
    }
    auto valor = valorParaGuardar(*conocida, p.tipo, p.valores);
    if (!valor) {
        return fallo(valor.error());
    }
    // Copied before the value is moved into escribir below, because the warning about the terminal
    // needs the identifier after the store. For booleans and lists it stays empty and is not used.
    const std::string guardado =
        std::holds_alternative<std::string>(*valor) ? std::get<std::string>(*valor) : "";
    if (auto r = defaults.escribir(p.clave, std::move(*valor)); !r) {
        return fallo(r.error());
    }
    // Runs only once the choice is stored, as the warning's text says. The warning does not change
    // the exit status, which stays 0.
    if (conocida->nombre == claveTerminalElegida) {
        avisarSiNoEstaInstalada(guardado);
    }
    return 0;
}

using Contenido = PreferenciasEnArchivo::Contenido;

// Goes through what the file holds rather than the table of known keys, so unknown stored keys
// appear as well. Lists are asked for in one line to keep one member per line of output.
int listarClaves(const Contenido& contenido) {
    std::string salida;
    for (const auto& m : contenido.miembros) {
        salida += paraTerminal(m.clave) + " " + paraTerminal(comoSeLee(m, true)) + "\n";
    }
    escribirTodo(stdout, salida);
    return 0;
}

// The member stored under `clave`, or nullptr after the failure is reported.
const Contenido::Miembro* guardadoONada(const Contenido& contenido, std::string_view clave) {
    // The loop does not stop at the first match, so if a key appears twice the last one counts.
    // The pointer leads into `contenido`, which must outlive it.
    const Contenido::Miembro* guardado = nullptr;
    for (const auto& m : contenido.miembros) {
        if (m.clave == clave) {
            guardado = &m;
        }
    }
    if (guardado == nullptr) {
        // Separates a probable typing mistake, answered with the known keys, from a valid key that
        // has no stored value.
        if (claveConocida(clave) == nullptr) {
            fallo(citado(clave) + " is not one of Tessary's keys (" + nombresDeClaves() +
                  ") and is not stored");
        } else {
            fallo(sinValor(clave));
        }
    }
    return guardado;
}

int leerClave(const Contenido& contenido, std::string_view clave) {
    const auto* guardado = guardadoONada(contenido, clave);
    if (guardado == nullptr) {
        return 1;
    }
    // Stays nullptr both for another type and for a member without a typed value; comoSeLee then
    // decides the text.
    const auto* lista = guardado->valor ? std::get_if<ListaDeTextos>(&*guardado->valor) : nullptr;
    // An empty list is no line at all; an empty string is an empty line.
    escribirTodo(stdout, lista != nullptr && lista->empty() ? std::string()
                                                            : comoSeLee(*guardado, false) + "\n");
    return 0;
}

int borrarClave(PreferenciasEnArchivo& defaults, const Contenido& contenido,
                std::string_view clave) {
    // The lookup is made just for its report: deleting a key that is not stored fails with 1
    // instead of passing silently.
    if (guardadoONada(contenido, clave) == nullptr) {
        return 1;
    }
    if (auto r = defaults.borrar(clave); !r) {
        return fallo(r.error());
    }
    return 0;
}

} // namespace

int comandoDefaults(Argumentos args) {
    // Help wins wherever it appears, before the request is parsed: `defaults write tessary.idioma
    // -h` prints the help and stores nothing.
    if (std::any_of(args.begin(), args.end(),
                    [](std::string_view a) { return a == "--help" || a == "-h"; })) {
        escribirTodo(stdout, ayudaDeDefaults);
        return 0;
    }
    // The whole request is parsed before the preferences are touched, so a usage error gives 2
    // whatever state the file is in. The request holds views into `args`, not copies.
    const auto pedido = leerPedido(args);
    if (!pedido) {
        return errorDeUso(pedido.error());
    }
    auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
    if (!ruta) {
        return fallo(ruta.error());
    }
    PreferenciasEnArchivo defaults(std::move(*ruta));
    // A write leaves before the examination below, so a corrupt file does not stop it here; the
    // other three actions do stop on one.
    if (pedido->accion == Accion::escribir) {
        return escribirClave(defaults, *pedido);
    }

    // Read without changing anything, so that a corrupt file is reported, not moved.
    const auto contenido = defaults.examinar();
    if (!contenido) {
        return fallo(contenido.error());
    }
    if (contenido->corrupto) {
        return fallo(textoDePreferenciasCorruptas(defaults.archivo().string(),
                                                  contenido->destinoDelCorrupto));
    }
    switch (pedido->accion) {
    case Accion::listar:
        return listarClaves(*contenido);
    case Accion::leer:
        return leerClave(*contenido, pedido->clave);
    case Accion::borrar:
        return borrarClave(defaults, *contenido, pedido->clave);
    // Already handled above; the case is listed so that the switch names all the actions.
    case Accion::escribir:
        break;
    }
    return 0;
}

} // namespace tessary::cli
