#pragma once
// The search of the session list: every word of the query must occur, case-
// and diacritic-insensitively, in the title, the directory or the last prompt.

#include "core/index/Modelo.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// The folded search texts of one list of sessions, made once per index result so
// that a keystroke folds only the query.
class BuscadorDeSesiones {
public:
    explicit BuscadorDeSesiones(const std::vector<Session>& sesiones);

    // The positions of the sessions that match, in list order.
    std::vector<std::size_t> filtrar(std::string_view consulta) const;

private:
    // The folded texts one after the other, and where each ends: a word is
    // sought through all of them at once, not text by text.
    std::string todos_;
    std::vector<std::size_t> finales_;
};

// The query's words, folded; empty ones dropped.
std::vector<std::string> palabrasDeConsulta(std::string_view consulta);

// The matching sessions, in the order of the list.
std::vector<Session> filtrar(const std::vector<Session>& sesiones, std::string_view consulta);

// The same search over two more texts per session, for a command line where
// ids are typed and directories are shown with the home as "~": the
// sessionId, matched from its start only, and the directory abbreviated with
// `home` (no trailing slash).
// The panel does not search these.
std::vector<Session> filtrarConIdYHogar(std::vector<Session> sesiones, std::string_view consulta,
                                        std::string_view home);

} // namespace tessary
