#pragma once
// iTerm2: opens a window with the default profile, focuses a session by its tty.

#include "core/terminals/macos/TerminalDeMac.hpp"

namespace tessary {

class TerminalITerm final : public TerminalDeMac {
public:
    explicit TerminalITerm(std::string rutaOsascript);

    PlanDeApertura planParaAbrir(const std::string& cwd, const std::string& comando) const override;
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocar(const std::string& tty) const override;

protected:
    bool tecleaLaLinea() const override { return true; }
};

} // namespace tessary
