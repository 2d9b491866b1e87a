#pragma once
// Finding a short needle in a large block of bytes. memmem is generic and sets
// itself up anew on every call; this compares 64 positions at a time for two
// of the needle's bytes and checks the whole needle only where both match,
// which is rare when the two are chosen well. Backwards, over the large blocks
// of transcripts, on CPUs with AVX2 it compares 64 positions with half the
// instructions.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TESSARY_AGUJA_AVX2 1
#endif

namespace tessary::detalle {

static_assert(std::endian::native == std::endian::little, "byte order of the match masks");

struct Aguja {
    std::string_view texto;
    // The two bytes tested first: a pair that seldom occurs at that distance
    // elsewhere makes the search run at the speed of the loads.
    std::size_t a = 0;
    std::size_t b = 0; // 0: the last byte
};

// GCC and Clang vector extensions: SSE2 on x86-64, NEON on ARM.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// The two bytes of a needle of k > 1 bytes tested first, at 16 places at once.
struct PruebaDeAguja {
    std::size_t ia;
    std::size_t ib;
    Bytes16 va;
    Bytes16 vb;

    PruebaDeAguja(const Aguja& aguja, std::size_t k) noexcept
        : ia(aguja.a < k ? aguja.a : 0),
          ib(aguja.b > 0 && aguja.b < k && aguja.b != ia ? aguja.b : k - 1),
          va(Bytes16{} + static_cast<unsigned char>(aguja.texto[ia])),
          vb(Bytes16{} + static_cast<unsigned char>(aguja.texto[ib])) {}

    static Bytes16 cargar(const char* q) noexcept {
        Bytes16 v;
        std::memcpy(&v, q, sizeof v);
        return v;
    }
    // 0xFF at each of the 16 places from q where both bytes match.
    auto mascara(const char* q) const noexcept {
        return (cargar(q + ia) == va) & (cargar(q + ib) == vb);
    }
};

// The first occurrence of the needle in [p, fin), or nullptr.
inline const char* buscarAguja(const char* p, const char* fin, const Aguja& aguja) noexcept {
    const std::string_view t = aguja.texto;
    const std::size_t k = t.size();
    if (k == 0) {
        return p;
    }
    if (static_cast<std::size_t>(fin - p) < k) {
        return nullptr;
    }
    if (k == 1) {
        return static_cast<const char*>(std::memchr(p, t[0], static_cast<std::size_t>(fin - p)));
    }
    const PruebaDeAguja prueba(aguja, k);
    const auto mascara = [&](const char* q) { return prueba.mascara(q); };
    const auto mitades = [](const auto& m, std::uint64_t& bajo, std::uint64_t& alto) {
        std::memcpy(&bajo, &m, 8);
        std::memcpy(&alto, reinterpret_cast<const char*>(&m) + 8, 8);
    };
    // The candidates of 16 positions from q; each byte of the mask is 0xFF or 0.
    const auto probar = [&](const char* q) -> const char* {
        std::uint64_t bajo;
        std::uint64_t alto;
        mitades(mascara(q), bajo, alto);
        for (int mitad = 0; mitad < 2; ++mitad) {
            std::uint64_t m = mitad == 0 ? bajo : alto;
            while (m != 0) {
                const int j = std::countr_zero(m) / 8;
                if (std::memcmp(q + mitad * 8 + j, t.data(), k) == 0) {
                    return q + mitad * 8 + j;
                }
                m &= ~(std::uint64_t{0xFF} << (j * 8));
            }
        }
        return nullptr;
    };
    const char* ultimoInicio = fin - k; // the last place the needle can start
    for (; p + 63 <= ultimoInicio; p += 64) {
        const auto m = (mascara(p) | mascara(p + 16)) | (mascara(p + 32) | mascara(p + 48));
        std::uint64_t bajo;
        std::uint64_t alto;
        mitades(m, bajo, alto);
        if ((bajo | alto) == 0) {
            continue;
        }
        for (int s = 0; s < 64; s += 16) {
            if (const char* r = probar(p + s)) {
                return r;
            }
        }
    }
    for (; p + 15 <= ultimoInicio; p += 16) {
        if (const char* r = probar(p)) {
            return r;
        }
    }
    for (; p <= ultimoInicio; ++p) {
        if (std::memcmp(p, t.data(), k) == 0) {
            return p;
        }
    }
    return nullptr;
}

// Whether the backwards search may use AVX2 where the CPU has it; only tests
// turn it off, to try the other way on the same machine.
inline std::atomic<bool>& busquedaAncha() noexcept {
    static std::atomic<bool> si{true};
    return si;
}

#ifdef TESSARY_AGUJA_AVX2
inline bool conAvx2() noexcept {
    static const bool si = __builtin_cpu_supports("avx2") != 0;
    return si && busquedaAncha().load(std::memory_order_relaxed);
}

// The candidates in [p, p + inicios), 64 at a time from the end while 64
// remain, the two bytes at `ia` and `ib` tested first: the last place the
// needle starts, or nullptr with `inicios` lowered to the candidates left.
__attribute__((target("avx2"))) inline const char* atrasDe64Avx2(const char* p,
                                                                 std::size_t& inicios,
                                                                 std::size_t ia, std::size_t ib,
                                                                 std::string_view t) noexcept {
    const __m256i va = _mm256_set1_epi8(t[ia]);
    const __m256i vb = _mm256_set1_epi8(t[ib]);
    while (inicios >= 64) {
        const char* q = p + inicios - 64;
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + ia));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + ia + 32));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + ib));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + ib + 32));
        const __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(a0, va), _mm256_cmpeq_epi8(b0, vb));
        const __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(a1, va), _mm256_cmpeq_epi8(b1, vb));
        auto m = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m0))) |
                 static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m1)))
                     << 32;
        while (m != 0) {
            const int j = 63 - std::countl_zero(m);
            if (std::memcmp(q + j, t.data(), t.size()) == 0) {
                return q + j;
            }
            m &= ~(std::uint64_t{1} << j);
        }
        inicios -= 64;
    }
    return nullptr;
}
#endif

