#pragma once
// Opening another machine's session: a new window of the local terminal, in
// the home directory, runs ssh -t DEST tessary-cli resume ID; the other
// machine's Tessary resumes it there, attaches to it when it runs in tmux,
// or says where it runs.

#include "core/index/Modelo.hpp"
#include "core/opening/Plan.hpp"
#include "core/opening/Terminal.hpp"

#include <expected>
#include <string>

namespace tessary::remoto {

// `sesion` has a `maquina`. The error says why it cannot be opened.
std::expected<PlanDeApertura, std::string>
planRemoto(const Session& sesion, const Terminal& terminal, const std::string& home);

} // namespace tessary::remoto
