#include "core/index/cache/CacheDelIndice.hpp"
#include "core/index/TiempoDeArchivo.hpp"

#include "core/index/Paralelo.hpp"
#include "core/index/cache/ArchivoDeCache.hpp"
#include "core/index/cache/Escritora.hpp"
#include "core/index/cache/Formato.hpp"
#include "core/index/cache/Sello.hpp"
#include "core/platform/Archivos.hpp"
#include "core/text/Plegado.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tessary::cache {

namespace {

// A cache file larger than this is not the cache's.
constexpr std::size_t maximoDelArchivo = std::size_t{1} << 30;

std::mutex& cerrojo() {
    static std::mutex m;
    return m;
}

// The state of each cache file as this process last left it. Never
// destroyed: a process that ends does not spend its last milliseconds
// freeing it piece by piece.
std::unordered_map<std::string, std::shared_ptr<const EstadoDelIndice>>& memoria() {
    static auto* m = new std::unordered_map<std::string, std::shared_ptr<const EstadoDelIndice>>;
    return *m;
}

// A state no build needs any more, freed on a thread of its own when this
// was its last holder: tens of thousands of entries take milliseconds to
// free, which a build need not wait for.
void soltar(std::shared_ptr<const EstadoDelIndice> e) {
    if (e.use_count() != 1) {
        return;
    }
    std::thread t = detalle::intentarHilo([e = std::move(e)]() mutable { e.reset(); });
    if (t.joinable()) {
        t.detach();
    }
}

} // namespace

std::string CacheDelIndice::nombreDeArchivo(std::string_view history,
                                            std::string_view transcripciones) {
    std::string fuentes(history);
    fuentes += '\0';
    fuentes += transcripciones;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hashDe(fuentes)));
    return "index-" + std::string(hex);
}

void CacheDelIndice::olvidarMemoria() {
    esperarEscrituras();
    std::lock_guard g(cerrojo());
    memoria().clear();
}

CacheDelIndice::CacheDelIndice(std::string history, std::string transcripciones,
                               std::string_view raizDeClaude)
    : directorio_(directorioDeCache(raizDeClaude)),
      nombre_(nombreDeArchivo(history, transcripciones)) {
    nuevo_.history = std::move(history);
    nuevo_.transcripciones = std::move(transcripciones);
    {
        std::lock_guard g(cerrojo());
        if (auto it = memoria().find(nombre_); it != memoria().end()) {
            previo_ = it->second;
        }
    }
    if (!previo_ && directorio_) {
        if (auto bytes = leerArchivo(*directorio_, nombre_, maximoDelArchivo)) {
            // The fold is decoded by cargarHistory, on the history's own thread.
            if (auto e = decodificar(*bytes, &pendiente_)) {
                leido_ = std::make_shared<EstadoDelIndice>(std::move(*e));
                previo_ = leido_;
            }
        }
    }
    // A file named alike for other sources (a collision of names) is not theirs.
    if (previo_ && (previo_->history != nuevo_.history ||
                    previo_->transcripciones != nuevo_.transcripciones)) {
        previo_.reset();
        leido_.reset();
        pendiente_.reset();
    }
}

const EstadoDeTranscript* CacheDelIndice::previo(std::string_view slug,
                                                 std::string_view sessionId) const {
    if (!previo_) {
        return nullptr;
    }
    // One key per thread, built in place: this is asked once per transcript.
    thread_local std::string clave;
    clave.assign(slug);
    clave += '/';
    clave += sessionId;
    const auto it = previo_->transcripts->find(clave);
    return it == previo_->transcripts->end() ? nullptr : &it->second;
}

void CacheDelIndice::completarPrevio() {
    // Only this reads or writes the state's history while the transcripts
    // are being read (they look at its transcripts alone).
    if (pendiente_) {
        completar(*leido_, *pendiente_);
        pendiente_.reset();
    }
}

