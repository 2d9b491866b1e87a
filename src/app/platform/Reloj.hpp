#pragma once
// "Now", behind a seam so that what depends on it (relative times) is exact in tests.

#include "core/index/Modelo.hpp"

#include <functional>

namespace tessary::app {

using Reloj = std::function<Instante()>;

// std::chrono::system_clock::now.
Reloj relojDelSistema();

} // namespace tessary::app
