// tessary-bench-memory DIR [CPUS]: builds the index of one generated state once,
// in a fresh process, and prints on one line what that cost in memory:
//   heap-peak heap-result rss-growth result-bytes
// heap-peak is the most heap the call held at once and heap-result what it
// still holds when it returns (the result), both counted by the replaced
// operator new/delete below; rss-growth is the growth of the peak resident set
// (VmHWM) across the call; result-bytes is the result's size walked field
// by field, to check the counter. All in bytes.

#include "Comun.hpp"

#include "core/index/SessionIndex.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

namespace {

std::atomic<std::size_t> vivos{0};
std::atomic<std::size_t> pico{0};

void contar(void* p) {
    if (p == nullptr) {
        return;
    }
    const std::size_t ahora = vivos.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t antes = pico.load(std::memory_order_relaxed);
    while (ahora > antes && !pico.compare_exchange_weak(antes, ahora)) {
    }
}

void* reservar(std::size_t n, std::size_t alineacion) {
    void* p = nullptr;
    if (alineacion <= alignof(std::max_align_t)) {
        p = std::malloc(n == 0 ? 1 : n);
    } else if (::posix_memalign(&p, alineacion, n == 0 ? 1 : n) != 0) {
        p = nullptr;
    }
    contar(p);
    return p;
}

void liberar(void* p) {
    if (p != nullptr) {
        vivos.fetch_sub(malloc_usable_size(p));
        std::free(p);
    }
}

// The peak resident set of this address space. Not getrusage's ru_maxrss: that
// one keeps the peak of the process this one was spawned from.
std::size_t rssPico() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return 0;
    }
    char linea[256];
    std::size_t kib = 0;
    while (std::fgets(linea, sizeof linea, f) != nullptr) {
        if (std::sscanf(linea, "VmHWM: %zu kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(f);
    return kib * 1024;
}

std::size_t tamano(const std::string& s) {
    return s.capacity() > 15 ? s.capacity() + 1 : 0; // beyond the small-string buffer
}

std::size_t tamano(const tessary::IndexResult& r) {
    std::size_t t = r.sesiones.capacity() * sizeof(tessary::Session) +
                    r.errores.capacity() * sizeof(tessary::IndexError);
    for (const auto& s : r.sesiones) {
        t += tamano(s.titulo) + tamano(s.cwd) + (s.ultimoPrompt ? tamano(*s.ultimoPrompt) : 0) +
             (s.sessionId ? tamano(*s.sessionId) : 0);
    }
    for (const auto& e : r.errores) {
        t += tamano(e.mensaje);
    }
    return t;
}

} // namespace

void* operator new(std::size_t n) {
    if (void* p = reservar(n, 0)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return reservar(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return reservar(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = reservar(n, static_cast<std::size_t>(a))) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return reservar(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return reservar(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
    liberar(p);
}
void operator delete[](void* p) noexcept {
    liberar(p);
}
void operator delete(void* p, std::size_t) noexcept {
    liberar(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    liberar(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    liberar(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    liberar(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    liberar(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    liberar(p);
}

// tessary-bench-memory --peak PROGRAM ARGS...: runs PROGRAM, its output
// thrown away, and prints its peak resident set in bytes. A large parent
// would inflate that figure: the kernel counts the parent's pages to a child
// spawned from it until the child's exec, and this process is small.
int picoDe(char** argv) {
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, argv[0], &acciones, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&acciones);
    if (r != 0) {
        return 1;
    }
    int estado = 0;
    rusage uso{};
    ::wait4(pid, &estado, 0, &uso);
    std::printf("%ld\n", uso.ru_maxrss * 1024L);
    return WIFEXITED(estado) && WEXITSTATUS(estado) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc > 2 && std::string_view(argv[1]) == "--peak") {
        return picoDe(argv + 2);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: tessary-bench-memory STATE-DIR [CPUS]\n");
        return 2;
    }
    if (argc > 2) {
        tessary::bench::limitarCpus(std::atoi(argv[2]));
    }
    const tessary::bench::Estado e{argv[1]};
    const std::size_t rss0 = rssPico();
    const std::size_t vivos0 = vivos.load();
    pico.store(vivos0);
    const tessary::IndexResult r =
        tessary::SessionIndex::construir(e.history(), e.proyectos(), e.vivas(), e.raiz());
    const std::size_t picoHeap = pico.load() - vivos0;
    const std::size_t resultado = vivos.load() - vivos0;
    const std::size_t rss = rssPico() - rss0;
    std::printf("%zu %zu %zu %zu\n", picoHeap, resultado, rss, tamano(r));
    return r.sesiones.empty() ? 1 : 0;
}
