#pragma once
// The index cache: what one build of the index learnt, kept in memory for the
// next build in this process and in a file for the next process. It only
// spares reading what has not changed; a build through it gives what a build
// without it gives. A file that is missing, damaged, of another version or
// not the user's own, and a failed write, only mean reading everything again.

#include "core/index/HistoryStore.hpp"
#include "core/index/TranscriptScanner.hpp"
#include "core/index/cache/EstadoDelIndice.hpp"
#include "core/index/cache/Formato.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::cache {

// One build's use of the cache for one history and one transcripts root.
class CacheDelIndice {
public:
    // `raizDeClaude`: Claude Code's state directory, inside which nothing is written.
    CacheDelIndice(std::string history, std::string transcripciones, std::string_view raizDeClaude);
    ~CacheDelIndice();
    CacheDelIndice(const CacheDelIndice&) = delete;
    CacheDelIndice& operator=(const CacheDelIndice&) = delete;

    // What the last build learnt of this transcript, or null. Safe from several threads.
    const EstadoDeTranscript* previo(std::string_view slug, std::string_view sessionId) const;

    // HistoryStore::cargar, from where the last build stopped when the file
    // only grew since. `prompts`, when given, gets every prompt, as
    // HistoryStore::cargar gives them: those the cache kept are not folded again.
    // Read from the file's start, they are handed over as read, and folded
    // for the cache only when first needed.
    std::expected<HistoryResult, IndexError>
    cargarHistory(std::shared_ptr<const PromptsCrudos>* prompts = nullptr);

    // Keeps what this build learnt of the transcripts (and of the history,
    // through cargarHistory): in memory, and in the file when it changed.
    // The scan's `estados` are taken.
    void guardar(ResultadoDeEscaneo& escaneo);

    // The file's name in the cache directory, from the sources it is about.
    static std::string nombreDeArchivo(std::string_view history, std::string_view transcripciones);

    // Forgets what this process holds in memory (tests start over with it).
    static void olvidarMemoria();

private:
    void completarPrevio();

    std::optional<std::string> directorio_;
    std::string nombre_;
    std::shared_ptr<const EstadoDelIndice> previo_;
    // previo_ when it was read from the file, its fold not yet decoded.
    std::shared_ptr<EstadoDelIndice> leido_;
    std::shared_ptr<PlegadoPendiente> pendiente_;
    EstadoDelIndice nuevo_;
};

} // namespace tessary::cache
