/*
 * Builds the settings window as a sidebar beside a scrolling pane that shows one section at a
 * time, and keeps it equal to the model and the preferences store. The constructor creates the
 * fixed widgets once; from then on the model's signals, language changes and user actions lead to
 * refrescar(), which rewrites texts, marks and visibility. An action writes to the model or the
 * store first and the view is then read back from them, so a failed change doesn't stay on screen
 * as if it had worked. Failures of the window's own actions wait in falloAlGuardar_ for the band.
 */
#include "app/settings/VistaAjustes.hpp"

#include "app/idioma/PreferenciaDeIdioma.hpp"
#include "app/look/Estilo.hpp"
#include "app/look/Fuentes.hpp"
#include "app/look/Marca.hpp"
#include "app/look/Mostrable.hpp"
#include "app/settings/BotonesDeAjustes.hpp"
#include "app/settings/ModeloDeAjustes.hpp"
#include "app/settings/Pintura.hpp"

#include "core/platform/Hogar.hpp"
#include "core/platform/Preferencias.hpp"
#include "core/remote/Destino.hpp"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace tessary::app {

namespace {

// The sidebar and the pane start below the window manager's title bar, so
// their top margins match their bottom ones.
constexpr int margenSuperiorDeLaBarra = 12;
constexpr int margenSuperiorDelContenido = 20;
constexpr int anchoDeLaBarra = 168;

// One row of the sidebar's table. titulo points to a member of Textos instead of holding a text,
// so refrescar() can read the title from the texts of the current language.
struct Seccion {
    SeccionDeAjustes seccion;
    const char* simbolo;
    FilaDeSeccion::Dibujo dibujo;
    const char* nombre; // of its row, for tests and assistive technology
    std::string_view Textos::*titulo;
};

// The order is shared by index with filas_ and secciones_: refrescar() uses the same i for all
// three. A section added or moved here must be added or moved in the list in construirContenido()
// too, or a row would show another section's widgets.
constexpr std::array<Seccion, 4> seccionesDeAjustes{{
    {SeccionDeAjustes::general, "preferences-system", FilaDeSeccion::Dibujo::engranaje, "general",
     &Textos::seccionGeneral},
    {SeccionDeAjustes::terminal, "utilities-terminal", FilaDeSeccion::Dibujo::terminal, "terminal",
     &Textos::seccionTerminal},
    {SeccionDeAjustes::maquinas, "network-server", FilaDeSeccion::Dibujo::maquinas, "machines",
     &Textos::seccionMaquinas},
    {SeccionDeAjustes::acercaDe, "help-about", FilaDeSeccion::Dibujo::informacion, "about",
     &Textos::seccionAcercaDe},
}};
QLabel* etiqueta(const QFont& fuente, const QColor& color, QWidget* padre) {
    auto* l = new QLabel(padre);
    l->setFont(fuente);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QLabel* tituloDeGrupo(QWidget* padre) {
    QFont f = fuenteDelSistema(11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return etiqueta(f, Estilo::textoDebil(), padre);
}

// Constructing the layout with w installs it there, so w must not have a layout yet. Callers that
// want margins set them again on the result.
QVBoxLayout* pila(QWidget* w, int espacio) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(espacio);
    return l;
}

// The failure band: a faint error tint with a 2-pixel error bar on its leading edge.
class Banda : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor fondo = Estilo::error();
        fondo.setAlphaF(0.1f);
        p.fillRect(rect(), fondo);
        // In a right-to-left layout the leading edge is the right one: a band 300 wide gets its
        // bar at x = 298, covering columns 298 and 299.
        const int x = layoutDirection() == Qt::RightToLeft ? width() - 2 : 0;
        p.fillRect(QRect(x, 0, 2, height()), Estilo::error());
    }
};

class Divisor : public QWidget {
public:
    explicit Divisor(QWidget* padre) : QWidget(padre) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Estilo::linea()); }
};

class GlifoDeMarca : public QWidget {
public:
    explicit GlifoDeMarca(QWidget* padre) : QWidget(padre) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(trazoDeMarca(rect()), Estilo::textoAlto());
    }
};

