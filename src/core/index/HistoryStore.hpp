#pragma once
// Claude Code's prompt history, streamed and folded into one entry per session.

#include "core/index/Modelo.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessary {

struct HistoryEntry {
    std::string sessionId;
    std::string cwd;
    // Of the first prompt, the start its title is made from
    // (SessionIndex::parteDelTitulo): the whole prompt when it is short.
    std::string primerPrompt;
    std::string ultimoPrompt;
    std::int64_t conteo = 0;
    Instante primerTimestamp{};
    Instante ultimoTimestamp{};

    bool operator==(const HistoryEntry&) const = default;
};

struct PlegadoDeHistory;

struct HistoryResult {
    std::unordered_map<std::string, HistoryEntry> entradas;
    // When set, the entries are this fold's, shared as it stands, and
    // `entradas` is empty: a history unchanged since it was folded is not
    // copied entry by entry into every result.
    std::shared_ptr<const PlegadoDeHistory> compartidas;
    std::int64_t lineasIlegibles = 0;
    std::vector<IndexError> errores;

    // By value, wherever the entries are held.
    bool operator==(const HistoryResult& o) const;
};

// The fold of a history's first `hasta` bytes (0, or just past a line feed),
// from which a later reading of the same file, grown since, goes on.
struct PlegadoDeHistory {
    std::int64_t hasta = 0;
    std::int64_t lineas = 0;
    std::int64_t ilegibles = 0;
    std::vector<std::string> ejemplos;  // "line N: why", the first three
    std::vector<HistoryEntry> entradas; // in the order their sessions were first met

    bool operator==(const PlegadoDeHistory&) const = default;
};

// The fold a reading ended with; `dispositivo` and `inodo` name the file that was read.
struct LecturaDeHistory {
    PlegadoDeHistory plegado;
    std::uint64_t dispositivo = 0;
    std::uint64_t inodo = 0;
    std::int64_t tamano = 0; // the bytes read, up to the end as it was then
    std::int64_t inicio = 0; // where the reading started: the earlier fold's end, or 0
    // When prompts were kept: those of the lines from `inicio` to the fold's end.
    PromptsCrudos prompts;
    // The result's entries are this fold's, left to the caller to share
    // (HistoryResult::compartidas): asked for, and nothing follows the fold's end.
    bool compartida = false;
};

struct HistoryStore {
    static constexpr std::size_t bloqueBytes = 65536;
    // The runs of whole lines handed to the threads that decode them.
    static constexpr std::size_t trozoBytes = 512 * 1024;

    // Fails only when the file is missing, cannot be opened or a read fails.
    static std::expected<HistoryResult, IndexError> cargar(const std::string& ruta);
    // The same, the lines decoded by at most `hilos` threads (0: as many as
    // the file's size makes worth it) in runs of about `trozo` bytes; the
    // result depends on neither. `prompts`, when given, gets every prompt of
    // every session, for search.
    static std::expected<HistoryResult, IndexError> cargar(const std::string& ruta, unsigned hilos,
                                                           std::size_t trozo,
                                                           PromptsCrudos* prompts = nullptr);

    // The same, going on from `desde` when `vigente`, given the open file
    // and its status, says the bytes `desde` was folded from are still
    // there; from the start otherwise. `sellar` is given the open file and
    // the end of the new fold before the file is closed; `lectura` receives
    // that fold. The result is the one cargar gives. `prompts`, when given,
    // gets the prompts of the lines past the fold's end (an unfinished last
    // line), and `lectura` those before it. `compartir`: when nothing
    // follows the fold's end, the result's entries are not copied from it but
    // left out (`lectura.compartida`), for the caller to share the fold.
    using Vigencia = std::function<bool(int fd, std::uint64_t dispositivo, std::uint64_t inodo,
                                        std::int64_t tamano)>;
    static std::expected<HistoryResult, IndexError>
    continuar(const std::string& ruta, const PlegadoDeHistory* desde, const Vigencia& vigente,
              const std::function<void(int fd, std::int64_t hasta)>& sellar,
              LecturaDeHistory& lectura, PromptsCrudos* prompts = nullptr, bool compartir = false);

    // What cargar gives for a file whose every line `plegado` folded, its
    // entries shared with the fold (HistoryResult::compartidas).
    static HistoryResult resultadoDe(std::shared_ptr<const PlegadoDeHistory> plegado,
                                     const std::string& ruta);
};

// Milliseconds since 1970 as an instant, held to the range an instant can hold.
Instante instanteDesdeMilisegundos(double ms);

} // namespace tessary
