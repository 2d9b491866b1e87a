#pragma once
// Whether this launch is the first one, which opens the panel on its own.

#include "core/platform/Preferencias.hpp"

#include <string_view>

namespace tessary {

class PrimerArranque {
public:
    static constexpr std::string_view clave = "lumbrack.panelMostradoEnPrimerArranque";

    explicit PrimerArranque(AlmacenDeBanderas& almacen) : almacen(almacen) {}

    // True exactly once per store: the first call sets the flag.
    bool debeMostrarElPanel();

private:
    AlmacenDeBanderas& almacen;
};

} // namespace tessary