// ~/.ssh/config, only ever read; nothing when it is missing or oversized.
std::string configuracionDeSsh() {
    // A file that can't be opened needs no branch: inserting its buffer adds no characters, and
    // str() gives an empty string.
    std::ifstream f(directorioPersonal() + "/.ssh/config", std::ios::binary);
    std::ostringstream texto;
    texto << f.rdbuf();
    std::string r = texto.str();
    // The limit is 1 << 20, or 1,048,576 bytes: a file of exactly that size is kept, and one byte
    // more counts as no configuration at all.
    return r.size() > (1u << 20) ? std::string() : r;
}

} // namespace

QUrl VistaAjustes::direccionWeb() {
    return QUrl(QStringLiteral(TESSARY_WEB));
}

// modelo and idioma are kept by reference, and the default guardarEleccion_ holds idioma too, so
// both must outlive the view. The default functions for links, storing and ssh can be replaced
// through the setters.
VistaAjustes::VistaAjustes(ModeloDeAjustes& modelo, PreferenciaDeIdioma& idioma,
                           std::function<void()> cerrar, QWidget* parent)
    : QWidget(parent), modelo_(modelo), idioma_(idioma), cerrar_(std::move(cerrar)),
      abrirEnlace_([](const QUrl& u) { return QDesktopServices::openUrl(u); }),
      guardarEleccion_([&idioma](const std::optional<std::string>& id) {
          return CatalogoDeTerminales::elegir(idioma.defaults(), id);
      }),
      leerConfiguracionDeSsh_(&configuracionDeSsh) {
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    fila->addWidget(construirBarraLateral());
    fila->addWidget(new Divisor(this));
    fila->addWidget(construirContenido(), 1);

    // Connected after building, because refrescar() dereferences the widgets of every section. It
    // rereads everything, so which signal came, or in what order several came, makes no
    // difference.
    connect(&modelo_, &ModeloDeAjustes::seccionCambiada, this, &VistaAjustes::refrescar);
    connect(&modelo_, &ModeloDeAjustes::instaladasCambiadas, this, &VistaAjustes::refrescar);
    connect(&modelo_, &ModeloDeAjustes::eleccionCambiada, this, &VistaAjustes::refrescar);
    connect(&modelo_, &ModeloDeAjustes::resueltaCambiada, this, &VistaAjustes::refrescar);
    connect(&modelo_, &ModeloDeAjustes::arranqueActivoCambiado, this, &VistaAjustes::refrescar);
    connect(&modelo_, &ModeloDeAjustes::falloCambiado, this, &VistaAjustes::refrescar);
    connect(&idioma_, &PreferenciaDeIdioma::idiomaCambiado, this, &VistaAjustes::refrescar);
    refrescar();
}

QWidget* VistaAjustes::construirBarraLateral() {
    auto* barra = new QWidget(this);
    barra->setFixedWidth(anchoDeLaBarra);
    auto* l = pila(barra, 2);
    l->setContentsMargins(8, margenSuperiorDeLaBarra, 8, 12);
    for (const Seccion& s : seccionesDeAjustes) {
        auto* f = new FilaDeSeccion(QString::fromLatin1(s.simbolo), s.dibujo, barra);
        f->setObjectName(QStringLiteral("seccion.") + QString::fromLatin1(s.nombre));
        const SeccionDeAjustes seccion = s.seccion;
        alMarcar(f, [this, seccion] {
            // What failed there is no longer what the user is doing.
            falloAlGuardar_.reset();
            // Comes after the reset, so that a refresh started by the change of section no longer
            // finds the old failure.
            modelo_.setSeccion(seccion);
        });
        l->addWidget(f);
        filas_.push_back(f);
    }
    l->addStretch(1);
    return barra;
}

