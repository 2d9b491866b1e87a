#pragma once
// What the state generator and the benchmark share: a seeded generator of
// numbers and a pool of words to make texts from, so that a seed always gives
// the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::bench {

// xoshiro256** seeded through splitmix64: the same numbers on every platform,
// unlike the standard distributions.
class Azar {
public:
    Azar(std::uint64_t semilla, std::uint64_t flujo);

    std::uint64_t siguiente();
    std::uint64_t hasta(std::uint64_t n); // in [0, n)
    double uniforme();                    // in [0, 1)
    double normal();
    bool moneda(double p) { return uniforme() < p; }
    // A log-normal draw held to [minimo, maximo].
    std::uint64_t lognormal(double mediana, double sigma, std::uint64_t minimo,
                            std::uint64_t maximo);
    void hex(std::string& salida, std::size_t digitos);
    std::string uuid();

private:
    std::uint64_t s_[4];
};

// Words, in JSON-escaped and in plain form, from which texts of any length are cut.
class Reserva {
public:
    explicit Reserva(std::uint64_t semilla);

    // About `bytes` bytes of JSON string content (escapes included), never cut
    // inside an escape or a UTF-8 sequence.
    void escapado(std::string& salida, Azar& azar, std::size_t bytes) const;
    // The same kind of text, unescaped.
    void plano(std::string& salida, Azar& azar, std::size_t bytes) const;
    // A few words, capitalised like a title.
    std::string titulo(Azar& azar, std::size_t palabras) const;
    std::string_view palabra(Azar& azar) const;

private:
    static void cortar(const std::string& pool, std::string& salida, Azar& azar, std::size_t bytes);
    std::string escapado_;
    std::string plano_;
};

// Milliseconds since 1970 as "2025-06-01T12:00:00.000Z".
void anadirIso(std::string& salida, std::int64_t ms);

} // namespace tessary::bench
