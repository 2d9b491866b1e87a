#pragma once
// The transcripts under Claude Code's projects directory: one file per session,
// whose title and working directory come from a window at the end, and maybe
// one at the start, and whose user-given name can be anywhere: each file is
// also read whole, or from where an earlier scan of it stopped.

#include "core/index/Modelo.hpp"

#include <cstdint>
#include <expected>
#include <functional>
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
    // The last user-given name whose text is not empty once trimmed; absent if none.
    std::optional<std::string> customTitle;

    bool operator==(const Transcript&) const = default;
};

struct Cabecera {
    std::optional<std::string> aiTitle;
    std::optional<std::string> cwd;
    bool operator==(const Cabecera&) const = default;
};

// How far a transcript has been read whole: `hasta` is 0 or just past a line
// feed, and `customTitle` the last name found before it.
struct LecturaCompleta {
    std::int64_t hasta = 0;
    std::optional<std::string> customTitle;
    bool operator==(const LecturaCompleta&) const = default;
};

// What a scan learnt about one transcript, enough for a later scan to tell
// whether it changed, and how, and to start from there.
struct EstadoDeTranscript {
    std::uint64_t dispositivo = 0;
    std::uint64_t inodo = 0;
    std::int64_t tamanoBytes = 0;
    Instante mtime{};
    Cabecera cabecera;
    LecturaCompleta lectura;
    // False when its reads failed: there is nothing to start from.
    bool leido = false;
    // Modified so shortly before it was read that a later change of the same
    // size could keep the same modification time: such a file, found with
    // that size and time again, is read again whole.
    bool dudoso = false;
    bool operator==(const EstadoDeTranscript&) const = default;
};

struct ResultadoDeEscaneo {
    std::vector<Transcript> transcripciones;
    std::vector<IndexError> errores;
    // One per transcript, in the same order. For a transcript unchanged
    // since the state `previos` gave, that state is pointed to instead, in
    // `iguales` (null for the others), and only its identity is in `estados`:
    // an unchanged state is not copied, text by text, for every transcript.
    std::vector<EstadoDeTranscript> estados;
    std::vector<const EstadoDeTranscript*> iguales;
    // How many of them are what `previos` gave, unchanged and not read.
    std::size_t sinCambios = 0;
};

// What an earlier scan learnt about the transcript of this project directory
// and session id, or null. Called from several threads at once, once every
// project directory has been listed.
using EstadosPrevios =
    std::function<const EstadoDeTranscript*(std::string_view slug, std::string_view sessionId)>;

// Told what the windows alone found (with the names known from before), when
// the whole files still to be read are long to read; the scan then goes on.
using AlVerVentanas = std::function<void(const ResultadoDeEscaneo&)>;

struct TranscriptScanner {
    static constexpr std::size_t ventanaBytes = 262144;

    static std::string raizPorDefecto();

    // Never fails as a whole: problems become errors and the scan goes on.
    static ResultadoDeEscaneo escanear(const std::string& raiz);
    // The same with at most `hilos` threads; the result does not depend on their number.
    static ResultadoDeEscaneo escanear(const std::string& raiz, unsigned hilos);
    // The same, starting from what `previos` knows: a transcript unchanged
    // since is not read, one that only grew is read from where it stopped
    // (and its windows again), any other is read whole. The result is the
    // one a scan without them gives.
    static constexpr std::chrono::seconds margenDeDuda{2};
    static ResultadoDeEscaneo escanear(const std::string& raiz, unsigned hilos,
                                       const EstadosPrevios& previos,
                                       const AlVerVentanas& alVerVentanas = {});

    // Whole-file reading of more than this many bytes is long enough for the
    // windows' findings to be told first.
    static constexpr std::int64_t bytesParaAvisar = std::int64_t{256} << 20;

    // The title and working directory from the tail window and, when the file is
    // larger than one window and something is missing, the head window. The
    // error is the errno met.
    static std::expected<Cabecera, int> leerCabecera(const std::string& archivo,
                                                     std::int64_t tamanoBytes);

    static std::optional<std::string> ultimoAITitle(std::string_view bloque);
    static std::optional<std::string> primerCwd(std::string_view bloque);
    // The last custom title record's name that is not empty once trimmed.
    static std::optional<std::string> ultimoCustomTitle(std::string_view bloque);

    // Lines longer than this are not tried as custom title records: the whole
    // file is read through a buffer of bounded size.
    static constexpr std::size_t lineaMaximaDeNombre = std::size_t{1} << 20;

    // The session id spelled by a transcript's file name (a path or a bare name), or none.
    static std::optional<std::string> sessionIdDeArchivo(std::string_view archivo);
};

} // namespace tessary