// Stacks the failure band and the sections in one scrolled column. The sections all exist at the
// same time and refrescar() hides all but one, so a hidden one keeps its widgets and typed text.
QWidget* VistaAjustes::construirContenido() {
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes contenido follow the pane's width, which the word-wrapped labels need in order to
    // break their lines.
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    // An unfilled viewport lets the background painted by paintEvent() show through; the same is
    // done for contenido below.
    area->viewport()->setAutoFillBackground(false);

    auto* contenido = new FondoDeOpciones(area);
    auto* l = pila(contenido, 20);
    l->setContentsMargins(20, margenSuperiorDelContenido, 20, 20);

    banda_ = new Banda(contenido);
    banda_->setObjectName(QStringLiteral("banda"));
    auto* lb = new QVBoxLayout(banda_);
    lb->setContentsMargins(10, 7, 10, 7);
    textoDeBanda_ = etiqueta(fuenteDelSistema(11), Estilo::error(), banda_);
    textoDeBanda_->setWordWrap(true);
    textoDeBanda_->setAccessibleDescription(QStringLiteral("error"));
    lb->addWidget(textoDeBanda_);
    l->addWidget(banda_);

    // Same order as seccionesDeAjustes. The builders return widgets without a parent; the loop
    // below gives them to contenido, which then owns them.
    secciones_ = {construirGeneral(), construirTerminal(), construirMaquinas(),
                  construirAcercaDe()};
    for (QWidget* s : secciones_) {
        s->setParent(contenido);
        l->addWidget(s);
    }
    l->addStretch(1);
    area->setWidget(contenido);
    contenido->setAutoFillBackground(false); // setWidget() turned it on
    return area;
}

QWidget* VistaAjustes::construirGeneral() {
    auto* seccion = new QWidget;
    auto* l = pila(seccion, 20);

    auto* grupoIdioma = new QWidget(seccion);
    auto* li = pila(grupoIdioma, 7);
    tituloIdioma_ = tituloDeGrupo(grupoIdioma);
    li->addWidget(tituloIdioma_);
    for (Idioma i : todosLosCasos<Idioma>()) {
        auto* o = new OpcionDeAjuste(OpcionDeAjuste::Forma::eleccion, grupoIdioma);
        o->setObjectName(QStringLiteral("idioma.") + desdeUtf8(rawValue(i)));
        // Each language under its own name, whatever the interface language.
        o->setText(desdeUtf8(nombreDelIdioma(i)));
        alMarcar(o, [this, i] {
            // The texts change at once (refrescar follows); the band says the
            // choice will not outlive this run.
            const auto guardado = idioma_.elegir(i);
            if (guardado) {
                falloAlGuardar_.reset();
            } else {
                // Composed in whichever language is shown, like every failure.
                falloAlGuardar_ = FalloDeLaVentana{
                    SeccionDeAjustes::general,
                    [d = guardado.error()](const Textos& t) { return t.idiomaSinGuardar(d); }};
            }
        });
        li->addWidget(o);
        idiomas_.push_back(o);
    }
    l->addWidget(grupoIdioma);

    auto* grupoInicio = new QWidget(seccion);
    auto* ls = pila(grupoInicio, 7);
    tituloInicio_ = tituloDeGrupo(grupoInicio);
    ls->addWidget(tituloInicio_);
    arranque_ = new OpcionDeAjuste(OpcionDeAjuste::Forma::cuadro, grupoInicio);
    arranque_->setObjectName(QStringLiteral("arranque"));
    // Connected directly and not through alMarcar(), because a check box must act on unmarking
    // too. The model decides the new state and refrescar() shows it, so a switch that didn't take
    // turns the mark back. mostrarMarcada() must not emit toggled here, or showing the state would
    // switch it again.
    connect(arranque_, &QAbstractButton::toggled, this, [this] {
        falloAlGuardar_.reset();
        modelo_.alternarArranque();
        refrescar();
    });
    ls->addWidget(arranque_);
    l->addWidget(grupoInicio);

    auto* grupoAvisos = new QWidget(seccion);
    auto* la = pila(grupoAvisos, 7);
    tituloAvisos_ = tituloDeGrupo(grupoAvisos);
    la->addWidget(tituloAvisos_);
    avisarEspera_ = new OpcionDeAjuste(OpcionDeAjuste::Forma::cuadro, grupoAvisos);
    avisarEspera_->setObjectName(QStringLiteral("avisarEspera"));
    connect(avisarEspera_, &QAbstractButton::toggled, this, [this] {
        // The new value is the opposite of the stored one, not the box's mark. With true stored,
        // false is written; if that fails and true is still stored, refrescar() brings the mark
        // back.
        const auto guardado =
            idioma_.defaults().escribir(claveAvisarEspera, !avisarEspera(idioma_.defaults()));
        if (guardado) {
            falloAlGuardar_.reset();
        } else {
            falloAlGuardar_ = FalloDeLaVentana{
                SeccionDeAjustes::general,
                [d = guardado.error()](const Textos& t) { return t.noSePudoGuardarElAjuste(d); }};
        }
        refrescar();
    });
    la->addWidget(avisarEspera_);
    l->addWidget(grupoAvisos);
    return seccion;
}

