#pragma once
// Claude Code's prompt history, streamed and folded into one entry per session.

#include "core/index/Modelo.hpp"
#include "core/index/PromptsPlegados.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessary {

struct HistoryEntry {
    std::string sessionId;
    std::string cwd;
    std::string primerPrompt;
    std::string ultimoPrompt;
    std::int64_t conteo = 0;
    Instante primerTimestamp{};
    Instante ultimoTimestamp{};

    bool operator==(const HistoryEntry&) const = default;
};

struct HistoryResult {
    std::unordered_map<std::string, HistoryEntry> entradas;
    std::int64_t lineasIlegibles = 0;
    std::vector<IndexError> errores;

    bool operator==(const HistoryResult&) const = default;
};

struct HistoryStore {
    static constexpr std::size_t bloqueBytes = 65536;
    // The runs of whole lines handed to the threads that decode them.
    static constexpr std::size_t trozoBytes = 512 * 1024;

    // Fails only when the file is missing, cannot be opened or a read fails.
    static std::expected<HistoryResult, IndexError> cargar(const std::string& ruta);
    // The same, the lines decoded by at most `hilos` threads (0: as many as
    // the file's size makes worth it) in runs of about `trozo` bytes; the
    // result depends on neither.
    // `prompts`, when given, gets every prompt of every session, for search.
    static std::expected<HistoryResult, IndexError> cargar(const std::string& ruta, unsigned hilos,
                                                           std::size_t trozo,
                                                           PromptsCrudos* prompts = nullptr);
};

// Milliseconds since 1970 as an instant, held to the range an instant can hold.
Instante instanteDesdeMilisegundos(double ms);

} // namespace tessary
