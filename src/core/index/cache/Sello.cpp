/*
 * Hashes bytes to 64 bits and seals an open file's part before an offset by hashing its head and
 * tail together, at most 69,632 bytes however long it is.
 */
#include "core/index/cache/Sello.hpp"

#include "core/platform/Archivos.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessary::cache {

namespace {

constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4FULL;

// Each step can be undone, as both multipliers are odd, so different inputs never merge here.
std::uint64_t mezclar(std::uint64_t h) {
    h ^= h >> 33;
    h *= k2;
    h ^= h >> 29;
    h *= k1;
    h ^= h >> 32;
    return h;
}

constexpr std::size_t cabezaBytes = 4096;
constexpr std::size_t colaBytes = 65536;

} // namespace

std::uint64_t hashDe(std::string_view bytes, std::uint64_t semilla) {
    // Four lanes of eight bytes, so that the multiplications overlap.
    std::uint64_t h[4] = {semilla ^ k1, semilla ^ k2, semilla + k1, semilla - k2};
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 32) {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t w;
            std::memcpy(&w, p + 8 * i, 8);
            h[i] = (h[i] ^ w) * k1;
            h[i] ^= h[i] >> 31;
        }
        p += 32;
        n -= 32;
    }
    // The distinct odd factors make it matter which lane held which value.
    std::uint64_t r = mezclar(h[0]) ^ (mezclar(h[1]) * 3) ^ (mezclar(h[2]) * 5) ^
                      (mezclar(h[3]) * 7) ^ bytes.size();
    // Thirteen bytes left give k = 8, then 5; putting k in the high bits tells zero padding from
    // real zero bytes.
    while (n > 0) {
        std::uint64_t w = 0;
        const std::size_t k = std::min<std::size_t>(n, 8);
        std::memcpy(&w, p, k);
        r = mezclar(r ^ w ^ (static_cast<std::uint64_t>(k) << 59));
        p += k;
        n -= k;
    }
    return mezclar(r);
}

std::optional<std::uint64_t> selloDeHistory(int fd, std::int64_t hasta) {
    if (hasta < 0) {
        return std::nullopt;
    }
    const auto total = static_cast<std::size_t>(hasta);
    const std::size_t cabeza = std::min(total, cabezaBytes);
    // Head and tail may overlap: for 10,000 bytes the tail is all of them, read from offset 0.
    const std::size_t cola = std::min(total, colaBytes);
    std::vector<char> b(cabeza + cola);
    auto n = archivos::leerCompletoEn(fd, b.data(), cabeza, 0);
    if (!n || *n != cabeza) {
        return std::nullopt;
    }
    auto m =
        archivos::leerCompletoEn(fd, b.data() + cabeza, cola, static_cast<off_t>(total - cola));
    if (!m || *m != cola) {
        return std::nullopt;
    }
    // Seeding with the length ties the seal to `hasta` as well as the bytes.
    return hashDe(std::string_view(b.data(), b.size()), static_cast<std::uint64_t>(hasta));
}

} // namespace tessary::cache
