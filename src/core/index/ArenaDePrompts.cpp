#include "core/index/ArenaDePrompts.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace tessary {

namespace {

// A short history's displays fit in the first block, of plain memory; the
// blocks after it are large pages' multiples.
constexpr std::size_t primerBloque = std::size_t{256} << 10;
constexpr std::size_t paginaGrande = std::size_t{2} << 20;
constexpr std::size_t bloqueGrande = 4 * paginaGrande;

} // namespace

BloqueDePrompts::BloqueDePrompts(std::size_t capacidad) : capacidad_(capacidad) {
    if (capacidad < bloqueGrande) {
        datos_ = new char[capacidad];
        return;
    }
    // Aligned to a large page, so that every one of its pages can be one.
    mapaBytes_ = capacidad + paginaGrande;
    void* m =
        ::mmap(nullptr, mapaBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        throw std::bad_alloc();
    }
    mapa_ = m;
    const auto base = reinterpret_cast<std::uintptr_t>(m);
    datos_ = reinterpret_cast<char*>((base + paginaGrande - 1) & ~(paginaGrande - 1));
#if defined(MADV_HUGEPAGE)
    // Only advice: refused, the pages are small ones.
    ::madvise(datos_, capacidad, MADV_HUGEPAGE);
#endif
}

BloqueDePrompts::~BloqueDePrompts() {
    if (mapa_ != nullptr) {
        ::munmap(mapa_, mapaBytes_);
    } else {
        delete[] datos_;
    }
}

const char* BloqueDePrompts::anadir(std::string_view s) {
    char* p = datos_ + usados_;
    if (!s.empty()) {
        std::memcpy(p, s.data(), s.size());
    }
    usados_ += s.size();
    return p;
}

const char* ArenaDePrompts::guardar(std::string_view s, BloquesDePrompts& duenos) {
    if (!actual_ || actual_->libres() < s.size()) {
        const std::size_t tamano = actual_ ? bloqueGrande : primerBloque;
        if (s.size() > tamano / 4) {
            // A display this long gets a block of its own, the current one kept.
            auto propio = std::make_shared<BloqueDePrompts>(s.size());
            const char* p = propio->anadir(s);
            duenos.push_back(std::move(propio));
            return p;
        }
        actual_ = std::make_shared<BloqueDePrompts>(tamano);
    }
    if (duenos.empty() || duenos.back().get() != actual_.get()) {
        duenos.push_back(actual_);
    }
    return actual_->anadir(s);
}

} // namespace tessary
