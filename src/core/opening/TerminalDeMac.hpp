#pragma once
// What the three macOS adapters share: a fixed identity, the installed test
// through AplicacionesInstaladas, recognition by the bundle in the executable's
// path, and plans that hand one AppleScript program to osascript.

#include "core/opening/Terminal.hpp"

#include <string>

namespace tessary {

class TerminalDeMac : public Terminal {
public:
    std::string identificador() const override { return identificador_; }
    std::string nombre() const override { return nombre_; }
    std::string nombreDelBundle() const override { return nombreDelBundle_; }
    bool puedeEnfocar() const override { return puedeEnfocar_; }
    const std::string& rutaOsascript() const { return rutaOsascript_; }

    bool estaInstalada() const override;

    // The executable's path runs through the bundle: ".../Terminal.app/Contents/...".
    bool hospeda(const ProcesoObservado& p) const override;

protected:
    TerminalDeMac(std::string identificador, std::string nombre, std::string nombreDelBundle,
                  bool puedeEnfocar, std::string rutaOsascript);

    // rutaOsascript -e programa.
    PlanDeApertura planDeOsascript(std::string programa) const;

private:
    std::string identificador_;
    std::string nombre_;
    std::string nombreDelBundle_;
    bool puedeEnfocar_;
    std::string rutaOsascript_;
};

} // namespace tessary
