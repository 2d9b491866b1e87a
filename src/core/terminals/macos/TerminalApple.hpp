#pragma once
// Apple's Terminal: opens a window with `do script`, focuses a tab by its tty.

#include "core/terminals/macos/TerminalDeMac.hpp"

namespace tessary {

class TerminalApple final : public TerminalDeMac {
public:
    explicit TerminalApple(std::string rutaOsascript);

    PlanDeApertura planParaAbrir(const std::string& cwd, const std::string& comando) const override;
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocar(const std::string& tty) const override;

protected:
    bool tecleaLaLinea() const override { return true; }
};

} // namespace tessary
