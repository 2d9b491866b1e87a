#pragma once
// Every prompt of every session, folded for search and kept small: per session
// only the distinct words its prompts use, and where each prompt's line lies in
// the history file, so that the one prompt shown for a match is read back from
// there instead of being held twice.

#include "core/text/Plegado.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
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
    std::vector<std::uint32_t> ultimoUso;
    // Where each prompt's line starts in the history file, earliest prompt
    // first (by time; among equal times, in file order).
    std::vector<std::uint64_t> lineas;

    bool operator==(const PromptsDeSesion&) const = default;
};

// The prompts of a list of sessions, by position in the list (shorter when
// the later sessions have none), and the history file they were read from.
struct PromptsDelIndice {
    std::string history;
    std::vector<PromptsDeSesion> porSesion;

    bool operator==(const PromptsDelIndice&) const = default;
};

// The prompts of one run of history lines, as the fold meets them.
class PromptsDeTrozo {
public:
    // One prompt of the run's entry `entrada`: its display, time and the file
    // offset of its line.
    void anadir(std::size_t entrada, std::string_view display,
                std::chrono::system_clock::time_point t, std::uint64_t linea,
                texto::Plegador& plegador);
    bool vacio() const { return prompts_.empty(); }

private:
    friend class RecolectorDePrompts;
    struct Prompt {
        std::uint32_t entrada;
        std::uint32_t largo;
        std::size_t desde; // in texto_
        std::int64_t t;
        std::uint64_t linea;
    };
    std::string texto_; // the folded displays end to end
    std::vector<Prompt> prompts_;
    std::string uno_;
};

// The runs' prompts, gathered in file order, and made into one PromptsDeSesion
// per session at the end.
class RecolectorDePrompts {
public:
    // The next run, whose entry e belongs to the session of index entradas[e].
    void unir(PromptsDeTrozo&& trozo, std::vector<std::uint32_t> entradas);
    // By session index, on up to `hilos` threads; `sesiones` is their number.
    std::vector<PromptsDeSesion> terminar(std::size_t sesiones, unsigned hilos) &&;

private:
    std::vector<PromptsDeTrozo> trozos_;
    std::vector<std::vector<std::uint32_t>> entradas_;
};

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
