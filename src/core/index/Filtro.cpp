#include "core/index/Filtro.hpp"

#include "core/index/Aguja.hpp"
#include "core/index/Paralelo.hpp"
#include "core/index/PlegadorConMemoria.hpp"

#include "core/platform/Archivos.hpp"
#include "core/platform/Hogar.hpp"
#include "core/text/Blancos.hpp"
#include "core/text/Plegado.hpp"
#include "core/text/Presentacion.hpp"

#include <algorithm>
#include <numeric>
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

// textoPropio(s, home) folded, appended to `salida`. A text folds piece by
// piece at every ASCII byte, and each field ends in one: folded field by
// field, without the copy.
void plegarPropio(const Session& s, std::string_view home, detalle::PlegadorConMemoria& plegador,
                  std::string& salida) {
    plegador.anadirPlegado(s.titulo, salida);
    salida += '\n';
    plegador.anadirPlegado(s.cwd, salida);
    salida += '\n';
    // The "~" form, as texto::abreviar makes it, when it differs: after the
    // home directory comes a '/' or nothing, so its fold is "~" and the fold
    // of the rest.
    const std::string_view cwd = s.cwd;
    if (!home.empty() && cwd.starts_with(home) &&
        (cwd.size() == home.size() || cwd[home.size()] == '/') && home != "~") {
        salida += '~';
        plegador.anadirPlegado(cwd.substr(home.size()), salida);
        salida += '\n';
    }
    if (s.ultimoPrompt) {
        plegador.anadirPlegado(*s.ultimoPrompt, salida);
    }
    salida += '\n';
    if (s.maquina) {
        plegador.anadirPlegado(*s.maquina, salida);
        salida += '\n';
    }
}

// The sessions that have prompts here: this machine's, with an id.
std::vector<std::string_view> idsConPrompts(const std::vector<Session>& sesiones) {
    std::vector<std::string_view> ids;
    for (const Session& s : sesiones) {
        if (!s.maquina && s.sessionId) {
            ids.push_back(*s.sessionId);
        }
    }
    return ids;
}

} // namespace