QWidget* VistaAjustes::construirTerminal() {
    auto* seccion = new QWidget;
    // Layout order matters to refrescarTerminales(): sinTerminal_ stays at index 0, the installed
    // terminals go in from index 1, and automatica_ ends up last.
    listaDeTerminales_ = pila(seccion, 7);
    sinTerminal_ = etiqueta(fuenteDelSistema(13), Estilo::error(), seccion);
    sinTerminal_->setObjectName(QStringLiteral("sinTerminalCompatible"));
    sinTerminal_->setWordWrap(true);
    listaDeTerminales_->addWidget(sinTerminal_);
    automatica_ = new OpcionDeAjuste(OpcionDeAjuste::Forma::eleccion, seccion);
    automatica_->setObjectName(QStringLiteral("terminal.automatica"));
    alMarcar(automatica_, [this] { elegirTerminal(std::nullopt); });
    listaDeTerminales_->addWidget(automatica_);
    return seccion;
}

QWidget* VistaAjustes::construirMaquinas() {
    auto* seccion = new QWidget;
    auto* l = pila(seccion, 14);
    explicacionMaquinas_ = etiqueta(fuenteDelSistema(12), Estilo::textoDebil(), seccion);
    explicacionMaquinas_->setWordWrap(true);
    l->addWidget(explicacionMaquinas_);

    // The rows get a widget of their own, apart from the input line, so they can be rebuilt while
    // a name is being typed. sinMaquinas_ stays in it for good, and refrescarMaquinas() finds the
    // rows' parent through it.
    auto* lista = new QWidget(seccion);
    listaDeMaquinas_ = pila(lista, 6);
    sinMaquinas_ = etiqueta(fuenteDelSistema(13), Estilo::textoDebil(), lista);
    sinMaquinas_->setObjectName(QStringLiteral("sinMaquinas"));
    listaDeMaquinas_->addWidget(sinMaquinas_);
    l->addWidget(lista);

    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    nuevaMaquina_ = new QLineEdit(seccion);
    nuevaMaquina_->setObjectName(QStringLiteral("nuevaMaquina"));
    nuevaMaquina_->setFont(fuenteDelSistema(13));
    nuevaMaquina_->setMaxLength(512);
    // A field of the window's glass, not a white native one.
    nuevaMaquina_->setFrame(false);
    // Alpha counts to 255 in these colours, so 15 is about 6 percent white and the border's 40
    // about 16. %1 is the text colour; %2, the accent, serves both the selection and the focused
    // border.
    nuevaMaquina_->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(255, 255, 255, 15); color: %1; "
                       "border: 1px solid rgba(255, 255, 255, 40); border-radius: 5px; "
                       "padding: 3px 6px; selection-background-color: %2; } "
                       "QLineEdit:focus { border-color: %2; }")
            .arg(Estilo::textoAlto().name(), Estilo::acento().name()));
    fila->addWidget(nuevaMaquina_, 1);
    anadir_ = new BotonPequeno(seccion);
    anadir_->setObjectName(QStringLiteral("anadirMaquina"));
    const auto anadirEscrita = [this] {
        // Shared by the button and Return. Spaces around the name are dropped, so a field with
        // nothing but spaces does nothing and shows no failure.
        const std::string escrita = nuevaMaquina_->text().trimmed().toStdString();
        if (!escrita.empty()) {
            anadirMaquina(escrita);
        }
    };
    connect(anadir_, &QAbstractButton::clicked, this, anadirEscrita);
    connect(nuevaMaquina_, &QLineEdit::returnPressed, this, anadirEscrita);
    fila->addWidget(anadir_);
    l->addLayout(fila);

    tituloSsh_ = tituloDeGrupo(seccion);
    l->addWidget(tituloSsh_);
    hostsDeSsh_ = new QWidget(seccion);
    auto* lh = new QHBoxLayout(hostsDeSsh_);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(6);
    // The stretch stays behind the host buttons, which are inserted before it and so gather at the
    // leading edge.
    lh->addStretch(1);
    l->addWidget(hostsDeSsh_);
    return seccion;
}

