#include "core/text/Controles.hpp"

namespace tessary::texto {

std::size_t largoDeControl(std::string_view texto, std::size_t i) {
    const auto byte = [&](std::size_t k) {
        return k < texto.size() ? static_cast<unsigned char>(texto[k]) : 0;
    };
    const auto c = byte(i);
    if (c < 0x20 || c == 0x7F) {
        return 1;
    }
    // C1 controls are U+0080-009F, encoded as C2 80 - C2 9F.
    if (c == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
        return 2;
    }
    // E2 80 AA - E2 80 AE and E2 81 A6 - E2 81 A9.
    if (c == 0xE2 && ((byte(i + 1) == 0x80 && byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE) ||
                      (byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9))) {
        return 3;
    }
    return 0;
}

} // namespace tessary::texto
