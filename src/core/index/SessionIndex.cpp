#include "core/index/SessionIndex.hpp"

#include "core/index/EstadoDeClaude.hpp"
#include "core/platform/Archivos.hpp"
#include "core/text/Blancos.hpp"
#include "core/text/Graficos.hpp"

#include <algorithm>

namespace tessary {

namespace {

// The last path component, trailing slashes ignored; the whole path when that is empty.
std::string tituloDeDirectorio(const std::string& cwd) {
    std::string_view s = cwd;
    while (!s.empty() && s.back() == '/') {
        s.remove_suffix(1);
    }
    const auto barra = s.rfind('/');
    const std::string_view ultimo = barra == std::string_view::npos ? s : s.substr(barra + 1);
    if (ultimo.empty() || ultimo == "/") {
        return cwd;
    }
    return std::string(ultimo);
}

// One transcript per session id: the one modified last, the first met among equals.
std::vector<const Transcript*> transcripcionesUnicas(const std::vector<Transcript>& todas) {
    std::unordered_map<std::string_view, std::size_t> posicion;
    std::vector<const Transcript*> unicas;
    posicion.reserve(todas.size());
    unicas.reserve(todas.size());
    for (const Transcript& t : todas) {
        auto [it, nueva] = posicion.try_emplace(t.sessionId, unicas.size());
        if (nueva) {
            unicas.push_back(&t);
        } else if (t.mtime > unicas[it->second]->mtime) {
            unicas[it->second] = &t;
        }
    }
    return unicas;
}

} // namespace

std::string SessionIndex::raizDeClaude() {
    return tessary::raizDeClaude();
}

std::string SessionIndex::historyPorDefecto() {
    return unirRuta(raizDeClaude(), "history.jsonl");
}

std::string SessionIndex::mensajeSinClaude(const std::string& raiz) {
#ifdef __APPLE__
    constexpr std::string_view donde = "this Mac";
#else
    constexpr std::string_view donde = "this computer";
#endif
    return "No Claude Code sessions on " + std::string(donde) + " yet: " + raiz +
           " does not exist. Run `claude` once in a terminal and Tessary will list it here.";
}

std::string SessionIndex::recortar(std::string_view prompt) {
    return texto::truncarGraficos(texto::unirConEspacios(prompt), largoDelTitulo);
}

IndexResult SessionIndex::construirPorDefecto() {
    return construir(historyPorDefecto(), TranscriptScanner::raizPorDefecto(),
                     LiveProbe::directorioPorOmision());
}

IndexResult SessionIndex::construir(const std::string& history, const std::string& transcripciones,
                                    const std::string& sesionesVivas, const std::string& raiz) {
    std::vector<IndexError> errores;
    std::unordered_map<std::string, HistoryEntry> entradas;
    if (auto h = HistoryStore::cargar(history)) {
        entradas = std::move(h->entradas);
        errores.insert(errores.end(), h->errores.begin(), h->errores.end());
    } else {
        errores.push_back(std::move(h.error()));
    }
    ResultadoDeEscaneo escaneo = TranscriptScanner::escanear(transcripciones);
    errores.insert(errores.end(), escaneo.errores.begin(), escaneo.errores.end());
    LiveProbeResult vivas = LiveProbe::sondear(sesionesVivas);
    errores.insert(errores.end(), vivas.errores.begin(), vivas.errores.end());

    IndexResult r = ensamblar(escaneo.transcripciones, entradas, vivas.vivas);
    if (r.sesiones.empty() && !archivos::existe(raiz)) {
        return IndexResult{{}, {IndexError{IndexSource::transcripts, mensajeSinClaude(raiz)}}};
    }
    errores.insert(errores.end(), r.errores.begin(), r.errores.end());
    r.errores = std::move(errores);
    return r;
}

IndexResult SessionIndex::ensamblar(const std::vector<Transcript>& transcripciones,
                                    const std::unordered_map<std::string, HistoryEntry>& history,
                                    const std::unordered_map<std::string, LiveInfo>& vivas) {
    IndexResult r;
    std::vector<std::string> fuera;
    for (const Transcript* t : transcripcionesUnicas(transcripciones)) {
        const auto h = history.find(t->sessionId);
        const HistoryEntry* entrada = h == history.end() ? nullptr : &h->second;
        const auto v = vivas.find(t->sessionId);
        const LiveInfo* viva = v == vivas.end() ? nullptr : &v->second;

        Session s;
        if (entrada != nullptr) {
            s.cwd = entrada->cwd;
        } else if (t->cwd) {
            s.cwd = *t->cwd;
        } else {
            fuera.push_back(t->sessionId);
            continue;
        }
        if (t->aiTitle) {
            s.titulo = *t->aiTitle;
            s.tituloOrigen = TitleSource::aiTitle;
        } else {
            s.tituloOrigen = TitleSource::derivedFromFirstPrompt;
            s.titulo =
                entrada != nullptr ? recortar(entrada->primerPrompt) : tituloDeDirectorio(s.cwd);
        }
        s.kind = SessionKind::claude;
        if (viva != nullptr) {
            s.liveState = viva->estado;
            s.pid = viva->pid;
        }
        s.ultimaActividad = entrada != nullptr ? entrada->ultimoTimestamp : t->mtime;
        if (entrada != nullptr) {
            s.conteoPrompts = entrada->conteo;
            s.ultimoPrompt = entrada->ultimoPrompt;
        }
        s.sessionId = t->sessionId;
        r.sesiones.push_back(std::move(s));
    }
    // The ids are ASCII, so their byte order is their text order.
    std::sort(r.sesiones.begin(), r.sesiones.end(), [](const Session& a, const Session& b) {
        if (a.ultimaActividad != b.ultimaActividad) {
            return a.ultimaActividad > b.ultimaActividad;
        }
        return *a.sessionId < *b.sessionId;
    });
    if (!fuera.empty()) {
        std::sort(fuera.begin(), fuera.end());
        std::string m = std::to_string(fuera.size()) +
                        " session(s) have a transcript but no prompts in history.jsonl; without a "
                        "cwd they cannot be reopened and were left out of the list: ";
        for (std::size_t i = 0; i < fuera.size() && i < 3; ++i) {
            if (i > 0) {
                m += ", ";
            }
            m += fuera[i];
        }
        r.errores.push_back(IndexError{IndexSource::history, std::move(m)});
    }
    return r;
}

} // namespace tessary
