#pragma once
// The panel's session list: a QListView that never takes the focus, paints
// nothing of its own style (the row delegate paints everything), keeps its
// selection equal to the panel model's and centres the selection, animated.

#include <QListView>

#include <optional>

class QLabel;
class QPropertyAnimation;

namespace tessary::app {

class Etiqueta;
class ModeloDeLista;

class ListaDeSesiones : public QListView {
    Q_OBJECT

public:
    // How long the scroll to a new selection takes, and its curve (ease-out).
    static constexpr int duracionDelDesplazamiento = 120;

    explicit ListaDeSesiones(ModeloDeLista& lista, QWidget* parent = nullptr);

    // The line drawn centred over the list when it has nothing to show (empty: none).
    void setLineaVacia(const QString& texto, const QColor& color);
    const Etiqueta& lineaVacia() const { return *vacia_; }
    // A paragraph in its place (replacing the line): rich text, with its colours,
    // that wraps between words, `consejo` as its tooltip; empty: none.
    void setParrafoVacio(const QString& html, const QString& consejo = {});
    const QLabel& parrafoVacio() const { return *parrafo_; }

    // The scroll position that centres `fila`, within the scroll range.
    int destinoParaCentrar(int fila);
    // Scrolls so that `fila` is centred, animated.
    void centrar(int fila);

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void sincronizarSeleccion();
    void colocarLineaVacia();

    ModeloDeLista& lista_;
    Etiqueta* vacia_;
    QLabel* parrafo_;
    QPropertyAnimation* animacion_;
};

} // namespace tessary::app
