/*
 * Implements the clipboard interface on QClipboard, converting the UTF-8 text to a QString on the
 * way. The object keeps no state, so the factory simply makes a new one per call.
 */
#include "app/platform/Portapapeles.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace tessary::app {

namespace {

class PortapapelesDeQt final : public Portapapeles {
public:
    void ponerTexto(const std::string& texto) override {
        QClipboard* portapapeles = QGuiApplication::clipboard();
        portapapeles->clear();
        portapapeles->setText(QString::fromStdString(texto));
    }
};

} // namespace

std::shared_ptr<Portapapeles> portapapelesDelSistema() {
    return std::make_shared<PortapapelesDeQt>();
}

} // namespace tessary::app
