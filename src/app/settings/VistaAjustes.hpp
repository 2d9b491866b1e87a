#pragma once
// The settings window's content: a sidebar of four sections, and a pane with
// the failure band above the selected section (General: language and opening
// at login; Terminal: which terminal opens sessions; Machines: the other
// machines listed over ssh; About: the version and
// the product's web address). Every text follows the language preference at once.

#include "app/settings/ModeloDeAjustes.hpp"
#include "core/platform/Preferencias.hpp"

#include <QUrl>
#include <QWidget>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tessary::app {

class BotonPequeno;
class FilaDeSeccion;
class OpcionDeAjuste;
class PreferenciaDeIdioma;

class VistaAjustes : public QWidget {
    Q_OBJECT
public:
    // Opens an address in the user's browser; false when that failed.
    using AbridorDeEnlaces = std::function<bool(const QUrl&)>;
    // Stores the terminal choice (none: the automatic one).
    using GuardarEleccion =
        std::function<std::expected<void, std::string>(const std::optional<std::string>&)>;

    // `cerrar` takes the window off the screen (Escape).
    VistaAjustes(ModeloDeAjustes& modelo, PreferenciaDeIdioma& idioma, std::function<void()> cerrar,
                 QWidget* parent = nullptr);

    // The product's web address; the about section's button opens it.
    static QUrl direccionWeb();

    void setAbridorDeEnlaces(AbridorDeEnlaces abridor) { abrirEnlace_ = std::move(abridor); }
    // By default the choice goes into the language preference's store, the
    // application's one preferences store.
    void setGuardarEleccion(GuardarEleccion guardar) { guardarEleccion_ = std::move(guardar); }
    // The text of the user's ssh configuration, whose Host entries are offered
    // as machines; by default ~/.ssh/config, read only.
    void setConfiguracionDeSsh(std::function<std::string()> leer) {
        leerConfiguracionDeSsh_ = std::move(leer);
    }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QWidget* construirBarraLateral();
    QWidget* construirContenido();
    QWidget* construirGeneral();
    QWidget* construirTerminal();
    QWidget* construirMaquinas();
    QWidget* construirAcercaDe();

    // Runs `accion` when `boton` becomes marked, then shows the model again.
    void alMarcar(QAbstractButton* boton, std::function<void()> accion);
    void refrescar();
    void refrescarTerminales();
    void elegirTerminal(const std::optional<std::string>& identificador);
    void refrescarMaquinas();
    // Adds `destino` to the machines when ssh can take it; else the band says why.
    void anadirMaquina(const std::string& destino);
    void guardarMaquinas(ListaDeTextos maquinas);

    ModeloDeAjustes& modelo_;
    PreferenciaDeIdioma& idioma_;
    std::function<void()> cerrar_;
    AbridorDeEnlaces abrirEnlace_;
    GuardarEleccion guardarEleccion_;
    // A failure of the window's own doing (storing the terminal choice, opening
    // the web address): the model knows nothing of it, so the band shows it, in
    // the language of the moment, on its section until the next load, choice or
    // change of section.
    struct FalloDeLaVentana {
        SeccionDeAjustes seccion;
        std::function<std::string(const Textos&)> texto;
    };
    std::optional<FalloDeLaVentana> falloAlGuardar_;

    std::vector<FilaDeSeccion*> filas_;
    QWidget* banda_ = nullptr;
    QLabel* textoDeBanda_ = nullptr;
    std::vector<QWidget*> secciones_;

    QLabel* tituloIdioma_ = nullptr;
    std::vector<OpcionDeAjuste*> idiomas_;
    QLabel* tituloInicio_ = nullptr;
    OpcionDeAjuste* arranque_ = nullptr;
    QLabel* tituloAvisos_ = nullptr;
    OpcionDeAjuste* avisarEspera_ = nullptr;

    QVBoxLayout* listaDeTerminales_ = nullptr;
    QLabel* sinTerminal_ = nullptr;
    std::vector<OpcionDeAjuste*> terminales_;
    std::vector<std::string> identificadores_;
    OpcionDeAjuste* automatica_ = nullptr;

    QLabel* explicacionMaquinas_ = nullptr;
    QVBoxLayout* listaDeMaquinas_ = nullptr;
    std::vector<QWidget*> filasDeMaquinas_;
    QLabel* sinMaquinas_ = nullptr;
    QLineEdit* nuevaMaquina_ = nullptr;
    BotonPequeno* anadir_ = nullptr;
    QLabel* tituloSsh_ = nullptr;
    QWidget* hostsDeSsh_ = nullptr;
    std::vector<BotonPequeno*> botonesDeSsh_;
    std::function<std::string()> leerConfiguracionDeSsh_;

    QLabel* version_ = nullptr;
    BotonPequeno* web_ = nullptr;
};

} // namespace tessary::app
