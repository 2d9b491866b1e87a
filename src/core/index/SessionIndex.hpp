#pragma once
// One call that reads the history, the transcripts and the live-session files
// and merges them into the titled, ordered list of sessions.

#include "core/index/HistoryStore.hpp"
#include "core/index/LiveProbe.hpp"
#include "core/index/Modelo.hpp"
#include "core/index/TranscriptScanner.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessary {

// Whether a build may start from what earlier builds learnt (the index
// cache) and keep what it learns; the result is the same either way.
enum class UsoDeCache { ninguno, usar };

// Given a first result, from the transcripts' windows, when reading them whole
// takes long (as on the first build); the build's own result follows.
using AvanceDelIndice = std::function<void(IndexResult)>;

struct SessionIndex {
    static constexpr std::size_t largoDelTitulo = 80;
    // The first start of a long prompt tried when titling it (then four times
    // as much, and so on); the title never depends on it.
    static constexpr std::size_t prefijoDelTitulo = 128;

    static std::string raizDeClaude();
    static std::string historyPorDefecto();

    // Never fails. `raiz` is the state directory whose absence means Claude Code never ran.
    static IndexResult construir(const std::string& history, const std::string& transcripciones,
                                 const std::string& sesionesVivas,
                                 const std::string& raiz = raizDeClaude(),
                                 UsoDeCache cache = UsoDeCache::ninguno);
    static IndexResult construir(const std::string& history, const std::string& transcripciones,
                                 const std::string& sesionesVivas, const std::string& raiz,
                                 UsoDeCache cache, const AvanceDelIndice& avance,
                                 bool conPrompts = false);

    // From the three default locations, through the cache.
    static IndexResult construirPorDefecto();
    // `conPrompts`: every prompt is kept too (IndexResult::promptsPorPlegar),
    // for plegarPrompts; the cache keeps them folded, so a history that grew
    // folds only its new prompts.
    static IndexResult construirPorDefecto(const AvanceDelIndice& avance, bool conPrompts = false);

    // For a process that ends soon after its builds (tessary-cli): what a
    // build reads and no longer needs once its result is made is left to
    // the end of the process instead of freed, which for tens of thousands of
    // transcripts takes milliseconds the system spares at exit. Still
    // reachable, so not a leak. A process that lives on frees it.
    static void dejarRestosAlSalir();

    // Makes the prompts kept by construir searchable (IndexResult::prompts),
    // for the sessions listed now, on every CPU. Nothing without them.
    static void plegarPrompts(IndexResult& r);

    // Pure: touches no file.
    static IndexResult ensamblar(const std::vector<Transcript>& transcripciones,
                                 const std::unordered_map<std::string, HistoryEntry>& history,
                                 const std::unordered_map<std::string, LiveInfo>& vivas);

    // The title made from a prompt: white space collapsed, at most 80 characters and "…".
    static std::string recortar(std::string_view prompt);
    // The start of `prompt` its title depends on (the whole prompt when it is
    // short): recortar gives the same for both.
    static std::string_view parteDelTitulo(std::string_view prompt);

    // The message given when Claude Code's state directory does not exist.
    static std::string mensajeSinClaude(const std::string& raiz);
};

} // namespace tessary
