#include "app/platform/ControlDeAplicacion.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace tessary::app {

namespace {

class ControlDeQt final : public ControlDeAplicacion {
public:
    void ocultar() override {
        // Widgets are hidden as widgets, so that they know they are hidden and
        // show again as they were. The tray icon's own window (an XEmbed tray
        // holds one) is the application's way back: it stays.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && !w->inherits("QSystemTrayIconSys")) {
                    w->hide();
                }
            }
            return;
        }
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->isVisible()) {
                w->hide();
            }
        }
    }
    void salir() override { QCoreApplication::quit(); }
};

} // namespace

std::shared_ptr<ControlDeAplicacion> controlDelSistema() {
    return std::make_shared<ControlDeQt>();
}

} // namespace tessary::app
