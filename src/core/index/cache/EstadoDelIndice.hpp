#pragma once
// What the index keeps between builds for one state directory: how far each
// transcript and the history have been read, and what was found there.

#include "core/index/HistoryStore.hpp"
#include "core/index/TranscriptScanner.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessary::cache {

// How the cache file holds a part of the state (Formato.cpp): kept with the
// state it was read or written for, so that a later write copies what did not
// change instead of encoding it again.
struct Codificacion;
struct Seccion;

// A state's folded prompts: as a build folded them, or as the cache file
// holds them, decoded only when first needed (a listing that searches
// nothing, with the history unchanged, never needs them). Copies share them.
class PromptsDelEstado {
public:
    PromptsDelEstado() = default;
    PromptsDelEstado(std::shared_ptr<const PromptsGuardados> guardados); // NOLINT: implicit
    // Folded by `plegar` when first needed, on whichever thread asks first.
    static PromptsDelEstado
    diferidos(bool reglaTurca, std::function<std::shared_ptr<const PromptsGuardados>()> plegar);

    explicit operator bool() const { return datos_ != nullptr; }
    bool reglaTurca() const;
    // Null when there are none, or their bytes do not decode.
    std::shared_ptr<const PromptsGuardados> guardados() const;
    // guardados(), for as long as some state still holds these; null after.
    std::function<std::shared_ptr<const PromptsGuardados>()> mientrasVivan() const;
    // By value (decoding them when needed); prompts that do not decode equal nothing.
    bool operator==(const PromptsDelEstado& o) const;

private:
    friend struct AccesoAPrompts; // Formato.cpp
    struct Datos {
        bool reglaTurca = false;
        std::mutex m;
        bool decodificado = false;
        std::shared_ptr<const PromptsGuardados> guardados;
        // The section's bytes as last read or written.
        std::shared_ptr<const Seccion> seccion;
        // What folds them, until it has.
        std::function<std::shared_ptr<const PromptsGuardados>()> plegar;
    };
    std::shared_ptr<Datos> datos_;
};

struct EstadoDeHistory {
    std::uint64_t dispositivo = 0;
    std::uint64_t inodo = 0;
    std::int64_t tamano = 0; // the size when it was last read
    Instante mtime{};
    std::uint64_t sello = 0; // of the bytes before plegado.hasta (Sello.hpp)
    bool dudoso = false;     // as EstadoDeTranscript::dudoso
    PlegadoDeHistory plegado;
    // The fold's prompts, every session's, when a build kept them: none when
    // none did since the history was last read from its start.
    PromptsDelEstado prompts;

    bool operator==(const EstadoDeHistory& o) const = default;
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
    // The file's bytes for the transcripts and the fold, when it was read or
    // written; not part of the state's value.
    std::shared_ptr<const Codificacion> codificacion;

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