std::expected<HistoryResult, IndexError>
CacheDelIndice::cargarHistory(std::shared_ptr<const PromptsCrudos>* prompts) {
    completarPrevio();
    const EstadoDeHistory* antes = previo_ ? previo_->historia.get() : nullptr;
    const bool turca = texto::Plegador::reglaTurcaDelEntorno();
    bool conSusPrompts = antes != nullptr && antes->prompts && antes->prompts.reglaTurca() == turca;
    // Decoded only when they are used; prompts that do not decode are none.
    std::shared_ptr<const PromptsGuardados> susPrompts;
    const auto decodificarSusPrompts = [&] {
        if (conSusPrompts && !susPrompts) {
            susPrompts = antes->prompts.guardados();
            conSusPrompts = susPrompts != nullptr;
        }
    };
    if (prompts != nullptr) {
        decodificarSusPrompts();
    }
    // A fold without the prompts asked for is of no use: they are in the bytes it spares.
    if (prompts != nullptr && !conSusPrompts) {
        antes = nullptr;
    }
    // Unchanged since, to its last byte: nothing is read but what proves it.
    if (antes != nullptr && !antes->dudoso && antes->tamano == antes->plegado.hasta) {
        if (auto fd = archivos::abrirRegular(nuevo_.history)) {
            struct stat st {};
            if (::fstat(fd->get(), &st) == 0 &&
                static_cast<std::uint64_t>(st.st_dev) == antes->dispositivo &&
                static_cast<std::uint64_t>(st.st_ino) == antes->inodo &&
                st.st_size == antes->tamano && modificacion(st) == antes->mtime &&
                selloDeHistory(fd->get(), antes->plegado.hasta) == antes->sello) {
                nuevo_.historia = previo_->historia;
                if (prompts != nullptr) {
                    *prompts =
                        std::make_shared<const PromptsCrudos>(PromptsCrudos::desde(susPrompts));
                }
                return HistoryStore::resultadoDe(
                    std::shared_ptr<const PlegadoDeHistory>(previo_->historia, &antes->plegado),
                    nuevo_.history);
            }
        }
    }
    decodificarSusPrompts();
    // The bytes folded before are still there when it is the same file, not
    // smaller than it was, not changed without growing, and the bytes that
    // are compared are the same.
    const auto vigente = [&](int fd, std::uint64_t dispositivo, std::uint64_t inodo,
                             std::int64_t tamano) {
        struct stat st {};
        if (antes == nullptr || antes->dispositivo != dispositivo || antes->inodo != inodo ||
            tamano < antes->tamano || ::fstat(fd, &st) != 0 ||
            (tamano == antes->tamano && (modificacion(st) != antes->mtime || antes->dudoso))) {
            return false;
        }
        return selloDeHistory(fd, antes->plegado.hasta) == antes->sello;
    };
    std::optional<std::uint64_t> sello;
    Instante mtime{};
    const auto sellar = [&](int fd, std::int64_t hasta) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            sello = selloDeHistory(fd, hasta);
            mtime = modificacion(st);
        }
    };
    // Prompts are kept when asked for, and also when the cache held them, so
    // that a build that needs none does not make the next one read everything.
    const bool guardarPrompts = prompts != nullptr || conSusPrompts;
    PromptsCrudos cola;
    LecturaDeHistory l;
    auto r = HistoryStore::continuar(nuevo_.history, antes != nullptr ? &antes->plegado : nullptr,
                                     vigente, sellar, l, guardarPrompts ? &cola : nullptr, true);
    nuevo_.historia.reset();
    PromptsDelEstado nuevos;
    if (r && guardarPrompts && (prompts != nullptr || l.inicio > 0)) {
        const unsigned hilos = detalle::hilosDisponibles();
        if (l.inicio == 0 && prompts != nullptr && l.plegado.hasta > 0 && cola.vacio() &&
            directorio_) {
            // Read from its start (the first build, a history replaced): folding
            // every prompt takes longer than reading them. They are handed
            // over as read, as without the cache, and folded for it when
            // first needed (by its writer, soon, or the next build), so that
            // the list does not wait for that. Without a file to write they
            // are folded now: nothing would, and the prompts as read would
            // be held until the next build.
            auto crudos = std::make_shared<PromptsCrudos>(std::move(l.prompts));
            nuevos = PromptsDelEstado::diferidos(
                turca, [leidos = std::shared_ptr<const PromptsCrudos>(crudos), turca, hilos] {
                    PromptsGuardados base;
                    base.reglaTurca = turca;
                    return std::make_shared<const PromptsGuardados>(base.con(*leidos, hilos));
                });
            // Those made searchable for the list are the cache's, not a second fold.
            crudos->plegadosTambienEn(nuevos.mientrasVivan());
            *prompts = std::move(crudos);
        } else {
            PromptsGuardados base;
            base.reglaTurca = turca;
            const PromptsGuardados& desde = l.inicio > 0 ? *susPrompts : base;
            auto guardados = std::make_shared<const PromptsGuardados>(desde.con(l.prompts, hilos));
            if (prompts != nullptr) {
                *prompts = std::make_shared<const PromptsCrudos>(PromptsCrudos::desde(
                    cola.vacio()
                        ? guardados
                        : std::make_shared<const PromptsGuardados>(guardados->con(cola, hilos))));
            }
            if (l.plegado.hasta == 0) {
                guardados = std::make_shared<const PromptsGuardados>(std::move(base));
            }
            nuevos = std::move(guardados);
        }
    }
    if (r && sello) {
        nuevo_.historia = std::make_shared<const EstadoDeHistory>(EstadoDeHistory{
            l.dispositivo, l.inodo, l.tamano, mtime, *sello,
            mtime > std::chrono::system_clock::now() - TranscriptScanner::margenDeDuda,
            std::move(l.plegado), std::move(nuevos)});
    }
    // The result's entries are the new fold's, shared with the state kept.
    if (r && l.compartida) {
        r->compartidas = nuevo_.historia
                             ? std::shared_ptr<const PlegadoDeHistory>(nuevo_.historia,
                                                                       &nuevo_.historia->plegado)
                             : std::make_shared<const PlegadoDeHistory>(std::move(l.plegado));
    }
    return r;
}

