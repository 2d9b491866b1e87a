#pragma once
// Internal to the history reader: the threads that fold runs, joined in file order.

#include "core/index/HistoryStore.hpp"
#include "core/index/Paralelo.hpp"
#include "core/index/history/Lector.hpp"
#include "core/index/history/Limites.hpp"
#include "core/index/history/Total.hpp"
#include "core/index/history/Trozo.hpp"
#include "core/platform/Archivos.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessary::history {

// Runs longer than this (a line of megabytes) are folded one at a time.
inline constexpr std::size_t trozoSolo = std::size_t{4} << 20;

// The reader cuts the file into runs of whole lines; other threads fold them,
// and the reader joins the folds in file order. At most `limite` runs are in
// flight, so memory stays bounded whatever the file's size. Each thread folds
// into folds of its own and the reader only reads them, so no memory is
// allocated on one thread and freed on another (but large texts, moved whole).
class Tuberia {
public:
    // `conPrompts`: the folds keep every prompt's display, for search.
    Tuberia(unsigned hilos, std::size_t trozoBytes, bool conPrompts = false)
        : hilos_(std::max(1u, hilos)), trozoBytes_(trozoBytes), limite_(hilos_ + 2),
          conPrompts_(conPrompts), propio_(conPrompts) {}
    ~Tuberia() {
        {
            std::lock_guard g(m_);
            cerrando_ = true;
        }
        hayTrabajo_.notify_all();
        for (auto& t : obreros_) {
            t.join();
        }
    }
    Tuberia(const Tuberia&) = delete;
    Tuberia& operator=(const Tuberia&) = delete;

    std::unique_ptr<Trozo> libre() {
        if (libres_.empty()) {
            // A run is cut once it holds trozoBytes_: room for that, the block
            // that took it there and the line left over, so that it seldom grows.
            auto t = std::make_unique<Trozo>();
            t->reservar(trozoBytes_ + 2 * HistoryStore::bloqueBytes + pagina);
            return t;
        }
        auto t = std::move(libres_.back());
        libres_.pop_back();
        return t;
    }

    std::size_t trozoBytes() const { return trozoBytes_; }

    void despachar(std::unique_ptr<Trozo> t, Total& total) {
        // A file of one run, or one thread: no thread is started.
        if (hilos_ == 1 || (t->ultimo && !arrancados_)) {
            plegarEn(propio_, *t);
            unir(*t, total);
            reciclar(std::move(t));
            return;
        }
        // A run that holds a very long line is folded here, alone, once every
        // run before it is joined: whatever the number of threads, one such
        // line at a time is held and decoded.
        if (t->fin - t->inicio > trozoSolo) {
            drenar(total, 1);
            plegarEn(propio_, *t);
            unir(*t, total);
            reciclar(std::move(t));
            return;
        }
        encolar(std::move(t), total);
    }

    // Folds the lines that start in [desde, hasta) in runs of `paso` bytes that
    // the threads read themselves, each its own, so that the file is no longer
    // read by one thread only; `desde` starts a line. Returns where the lines
    // folded end, just past a line feed: the reading goes on from there one
    // block after another. Where a run could not be read so (a long line, a
    // failed read, the end of the file), it stops before that run, and the
    // reading one block after another meets whatever stopped it.
    std::uint64_t plegarEnParalelo(int fd, std::uint64_t desde, std::uint64_t hasta,
                                   std::size_t paso, Total& total) {
        cortado_ = false;
        finParalelo_ = desde;
        for (std::uint64_t b = desde; b < hasta && !cortado_; b += paso) {
            std::unique_ptr<Trozo> t = libre();
            t->fd = fd;
            t->desdeCrudo = b;
            t->hastaCrudo = std::min<std::uint64_t>(b + paso, hasta);
            t->primera = b == desde;
            encolar(std::move(t), total);
        }
        drenar(total, 1);
        return finParalelo_;
    }

    // Every run dispatched, folded and joined.
    void terminar(Total& total) { drenar(total, 1); }

    void reciclar(std::unique_ptr<Trozo> t) {
        // A run that grew around one very long line is not kept.
        if (t->datos.capacidad() > 4 * (trozoBytes_ + HistoryStore::bloqueBytes)) {
            return;
        }
        t->inicio = t->fin = t->sinLF = 0;
        t->desplazamiento = 0;
        t->conFinal = false;
        t->ultimo = false;
        t->listo = false;
        t->parcial = nullptr;
        t->fd = -1;
        t->desdeCrudo = t->hastaCrudo = t->finPropio = 0;
        t->primera = t->vacio = t->abortado = false;
        libres_.push_back(std::move(t));
    }

private:
    void encolar(std::unique_ptr<Trozo> t, Total& total) {
        if (!arrancados_) {
            arrancados_ = true;
            // Those the system cannot start are done without: the reader folds
            // whatever no other thread takes.
            for (unsigned h = 1; h < hilos_; ++h) {
                std::thread t = detalle::intentarHilo([this] { trabajar(); });
                if (!t.joinable()) {
                    break;
                }
                obreros_.push_back(std::move(t));
            }
        }
        {
            std::lock_guard g(m_);
            pendientes_.push_back(t.get());
            enVuelo_.push_back(std::move(t));
        }
        hayTrabajo_.notify_one();
        drenar(total, limite_);
    }

