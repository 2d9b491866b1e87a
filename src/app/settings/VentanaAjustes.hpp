#pragma once
// The settings window: fixed size, titled "Tessary". Closing only hides it;
// Ctrl+W closes it and Ctrl+Q asks the application to quit, but only when
// Ctrl is the only modifier held: every other combination goes on as usual.

#include <QWidget>

namespace tessary::app {

enum class TeclaDeVentana { ninguna, cerrar, salir };

// What the window does with `tecla` held with `modificadores`.
TeclaDeVentana teclaDeVentana(int tecla, Qt::KeyboardModifiers modificadores);

class VentanaAjustes : public QWidget {
    Q_OBJECT
public:
    static constexpr int ancho = 620;
    static constexpr int alto = 460;

    explicit VentanaAjustes(QWidget* parent = nullptr);

signals:
    void salirPedido();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace tessary::app
