#include "core/index/PlegadorConMemoria.hpp"

#include <cstring>
#include <functional>

namespace tessary::detalle {

namespace {

// Longer runs (a paragraph of Chinese, say) seldom come again: folded, not kept.
constexpr std::size_t tramoGuardado = 64;
// What is remembered stays small enough to sit in the CPU's cache; past it,
// it starts over.
constexpr std::size_t ranurasMaximas = std::size_t{1} << 15;
constexpr std::size_t bytesMaximos = std::size_t{1} << 20;

} // namespace

PlegadorConMemoria::PlegadorConMemoria(bool reglaTurca) : plegador_(reglaTurca), ranuras_(1024) {}

std::string_view PlegadorConMemoria::plegarTramo(std::string_view tramo) {
    if (tramo.size() > tramoGuardado) {
        plegador_.plegar(tramo, uno_);
        return uno_;
    }
    const std::uint64_t h = std::hash<std::string_view>{}(tramo);
    std::size_t mascara = ranuras_.size() - 1;
    std::size_t i = h & mascara;
    for (;; i = (i + 1) & mascara) {
        const Ranura& r = ranuras_[i];
        if (!r.usada) {
            break;
        }
        if (r.hash == h && r.largo == tramo.size() &&
            std::memcmp(guardado_.data() + r.desde, tramo.data(), tramo.size()) == 0) {
            return std::string_view(guardado_).substr(r.desde + r.largo, r.largoPlegado);
        }
    }
    plegador_.plegar(tramo, uno_);
    if (guardado_.size() + tramo.size() + uno_.size() > bytesMaximos ||
        (usadas_ + 1) * 2 > ranurasMaximas) {
        // Starts over rather than grow without end.
        guardado_.clear();
        ranuras_.assign(ranuras_.size(), Ranura{});
        usadas_ = 0;
        i = h & mascara;
    } else if ((usadas_ + 1) * 2 > ranuras_.size()) {
        std::vector<Ranura> viejas(ranuras_.size() * 2);
        viejas.swap(ranuras_);
        mascara = ranuras_.size() - 1;
        for (const Ranura& r : viejas) {
            if (r.usada) {
                std::size_t j = r.hash & mascara;
                while (ranuras_[j].usada) {
                    j = (j + 1) & mascara;
                }
                ranuras_[j] = r;
            }
        }
        i = h & mascara;
        while (ranuras_[i].usada) {
            i = (i + 1) & mascara;
        }
    }
    ranuras_[i] = Ranura{h, static_cast<std::uint32_t>(guardado_.size()),
                         static_cast<std::uint32_t>(tramo.size()),
                         static_cast<std::uint32_t>(uno_.size()), true};
    ++usadas_;
    guardado_ += tramo;
    guardado_ += uno_;
    return uno_;
}

void PlegadorConMemoria::anadirPlegado(std::string_view texto, std::string& salida) {
    const bool turca = plegador_.reglaTurca();
    const auto general = [turca](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || (turca && c == 'I');
    };
    std::size_t i = 0;
    const std::size_t n = texto.size();
    while (i < n) {
        // ASCII, lowered in place.
        const std::size_t desde = i;
        while (i < n && !general(texto[i])) {
            ++i;
        }
        if (i > desde) {
            const std::size_t antes = salida.size();
            salida.resize(antes + (i - desde));
            char* o = salida.data() + antes;
            for (std::size_t k = desde; k < i; ++k) {
                const char c = texto[k];
                *o++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        if (i == n) {
            break;
        }
        const std::size_t tramo = i;
        while (i < n && general(texto[i])) {
            ++i;
        }
        salida += plegarTramo(texto.substr(tramo, i - tramo));
    }
}

} // namespace tessary::detalle
