#pragma once
// Internal to the history reader: the hash table of a fold's sessions.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::history {

// Open addressing from a key's hash to the index of its entry, which the
// caller keeps; clearing keeps the room, so a table serves run after run.
class Tabla {
public:
    // The index of the entry that `igual` recognises, or `nuevo`, inserted.
    template <typename Igual>
    std::pair<std::size_t, bool> buscar(std::uint64_t hash, std::size_t nuevo, Igual&& igual) {
        if ((usadas_ + 1) * 2 > ranuras_.size()) {
            crecer();
        }
        const auto h = static_cast<std::uint32_t>(hash);
        const std::size_t mascara = ranuras_.size() - 1;
        for (std::size_t i = h & mascara;; i = (i + 1) & mascara) {
            Ranura& r = ranuras_[i];
            if (r.indice == 0) {
                r = Ranura{static_cast<std::uint32_t>(nuevo + 1), h};
                ++usadas_;
                return {nuevo, true};
            }
            if (r.hash == h && igual(r.indice - 1)) {
                return {r.indice - 1, false};
            }
        }
    }

    // The index of the entry that `igual` recognises, or none; nothing is inserted.
    template <typename Igual>
    std::optional<std::size_t> encontrar(std::uint64_t hash, Igual&& igual) const {
        if (ranuras_.empty()) {
            return std::nullopt;
        }
        const auto h = static_cast<std::uint32_t>(hash);
        const std::size_t mascara = ranuras_.size() - 1;
        for (std::size_t i = h & mascara;; i = (i + 1) & mascara) {
            const Ranura& r = ranuras_[i];
            if (r.indice == 0) {
                return std::nullopt;
            }
            if (r.hash == h && igual(r.indice - 1)) {
                return r.indice - 1;
            }
        }
    }

    void vaciar() {
        if (usadas_ > 0) {
            std::fill(ranuras_.begin(), ranuras_.end(), Ranura{});
            usadas_ = 0;
        }
    }

private:
    struct Ranura {
        std::uint32_t indice = 0; // the entry's index + 1; 0 is free
        std::uint32_t hash = 0;
    };

    void crecer() {
        std::vector<Ranura> viejas(std::max<std::size_t>(64, 2 * ranuras_.size()));
        viejas.swap(ranuras_);
        const std::size_t mascara = ranuras_.size() - 1;
        for (const Ranura& r : viejas) {
            if (r.indice != 0) {
                std::size_t i = r.hash & mascara;
                while (ranuras_[i].indice != 0) {
                    i = (i + 1) & mascara;
                }
                ranuras_[i] = r;
            }
        }
    }

    std::vector<Ranura> ranuras_;
    std::size_t usadas_ = 0;
};

inline std::uint64_t hashDe(std::string_view clave) {
    return std::hash<std::string_view>{}(clave);
}

} // namespace tessary::history