void CacheDelIndice::guardar(ResultadoDeEscaneo& escaneo) {
    completarPrevio();
    // Every transcript as the last build left it, and no other: the same map.
    if (previo_ && escaneo.sinCambios == escaneo.estados.size() &&
        previo_->transcripts->size() == escaneo.estados.size()) {
        nuevo_.transcripts = previo_->transcripts;
    } else {
        EstadoDelIndice::Transcripts ts;
        ts.reserve(escaneo.estados.size());
        for (std::size_t i = 0; i < escaneo.estados.size() && i < escaneo.transcripciones.size();
             ++i) {
            const EstadoDeTranscript* igual =
                i < escaneo.iguales.size() ? escaneo.iguales[i] : nullptr;
            if (igual != nullptr || escaneo.estados[i].leido) {
                const Transcript& t = escaneo.transcripciones[i];
                ts.insert_or_assign(EstadoDelIndice::clave(t.slug, t.sessionId),
                                    igual != nullptr ? *igual : std::move(escaneo.estados[i]));
            }
        }
        nuevo_.transcripts = std::make_shared<const EstadoDelIndice::Transcripts>(std::move(ts));
    }
    const bool cambio = !previo_ || *previo_ != nuevo_;
    if (!cambio && conservaCodificaciones()) {
        nuevo_.codificacion = previo_->codificacion;
    }
    auto estado = std::make_shared<const EstadoDelIndice>(std::move(nuevo_));
    if (cambio && directorio_) {
        // Encoded and written while the build hands its result over.
        escribirDespues(*directorio_, nombre_, estado, previo_);
    }
    std::shared_ptr<const EstadoDelIndice> anterior;
    {
        std::lock_guard g(cerrojo());
        anterior = std::exchange(memoria()[nombre_], std::move(estado));
    }
    soltar(std::move(anterior));
}

CacheDelIndice::~CacheDelIndice() {
    soltar(std::move(previo_));
}

} // namespace tessary::cache
