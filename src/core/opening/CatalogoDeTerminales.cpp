/*
 * Settles which terminal opens sessions, and reads and writes the person's saved choice. resolver
 * works on the installed terminals only and tries three sources in order: the saved choice, the
 * system's handler, then a sole installed terminal. The first two come from functions given to the
 * constructor, so the rules themselves touch neither the preferences file nor the system. The
 * static methods work without a catalogue, on a store or a list they are given or on the default
 * ones.
 */
#include "core/opening/CatalogoDeTerminales.hpp"

#include "core/opening/Plataforma.hpp"
#include "core/text/Ascii.hpp"

#include <utility>

#ifndef TESSARY_BUNDLE_ID
// A build that defines its own value must give a quoted literal, since comandoParaElegir joins it
// to its neighbours by literal concatenation.
#define TESSARY_BUNDLE_ID "dev.tessary.Tessary"
#endif

namespace tessary {

namespace {

// Ignores case and returns the first match, or nullptr. Entries are dereferenced unchecked, so a
// list must not hold null pointers.
TerminalCompartida buscar(std::string_view identificador, const ListaDeTerminales& lista) {
    for (const auto& t : lista) {
        if (texto::igualesSinMayusculas(t->identificador(), identificador)) {
            return t;
        }
    }
    return nullptr;
}

std::string nombres(const ListaDeTerminales& lista) {
    std::string r;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (i > 0) {
            r += ", ";
        }
        r += lista[i]->nombre();
    }
    return r;
}

IndexError fallo(std::string mensaje) {
    return IndexError{IndexSource::launcher, std::move(mensaje)};
}

} // namespace

ListaDeTerminales CatalogoDeTerminales::todas() {
    return plataforma::terminales();
}

std::optional<std::string>
CatalogoDeTerminales::eleccionGuardada(const AlmacenDePreferencias& defaults) {
    return defaults.texto(clavePreferencia);
}

// A path that cannot be worked out reads as no choice saved; elegir, in contrast, hands that error
// to its caller.
std::optional<std::string> CatalogoDeTerminales::eleccionGuardada() {
    auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
    if (!ruta) {
        return std::nullopt;
    }
    return eleccionGuardada(PreferenciasEnArchivo(std::move(*ruta)));
}

std::expected<void, std::string>
CatalogoDeTerminales::elegir(AlmacenDePreferencias& defaults,
                             const std::optional<std::string>& identificador) {
    // No identifier means going back to no choice: the key is erased, not written as empty text.
    if (identificador) {
        return defaults.escribir(clavePreferencia, *identificador);
    }
    return defaults.borrar(clavePreferencia);
}

std::expected<void, std::string>
CatalogoDeTerminales::elegir(const std::optional<std::string>& identificador) {
    auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
    if (!ruta) {
        return std::unexpected(std::move(ruta.error()));
    }
    PreferenciasEnArchivo defaults(std::move(*ruta));
    return elegir(defaults, identificador);
}

// Tries identifier, then display name, then the process name, each over the whole list before the
// next. So an identifier match at the end of the list wins over a display name match at its start.
TerminalCompartida CatalogoDeTerminales::buscarPorNombre(std::string_view nombre,
                                                         const ListaDeTerminales& lista) {
    if (auto t = buscar(nombre, lista)) {
        return t;
    }
    for (const auto& t : lista) {
        if (texto::igualesSinMayusculas(t->nombre(), nombre)) {
            return t;
        }
    }
    // A program is named by itself, not by a path that might be anything.
    if (nombre.empty() || nombre.find('/') != std::string_view::npos) {
        return nullptr;
    }
    for (const auto& t : lista) {
        // The name is presented as an observed process, with 0 as its number, so that each
        // terminal's own hospeda rule decides.
        if (t->hospeda(ProcesoObservado{0, std::string(nombre)})) {
            return t;
        }
    }
    return nullptr;
}

std::optional<std::string> CatalogoDeTerminales::manejadorRegistrado() {
    return plataforma::manejadorDelSistema();
}

std::string CatalogoDeTerminales::comandoParaElegir(std::string_view identificador) {
    std::string r;
#ifdef __APPLE__
    r = "defaults write " TESSARY_BUNDLE_ID " ";
#else
    // No system defaults here: the store is Tessary's own, and so is the tool.
    r = "tessary-cli defaults write ";
#endif
    r += clavePreferencia;
    r += " -string ";
    r += identificador;
    return r;
}

CatalogoDeTerminales::CatalogoDeTerminales(ListaDeTerminales conocidas,
                                           Consulta manejadorDelSistema, Consulta leerEleccion)
    : conocidas_(std::move(conocidas)), manejadorDelSistema_(std::move(manejadorDelSistema)),
      leerEleccion_(std::move(leerEleccion)) {}

ListaDeTerminales CatalogoDeTerminales::instaladas() const {
    ListaDeTerminales r;
    for (const auto& t : conocidas_) {
        if (t->estaInstalada()) {
            r.push_back(t);
        }
    }
    return r;
}

std::expected<TerminalResuelta, IndexError>
CatalogoDeTerminales::resolver(const Textos& textos) const {
    const ListaDeTerminales hay = instaladas();
    if (hay.empty()) {
        // Nothing is installed here, so the message names the known terminals; the later errors
        // name the installed ones.
        return std::unexpected(fallo(textos.ningunaTerminalInstalada(nombres(conocidas_))));
    }
    // Either query may be an empty function, which counts as having no answer. An empty saved text
    // counts as no choice too.
    if (const auto eleccion = leerEleccion_ ? leerEleccion_() : std::nullopt;
        eleccion && !eleccion->empty()) {
        if (auto t = buscar(*eleccion, hay)) {
            return TerminalResuelta{std::move(t), OrigenDeLaTerminal::eleccionDeLaPersona};
        }
        // A stale choice is reported, never replaced by another terminal. (It
        // may never have been installed: a choice typed with defaults write.)
        return std::unexpected(fallo(textos.terminalElegidaNoInstalada(*eleccion, nombres(hay))));
    }
    // Unlike a saved choice, a handler that is unknown or not installed is no error: the search
    // goes on to the last rule.
    if (const auto manejador = manejadorDelSistema_ ? manejadorDelSistema_() : std::nullopt) {
        if (auto t = buscar(*manejador, hay)) {
            return TerminalResuelta{std::move(t), OrigenDeLaTerminal::manejadorDelSistema};
        }
    }
    if (hay.size() == 1) {
        return TerminalResuelta{hay.front(), OrigenDeLaTerminal::unicaInstalada};
    }
    // With two terminals installed and neither source deciding, picking one would be a guess. The
    // error lists both and shows the command that would choose the first.
    return std::unexpected(fallo(
        textos.variasTerminales(nombres(hay), comandoParaElegir(hay.front()->identificador()))));
}

} // namespace tessary