// Writes the whole list, then redraws from the store and not from the argument. When the write
// fails, the rows therefore show what the store still holds, with its error in the band as it
// came.
void VistaAjustes::guardarMaquinas(ListaDeTextos maquinas) {
    if (auto r = idioma_.defaults().escribir(claveMaquinas, std::move(maquinas)); !r) {
        falloAlGuardar_ = FalloDeLaVentana{SeccionDeAjustes::maquinas,
                                           [d = r.error()](const Textos&) { return d; }};
    } else {
        falloAlGuardar_.reset();
    }
    refrescar();
}

// Reached from the input line and from the ssh host buttons. A refused name returns before the
// field is cleared, so what was typed can be corrected.
void VistaAjustes::anadirMaquina(const std::string& destino) {
    if (auto motivo = remoto::motivoContraDestino(destino)) {
        // The core's own English text, as every refusal of a machine's name.
        falloAlGuardar_ =
            FalloDeLaVentana{SeccionDeAjustes::maquinas,
                             [d = "'" + destino + "': " + *motivo](const Textos&) { return d; }};
        refrescar();
        return;
    }
    ListaDeTextos maquinas = idioma_.defaults().lista(claveMaquinas).value_or(ListaDeTextos{});
    // The comparison is exact, so a name differing in letter case counts as another machine. A
    // name already listed is not added twice, but the list is still saved, and success clears an
    // earlier failure.
    if (std::find(maquinas.begin(), maquinas.end(), destino) == maquinas.end()) {
        maquinas.push_back(destino);
    }
    nuevaMaquina_->clear();
    guardarMaquinas(std::move(maquinas));
}

// Rebuilds the machine rows and the ssh buttons from the store and the ssh configuration. The
// input line is only relabelled, so text being typed survives a refresh.
void VistaAjustes::refrescarMaquinas() {
    const Textos t = idioma_.textos();
    explicacionMaquinas_->setText(desdeUtf8(t.maquinasExplicadas));
    sinMaquinas_->setText(desdeUtf8(t.sinMaquinas));
    nuevaMaquina_->setPlaceholderText(desdeUtf8(t.nuevaMaquina));
    nuevaMaquina_->setAccessibleName(desdeUtf8(t.nuevaMaquina));
    anadir_->setText(desdeUtf8(t.anadirMaquina));
    tituloSsh_->setText(desdeUtf8(t.deLaConfiguracionDeSsh));

    const ListaDeTextos maquinas =
        idioma_.defaults().lista(claveMaquinas).value_or(ListaDeTextos{});
    // Rebuilt on every showing: a removed row goes once its click is over.
    for (QWidget* f : filasDeMaquinas_) {
        listaDeMaquinas_->removeWidget(f);
        f->hide();
        // Deletion waits for the event loop, because this may run inside the clicked signal of a
        // button in that very row; hiding it takes it off the screen at once.
        f->deleteLater();
    }
    filasDeMaquinas_.clear();
    QWidget* lista = sinMaquinas_->parentWidget();
    for (std::size_t i = 0; i < maquinas.size(); ++i) {
        auto* fila = new QWidget(lista);
        fila->setObjectName(QStringLiteral("maquina.") + QString::number(i));
        auto* lf = new QHBoxLayout(fila);
        lf->setContentsMargins(0, 0, 0, 0);
        lf->setSpacing(8);
        auto* nombre = etiqueta(fuenteDelSistema(13), Estilo::textoAlto(), fila);
        nombre->setText(mostrable(maquinas[i]));
        lf->addWidget(nombre, 1);
        auto* quitar = new BotonPequeno(fila);
        quitar->setObjectName(QStringLiteral("quitar.") + QString::number(i));
        quitar->setText(desdeUtf8(t.quitarMaquina));
        quitar->setAccessibleDescription(mostrable(maquinas[i]));
        const std::string destino = maquinas[i];
        connect(quitar, &QAbstractButton::clicked, this, [this, destino] {
            // Read again at click time, so that a machine added after this row was drawn isn't
            // lost by saving an older list.
            ListaDeTextos actuales =
                idioma_.defaults().lista(claveMaquinas).value_or(ListaDeTextos{});
            std::erase(actuales, destino);
            guardarMaquinas(std::move(actuales));
        });
        lf->addWidget(quitar);
        listaDeMaquinas_->addWidget(fila);
        fila->show();
        filasDeMaquinas_.push_back(fila);
    }
    sinMaquinas_->setVisible(maquinas.empty());

    // The Host entries of ~/.ssh/config not added yet, one button each.
    for (BotonPequeno* b : botonesDeSsh_) {
        b->hide();
        // The button clicked may be one of these, and its lambda owns the string that
        // anadirMaquina() was given by reference, so it must live until the click has returned.
        b->deleteLater();
    }
    botonesDeSsh_.clear();
    auto* lh = static_cast<QHBoxLayout*>(hostsDeSsh_->layout());
    // The configuration is read again on each refresh. With hosts alfa and beta configured and
    // alfa already a machine, just beta gets a button; removing alfa later brings its button back.
    for (const std::string& host : remoto::hostsDeConfiguracion(leerConfiguracionDeSsh_())) {
        if (std::find(maquinas.begin(), maquinas.end(), host) != maquinas.end()) {
            continue;
        }
        auto* b = new BotonPequeno(hostsDeSsh_);
        b->setObjectName(QStringLiteral("host.") + desdeUtf8(host));
        b->setText(QStringLiteral("+ ") + mostrable(host));
        connect(b, &QAbstractButton::clicked, this, [this, host] { anadirMaquina(host); });
        // The count so far is the index: the first new button goes to 0, the second to 1, ahead of
        // the stretch and of old buttons that stay in the layout until their deletion.
        lh->insertWidget(int(botonesDeSsh_.size()), b);
        b->show();
        botonesDeSsh_.push_back(b);
    }
    tituloSsh_->setVisible(!botonesDeSsh_.empty());
    hostsDeSsh_->setVisible(!botonesDeSsh_.empty());
}

