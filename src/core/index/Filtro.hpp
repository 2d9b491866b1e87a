#pragma once
// The search of the session list: every word of the query must occur, case-
// and diacritic-insensitively, in the title, the directory (also as shown,
// with "~" for the home directory), any prompt typed in the session, or, from
// its start, the sessionId.

#include "core/index/Modelo.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

namespace detalle {
struct Aguja;
}

// What one query found.
struct Coincidencias {
    // The positions of the sessions that match, in list order.
    std::vector<std::size_t> posiciones;
    // The positions of those among them that match only through a prompt
    // other than their last (some word is in no text of the session's own and
    // not its last prompt), in list order.
    std::vector<std::size_t> porPromptAnterior;
    // The query's words, folded.
    std::vector<std::string> palabras;
};

// The folded search texts of one list of sessions, made once per index result
// so that a keystroke folds only the query.
class BuscadorDeSesiones {
public:
    // `home`: the home directory without a trailing slash, for the "~" form;
    // by default the user's.
    // `prompts`: those of this machine's sessions, by sessionId; none: only
    // the sessions' own texts are searched.
    explicit BuscadorDeSesiones(const std::vector<Session>& sesiones,
                                std::shared_ptr<const PromptsDelIndice> prompts = nullptr);
    BuscadorDeSesiones(const std::vector<Session>& sesiones,
                       std::shared_ptr<const PromptsDelIndice> prompts, std::string_view home);

    // The positions of the sessions that match, in list order.
    std::vector<std::size_t> filtrar(std::string_view consulta) const;
    // `entre`: only these positions (in list order) are searched, as when
    // they are what a query each of whose words starts a word of this one found.
    Coincidencias buscar(std::string_view consulta,
                         const std::vector<std::size_t>* entre = nullptr) const;

    // For a session found through an older prompt: the display of its latest
    // prompt holding one of `palabras` that neither its own texts nor its id
    // hold, read back from the history file. None without one, or when the
    // file changed since.
    std::optional<std::string> promptCoincidente(std::size_t posicion,
                                                 const std::vector<std::string>& palabras) const;

private:
    enum class Donde { ninguna, propia, prompt };
    // Where the word `p` is in session i: its own texts or id first.
    Donde dondeEsta(std::size_t i, std::string_view p) const;
    bool enSusPrompts(std::size_t i, const detalle::Aguja& aguja) const;
    std::string_view id(std::size_t i) const;
    std::string_view propio(std::size_t i) const;

    // The sessions' own texts (title, directory, directory with "~", last
    // prompt), folded, one after the other, and where each ends: a word is
    // sought through all of them at once, not text by text. Their prompts'
    // words are the index's, not copied here.
    std::string todos_;
    std::vector<std::size_t> finales_;
    std::string ids_; // the sessionIds, folded, end to end
    std::vector<std::size_t> finDeIds_;
    // Where each prompt's line is; per session, its prompts or null.
    std::shared_ptr<const PromptsDelIndice> prompts_;
    std::vector<const PromptsDeSesion*> deSesion_;
};

// One query over one list, searched once (the command line's): what a
// BuscadorDeSesiones made for the list with `prompts` finds, and each
// session's promptCoincidente, without folding first every text that might
// be searched. Another machine's sessions (`maquina`) have no prompts here.
struct BusquedaUnica {
    Coincidencias coincidencias;
    // Per position of coincidencias.porPromptAnterior: the prompt read back
    // from `history`, as BuscadorDeSesiones::promptCoincidente gives it.
    std::vector<std::optional<std::string>> promptsCoincidentes;
};
// `prompts`: those of the index, as read or folded (PromptsCrudos), or none;
// `conPrompts`: whether promptsCoincidentes is wanted.
BusquedaUnica buscarUnaVez(const std::vector<Session>& sesiones, const PromptsCrudos* prompts,
                           const std::string& history, std::string_view consulta,
                           std::string_view home, bool conPrompts);

// The query's words, folded; empty ones dropped.
std::vector<std::string> palabrasDeConsulta(std::string_view consulta);

// The matching sessions, in the order of the list (their own texts and ids only).
std::vector<Session> filtrar(const std::vector<Session>& sesiones, std::string_view consulta);

} // namespace tessary
