#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::texto {

// Case- and diacritic-insensitive folding for search: canonical
// decomposition, full case folding, combining marks removed. "Café", "CAFE"
// and "cafe" + U+0301 all fold to "cafe"; "ß" folds to "ss". Invalid UTF-8
// bytes become U+FFFD. The output is a search key, not text for display.
//
// Holds a reused buffer: once it has grown to fit the longest input, folding
// allocates nothing beyond the output string itself. Not thread-safe: one
// Plegador per thread.
class Plegador {
public:
    // Uses reglaTurcaDelEntorno().
    Plegador();
    // With the Turkish/Azeri rule, 'I' folds to 'ı' and 'İ' to 'i'; without
    // it both fold to 'i'.
    explicit Plegador(bool reglaTurca);

    // True when the locale from the environment (the first non-empty of
    // LC_ALL, LC_CTYPE, LANG) is Turkish or Azeri.
    static bool reglaTurcaDelEntorno();

    bool reglaTurca() const noexcept { return reglaTurca_; }

    // Replaces salida with the folded entrada. entrada may view salida.
    void plegar(std::string_view entrada, std::string& salida);
    std::string plegar(std::string_view entrada);

private:
    // Folds `entrada` when it is all ASCII; false, with nothing done, otherwise.
    bool plegarAscii(std::string_view entrada, std::string& salida) const;
    void anadirTramoValido(std::string_view tramo);

    bool reglaTurca_;
    std::vector<std::int32_t> puntos_;
    std::size_t usados_ = 0;
};

} // namespace tessary::texto
