#pragma once
// The sessions that wait for the user, as the tray icon tells them.

#include "core/i18n/Textos.hpp"
#include "core/index/Modelo.hpp"

#include <QString>

#include <cstddef>
#include <vector>

namespace tessary::app {

// The tooltip names at most this many; the rest are counted.
inline constexpr std::size_t nombradasEnElIcono = 5;

// The listed sessions whose Claude Code waits for the user, in list order.
std::vector<const Session*> queEsperan(const std::vector<Session>& sesiones);

// "Tessary", then one line per waiting session ("<title> needs you"), then
// "and N more" past the first five. Titles are cut and made safe to show.
QString consejoDelIcono(const std::vector<const Session*>& esperan, const Textos& t);

// A title for one line of the tooltip or a notification: made safe to show, on
// one line, cut at `largo` characters with an ellipsis.
QString tituloCorto(const Session& s, std::size_t largo = 60);

} // namespace tessary::app
