#pragma once
// Opens the settings window: built on the first showing, then kept and only
// hidden when closed, so its position and selected section survive.

#include "app/settings/VentanaAjustes.hpp"

#include <QObject>
#include <QPointer>

namespace tessary::app {

class ModeloDeAjustes;
class PreferenciaDeIdioma;

class ControladorDeAjustes : public QObject {
    Q_OBJECT
public:
    // Both must outlive the controller.
    ControladorDeAjustes(ModeloDeAjustes& modelo, PreferenciaDeIdioma& idioma,
                         QObject* parent = nullptr);
    ~ControladorDeAjustes() override;

    // Builds the window if needed, reloads the model, shows the window in
    // front with keyboard focus.
    void mostrar();
    // Hides the window if it exists ("hide the application").
    void ocultar();

    ModeloDeAjustes& modelo() const { return modelo_; }
    // None until the first mostrar().
    VentanaAjustes* ventana() const { return ventana_; }

signals:
    // Ctrl+Q in the window: the application should quit.
    void salirPedido();

private:
    void construir();

    ModeloDeAjustes& modelo_;
    PreferenciaDeIdioma& idioma_;
    QPointer<VentanaAjustes> ventana_;
};

} // namespace tessary::app
