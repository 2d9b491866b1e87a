#pragma once
// What the three macOS adapters share: a fixed identity, the installed test
// through AplicacionesInstaladas, recognition by the bundle in the executable's
// path, and plans that hand one AppleScript program to osascript.

#include "core/opening/Terminal.hpp"

#include <optional>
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

    // For the adapters that type their command line into the user's shell,
    // whatever shell that is: a directory that no single quoting keeps safe
    // in every shell (a backslash, a '!', a control character or a line
    // break) is refused rather than typed. On a Mac, a directory that is gone too.
    std::optional<std::string> motivoParaNoAbrir(const std::string& cwd) const override;

protected:
    // Whether the command line is typed into the user's shell.
    virtual bool tecleaLaLinea() const = 0;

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
