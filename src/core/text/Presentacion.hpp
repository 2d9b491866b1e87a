#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tessary::texto {

// How long ago actividad was, as of ahora: "5m", "3h", "400d" (whole units,
// truncated); textoAhora under a minute or when actividad is in the future.
std::string relativo(std::chrono::system_clock::time_point actividad,
                     std::chrono::system_clock::time_point ahora, std::string_view textoAhora);

// ruta with a leading home directory shown as "~": "/home/dev/code" with home
// "/home/dev" is "~/code". home comes without a trailing slash; an empty home
// or a ruta outside it leaves ruta unchanged.
std::string abreviar(std::string_view ruta, std::string_view home);

} // namespace tessary::texto
