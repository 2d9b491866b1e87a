#pragma once
// The panel: search row, notice band, session list and a two-line footer on
// the glass card, 440 × 560, driven entirely from the keyboard.

#include "app/look/Vidrio.hpp"
#include "app/panel/EstadoDelPanel.hpp"
#include "app/panel/ModeloDeVista.hpp"
#include "app/platform/Reloj.hpp"

#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

#include <memory>

class QKeyEvent;
class QLineEdit;

namespace tessary::app {

class BandaDeAvisos;
class BotonPlano;
class Etiqueta;
class ModeloDeLista;
class ListaDeSesiones;

class PanelView : public QWidget {
    Q_OBJECT

public:
    static constexpr int ancho = 440;
    static constexpr int alto = 560;

    // `estado` must outlive the view. Creates the one panel model; no refresh yet.
    explicit PanelView(EstadoDelPanel& estado, EntornoDelPanel entorno = {},
                       Reloj reloj = relojDelSistema(), QWidget* parent = nullptr);
    ~PanelView() override;

    // Each showing: one refresh request, and the focus to the search field.
    void alMostrar();
    // The key table; true when the key was the panel's.
    bool manejarTecla(QKeyEvent* evento);

    void setEsquinas(Esquinas esquinas);
    Esquinas esquinas() const { return esquinas_; }

    ModeloDeVista& modelo() { return *modelo_; }
    QLineEdit& campo() { return *campo_; }
    ListaDeSesiones& lista() { return *lista_; }
    const BandaDeAvisos& banda() const { return *banda_; }
    const Etiqueta& contador() const { return *contador_; }
    const Etiqueta& nombreDeTerminal() const { return *terminal_; }
    BotonPlano& botonDeAjustes() { return *engranaje_; }
    BotonPlano& botonAjustesDelPie() { return *ajustesPie_; }
    BotonPlano& botonSalir() { return *salir_; }

protected:
    void paintEvent(QPaintEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void construir();
    void aplicarTextos();
    void actualizarContador();
    void actualizarLineaVacia();
    void actualizarBanda();
    void actualizarTerminal();
    void alPulsarFila(const QModelIndex& indice);

    EstadoDelPanel& estado_;
    std::shared_ptr<ControlDeAplicacion> aplicacion_;
    std::unique_ptr<ModeloDeVista> modelo_;
    ModeloDeLista* filas_ = nullptr;
    Esquinas esquinas_ = Esquinas::redondeadas;
    QPixmap vidrio_; // the card, as last drawn
    Esquinas esquinasDelVidrio_ = Esquinas::redondeadas;

    Etiqueta* indicador_ = nullptr;
    QLineEdit* campo_ = nullptr;
    BotonPlano* engranaje_ = nullptr;
    Etiqueta* contador_ = nullptr;
    BandaDeAvisos* banda_ = nullptr;
    ListaDeSesiones* lista_ = nullptr;
    Etiqueta* teclaMover_ = nullptr;
    Etiqueta* pistaMover_ = nullptr;
    Etiqueta* teclaAbrir_ = nullptr;
    Etiqueta* pistaAbrir_ = nullptr;
    Etiqueta* teclaRefrescar_ = nullptr;
    Etiqueta* pistaRefrescar_ = nullptr;
    Etiqueta* terminal_ = nullptr;
    BotonPlano* ajustesPie_ = nullptr;
    BotonPlano* salir_ = nullptr;
    std::string ultimoPulsado_;
    QElapsedTimer desdeElUltimoPulsado_;
};

} // namespace tessary::app
