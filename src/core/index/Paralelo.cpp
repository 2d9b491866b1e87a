#include "core/index/Paralelo.hpp"

#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

namespace tessary::detalle {

std::atomic<int>& hilosRechazados() {
    static std::atomic<int> n{0};
    return n;
}

bool descriptoresPropios() {
#if defined(__linux__)
    if (::unshare(CLONE_FILES) != 0) {
        return false;
    }
    // The copies of what the others have open; the three standard ones stay
    // for whatever reports a crash.
    ::close_range(3, ~0U, 0);
    return true;
#else
    return false;
#endif
}

unsigned hilosDisponibles(unsigned tope) {
    unsigned n = 0;
#if defined(__linux__)
    // The affinity mask, not the machine's count: under taskset or a container
    // limit, only these CPUs run the threads.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        n = static_cast<unsigned>(CPU_COUNT(&cpus));
    }
#endif
    if (n == 0) {
        n = std::thread::hardware_concurrency();
    }
    if (n == 0) {
        n = 1;
    }
    return n < tope ? n : tope;
}

} // namespace tessary::detalle
