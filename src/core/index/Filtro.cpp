#include "core/index/Filtro.hpp"

#include "core/index/Aguja.hpp"
#include "core/index/Paralelo.hpp"

#include "core/text/Blancos.hpp"
#include "core/text/Plegado.hpp"
#include "core/text/Presentacion.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace tessary {

namespace {

std::string textoDeBusqueda(const Session& s) {
    std::string t;
    t.reserve(s.titulo.size() + s.cwd.size() + (s.ultimoPrompt ? s.ultimoPrompt->size() : 0) + 2);
    t += s.titulo;
    t += ' ';
    t += s.cwd;
    t += ' ';
    if (s.ultimoPrompt) {
        t += *s.ultimoPrompt;
    }
    // Another machine's sessions are found by its name too.
    if (s.maquina) {
        t += ' ';
        t += *s.maquina;
    }
    return t;
}

bool contieneTodas(std::string_view texto, const std::vector<std::string>& palabras) {
    for (const std::string& p : palabras) {
        if (texto.find(p) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::string> palabrasDeConsulta(std::string_view consulta) {
    texto::Plegador plegador;
    std::vector<std::string> palabras;
    for (std::string_view w : texto::dividirEnBlancos(consulta)) {
        std::string p = plegador.plegar(w);
        if (!p.empty()) {
            palabras.push_back(std::move(p));
        }
    }
    return palabras;
}

BuscadorDeSesiones::BuscadorDeSesiones(const std::vector<Session>& sesiones) {
    // Folding is the slow part; the texts are folded by several threads, one
    // folder each, and joined in list order.
    constexpr std::size_t porTrozo = 512;
    const std::size_t trozos = (sesiones.size() + porTrozo - 1) / porTrozo;
    std::vector<std::string> plegados(trozos);
    std::vector<std::vector<std::size_t>> largos(trozos);
    const bool turca = texto::Plegador::reglaTurcaDelEntorno();
    const unsigned hilos = detalle::hilosDisponibles();
    std::vector<std::optional<texto::Plegador>> plegadores(hilos);
    detalle::enParalelo(trozos, hilos, [&](std::size_t t, unsigned hilo) {
        if (!plegadores[hilo]) {
            plegadores[hilo].emplace(turca);
        }
        std::string uno;
        const std::size_t fin = std::min(sesiones.size(), (t + 1) * porTrozo);
        for (std::size_t i = t * porTrozo; i < fin; ++i) {
            plegadores[hilo]->plegar(textoDeBusqueda(sesiones[i]), uno);
            plegados[t] += uno;
            largos[t].push_back(uno.size());
        }
    });
    std::size_t total = 0;
    for (const auto& p : plegados) {
        total += p.size();
    }
    todos_.reserve(total);
    finales_.reserve(sesiones.size());
    for (std::size_t t = 0; t < trozos; ++t) {
        todos_ += plegados[t];
        for (std::size_t largo : largos[t]) {
            finales_.push_back((finales_.empty() ? 0 : finales_.back()) + largo);
        }
    }
}

std::vector<std::size_t> BuscadorDeSesiones::filtrar(std::string_view consulta) const {
    auto palabras = palabrasDeConsulta(consulta);
    std::vector<std::size_t> r;
    if (palabras.empty()) {
        r.resize(finales_.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            r[i] = i;
        }
        return r;
    }
    // The longest word, likely the rarest, is sought through every text at
    // once; the others only in the texts that hold it.
    std::stable_sort(
        palabras.begin(), palabras.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    const detalle::Aguja primera{palabras[0]};
    const char* base = todos_.data();
    const char* fin = base + todos_.size();
    const char* p = base;
    std::size_t i = 0;
    while (p < fin) {
        const char* hallada = detalle::buscarAguja(p, fin, primera);
        if (hallada == nullptr) {
            break;
        }
        const auto pos = static_cast<std::size_t>(hallada - base);
        while (finales_[i] <= pos) {
            ++i;
        }
        if (pos + primera.texto.size() > finales_[i]) {
            p = hallada + 1; // across the end of this text: not a match in it
            continue;
        }
        const char* desde = base + (i == 0 ? 0 : finales_[i - 1]);
        const char* hasta = base + finales_[i];
        bool todas = true;
        for (std::size_t k = 1; k < palabras.size() && todas; ++k) {
            todas = detalle::buscarAguja(desde, hasta, detalle::Aguja{palabras[k]}) != nullptr;
        }
        if (todas) {
            r.push_back(i);
        }
        p = hasta;
        ++i;
    }
    return r;
}

namespace {

// The sessions for which `coincide(sesion, plegador, palabras)` holds, in list
// order, filtered where they lie: an empty query keeps them all without a copy.
template <class Coincide>
std::vector<Session> filtrarPor(std::vector<Session> sesiones, std::string_view consulta,
                                Coincide&& coincide) {
    const auto palabras = palabrasDeConsulta(consulta);
    if (palabras.empty()) {
        return sesiones;
    }
    texto::Plegador plegador;
    std::erase_if(sesiones, [&](const Session& s) { return !coincide(s, plegador, palabras); });
    return sesiones;
}

} // namespace

std::vector<Session> filtrar(const std::vector<Session>& sesiones, std::string_view consulta) {
    return filtrarPor(sesiones, consulta,
                      [](const Session& s, texto::Plegador& plegador, const auto& palabras) {
                          return contieneTodas(plegador.plegar(textoDeBusqueda(s)), palabras);
                      });
}

std::vector<Session> filtrarConIdYHogar(std::vector<Session> sesiones, std::string_view consulta,
                                        std::string_view home) {
    return filtrarPor(
        std::move(sesiones), consulta,
        [home](const Session& s, texto::Plegador& plegador, const auto& palabras) {
            const std::string texto =
                plegador.plegar(textoDeBusqueda(s) + ' ' + texto::abreviar(s.cwd, home));
            const std::string id = plegador.plegar(s.sessionId.value_or(""));
            // An id is typed from its start: a short hex word inside every
            // random id ("4", "db") would otherwise match nearly every session.
            return std::all_of(palabras.begin(), palabras.end(), [&](const std::string& p) {
                return texto.find(p) != std::string::npos || id.starts_with(p);
            });
        });
}

} // namespace tessary
