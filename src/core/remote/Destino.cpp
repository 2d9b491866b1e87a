/*
 * Decides which texts may stand for a machine and gathers such names from an ssh configuration and
 * from the stored preferences. motivoContraDestino is the one rule: both gatherers pass each
 * candidate through it and keep the accepted ones in order, without repeats. They differ in what a
 * refusal does: hostsDeConfiguracion drops the word silently, while maquinasGuardadas can report
 * it.
 */
#include "core/remote/Destino.hpp"

#include "core/text/Ascii.hpp"
#include "core/text/Blancos.hpp"
#include "core/text/Controles.hpp"
#include "core/text/Presentacion.hpp"
#include "core/text/Utf8.hpp"

#include <algorithm>

namespace tessary::remoto {

namespace {

// Long enough for user@a-long-host-name:port; a host name alone is at most 253.
constexpr std::size_t largoMaximo = 512;

} // namespace

// The first rule broken gives the reason. The empty test has to come before front(), which needs
// at least one character. The reasons do not quote the name; callers add it where they need it.
std::optional<std::string> motivoContraDestino(std::string_view destino) {
    if (destino.empty()) {
        return "the machine's name is empty";
    }
    if (!texto::esUtf8Valido(destino)) {
        return "the machine's name is not valid UTF-8";
    }
    if (texto::tieneControles(destino)) {
        return "the machine's name holds a control character";
    }
    if (texto::primerBlanco(destino) != std::string_view::npos) {
        return "the machine's name holds white space";
    }
    if (destino.front() == '-') {
        return "the machine's name begins with '-', which ssh would take as an option";
    }
    if (destino.size() > largoMaximo) {
        return "the machine's name is longer than " + std::to_string(largoMaximo) + " bytes";
    }
    return std::nullopt;
}

std::vector<std::string> hostsDeConfiguracion(std::string_view config) {
    std::vector<std::string> hosts;
    while (!config.empty()) {
        const auto fin = std::min(config.find('\n'), config.size());
        std::string_view linea = config.substr(0, fin);
        config.remove_prefix(std::min(fin + 1, config.size()));
        if (const auto comentario = linea.find('#'); comentario != std::string_view::npos) {
            linea = linea.substr(0, comentario);
        }
        // Splits a line into words. '=' ends the first word only, so "Host=box" and "Host = box"
        // both give Host and box, while a later word such as a=b stays whole.
        const auto palabras = [](std::string_view l) {
            std::vector<std::string_view> r;
            std::size_t i = 0;
            while (i < l.size()) {
                while (i < l.size() &&
                       (l[i] == ' ' || l[i] == '\t' || l[i] == '\r' || l[i] == '=')) {
                    ++i;
                }
                const std::size_t inicio = i;
                while (i < l.size() && l[i] != ' ' && l[i] != '\t' && l[i] != '\r' &&
                       (r.empty() ? l[i] != '=' : true)) {
                    ++i;
                }
                if (i > inicio) {
                    r.push_back(l.substr(inicio, i - inicio));
                }
            }
            return r;
        }(linea);
        if (palabras.size() < 2 || !texto::igualesSinMayusculas(palabras.front(), "host")) {
            continue;
        }
        for (std::size_t k = 1; k < palabras.size(); ++k) {
            std::string_view h = palabras[k];
            // Strips a pair of quotes around one word; the size test keeps a lone '"' from making
            // size() - 2 wrap. A quoted name with a space was already split into two words, each
            // with one quote left, and the next test drops both.
            if (h.size() >= 2 && h.front() == '"' && h.back() == '"') {
                h = h.substr(1, h.size() - 2);
            }
            // Drops this word alone: "Host box *.lan !old" still gives box.
            if (h.find_first_of("*?!\"") != std::string_view::npos || motivoContraDestino(h)) {
                continue;
            }
            if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) {
                hosts.emplace_back(h);
            }
        }
    }
    return hosts;
}

std::vector<std::string> maquinasGuardadas(const AlmacenDePreferencias& preferencias,
                                           std::vector<IndexError>* rechazos) {
    std::vector<std::string> validas;
    // A missing list counts as empty. The loop walks its own copy of the list, so moving a name
    // out below leaves the preferences untouched.
    for (auto& m : preferencias.lista(claveMaquinas).value_or(ListaDeTextos{})) {
        if (auto motivo = motivoContraDestino(m)) {
            if (rechazos != nullptr) {
                rechazos->push_back({IndexSource::remote, "the machine '" + m + "' in " +
                                                              std::string(claveMaquinas) +
                                                              " is not used: " + *motivo});
            }
        } else if (std::find(validas.begin(), validas.end(), m) == validas.end()) {
            // A repeated valid name is dropped without a problem, unlike a refused one, which is
            // reported each time it appears.
            validas.push_back(std::move(m));
        }
    }
    return validas;
}

// `home` belongs to this machine, so another machine's path is left in full: shortening it to "~"
// could name the wrong directory.
std::string directorioMostrado(const Session& s, std::string_view home) {
    if (s.maquina) {
        return *s.maquina + ":" + s.cwd;
    }
    return texto::abreviar(s.cwd, home);
}

} // namespace tessary::remoto