std::vector<std::string> palabrasDeConsulta(std::string_view consulta) {
    texto::Plegador plegador;
    std::vector<std::string> palabras;
    for (std::string_view w : texto::dividirEnBlancos(consulta)) {
        std::string p = plegador.plegar(w);
        // A word can fold to nothing; kept, it would be found in every text.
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

BusquedaUnica buscarUnaVez(const std::vector<Session>& sesiones, const PromptsCrudos* prompts,
                           const std::string& history, std::string_view consulta,
                           std::string_view home, bool conPrompts) {
    BusquedaUnica r;
    Coincidencias& c = r.coincidencias;
    c.palabras = palabrasDeConsulta(consulta);
    if (c.palabras.empty()) {
        c.posiciones.resize(sesiones.size());
        std::iota(c.posiciones.begin(), c.posiciones.end(), std::size_t{0});
        return r;
    }
    if (c.palabras.size() > 64) {
        // Words are told by one bit each; a query of more is searched the long way.
        const BuscadorDeSesiones buscador(
            sesiones,
            prompts != nullptr ? std::make_shared<const PromptsDelIndice>(prompts->plegarPara(
                                     idsConPrompts(sesiones), history, detalle::hilosDisponibles()))
                               : nullptr,
            home);
        c = buscador.buscar(consulta);
        if (conPrompts) {
            for (const std::size_t i : c.porPromptAnterior) {
                r.promptsCoincidentes.push_back(buscador.promptCoincidente(i, c.palabras));
            }
        }
        return r;
    }
    std::vector<detalle::Aguja> agujas;
    for (const std::string& p : c.palabras) {
        agujas.push_back(detalle::Aguja{p});
    }
    // Per session: 0 no match, 1 its own texts, 2 an older prompt.
    std::vector<char> donde(sesiones.size(), 0);
    // The words each session's own texts and id lack, sought in its prompts.
    std::vector<std::uint64_t> faltan(sesiones.size(), 0);
    std::vector<std::string_view> ids(sesiones.size());
    std::vector<const std::string*> ultimos(sesiones.size(), nullptr);
    constexpr std::size_t porPieza = 256;
    const std::size_t piezas = (sesiones.size() + porPieza - 1) / porPieza;
    const bool turca = texto::Plegador::reglaTurcaDelEntorno();
    const unsigned hilos = detalle::hilosDisponibles();
    struct Taller {
        explicit Taller(bool turca) : plegador(turca) {}
        detalle::PlegadorConMemoria plegador;
        std::string plegado;
    };
    std::vector<std::optional<Taller>> talleres(hilos);
    detalle::enParalelo(piezas, hilos, [&](std::size_t pieza, unsigned hilo) {
        if (!talleres[hilo]) {
            talleres[hilo].emplace(turca);
        }
        Taller& w = *talleres[hilo];
        const std::size_t fin = std::min(sesiones.size(), (pieza + 1) * porPieza);
        for (std::size_t i = pieza * porPieza; i < fin; ++i) {
            // The texts lie apart on the heap: those of a later session are
            // fetched while this one is folded.
            if (i + 4 < sesiones.size()) {
                const Session& luego = sesiones[i + 4];
                __builtin_prefetch(luego.titulo.data());
                __builtin_prefetch(luego.cwd.data());
                if (luego.ultimoPrompt) {
                    __builtin_prefetch(luego.ultimoPrompt->data());
                }
                if (luego.sessionId) {
                    __builtin_prefetch(luego.sessionId->data());
                }
            }
            const Session& s = sesiones[i];
            // textoPropio folded field by field, as it folds whole: each
            // field ends in an ASCII byte.
            w.plegado.clear();
            plegarPropio(s, home, w.plegador, w.plegado);
            const std::size_t finPropio = w.plegado.size();
            w.plegador.anadirPlegado(s.sessionId.value_or(""), w.plegado);
            const std::string_view propio = std::string_view(w.plegado).substr(0, finPropio);
            const std::string_view id = std::string_view(w.plegado).substr(finPropio);
            // An id is typed from its start, as BuscadorDeSesiones reads it.
            std::uint64_t lesFaltan = 0;
            for (std::size_t k = 0; k < agujas.size(); ++k) {
                if (detalle::buscarAguja(propio.data(), propio.data() + propio.size(), agujas[k]) ==
                        nullptr &&
                    !id.starts_with(c.palabras[k])) {
                    lesFaltan |= std::uint64_t{1} << k;
                }
            }
            if (lesFaltan == 0) {
                donde[i] = 1;
            } else if (prompts != nullptr && !s.maquina && s.sessionId) {
                faltan[i] = lesFaltan;
                ids[i] = *s.sessionId;
                ultimos[i] = s.ultimoPrompt ? &*s.ultimoPrompt : nullptr;
            }
        }
    });
    std::vector<HalladoEnPrompts> enPrompts;
    if (prompts != nullptr) {
        enPrompts = prompts->buscarEnSesiones(ids, faltan, ultimos, agujas, hilos);
    }
    for (std::size_t i = 0; i < sesiones.size(); ++i) {
        if (faltan[i] != 0 && enPrompts[i].palabras == faltan[i]) {
            donde[i] = 2;
        }
        if (donde[i] != 0) {
            c.posiciones.push_back(i);
        }
        if (donde[i] == 2) {
            c.porPromptAnterior.push_back(i);
        }
    }
    if (!conPrompts || c.porPromptAnterior.empty()) {
        return r;
    }
    // Each is a read of one line of the history, on every CPU, through one
    // descriptor.
    r.promptsCoincidentes.resize(c.porPromptAnterior.size());
    const auto archivo = archivos::abrirRegular(history);
    if (!archivo) {
        return r;
    }
    std::vector<std::optional<texto::Plegador>> plegadores(hilos);
    detalle::enParalelo(c.porPromptAnterior.size(), hilos, [&](std::size_t k, unsigned hilo) {
        const std::size_t i = c.porPromptAnterior[k];
        if (!enPrompts[i].linea) {
            return;
        }
        if (!plegadores[hilo]) {
            plegadores[hilo].emplace(turca);
        }
        r.promptsCoincidentes[k] =
            leerPromptEn(archivo->get(), *enPrompts[i].linea,
                         plegadores[hilo]->plegar(sesiones[i].sessionId.value_or("")));
    });
    return r;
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