    // The bytes of a run that its thread reads itself, and where its lines
    // start and end (see plegarEnParalelo). They land as they sit within their
    // pages, as the reader's blocks do.
    static void leerPropio(Trozo& t) {
        const std::uint64_t desde = t.primera ? t.desdeCrudo : t.desdeCrudo - 1;
        const std::size_t colocar = desde % pagina;
        // The file's bytes up to `hasta` held; false at a failed read or the file's end.
        const auto leerHasta = [&](std::uint64_t hasta) {
            const std::size_t quiero = colocar + static_cast<std::size_t>(hasta - desde);
            t.datos.crecer(quiero);
            while (t.fin < quiero) {
                auto n = archivos::leerCompletoEn(t.fd, t.datos.datos() + t.fin, quiero - t.fin,
                                                  static_cast<off_t>(desde + (t.fin - colocar)));
                if (!n || *n == 0) {
                    return false;
                }
                t.fin += *n;
            }
            return true;
        };
        t.inicio = t.fin = colocar;
        if (!leerHasta(t.hastaCrudo)) {
            t.abortado = true;
            return;
        }
        // Its first line starts after the first line feed from desdeCrudo - 1
        // on, if that comes before hastaCrudo.
        std::size_t s = 0;
        if (!t.primera) {
            const char* base = t.datos.datos() + colocar;
            const auto* lf = static_cast<const char*>(
                std::memchr(base, '\n', static_cast<std::size_t>(t.hastaCrudo - 1 - desde)));
            if (lf == nullptr) {
                t.vacio = true;
                return;
            }
            s = static_cast<std::size_t>(lf - base) + 1;
        }
        // Its last line ends at the first line feed from hastaCrudo - 1 on.
        std::size_t buscarDesde = static_cast<std::size_t>(t.hastaCrudo - 1 - desde);
        std::size_t e = 0;
        for (;;) {
            const char* base = t.datos.datos() + colocar;
            const std::size_t tengo = t.fin - colocar;
            const auto* lf = static_cast<const char*>(
                std::memchr(base + buscarDesde, '\n', tengo - buscarDesde));
            if (lf != nullptr) {
                e = static_cast<std::size_t>(lf - base) + 1;
                break;
            }
            buscarDesde = tengo;
            // A line this long is left to the reading one block after another,
            // which folds such runs alone.
            if (tengo - static_cast<std::size_t>(t.hastaCrudo - desde) >= trozoSolo ||
                !leerHasta(desde + tengo + HistoryStore::bloqueBytes)) {
                t.abortado = true;
                return;
            }
        }
        t.inicio = colocar + s;
        t.fin = colocar + e;
        t.sinLF = t.inicio;
        t.desplazamiento = desde + s;
        t.finPropio = desde + e;
    }

    static void plegarEn(Lector& lector, Trozo& t) {
        try {
            if (t.fd >= 0) {
                leerPropio(t);
                if (t.vacio || t.abortado) {
                    return;
                }
            }
            t.parcial = &lector.tomar();
            lector.plegar(t.datos.datos() + t.inicio, t.fin - t.inicio, t.conFinal,
                          t.desplazamiento, *t.parcial);
        } catch (...) {
            t.error = std::current_exception();
        }
    }

    void unir(Trozo& t, Total& total) {
        if (t.fd >= 0) {
            // After a run that stopped the threads' reading, the runs read
            // ahead are dropped: the reading one block after another reads them again.
            const bool seguido = !cortado_ && !t.error && !t.abortado &&
                                 (t.vacio || t.desplazamiento == finParalelo_);
            if (!seguido || t.vacio) {
                cortado_ = cortado_ || !seguido;
                if (t.parcial != nullptr) {
                    t.parcial->libre.store(true, std::memory_order_release);
                    t.parcial = nullptr;
                }
                return;
            }
            finParalelo_ = t.finPropio;
        }
        if (t.error) {
            std::rethrow_exception(t.error);
        }
        total.unir(*t.parcial);
        t.parcial->libre.store(true, std::memory_order_release);
        t.parcial = nullptr;
    }

    void trabajar() {
        Lector lector(conPrompts_);
        std::unique_lock lk(m_);
        for (;;) {
            hayTrabajo_.wait(lk, [&] { return cerrando_ || !pendientes_.empty(); });
            if (pendientes_.empty()) {
                return;
            }
            Trozo* t = pendientes_.front();
            pendientes_.pop_front();
            lk.unlock();
            plegarEn(lector, *t);
            lk.lock();
            t->listo = true;
            hayListo_.notify_all();
        }
    }

    // Joins the folded runs at the front; while `limite` or more are in flight,
    // folds a waiting one here, or waits.
    void drenar(Total& total, std::size_t limite) {
        std::unique_lock lk(m_);
        for (;;) {
            while (!enVuelo_.empty() && enVuelo_.front()->listo) {
                std::unique_ptr<Trozo> t = std::move(enVuelo_.front());
                enVuelo_.pop_front();
                lk.unlock();
                unir(*t, total);
                reciclar(std::move(t));
                lk.lock();
            }
            if (enVuelo_.size() < limite) {
                return;
            }
            if (!pendientes_.empty()) {
                Trozo* t = pendientes_.front();
                pendientes_.pop_front();
                lk.unlock();
                plegarEn(propio_, *t);
                lk.lock();
                t->listo = true;
                continue;
            }
            hayListo_.wait(lk);
        }
    }

    const unsigned hilos_;
    const std::size_t trozoBytes_;
    const std::size_t limite_;
    const bool conPrompts_;
    Lector propio_;
    std::vector<std::unique_ptr<Trozo>> libres_;
    std::mutex m_;
    std::condition_variable hayTrabajo_;
    std::condition_variable hayListo_;
    std::deque<Trozo*> pendientes_;              // dispatched, not taken by a thread
    std::deque<std::unique_ptr<Trozo>> enVuelo_; // dispatched and not joined, in file order
    bool cerrando_ = false;
    bool arrancados_ = false;
    bool cortado_ = false;          // plegarEnParalelo stopped; only the reader's thread
    std::uint64_t finParalelo_ = 0; // where the lines it joined end
    std::vector<std::thread> obreros_;
};

} // namespace tessary::history
