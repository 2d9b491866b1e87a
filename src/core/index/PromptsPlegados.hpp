#pragma once
// Every prompt of every session, folded for search and kept small: per session
// only the distinct words its prompts use, and where each prompt's line lies in
// the history file, so that the one prompt shown for a match is read back from
// there instead of being held twice.

#include "core/index/ArenaDePrompts.hpp"
#include "core/index/NumerosCompactos.hpp"
#include "core/text/Plegado.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessary {

struct PromptsDeSesion {
    // The distinct folded words of all the session's prompts, each followed by
    // '\n'. A query word holds no white space, so it occurs in a prompt exactly
    // when it occurs in one of that prompt's words.
    std::string palabras;
    // Per word, in the order of `palabras`: the latest prompt that uses it (an
    // index into `lineas`).
    NumerosPorAncho ultimoUso;
    // Where each prompt's line starts in the history file, earliest prompt
    // first (by time; among equal times, in file order).
    SerieCompacta<std::uint64_t> lineas;

    bool operator==(const PromptsDeSesion&) const = default;
};

// Every session's prompts already folded, with each prompt's time: what the
// index cache keeps, so that a history that grew folds only its new prompts.
struct PromptsGuardadosDeSesion {
    PromptsDeSesion plegados;
    // Per prompt of plegados.lineas, in that order: its time.
    SerieCompacta<std::int64_t> tiempos;

    bool operator==(const PromptsGuardadosDeSesion&) const = default;
};

struct PromptsGuardados;

// The prompts of a list's sessions, by sessionId (a session without prompts
// has none here), and the history file they were read from. Folded for this
// list, they are held here; kept by the index cache, they are the cache's,
// shared and looked up there (one entry per listed session, not a copy of
// its map).
struct PromptsDelIndice {
    std::string history;
    std::unordered_map<std::string, std::shared_ptr<const PromptsDeSesion>> porSesion;
    std::shared_ptr<const PromptsGuardados> guardados;
    // Of guardados, the listed sessions' entries, by address.
    std::vector<
        const std::pair<const std::string, std::shared_ptr<const PromptsGuardadosDeSesion>>*>
        listadas;

    // The prompts of the listed session `sessionId`, or null.
    const PromptsDeSesion* de(std::string_view sessionId) const;
    std::size_t cuantas() const { return porSesion.size() + listadas.size(); }
    bool vacio() const { return cuantas() == 0; }
    // Every listed session's, as (sessionId, prompts).
    template <typename F>
    void paraCada(F&& f) const {
        for (const auto& [id, p] : porSesion) {
            f(std::string_view(id), *p);
        }
        for (const auto* e : listadas) {
            f(std::string_view(e->first), e->second->plegados);
        }
    }

    // By value, not by whom they are shared with.
    bool operator==(const PromptsDelIndice& o) const;
};

class PromptsCrudos;

namespace detalle {
struct Aguja;
}

// What one query found among one session's prompts.
struct HalladoEnPrompts {
    // The bits of the words that some prompt holds.
    std::uint64_t palabras = 0;
    // Where the line of the latest prompt holding one of them starts in the
    // history file; none without one, or when the index cache lost it.
    std::optional<std::uint64_t> linea;
};

struct PromptsGuardados {
    // Whether words were folded with the Turkish rule: folded otherwise, they
    // are not this environment's.
    bool reglaTurca = false;
    // Shared from one state to the next while a session gets no new prompt.
    std::unordered_map<std::string, std::shared_ptr<const PromptsGuardadosDeSesion>> porSesion;

    bool operator==(const PromptsGuardados& o) const;

    // These, followed by `nuevos` (read from the file after every one of
    // these), folded on up to `hilos` threads: what folding them all at once gives.
    PromptsGuardados con(const PromptsCrudos& nuevos, unsigned hilos) const;
};

// The prompts of one run of history lines, as the fold meets them: their
// displays end to end, as read (folding waits until they are searched, and
// so does decoding the escapes of those that have them).
class PromptsDeTrozo {
public:
    // One prompt of the run's entry `entrada`: its display (its JSON text,
    // escapes not decoded, when `escapado`), copied into `arena`, time and the
    // file offset of its line.
    void anadir(std::size_t entrada, std::string_view display, bool escapado,
                std::chrono::system_clock::time_point t, std::uint64_t linea,
                ArenaDePrompts& arena);
    bool vacio() const { return prompts_.empty(); }

    struct Prompt {
        std::uint32_t entrada;
        std::uint32_t largo; // the top bit: still escaped
        const char* datos;   // in one of bloques_
        std::int64_t t;
        std::uint64_t linea;
    };
    static constexpr std::uint32_t escapado = std::uint32_t{1} << 31;
    const std::vector<Prompt>& prompts() const { return prompts_; }
    // The prompt's display, its escapes decoded into `desescapado` when it has
    // some (the view is then into it).
    std::string_view texto(const Prompt& p, std::string& desescapado) const;

private:
    friend class RecolectorDePrompts;
    friend class PromptsCrudos;
    BloquesDePrompts bloques_;
    std::vector<Prompt> prompts_;
};

