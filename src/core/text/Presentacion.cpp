/*
 * Turns two time points, or a path and a home directory, into short strings for display. relativo
 * reduces the difference to whole seconds and picks the largest unit that fits, which conUnidad
 * then writes as digits plus a letter; abreviar only compares and cuts. They share no state, and
 * each result is a string of its own.
 */
#include "core/text/Presentacion.hpp"

#include <charconv>
#include <cstdint>
#include <system_error>
#include <type_traits>

namespace tessary::texto {

namespace {

std::string conUnidad(std::uint64_t cantidad, char unidad) {
    // The largest 64-bit count has 20 digits, so 24 bytes hold it. to_chars writes no terminating
    // null, hence the string built from a range.
    char cifras[24];
    const auto [fin, error] = std::to_chars(cifras, cifras + sizeof cifras, cantidad);
    std::string texto(cifras, error == std::errc{} ? fin : cifras);
    texto += unidad;
    return texto;
}

} // namespace

std::string relativo(std::chrono::system_clock::time_point actividad,
                     std::chrono::system_clock::time_point ahora, std::string_view textoAhora) {
    using Rep = std::chrono::system_clock::rep;
    using Periodo = std::chrono::system_clock::period;
    static_assert(std::is_signed_v<Rep> && sizeof(Rep) <= sizeof(std::uint64_t));
    if (actividad >= ahora) {
        return std::string(textoAhora);
    }
    // ahora - actividad overflows the signed count when the two are far apart;
    // as unsigned the difference of two signed values always fits.
    const auto ticks = static_cast<std::uint64_t>(ahora.time_since_epoch().count()) -
                       static_cast<std::uint64_t>(actividad.time_since_epoch().count());
    const auto segundos = std::chrono::duration_cast<std::chrono::duration<std::uint64_t>>(
                              std::chrono::duration<std::uint64_t, Periodo>(ticks))
                              .count();
    if (segundos < 60) {
        return std::string(textoAhora);
    }
    // Each limit is the first value of the next unit: 3599 seconds give "59m" and 3600 give "1h".
    if (segundos < 3600) {
        return conUnidad(segundos / 60, 'm');
    }
    if (segundos < 86400) {
        return conUnidad(segundos / 3600, 'h');
    }
    return conUnidad(segundos / 86400, 'd');
}

std::string abreviar(std::string_view ruta, std::string_view home) {
    // The character after the prefix must be a slash: "/home/developer" starts with "/home/dev",
    // but 'e' follows, so it stays whole.
    if (home.empty() || !ruta.starts_with(home) ||
        (ruta.size() > home.size() && ruta[home.size()] != '/')) {
        return std::string(ruta);
    }
    std::string abreviada = "~";
    abreviada += ruta.substr(home.size());
    return abreviada;
}

} // namespace tessary::texto