// The last occurrence of the needle in [p, fin), or nullptr.
inline const char* buscarAgujaAtras(const char* p, const char* fin, const Aguja& aguja) noexcept {
    const std::string_view t = aguja.texto;
    const std::size_t k = t.size();
    const auto n = static_cast<std::size_t>(fin - p);
    if (k == 0 || n < k) {
        return k == 0 ? fin : nullptr;
    }
    const PruebaDeAguja prueba(aguja, k);
    const auto mascara = [&](const char* q) { return prueba.mascara(q); };
    const auto vacia = [](const auto& m) {
        std::uint64_t mitad[2];
        std::memcpy(mitad, &m, sizeof mitad);
        return (mitad[0] | mitad[1]) == 0;
    };
    // The last of 16 candidates from q, or nullptr.
    const auto probar = [&](const char* q) -> const char* {
        const auto m = mascara(q);
        std::uint64_t mitad[2];
        std::memcpy(mitad, &m, sizeof mitad);
        for (int h = 1; h >= 0; --h) {
            while (mitad[h] != 0) {
                const int j = (63 - std::countl_zero(mitad[h])) / 8;
                if (std::memcmp(q + h * 8 + j, t.data(), k) == 0) {
                    return q + h * 8 + j;
                }
                mitad[h] &= ~(std::uint64_t{0xFF} << (j * 8));
            }
        }
        return nullptr;
    };
    // Candidates start at [p, p + inicios); taken 64, then 16, at a time from the end.
    std::size_t inicios = n - k + 1;
#ifdef TESSARY_AGUJA_AVX2
    if (inicios >= 64 && conAvx2()) {
        if (const char* r = atrasDe64Avx2(p, inicios, prueba.ia, prueba.ib, t)) {
            return r;
        }
    }
#endif
    while (inicios >= 64) {
        inicios -= 64;
        const char* q = p + inicios;
        if (vacia((mascara(q) | mascara(q + 16)) | (mascara(q + 32) | mascara(q + 48)))) {
            continue;
        }
        for (int s = 48; s >= 0; s -= 16) {
            if (const char* r = probar(q + s)) {
                return r;
            }
        }
    }
    while (inicios >= 16) {
        inicios -= 16;
        if (const char* r = probar(p + inicios)) {
            return r;
        }
    }
    while (inicios > 0) {
        --inicios;
        if (std::memcmp(p + inicios, t.data(), k) == 0) {
            return p + inicios;
        }
    }
    return nullptr;
}

// The line of [inicio, fin) that holds `p`: from just after the line feed
// before it to the next line feed, or to `fin` for a last line without one.
inline std::string_view lineaQueContiene(const char* inicio, const char* fin,
                                         const char* p) noexcept {
    const char* desde = p;
    while (desde > inicio && desde[-1] != '\n') {
        --desde;
    }
    const auto* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fin - p)));
    return {desde, static_cast<std::size_t>((lf ? lf : fin) - desde)};
}

} // namespace tessary::detalle