// Every prompt of every session of a history file, as read: made searchable
// only for the sessions that are listed, and only when a search needs them.
class PromptsCrudos {
public:
    // The listed sessions' prompts, on up to `hilos` threads; `history` is
    // the file they were read from.
    PromptsDelIndice plegarPara(const std::vector<std::string_view>& sessionIds,
                                std::string history, unsigned hilos) const;

    // Prompts folded already (by the index cache), handed out as they are.
    static PromptsCrudos desde(std::shared_ptr<const PromptsGuardados> guardados);
    // Those, when these are prompts folded already; else null.
    const std::shared_ptr<const PromptsGuardados>& guardados() const { return guardados_; }
    bool vacio() const { return porSesion_.empty() && !guardados_; }
    // Where these same prompts are folded for every session (the index
    // cache's, once): plegarPara takes the listed sessions' from there, held
    // once, while it answers; else it folds them itself.
    void plegadosTambienEn(std::function<std::shared_ptr<const PromptsGuardados>()> f) {
        plegadosEn_ = std::move(f);
    }

    // One query's words among the prompts of many sessions, found without
    // making them searchable first: for each session sessionIds[i] the words
    // agujas[k] (folded) whose bit k is set in cuales[i] (none: the session is
    // not searched). A word occurs in a prompt exactly when it occurs in one
    // of that prompt's words, as in plegarPara's; the latest prompt ranks as
    // there. `ultimos[i]`, when not null, is the session's last prompt as
    // its own texts hold it, already searched: the latest prompt, when it
    // has that text, is not searched again. On up to `hilos` threads.
    std::vector<HalladoEnPrompts> buscarEnSesiones(std::span<const std::string_view> sessionIds,
                                                   std::span<const std::uint64_t> cuales,
                                                   std::span<const std::string* const> ultimos,
                                                   std::span<const detalle::Aguja> agujas,
                                                   unsigned hilos) const;

    struct Donde {
        std::uint32_t trozo;
        std::uint32_t prompt;
    };

private:
    friend class RecolectorDePrompts;
    friend struct PromptsGuardados;
    // Every session's prompts folded, with their times, on up to `hilos` threads.
    PromptsGuardados guardar(bool reglaTurca, unsigned hilos) const;
    std::shared_ptr<const PromptsGuardados> guardados_;
    std::function<std::shared_ptr<const PromptsGuardados>()> plegadosEn_;
    std::vector<PromptsDeTrozo> trozos_;
    // Each session's prompts in file order: orden_[desde, hasta).
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> porSesion_;
    std::vector<Donde> orden_;
};

// The runs' prompts, gathered in file order.
class RecolectorDePrompts {
public:
    // The next run, whose entry e belongs to the session of index entradas[e].
    void unir(PromptsDeTrozo&& trozo, std::vector<std::uint32_t> entradas);
    // `sessionIds`: the sessions' ids by index.
    PromptsCrudos terminar(const std::vector<std::string_view>& sessionIds) &&;
    // The runs gathered so far, of the sessions of `entradas` (by index, each
    // with its sessionId); it then starts over empty.
    template <typename Entradas>
    PromptsCrudos terminarAqui(const Entradas& entradas) {
        std::vector<std::string_view> ids;
        ids.reserve(entradas.size());
        for (const auto& e : entradas) {
            ids.push_back(e.sessionId);
        }
        PromptsCrudos r = std::move(*this).terminar(ids);
        *this = RecolectorDePrompts{};
        return r;
    }

private:
    std::vector<PromptsDeTrozo> trozos_;
    std::vector<std::vector<std::uint32_t>> entradas_;
};

// The display of the prompt whose line starts at `linea` in the history file
// open at `fd`; none when that line is not one of the session's (the file
// changed since it was read). `idPlegado`: the session's id, folded.
std::optional<std::string> leerPromptEn(int fd, std::uint64_t linea, std::string_view idPlegado);

// The display of the session's latest prompt that holds one of `palabras`
// (folded query words), read back from the history file at `history`; none
// when no prompt holds one, or the file no longer holds that line for the
// session (it changed since it was read). `enPalabras`: the session's words,
// where `prompts.palabras` was (it may have moved); `idPlegado`: its
// sessionId, folded.
std::optional<std::string> leerPromptCoincidente(std::string_view enPalabras,
                                                 const PromptsDeSesion& prompts,
                                                 const std::string& history,
                                                 std::string_view idPlegado,
                                                 const std::vector<std::string>& palabras);

} // namespace tessary
