#pragma once
// Internal to the history reader: the threads that fold runs, joined in file order.

#include "core/index/HistoryStore.hpp"
#include "core/index/Paralelo.hpp"
#include "core/index/history/Lector.hpp"
#include "core/index/history/Limites.hpp"
#include "core/index/history/Total.hpp"
#include "core/index/history/Trozo.hpp"

#include <algorithm>
#include <condition_variable>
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
        libres_.push_back(std::move(t));
    }

private:
    static void plegarEn(Lector& lector, Trozo& t) {
        try {
            t.parcial = &lector.tomar();
            lector.plegar(t.datos.datos() + t.inicio, t.fin - t.inicio, t.conFinal,
                          t.desplazamiento, *t.parcial);
        } catch (...) {
            t.error = std::current_exception();
        }
    }

    static void unir(Trozo& t, Total& total) {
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
    std::vector<std::thread> obreros_;
};

} // namespace tessary::history
