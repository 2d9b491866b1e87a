#pragma once
// The threads the index reads with. Each source is read by several threads
// only where that was measured to be faster; the results never depend on how
// many there are (see bench/RESULTS.md).

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessary::detalle {

// The CPUs this process may run on, at most `tope`; at least 1.
unsigned hilosDisponibles(unsigned tope = 16);

// Runs f(i, hilo) for every i in [0, n) on up to `hilos` threads, the caller
// being one of them, and returns when all are done. `hilo` in [0, hilos) tells
// the threads apart, for state of their own. The first exception thrown is
// rethrown here once every thread has stopped.
template <typename F>
void enParalelo(std::size_t n, unsigned hilos, F&& f) {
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
        otros.emplace_back(trabajar, h);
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
