#pragma once
// The name a user gave a session (a custom title record), which can stand
// anywhere in its transcript: found by reading the whole file, or what was
// added since an earlier reading, through a buffer of bounded size. Only the
// lines that hold the needle are decoded.

#include "core/index/TranscriptScanner.hpp"
#include "core/json/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::detalle {

// The last custom title in `lineas` (pieces between line feeds; pieces longer
// than TranscriptScanner::lineaMaximaDeNombre are passed over). `conRelleno`:
// the decoder's padding is readable after the block. `mayor`: the longest
// piece decoded so far.
std::optional<std::string> ultimoTituloPropio(std::string_view lineas, bool conRelleno,
                                              json::Decodificador& dec, std::size_t& mayor);

// What a reading found: how far the whole lines go and the last name among
// them, and the name that counts, which may be on an unfinished last line.
struct NombreLeido {
    LecturaCompleta lectura;
    std::optional<std::string> customTitle;
};

// The whole of a file already in memory (padding readable after it).
NombreLeido nombreEnMemoria(std::string_view todo, json::Decodificador& dec, std::size_t& mayor);

// Reads a transcript through one buffer of its own; one per thread.
class LectorDeNombres {
public:
    static constexpr std::size_t trozoBytes = std::size_t{1} << 20;

    LectorDeNombres();
    ~LectorDeNombres();
    LectorDeNombres(const LectorDeNombres&) = delete;
    LectorDeNombres& operator=(const LectorDeNombres&) = delete;

    // Told, after each read, the bytes in memory that end where the reading
    // stands (a line carried over and what was just read) and where in the
    // file they start; valid only during the call.
    using AlLeer = std::function<void(std::string_view bytes, std::int64_t desde)>;

    // Bytes [desde.hasta, tamano) of the open file, after what `desde` holds
    // about the bytes before. The error is the errno met. `colaEntera`: the
    // last read takes at least that many bytes, where the file allows, so
    // that `alLeer` sees them together.
    std::expected<NombreLeido, int>
    continuar(int fd, std::int64_t tamano, const LecturaCompleta& desde, json::Decodificador& dec,
              std::size_t& mayor, const AlLeer& alLeer = {}, std::size_t colaEntera = 0);

private:
    struct Liberar {
        void operator()(char* p) const;
    };
    std::unique_ptr<char[], Liberar> base_;
};

} // namespace tessary::detalle
