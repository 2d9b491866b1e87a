#pragma once
// The system clipboard, behind a seam so that tests can read back what was put there.

#include <memory>
#include <string>

namespace tessary::app {

class Portapapeles {
public:
    virtual ~Portapapeles() = default;
    // Clears the clipboard, then puts `texto` (UTF-8) on it as plain text.
    virtual void ponerTexto(const std::string& texto) = 0;
};

// QClipboard's; needs a QGuiApplication.
std::shared_ptr<Portapapeles> portapapelesDelSistema();

} // namespace tessary::app