QWidget* VistaAjustes::construirAcercaDe() {
    auto* seccion = new QWidget;
    auto* l = pila(seccion, 14);

    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(new GlifoDeMarca(seccion), 0, Qt::AlignVCenter);
    version_ = etiqueta(fuenteDelSistema(14, QFont::DemiBold), Estilo::textoAlto(), seccion);
    version_->setObjectName(QStringLiteral("version"));
    fila->addWidget(version_, 0, Qt::AlignVCenter);
    fila->addStretch(1);
    l->addLayout(fila);

    web_ = new BotonPequeno(seccion);
    web_->setObjectName(QStringLiteral("web"));
    const QUrl direccion = direccionWeb();
    // The host alone reads best; an address without one is shown whole.
    web_->setText(direccion.host().isEmpty() ? direccion.toString() : direccion.host());
    web_->setAccessibleDescription(direccion.toString());
    connect(web_, &QAbstractButton::clicked, this, [this, direccion] {
        // A build setting, but only ever handed to the browser.
        if (direccion.scheme() == QLatin1String("https") ||
            direccion.scheme() == QLatin1String("http")) {
            // Just http and https get this far; with another scheme the click has no effect. QUrl
            // keeps schemes in lower case, so the exact comparison also accepts one written in
            // capitals.
            if (!abrirEnlace_(direccion)) {
                const std::string d = direccion.toString().toStdString();
                falloAlGuardar_ =
                    FalloDeLaVentana{SeccionDeAjustes::acercaDe, [d](const Textos& t) {
                                         return t.noSePudoAbrirEnNavegador(d);
                                     }};
                refrescar();
            }
        }
    });
    l->addWidget(web_, 0, Qt::AlignLeft);
    return seccion;
}

// Gives a button the behaviour of one choice among several. Unmarking the current option runs no
// action, and refrescar() then marks it again from the stored state.
void VistaAjustes::alMarcar(QAbstractButton* boton, std::function<void()> accion) {
    // toggled(), not clicked(): assistive technology checks a button directly.
    // Afterwards every mark shows the model again, whatever the action did.
    connect(boton, &QAbstractButton::toggled, this, [this, accion = std::move(accion)](bool m) {
        if (m) {
            accion();
        }
        refrescar();
    });
}

