#pragma once
// What the index keeps between builds for one state directory: how far each
// transcript and the history have been read, and what was found there.

#include "core/index/HistoryStore.hpp"
#include "core/index/TranscriptScanner.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessary::cache {

struct EstadoDeHistory {
    std::uint64_t dispositivo = 0;
    std::uint64_t inodo = 0;
    std::int64_t tamano = 0; // the size when it was last read
    Instante mtime{};
    std::uint64_t sello = 0; // of the bytes before plegado.hasta (Sello.hpp)
    bool dudoso = false;     // as EstadoDeTranscript::dudoso
    PlegadoDeHistory plegado;
    // The fold's prompts, every session's, when a build kept them: null when
    // none did since the history was last read from its start.
    std::shared_ptr<const PromptsGuardados> prompts;

    bool operator==(const EstadoDeHistory& o) const {
        return dispositivo == o.dispositivo && inodo == o.inodo && tamano == o.tamano &&
               mtime == o.mtime && sello == o.sello && dudoso == o.dudoso && plegado == o.plegado &&
               (prompts == o.prompts || (prompts && o.prompts && *prompts == *o.prompts));
    }
};

struct EstadoDelIndice {
    // The sources it is about.
    std::string history;
    std::string transcripciones;
    // Shared, unchanged, from one build to the next: the fold can be large.
    std::shared_ptr<const EstadoDeHistory> historia;
    // By clave(slug, sessionId); shared, when none changed, like the fold.
    using Transcripts = std::unordered_map<std::string, EstadoDeTranscript>;
    std::shared_ptr<const Transcripts> transcripts = std::make_shared<const Transcripts>();

    bool operator==(const EstadoDelIndice& o) const {
        return history == o.history && transcripciones == o.transcripciones &&
               (historia == o.historia || (historia && o.historia && *historia == *o.historia)) &&
               (transcripts == o.transcripts || *transcripts == *o.transcripts);
    }

    static std::string clave(std::string_view slug, std::string_view sessionId) {
        std::string c;
        c.reserve(slug.size() + 1 + sessionId.size());
        c += slug;
        c += '/';
        c += sessionId;
        return c;
    }
};

} // namespace tessary::cache
