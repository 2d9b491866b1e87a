#include "core/index/SessionIndex.hpp"

#include "core/index/EstadoDeClaude.hpp"
#include "core/index/Paralelo.hpp"
#include "core/index/cache/CacheDelIndice.hpp"
#include "core/index/history/Tabla.hpp"
#include "core/platform/Archivos.hpp"
#include "core/text/Blancos.hpp"
#include "core/text/Graficos.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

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

// A prompt's white space collapsed. Text of ASCII only, the common case, is
// counted here: each of its bytes is one character (CR and LF, the one pair
// that joins, are white space and gone), with no need of the grapheme rules.
class Unido {
public:
    explicit Unido(std::string_view prompt)
        : ascii_(esAscii(prompt)), texto_(texto::unirConEspacios(prompt)) {}

    bool masDe(std::size_t n) const {
        return ascii_ ? texto_.size() > n : texto::finDeGraficos(texto_, n).has_value();
    }

    std::string truncado(std::size_t n) const {
        if (!ascii_) {
            return texto::truncarGraficos(texto_, n);
        }
        return texto_.size() > n ? texto_.substr(0, n) + "\u2026" : texto_;
    }

private:
    static bool esAscii(std::string_view s) {
        return std::all_of(s.begin(), s.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    bool ascii_;
    std::string texto_;
};

// The hashes of `n` session ids, id(i) the i-th, on every CPU: reaching each
// id is a cache miss, which one thread would take tens of thousands of times.
template <typename Id>
std::vector<std::uint64_t> hashesDe(std::size_t n, Id&& id) {
    std::vector<std::uint64_t> hashes(n);
    constexpr std::size_t porTrozo = 4096;
    detalle::enParalelo(
        (n + porTrozo - 1) / porTrozo, detalle::hilosDisponibles(), [&](std::size_t k, unsigned) {
            for (std::size_t i = k * porTrozo; i < std::min(n, (k + 1) * porTrozo); ++i) {
                hashes[i] = history::hashDe(id(i));
            }
        });
    return hashes;
}

// The entries of a fold the cache shares, found by session id without copying them.
class EntradasDelPlegado {
public:
    explicit EntradasDelPlegado(const PlegadoDeHistory& p) : p_(p) {
        // A fold holds each session once.
        const auto hashes = hashesDe(p.entradas.size(), [&](std::size_t i) -> std::string_view {
            return p.entradas[i].sessionId;
        });
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            tabla_.buscar(hashes[i], i, [](std::size_t) { return false; });
        }
    }

    const HistoryEntry* buscar(std::string_view id) const {
        const auto i = tabla_.encontrar(
            history::hashDe(id), [&](std::size_t k) { return p_.entradas[k].sessionId == id; });
        return i ? &p_.entradas[*i] : nullptr;
    }

private:
    const PlegadoDeHistory& p_;
    history::Tabla tabla_;
};

template <typename M>
auto* buscarEntrada(M& m, const std::string& id) {
    const auto h = m.find(id);
    return h == m.end() ? nullptr : &h->second;
}

const HistoryEntry* buscarEntrada(const EntradasDelPlegado& e, const std::string& id) {
    return e.buscar(id);
}

// One transcript per session id: the one modified last, the first met among equals.
template <typename V>
auto transcripcionesUnicas(V& todas) {
    std::vector<decltype(&todas[0])> unicas;
    unicas.reserve(todas.size());
    const auto hashes = hashesDe(
        todas.size(), [&](std::size_t i) -> std::string_view { return todas[i].sessionId; });
    history::Tabla posicion;
    for (std::size_t j = 0; j < todas.size(); ++j) {
        auto& t = todas[j];
        const auto [i, nueva] = posicion.buscar(hashes[j], unicas.size(), [&](std::size_t k) {
            return unicas[k]->sessionId == t.sessionId;
        });
        if (nueva) {
            unicas.push_back(&t);
        } else if (t.mtime > unicas[i]->mtime) {
            unicas[i] = &t;
        }
    }
    return unicas;
}

// `Mover`: the caller gives the transcripts and the history up, and their texts
// move into the sessions instead of being copied.
template <bool Mover, typename Ts, typename H>
IndexResult ensamblarDesde(Ts& transcripciones, H& history,
                           const std::unordered_map<std::string, LiveInfo>& vivas) {
    const auto tomar = [](auto& texto) -> std::string {
        if constexpr (Mover) {
            return std::move(texto);
        } else {
            return texto;
        }
    };
    // Each session is made apart from the others (no two share a history
    // entry), so tens of thousands are made on several threads; `hecha` says
    // which ones have a cwd and are listed.
    const auto unicas = transcripcionesUnicas(transcripciones);
    std::vector<Session> sesiones(unicas.size());
    std::vector<char> hecha(unicas.size(), 0);
    const auto hacer = [&](std::size_t i) {
        auto* t = unicas[i];
        // Shared entries are const: their texts are copied, never moved.
        auto* entrada = buscarEntrada(history, t->sessionId);
        const auto v = vivas.find(t->sessionId);
        const LiveInfo* viva = v == vivas.end() ? nullptr : &v->second;

        Session& s = sesiones[i];
        if (entrada != nullptr) {
            s.cwd = tomar(entrada->cwd);
        } else if (t->cwd) {
            s.cwd = tomar(*t->cwd);
        } else {
            return;
        }
        // The name the user gave it, then the AI's title, then one of our own.
        if (t->customTitle) {
            s.titulo = tomar(*t->customTitle);
            s.tituloOrigen = TitleSource::customTitle;
        } else if (t->aiTitle) {
            s.titulo = tomar(*t->aiTitle);
            s.tituloOrigen = TitleSource::aiTitle;
        } else {
            s.tituloOrigen = TitleSource::derivedFromFirstPrompt;
            s.titulo = entrada != nullptr ? SessionIndex::recortar(entrada->primerPrompt)
                                          : tituloDeDirectorio(s.cwd);
        }
        s.kind = SessionKind::claude;
        if (viva != nullptr) {
            s.liveState = viva->estado;
            s.pid = viva->pid;
        }
        s.ultimaActividad = entrada != nullptr ? entrada->ultimoTimestamp : t->mtime;
        if (entrada != nullptr) {
            s.conteoPrompts = entrada->conteo;
            s.ultimoPrompt = tomar(entrada->ultimoPrompt);
        }
        s.sessionId = tomar(t->sessionId);
        hecha[i] = 1;
    };
    // Runs small enough that a few thousand sessions still share every CPU:
    // a derived title (cut by graphemes) costs microseconds.
    constexpr std::size_t porTrozo = 128;
    const std::size_t trozos = (unicas.size() + porTrozo - 1) / porTrozo;
    detalle::enParalelo(trozos, detalle::hilosDisponibles(), [&](std::size_t k, unsigned) {
        for (std::size_t i = k * porTrozo; i < std::min(unicas.size(), (k + 1) * porTrozo); ++i) {
            hacer(i);
        }
    });
    std::vector<std::string> fuera;
    for (std::size_t i = 0; i < unicas.size(); ++i) {
        if (!hecha[i]) {
            fuera.push_back(unicas[i]->sessionId);
        }
    }
    // Sorted by key, then moved once into place: sessions are large to swap.
    // The ids are ASCII, so their byte order is their text order.
    struct Clave {
        Instante t;
        std::string_view id;
        std::size_t i;
    };
    std::vector<Clave> claves;
    claves.reserve(sesiones.size());
    for (std::size_t i = 0; i < sesiones.size(); ++i) {
        if (hecha[i]) {
            claves.push_back(Clave{sesiones[i].ultimaActividad, *sesiones[i].sessionId, i});
        }
    }
    std::sort(claves.begin(), claves.end(), [](const Clave& a, const Clave& b) {
        if (a.t != b.t) {
            return a.t > b.t;
        }
        return a.id < b.id;
    });
    IndexResult r;
    r.sesiones.reserve(claves.size());
    for (const Clave& c : claves) {
        r.sesiones.push_back(std::move(sesiones[c.i]));
    }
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

std::atomic<bool>& restosAlSalir() {
    static std::atomic<bool> dejar{false};
    return dejar;
}

// What a build read and its result does not hold.
struct Restos {
    ResultadoDeEscaneo escaneo;
    std::optional<std::expected<HistoryResult, IndexError>> history;
    LiveProbeResult vivas;
};

void dejarHastaElFinal(Restos r) {
    static auto* m = new std::mutex;
    static auto* dejados = new std::vector<Restos>;
    std::lock_guard g(*m);
    dejados->push_back(std::move(r));
}

} // namespace

void SessionIndex::dejarRestosAlSalir() {
    restosAlSalir() = true;
}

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

namespace {

// Only the first 81 characters count, and pasted prompts run to megabytes:
// starts of the prompt are tried first, each four times the last. Cut where
// a code point begins, a start's collapsed text begins the whole one's, and
// once it holds more than 81 characters, its first 81 are the whole one's.
// Calls f(start, its text collapsed) with the first start that holds enough,
// or the whole prompt, and returns what f does.
template <typename F>
auto conLaParteDelTitulo(std::string_view prompt, F&& f) {
    for (std::size_t inicio = SessionIndex::prefijoDelTitulo; inicio < prompt.size(); inicio *= 4) {
        std::size_t corte = inicio;
        while (corte < prompt.size() &&
               (static_cast<unsigned char>(prompt[corte]) & 0xC0) == 0x80) {
            ++corte;
        }
        const Unido unido(prompt.substr(0, corte));
        if (unido.masDe(SessionIndex::largoDelTitulo + 1)) {
            return f(prompt.substr(0, corte), unido);
        }
    }
    return f(prompt, Unido(prompt));
}

} // namespace

std::string SessionIndex::recortar(std::string_view prompt) {
    return conLaParteDelTitulo(prompt, [](std::string_view, const Unido& unido) {
        return unido.truncado(largoDelTitulo);
    });
}

std::string_view SessionIndex::parteDelTitulo(std::string_view prompt) {
    if (prompt.size() <= prefijoDelTitulo) {
        return prompt;
    }
    return conLaParteDelTitulo(prompt, [](std::string_view parte, const Unido&) { return parte; });
}

IndexResult SessionIndex::construirPorDefecto() {
    return construirPorDefecto({});
}

IndexResult SessionIndex::construirPorDefecto(const AvanceDelIndice& avance, bool conPrompts) {
    return construir(historyPorDefecto(), TranscriptScanner::raizPorDefecto(),
                     LiveProbe::directorioPorOmision(), raizDeClaude(), UsoDeCache::usar, avance,
                     conPrompts);
}

IndexResult SessionIndex::construir(const std::string& history, const std::string& transcripciones,
                                    const std::string& sesionesVivas, const std::string& raiz,
                                    UsoDeCache uso) {
    return construir(history, transcripciones, sesionesVivas, raiz, uso, {});
}

IndexResult SessionIndex::construir(const std::string& history, const std::string& transcripciones,
                                    const std::string& sesionesVivas, const std::string& raiz,
                                    UsoDeCache uso, const AvanceDelIndice& avance,
                                    bool conPrompts) {
    // The cache's file is read and decoded on the history's thread, while
    // the transcripts are listed here; the scan waits for it only to compare.
    const bool usarCache = uso == UsoDeCache::usar;
    std::optional<cache::CacheDelIndice> cache;
    std::promise<void> cacheAbierta;
    const std::shared_future<void> cacheLista = cacheAbierta.get_future().share();
    bool abierta = false;
    const auto abrirCache = [&] {
        if (abierta) {
            return;
        }
        abierta = true;
        // Told even when opening it fails: the scan then compares with nothing.
        struct Avisar {
            std::promise<void>& p;
            ~Avisar() { p.set_value(); }
        } avisar{cacheAbierta};
        if (usarCache) {
            cache.emplace(history, transcripciones, raiz);
        }
    };
    // The history is read on threads of its own while the transcripts and the
    // live sessions are read here. Each takes no more threads than its work
    // makes worth it, and the transcripts may use every CPU: their threads
    // take files one at a time from a common count, so whatever CPU time the
    // history leaves goes to them, where a fixed half left one CPU idle once
    // the history was read (measured: bench/RESULTS.md).
    // The errors are gathered afterwards, in the sources' order.
    const unsigned cpus = detalle::hilosDisponibles();
    std::optional<std::expected<HistoryResult, IndexError>> h;
    std::shared_ptr<const PromptsCrudos> crudos;
    std::exception_ptr fallo;
    const auto leerHistory = [&] {
        try {
            abrirCache();
            if (cache) {
                h = cache->cargarHistory(conPrompts ? &crudos : nullptr);
            } else if (conPrompts) {
                PromptsCrudos leidos;
                h = HistoryStore::cargar(history, 0, HistoryStore::trozoBytes, &leidos);
                crudos = std::make_shared<const PromptsCrudos>(std::move(leidos));
            } else {
                h = HistoryStore::cargar(history);
            }
        } catch (...) {
            fallo = std::current_exception();
        }
    };
    // Under a state directory that cannot be read every source fails for the
    // same reason: one message says it, in place of one from each source.
    // `Mover`: the sources are given up to the result.
    const auto armar = [&]<bool Mover>(std::bool_constant<Mover>, ResultadoDeEscaneo& escaneo,
                                       LiveProbeResult& vivas) {
        const auto estado = hayEstadoDeClaude(raiz);
        const auto alcanzable = [&](const std::string& fuente) {
            return estado.has_value() || !estaDentroDe(fuente, raiz);
        };
        std::vector<IndexError> errores;
        if (!estado) {
            errores.push_back(IndexError{IndexSource::transcripts, estado.error()});
        }
        std::unordered_map<std::string, HistoryEntry> sinHistory;
        auto* entradas = &sinHistory;
        if (*h) {
            entradas = &(*h)->entradas;
            if (alcanzable(history)) {
                errores.insert(errores.end(), (*h)->errores.begin(), (*h)->errores.end());
            }
        } else if (alcanzable(history)) {
            errores.push_back(h->error());
        }
        if (alcanzable(transcripciones)) {
            errores.insert(errores.end(), escaneo.errores.begin(), escaneo.errores.end());
        }
        if (alcanzable(sesionesVivas)) {
            errores.insert(errores.end(), vivas.errores.begin(), vivas.errores.end());
        }
        const auto ensamblarCon = [&](auto& historia) {
            return ensamblarDesde<Mover>(escaneo.transcripciones, historia, vivas.vivas);
        };
        IndexResult r;
        if (*h && (*h)->compartidas) {
            const EntradasDelPlegado compartidas(*(*h)->compartidas);
            r = ensamblarCon(compartidas);
        } else {
            r = ensamblarCon(*entradas);
        }
        if (r.sesiones.empty() && estado && !*estado) {
            return IndexResult{{}, {IndexError{IndexSource::transcripts, mensajeSinClaude(raiz)}}};
        }
        errores.insert(errores.end(), r.errores.begin(), r.errores.end());
        r.errores = std::move(errores);
        return r;
    };
    ResultadoDeEscaneo escaneo;
    LiveProbeResult vivas;
    {
        // Without a thread of its own (one CPU, or none could be started), the
        // history is read here, after the others.
        std::thread aparte;
        if (cpus > 1) {
            aparte = detalle::intentarHilo(leerHistory);
        }
        if (!aparte.joinable()) {
            abrirCache();
        }
        // Joined on every way out, an exception of the scan included.
        struct Unir {
            std::thread& t;
            ~Unir() {
                if (t.joinable()) {
                    t.join();
                }
            }
        } unir{aparte};
        bool historyLeida = false;
        const auto esperarHistory = [&] {
            if (!historyLeida) {
                if (aparte.joinable()) {
                    aparte.join();
                } else {
                    leerHistory();
                }
                historyLeida = true;
            }
            if (fallo) {
                std::rethrow_exception(fallo);
            }
        };
        EstadosPrevios previos;
        if (usarCache) {
            previos = [&](std::string_view slug, std::string_view id) {
                cacheLista.wait();
                return cache ? cache->previo(slug, id) : nullptr;
            };
        }
        // What the windows found, told first when the whole files take long.
        AlVerVentanas alVerVentanas;
        if (avance) {
            alVerVentanas = [&](const ResultadoDeEscaneo& parcial) {
                esperarHistory();
                LiveProbeResult ahora = LiveProbe::sondear(sesionesVivas);
                ResultadoDeEscaneo copia = parcial;
                avance(armar(std::false_type{}, copia, ahora));
            };
        }
        escaneo = TranscriptScanner::escanear(transcripciones, cpus, previos, alVerVentanas);
        vivas = LiveProbe::sondear(sesionesVivas);
        esperarHistory();
    }
    if (cache) {
        cache->guardar(escaneo);
    }
    IndexResult r = armar(std::true_type{}, escaneo, vivas);
    if (restosAlSalir()) {
        dejarHastaElFinal(Restos{std::move(escaneo), std::move(h), std::move(vivas)});
    }
    if (conPrompts) {
        r.prompts.history = history;
        r.promptsPorPlegar = crudos ? std::move(crudos) : std::make_shared<const PromptsCrudos>();
    }
    return r;
}

void SessionIndex::plegarPrompts(IndexResult& r) {
    if (!r.promptsPorPlegar) {
        return;
    }
    // Only the listed sessions' prompts are made searchable; another
    // machine's sessions have none here.
    std::vector<std::string_view> ids;
    ids.reserve(r.sesiones.size());
    for (const Session& s : r.sesiones) {
        if (!s.maquina && s.sessionId) {
            ids.push_back(*s.sessionId);
        }
    }
    std::string history = std::move(r.prompts.history);
    r.prompts =
        r.promptsPorPlegar->plegarPara(ids, std::move(history), detalle::hilosDisponibles());
    r.promptsPorPlegar.reset();
}

IndexResult SessionIndex::ensamblar(const std::vector<Transcript>& transcripciones,
                                    const std::unordered_map<std::string, HistoryEntry>& history,
                                    const std::unordered_map<std::string, LiveInfo>& vivas) {
    return ensamblarDesde<false>(transcripciones, history, vivas);
}

} // namespace tessary
