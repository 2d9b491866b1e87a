#include "core/index/Filtro.hpp"

#include "core/index/Aguja.hpp"
#include "core/index/Paralelo.hpp"

#include "core/platform/Hogar.hpp"
#include "core/text/Blancos.hpp"
#include "core/text/Plegado.hpp"
#include "core/text/Presentacion.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace tessary {

namespace {

// A session's own texts, each field ended by '\n': no query word holds white
// space, so none matches across two fields.
std::string textoPropio(const Session& s, std::string_view home) {
    const std::string corto = texto::abreviar(s.cwd, home);
    std::string t;
    t.reserve(s.titulo.size() + s.cwd.size() + corto.size() +
              (s.ultimoPrompt ? s.ultimoPrompt->size() : 0) + 4);
    t += s.titulo;
    t += '\n';
    t += s.cwd;
    t += '\n';
    if (corto != s.cwd) {
        t += corto;
        t += '\n';
    }
    if (s.ultimoPrompt) {
        t += *s.ultimoPrompt;
    }
    t += '\n';
    // Another machine's sessions are found by its name too.
    if (s.maquina) {
        t += *s.maquina;
        t += '\n';
    }
    return t;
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

BuscadorDeSesiones::BuscadorDeSesiones(const std::vector<Session>& sesiones,
                                       std::shared_ptr<const PromptsDelIndice> prompts)
    : BuscadorDeSesiones(sesiones, std::move(prompts), directorioPersonal()) {}

BuscadorDeSesiones::BuscadorDeSesiones(const std::vector<Session>& sesiones,
                                       std::shared_ptr<const PromptsDelIndice> prompts,
                                       std::string_view home)
    : prompts_(std::move(prompts)), deSesion_(sesiones.size(), nullptr) {
    if (prompts_ && !prompts_->vacio()) {
        // Another machine's sessions have no prompts here.
        for (std::size_t i = 0; i < sesiones.size(); ++i) {
            const Session& s = sesiones[i];
            if (s.maquina || !s.sessionId) {
                continue;
            }
            deSesion_[i] = prompts_->de(*s.sessionId);
        }
    }
    // Folding is the slow part; the texts are folded by several threads, one
    // folder each, and joined in list order.
    constexpr std::size_t porTrozo = 512;
    const std::size_t trozos = (sesiones.size() + porTrozo - 1) / porTrozo;
    struct Trozo {
        std::string texto;
        std::vector<std::size_t> largos;
        std::string ids;
        std::vector<std::size_t> largosDeId;
    };
    std::vector<Trozo> plegados(trozos);
    const bool turca = texto::Plegador::reglaTurcaDelEntorno();
    const unsigned hilos = detalle::hilosDisponibles();
    std::vector<std::optional<texto::Plegador>> plegadores(hilos);
    detalle::enParalelo(trozos, hilos, [&](std::size_t t, unsigned hilo) {
        if (!plegadores[hilo]) {
            plegadores[hilo].emplace(turca);
        }
        std::string uno;
        Trozo& trozo = plegados[t];
        const std::size_t fin = std::min(sesiones.size(), (t + 1) * porTrozo);
        for (std::size_t i = t * porTrozo; i < fin; ++i) {
            plegadores[hilo]->plegar(textoPropio(sesiones[i], home), uno);
            trozo.texto += uno;
            trozo.largos.push_back(uno.size());
            plegadores[hilo]->plegar(sesiones[i].sessionId.value_or(""), uno);
            trozo.ids += uno;
            trozo.largosDeId.push_back(uno.size());
        }
    });
    std::size_t total = 0;
    std::size_t totalIds = 0;
    for (const auto& p : plegados) {
        total += p.texto.size();
        totalIds += p.ids.size();
    }
    todos_.reserve(total);
    ids_.reserve(totalIds);
    finales_.reserve(sesiones.size());
    finDeIds_.reserve(sesiones.size());
    for (Trozo& t : plegados) {
        todos_ += t.texto;
        std::string().swap(t.texto);
        for (const std::size_t largo : t.largos) {
            finales_.push_back((finales_.empty() ? 0 : finales_.back()) + largo);
        }
        ids_ += t.ids;
        for (std::size_t largo : t.largosDeId) {
            finDeIds_.push_back((finDeIds_.empty() ? 0 : finDeIds_.back()) + largo);
        }
    }
}

std::string_view BuscadorDeSesiones::id(std::size_t i) const {
    const std::size_t desde = i == 0 ? 0 : finDeIds_[i - 1];
    return std::string_view(ids_).substr(desde, finDeIds_[i] - desde);
}

std::string_view BuscadorDeSesiones::propio(std::size_t i) const {
    const std::size_t desde = i == 0 ? 0 : finales_[i - 1];
    return std::string_view(todos_).substr(desde, finales_[i] - desde);
}

bool BuscadorDeSesiones::enSusPrompts(std::size_t i, const detalle::Aguja& aguja) const {
    if (deSesion_[i] == nullptr) {
        return false;
    }
    const std::string& w = deSesion_[i]->palabras;
    return detalle::buscarAguja(w.data(), w.data() + w.size(), aguja) != nullptr;
}

BuscadorDeSesiones::Donde BuscadorDeSesiones::dondeEsta(std::size_t i, std::string_view p) const {
    const std::string_view suyo = propio(i);
    const detalle::Aguja aguja{p};
    // An id is typed from its start: a short hex word inside every random id
    // ("4", "db") would otherwise match nearly every session.
    if (detalle::buscarAguja(suyo.data(), suyo.data() + suyo.size(), aguja) != nullptr ||
        id(i).starts_with(p)) {
        return Donde::propia;
    }
    return enSusPrompts(i, aguja) ? Donde::prompt : Donde::ninguna;
}

std::vector<std::size_t> BuscadorDeSesiones::filtrar(std::string_view consulta) const {
    return buscar(consulta).posiciones;
}

Coincidencias BuscadorDeSesiones::buscar(std::string_view consulta,
                                         const std::vector<std::size_t>* entre) const {
    Coincidencias r;
    r.palabras = palabrasDeConsulta(consulta);
    if (r.palabras.empty()) {
        r.posiciones.resize(finales_.size());
        for (std::size_t i = 0; i < r.posiciones.size(); ++i) {
            r.posiciones[i] = i;
        }
        return r;
    }
    // The longest word, likely the rarest, is sought through every text at
    // once (and among the ids); the others only in the sessions that hold it.
    std::vector<std::string> palabras = r.palabras;
    std::stable_sort(
        palabras.begin(), palabras.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // Its own texts are sought all at once; a session's prompts (held once,
    // by the index) one session at a time, where its own texts lack it.
    std::vector<std::size_t> candidatas;
    if (entre != nullptr) {
        candidatas = *entre;
    }
    const detalle::Aguja primera{palabras[0]};
    std::vector<char> enPropios(entre != nullptr ? 0 : finales_.size(), 0);
    const char* base = todos_.data();
    const char* fin = base + todos_.size();
    const char* p = base;
    std::size_t i = 0;
    while (entre == nullptr && p < fin) {
        const char* hallada = detalle::buscarAguja(p, fin, primera);
        if (hallada == nullptr) {
            break;
        }
        const auto pos = static_cast<std::size_t>(hallada - base);
        while (finales_[i] <= pos) {
            ++i;
        }
        enPropios[i] = 1;
        p = base + finales_[i];
        ++i;
    }
    for (std::size_t k = 0; entre == nullptr && k < finales_.size(); ++k) {
        if (enPropios[k] != 0 || id(k).starts_with(palabras[0]) || enSusPrompts(k, primera)) {
            candidatas.push_back(k);
        }
    }
    for (std::size_t c : candidatas) {
        bool todas = true;
        bool anterior = false;
        for (const std::string& w : palabras) {
            const Donde d = dondeEsta(c, w);
            if (d == Donde::ninguna) {
                todas = false;
                break;
            }
            anterior = anterior || d == Donde::prompt;
        }
        if (todas) {
            r.posiciones.push_back(c);
            if (anterior) {
                r.porPromptAnterior.push_back(c);
            }
        }
    }
    return r;
}

std::optional<std::string>
BuscadorDeSesiones::promptCoincidente(std::size_t posicion,
                                      const std::vector<std::string>& palabras) const {
    if (posicion >= finales_.size() || deSesion_[posicion] == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> soloEnPrompts;
    for (const std::string& w : palabras) {
        if (dondeEsta(posicion, w) == Donde::prompt) {
            soloEnPrompts.push_back(w);
        }
    }
    if (soloEnPrompts.empty()) {
        return std::nullopt;
    }
    return leerPromptCoincidente(deSesion_[posicion]->palabras, *deSesion_[posicion],
                                 prompts_->history, id(posicion), soloEnPrompts);
}

std::vector<Session> filtrar(const std::vector<Session>& sesiones, std::string_view consulta) {
    if (palabrasDeConsulta(consulta).empty()) {
        return sesiones;
    }
    const BuscadorDeSesiones buscador(sesiones);
    std::vector<Session> r;
    for (std::size_t i : buscador.filtrar(consulta)) {
        r.push_back(sesiones[i]);
    }
    return r;
}

} // namespace tessary