// identificador is a temporary copy when the call comes from a terminal option, so it survives a
// refresh that replaces identificadores_ during cargar(). Both callers come through alMarcar(),
// whose refresh then shows the failure set here.
void VistaAjustes::elegirTerminal(const std::optional<std::string>& identificador) {
    auto guardado = guardarEleccion_(identificador);
    modelo_.cargar();
    if (guardado) {
        falloAlGuardar_.reset();
    } else {
        falloAlGuardar_ =
            FalloDeLaVentana{SeccionDeAjustes::terminal, [d = guardado.error()](const Textos& t) {
                                 return t.noSePudoGuardarLaTerminal(d);
                             }};
    }
}

// Writes the whole view from the current state. It can run from inside itself, since changing a
// row's mark emits toggled; this ends because an unchanged mark emits nothing. It needs every
// widget built, so the constructor calls it last.
void VistaAjustes::refrescar() {
    const Textos t = idioma_.textos();

    // The window is "Tessary"; what it holds is said in the current language.
    if (QWidget* w = window(); w != this) {
        w->setAccessibleDescription(desdeUtf8(t.ajustes));
    }

    const SeccionDeAjustes actual = modelo_.seccion();
    for (std::size_t i = 0; i < seccionesDeAjustes.size(); ++i) {
        const Seccion& s = seccionesDeAjustes[i];
        filas_[i]->setText(desdeUtf8(t.*s.titulo));
        filas_[i]->setChecked(s.seccion == actual);
        secciones_[i]->setVisible(s.seccion == actual);
    }

    // Each failure shows on the section where its cause is (and can be mended).
    std::optional<std::string> fallo;
    // One failure shows at a time, and the window's own goes first. A window failure that belongs
    // to another section doesn't hold back the model's.
    if (falloAlGuardar_ && falloAlGuardar_->seccion == actual) {
        fallo = falloAlGuardar_->texto(t);
    } else if (modelo_.fallo() && seccionDelFallo(*modelo_.fallo()) == actual) {
        fallo = textoDelFallo(*modelo_.fallo(), t);
    }
    banda_->setVisible(fallo.has_value());
    // Goes through mostrable() because the text can carry what the user typed, such as a refused
    // machine name.
    textoDeBanda_->setText(fallo ? mostrable(*fallo) : QString());

    tituloIdioma_->setText(desdeUtf8(t.seccionIdioma));
    for (std::size_t i = 0; i < idiomas_.size(); ++i) {
        idiomas_[i]->mostrarMarcada(t.idioma == todosLosCasos<Idioma>()[i]);
    }
    tituloInicio_->setText(desdeUtf8(t.seccionInicio));
    arranque_->setText(desdeUtf8(t.abrirAlIniciarSesion));
    arranque_->mostrarMarcada(modelo_.arranqueActivo());
    tituloAvisos_->setText(desdeUtf8(t.seccionAvisos));
    avisarEspera_->setText(desdeUtf8(t.avisarEspera));
    avisarEspera_->mostrarMarcada(avisarEspera(idioma_.defaults()));

    // Refreshed even while hidden, so both sections are up to date the moment they are selected.
    refrescarTerminales();
    refrescarMaquinas();

    version_->setText(QStringLiteral("Tessary ") + desdeUtf8(modelo_.version()));
}

