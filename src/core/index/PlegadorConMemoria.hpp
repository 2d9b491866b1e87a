#pragma once
// Folding for a search that meets the same words again and again: each word
// that is not plain ASCII is folded once and remembered.

#include "core/text/Plegado.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::detalle {

// Folds exactly as texto::Plegador does. A text folds piece by piece at every
// ASCII byte: ASCII has no decomposition and no marks, so the reordering of
// marks never crosses it, and the library reads invalid bytes the same with
// or without what follows them. ASCII is lowered here; a word (between ASCII
// spaces and controls) with other bytes takes the general path, and prompts
// repeat the same accented words: each such word's fold is remembered (by its
// bytes, not only a hash). With the Turkish rule an 'I' looks at the marks
// after it, so it is not ASCII here.
// Not thread-safe: one per thread.
class PlegadorConMemoria {
public:
    explicit PlegadorConMemoria(bool reglaTurca);

    bool reglaTurca() const noexcept { return plegador_.reglaTurca(); }

    // Appends the folded `texto` to `salida`.
    void anadirPlegado(std::string_view texto, std::string& salida);

private:
    std::string_view plegarTramo(std::string_view tramo);

    struct Ranura {
        std::uint64_t hash = 0;
        std::uint32_t desde = 0; // in guardado_: the run, then its fold
        std::uint32_t largo = 0;
        std::uint32_t largoPlegado = 0;
        bool usada = false;
    };

    texto::Plegador plegador_;
    std::string uno_;
    std::string guardado_;
    std::vector<Ranura> ranuras_;
    std::size_t usadas_ = 0;
};

} // namespace tessary::detalle
