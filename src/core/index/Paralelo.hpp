#pragma once
// The threads the index reads with. Each source is read by several threads
// only where that was measured to be faster; the results never depend on how
// many there are (see bench/RESULTS.md).

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tessary::detalle {

// The CPUs this process may run on, at most `tope`; at least 1.
unsigned hilosDisponibles(unsigned tope = 16);

// Gives the calling thread a table of file descriptors of its own, so that
// its opening and closing of files no longer takes the lock of the one table
// every thread shares: with many threads opening small files, that lock was
// where most of their time went (measured: bench/RESULTS.md). The new table
// keeps only standard input, output and error of the process's descriptors,
// so that no file, pipe or lock the other threads close stays open through
// it. False, with nothing changed, where the system does not allow it.
bool descriptoresPropios();

// Whether the threads of enParalelo other than the caller's open files:
// `propios` gives each of them a table of its own first.
enum class Descriptores { compartidos, propios };

// How many of the next threads asked for are refused as if the system had no
// room for them; only tests set it.
std::atomic<int>& hilosRechazados();

// A thread running f, or none (not joinable) when the system cannot start one:
// the caller then does the work with the threads it has.
template <typename F>
std::thread intentarHilo(F&& f) {
    auto& rechazados = hilosRechazados();
    for (int n = rechazados.load(std::memory_order_relaxed); n > 0;) {
        if (rechazados.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
            return {};
        }
    }
    try {
        return std::thread(std::forward<F>(f));
    } catch (const std::system_error&) {
        return {};
    }
}

// Runs f(i, hilo) for every i in [0, n) on up to `hilos` threads, the caller
// being one of them, and returns when all are done. `hilo` in [0, hilos) tells
// the threads apart, for state of their own. The first exception thrown is
// rethrown here once every thread has stopped.
template <typename F>
void enParalelo(std::size_t n, unsigned hilos, F&& f,
                Descriptores descriptores = Descriptores::compartidos) {
    if (hilos <= 1 || n <= 1) {
        for (std::size_t i = 0; i < n; ++i) {
            f(i, 0u);
        }
        return;
    }
    if (hilos > n) {
        hilos = static_cast<unsigned>(n);
    }
    std::atomic<std::size_t> siguiente{0};
    std::atomic<bool> parar{false};
    std::exception_ptr error;
    std::mutex m;
    const auto trabajar = [&](unsigned hilo) {
        try {
            for (std::size_t i; !parar.load(std::memory_order_relaxed) &&
                                (i = siguiente.fetch_add(1, std::memory_order_relaxed)) < n;) {
                f(i, hilo);
            }
        } catch (...) {
            std::lock_guard g(m);
            if (!error) {
                error = std::current_exception();
            }
            parar = true;
        }
    };
    std::vector<std::thread> otros;
    otros.reserve(hilos - 1);
    for (unsigned h = 1; h < hilos; ++h) {
        std::thread t = intentarHilo([&trabajar, h, descriptores] {
            if (descriptores == Descriptores::propios) {
                descriptoresPropios();
            }
            trabajar(h);
        });
        if (!t.joinable()) {
            break; // fewer threads share the same work
        }
        otros.push_back(std::move(t));
    }
    trabajar(0);
    for (auto& t : otros) {
        t.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace tessary::detalle