// Matches the options to the installed terminals: adds or drops options until the counts agree,
// renames them by place, then writes texts, notes and marks.
void VistaAjustes::refrescarTerminales() {
    const Textos t = idioma_.textos();
    const ListaDeTerminales& instaladas = modelo_.instaladas();

    std::vector<std::string> ids;
    ids.reserve(instaladas.size());
    for (const TerminalCompartida& terminal : instaladas) {
        ids.push_back(terminal->identificador());
    }
    // One option per place in the list, reused, so that a reload never takes
    // away the option being clicked or the keyboard focus.
    QWidget* seccion = automatica_->parentWidget();
    while (terminales_.size() < ids.size()) {
        const std::size_t lugar = terminales_.size();
        auto* o = new OpcionDeAjuste(OpcionDeAjuste::Forma::eleccion, seccion);
        // The option remembers its place, not an identifier, because a reload can put another
        // terminal there. The bounds test covers an option whose place has gone from the list.
        alMarcar(o, [this, lugar] {
            if (lugar < identificadores_.size()) {
                elegirTerminal(identificadores_[lugar]);
            }
        });
        // With two options and three terminals, lugar is 2 and the new option goes in at index 3:
        // after sinTerminal_ at 0 and the options at 1 and 2, before automatica_.
        listaDeTerminales_->insertWidget(int(1 + lugar), o);
        o->setVisible(true);
        terminales_.push_back(o);
    }
    while (terminales_.size() > ids.size()) {
        OpcionDeAjuste* o = terminales_.back();
        terminales_.pop_back();
        listaDeTerminales_->removeWidget(o);
        o->hide();
        // Without its name the option can't be found by a search for that name while it waits for
        // deletion.
        o->setObjectName(QString());
        o->deleteLater(); // it may be the one whose click reloaded the list
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        terminales_[i]->setObjectName(QStringLiteral("terminal.") + desdeUtf8(ids[i]));
    }
    // From here on, entry i of terminales_, identificadores_ and instaladas stands for the same
    // terminal.
    identificadores_ = std::move(ids);

    const std::optional<std::string>& eleccion = modelo_.eleccion();
    for (std::size_t i = 0; i < instaladas.size(); ++i) {
        const Terminal& terminal = *instaladas[i];
        terminales_[i]->setText(desdeUtf8(terminal.nombre()));
        terminales_[i]->setNota(terminal.puedeEnfocar() ? QString() : desdeUtf8(t.noPuedeEnfocar));
        // Exactly as stored: a choice in another letter case marks nothing.
        terminales_[i]->mostrarMarcada(eleccion == identificadores_[i]);
    }

    automatica_->setText(desdeUtf8(t.laQueDecidaTessary));
    // The note names the terminal for two origins; for another origin, or with nothing resolved,
    // it stays empty.
    QString nota;
    if (const auto& r = modelo_.resuelta()) {
        if (r->origen == OrigenDeLaTerminal::manejadorDelSistema) {
            nota = desdeUtf8(t.hoyLaDelSistema(r->terminal->nombre()));
        } else if (r->origen == OrigenDeLaTerminal::unicaInstalada) {
            nota = desdeUtf8(t.hoyLaUnica(r->terminal->nombre()));
        }
    }
    automatica_->setNota(nota);
    // Marked just when there is no choice. A chosen terminal that isn't installed therefore marks
    // neither this option nor one of the list.
    automatica_->mostrarMarcada(!eleccion.has_value());

    // With nothing installed, the message takes the place of the automatic option, which would
    // have nothing to pick from.
    const bool ninguna = instaladas.empty();
    sinTerminal_->setVisible(ninguna);
    sinTerminal_->setText(desdeUtf8(t.sinTerminalCompatible));
    automatica_->setVisible(!ninguna);
}

void VistaAjustes::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    // No behind-window blur to ask for: an opaque tinteBase stands in for it.
    p.fillRect(r, Estilo::tinteBase());
    QColor base = Estilo::tinteBase();
    base.setAlphaF(isActiveWindow() ? 0.72f : 0.52f);
    p.fillRect(r, base);
    p.fillRect(r, Estilo::luzSuperior(r));
}

void VistaAjustes::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Accepted even without a cerrar_, so Escape doesn't travel on to a parent widget.
        e->accept();
        if (cerrar_) {
            cerrar_();
        }
        return;
    }
    QWidget::keyPressEvent(e);
}

void VistaAjustes::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Cleared before loading, so a refresh set off by the load can't show a failure from an
    // earlier showing.
    falloAlGuardar_.reset();
    modelo_.cargar();
    // Called outright, since a load that changes nothing in the model may emit no signal while the
    // store or the ssh configuration has changed.
    refrescar();
}

void VistaAjustes::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange) {
        // paintEvent() picks an opacity by isActiveWindow(), so gaining or losing activation calls
        // for a repaint.
        update();
    }
    QWidget::changeEvent(e);
}

} // namespace tessary::app
