#pragma once
// Internal to the history reader: memory that grows without a copy.

#include "core/index/history/Limites.hpp"
#include "core/json/Json.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace tessary::history {

// Memory of its own, page-aligned, with the decoder's padding readable after
// it. It grows in place, or is moved by the kernel, without a copy: a line of
// 50 MB never needs 100 MB while its buffer grows.
class Mapa {
public:
    Mapa() = default;
    ~Mapa() { soltar(); }
    Mapa(const Mapa&) = delete;
    Mapa& operator=(const Mapa&) = delete;

    char* datos() const { return p_; }
    std::size_t capacidad() const { return capacidad_; }

    // At least n bytes, those held kept.
    void crecer(std::size_t n) {
        if (n <= capacidad_) {
            return;
        }
        const std::size_t nueva = std::max(n, 2 * capacidad_);
        const std::size_t bytes = redondear(nueva + json::relleno);
        void* q = MAP_FAILED;
        if (p_ == nullptr) {
            q = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        } else {
#if defined(__linux__)
            q = ::mremap(p_, bytes_, bytes, MREMAP_MAYMOVE);
#else
            q = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (q != MAP_FAILED) {
                std::memcpy(q, p_, capacidad_);
                ::munmap(p_, bytes_);
            }
#endif
        }
        if (q == MAP_FAILED) {
            throw std::bad_alloc();
        }
        p_ = static_cast<char*>(q);
        bytes_ = bytes;
        capacidad_ = nueva;
    }

private:
    static std::size_t redondear(std::size_t n) {
        return (n + pagina - 1) / pagina * pagina;
    }
    void soltar() {
        if (p_ != nullptr) {
            ::munmap(p_, bytes_);
        }
    }

    char* p_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t capacidad_ = 0;
};

} // namespace tessary::history
