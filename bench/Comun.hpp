#pragma once
// What the benchmarks share: where a generated state's three sources are, the
// CPUs the process may use, and the few statistics they print.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace tessary::bench {

struct Estado {
    std::string dir;
    std::string history() const { return dir + "/history.jsonl"; }
    std::string proyectos() const { return dir + "/projects"; }
    std::string vivas() const { return dir + "/sessions"; }
    // Always present in a generated state: no "Claude Code never ran" message.
    const std::string& raiz() const { return dir; }
};

// Restricts this process (and the threads and children it starts) to its first n CPUs.
inline bool limitarCpus(int n) {
    cpu_set_t actual;
    CPU_ZERO(&actual);
    if (n <= 0 || ::sched_getaffinity(0, sizeof actual, &actual) != 0) {
        return false;
    }
    cpu_set_t nuevo;
    CPU_ZERO(&nuevo);
    int puestos = 0;
    for (int c = 0; c < CPU_SETSIZE && puestos < n; ++c) {
        if (CPU_ISSET(c, &actual)) {
            CPU_SET(c, &nuevo);
            ++puestos;
        }
    }
    return ::sched_setaffinity(0, sizeof nuevo, &nuevo) == 0;
}

inline int cpusDisponibles() {
    cpu_set_t actual;
    CPU_ZERO(&actual);
    if (::sched_getaffinity(0, sizeof actual, &actual) != 0) {
        return 1;
    }
    return CPU_COUNT(&actual);
}

using Reloj = std::chrono::steady_clock;

inline double msDesde(Reloj::time_point t0) {
    return std::chrono::duration<double, std::milli>(Reloj::now() - t0).count();
}

inline double mediana(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A benchmark's main: what escapes `principal` is printed under the program's name.
inline int correrPrincipal(const char* programa, int (*principal)(int, char**), int argc,
                           char** argv) {
    try {
        return principal(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", programa, e.what());
        return 1;
    }
}

inline double maximo(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace tessary::bench
