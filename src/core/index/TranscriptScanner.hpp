#pragma once
// The transcripts under Claude Code's projects directory: one file per session,
// of which only a window at the end, and maybe one at the start, is read.

#include "core/index/Modelo.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct Transcript {
    std::string sessionId;
    std::string ruta;
    std::string slug;
    Instante mtime{};
    std::int64_t tamanoBytes = 0;
    std::optional<std::string> aiTitle;
    std::optional<std::string> cwd;

    bool operator==(const Transcript&) const = default;
};

struct ResultadoDeEscaneo {
    std::vector<Transcript> transcripciones;
    std::vector<IndexError> errores;
};

struct Cabecera {
    std::optional<std::string> aiTitle;
    std::optional<std::string> cwd;
    bool operator==(const Cabecera&) const = default;
};

struct TranscriptScanner {
    static constexpr std::size_t ventanaBytes = 262144;

    static std::string raizPorDefecto();

    // Never fails as a whole: problems become errors and the scan goes on.
    static ResultadoDeEscaneo escanear(const std::string& raiz);
    // The same with at most `hilos` threads; the result does not depend on their number.
    static ResultadoDeEscaneo escanear(const std::string& raiz, unsigned hilos);

    // The title and working directory from the tail window and, when the file is
    // larger than one window and something is missing, the head window. The
    // error is the errno met.
    static std::expected<Cabecera, int> leerCabecera(const std::string& archivo,
                                                     std::int64_t tamanoBytes);

    static std::optional<std::string> ultimoAITitle(std::string_view bloque);
    static std::optional<std::string> primerCwd(std::string_view bloque);

    // The session id spelled by a transcript's file name (a path or a bare name), or none.
    static std::optional<std::string> sessionIdDeArchivo(std::string_view archivo);
};

} // namespace tessary
