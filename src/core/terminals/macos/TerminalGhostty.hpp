#pragma once
// Ghostty: opens a window with its own working directory and first input; its
// scripting cannot select a tab, so a running session is never focused.

#include "core/terminals/macos/TerminalDeMac.hpp"

namespace tessary {

class TerminalGhostty final : public TerminalDeMac {
public:
    explicit TerminalGhostty(std::string rutaOsascript);

    PlanDeApertura planParaAbrir(const std::string& cwd, const std::string& comando) const override;
    // Always noSePuedeEnfocar with the bare device name.
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocar(const std::string& tty) const override;

protected:
    bool tecleaLaLinea() const override { return false; }
};

} // namespace tessary
