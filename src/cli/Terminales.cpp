// tessary-cli terminals: the terminals this platform knows, and which one
// opening would use today, and why.

#include "Comandos.hpp"
#include "Eleccion.hpp"
#include "Opciones.hpp"
#include "Redaccion.hpp"
#include "Terminal.hpp"

#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/text/Graficos.hpp"

#include <string>
#include <vector>

namespace tessary::cli {

// comandoTerminals has to keep two promises made here: the empty line after the table and the exit
// statuses.
const std::string_view ayudaDeTerminals =
    "usage: tessary-cli terminals\n"
    "\n"
    "Lists every terminal Tessary knows on this system: its identifier (what\n"
    "--terminal and tessary.terminalElegida take; a program name such as xterm or\n"
    "gnome-terminal will do too), its name, whether it is installed and whether it can\n"
    "bring a running session's window to the front. Then says which one opening a\n"
    "session uses today and why, or why none can be used.\n"
    "\n"
    "The table ends at the first empty line.\n"
    "Exit status: 0 a terminal is resolved, 1 none can be, 2 usage error.\n";

namespace {

// Widths are counted in terminal columns, not bytes, so names outside ASCII still line up. A text
// already as wide as `ancho` comes back whole, never cut; "xterm" with a width of 12 gets 7
// spaces. The parameter hides the namespace of the same name, but a name before "::" is looked up
// among namespaces and types only.
std::string columna(std::string texto, std::size_t ancho) {
    const std::size_t tiene = texto::columnas(texto);
    if (tiene < ancho) {
        texto.append(ancho - tiene, ' ');
    }
    return texto;
}

std::string porque(OrigenDeLaTerminal origen) {
    switch (origen) {
    case OrigenDeLaTerminal::eleccionDeLaPersona:
        return "it is the stored choice (tessary.terminalElegida)";
    case OrigenDeLaTerminal::manejadorDelSistema:
#ifdef __APPLE__
        return "the system names it as the handler for shell scripts";
#else
        return "the desktop names it as its terminal";
#endif
    case OrigenDeLaTerminal::unicaInstalada:
        return "it is the only known terminal installed";
    }
    // Reached only by a value without a case above. With no default, a compiler that checks
    // switches over enums can point here when an origin is added.
    return {};
}

} // namespace

int comandoTerminals(Argumentos args) {
    const auto leidas = leerOpciones("terminals", args, {});
    if (!leidas) {
        return responderFallo(leidas.error(), ayudaDeTerminals);
    }
    // Both usage checks return before the catalogue is built, so a mistaken call prints no table.
    if (!leidas->palabras.empty()) {
        return errorDeUso("terminals takes no arguments");
    }
    avisarSiLasPreferenciasNoSeLeen("terminals");
    const CatalogoDeTerminales catalogo(CatalogoDeTerminales::todas());
    struct Fila {
        std::string identificador, nombre, instalada, enfoca;
    };
    // The headings are a row like the others, so they count in the widths: if no identifier is
    // wider than 8 columns, "IDENTIFIER" sets the column to 10.
    std::vector<Fila> filas{{"IDENTIFIER", "NAME", "INSTALLED", "FOCUS"}};
    for (const auto& t : catalogo.conocidas()) {
        filas.push_back({t->identificador(), t->nombre(), t->estaInstalada() ? "yes" : "no",
                         t->puedeEnfocar() ? "yes" : "no"});
    }
    std::size_t anchoId = 0;
    std::size_t anchoNombre = 0;
    for (const Fila& f : filas) {
        anchoId = std::max(anchoId, texto::columnas(f.identificador));
        anchoNombre = std::max(anchoNombre, texto::columnas(f.nombre));
    }
    std::string salida;
    for (const Fila& f : filas) {
        salida += columna(f.identificador, anchoId + 2);
        salida += columna(f.nombre, anchoNombre + 2);
        // 11 is the 9 columns of "INSTALLED" plus the same gap of 2; "yes" and "no" are shorter.
        // The last column gets no padding, so lines do not end in spaces.
        salida += columna(f.instalada, 11);
        salida += f.enfoca;
        salida += '\n';
    }
    salida += '\n';
    const auto resuelta = catalogo.resolver();
    if (resuelta) {
        salida += "Sessions open in " + resuelta->terminal->nombre() + " (" +
                  resuelta->terminal->identificador() + "): " + porque(resuelta->origen) + ".\n";
    } else {
        salida +=
            "No terminal can be used: " + resolucionParaLaCli(resuelta.error().mensaje) + "\n";
    }
    escribirTodo(stdout, paraTerminalConLineas(salida));
    // The table has been written either way: status 1 comes with a full listing and the reason on
    // stdout.
    return resuelta ? 0 : 1;
}

} // namespace tessary::cli
