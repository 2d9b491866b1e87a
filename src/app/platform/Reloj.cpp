/*
 * Supplies a clock that reads the system time at each call.
 */
#include "app/platform/Reloj.hpp"

namespace tessary::app {

Reloj relojDelSistema() {
    return [] { return std::chrono::system_clock::now(); };
}

} // namespace tessary::app
