/*
 * Lays out the panel's widgets and keeps them in step with a single view model. Input goes one
 * way: typing, clicks and keys become calls on the model, on `estado_` or on the application
 * control. Results come back the other way: the model's signals run the small `actualizar…`
 * methods, which read its current state again rather than take values from the signal. Texts that
 * depend on the language are set apart from the layout, so a change of language refills the same
 * widgets. The glass card behind them is painted from a cached pixmap, renewed when its size,
 * scale or corners change and dropped when the panel hides.
 */
#include "app/panel/PanelView.hpp"

#include "app/look/Estilo.hpp"
#include "app/look/Fuentes.hpp"
#include "app/look/Mostrable.hpp"
#include "app/panel/BandaDeAvisos.hpp"
#include "app/panel/Botones.hpp"
#include "app/panel/Etiqueta.hpp"
#include "app/panel/ListaDeSesiones.hpp"
#include "app/panel/ModeloDeLista.hpp"
#include "core/platform/Hogar.hpp"
#include "core/text/Presentacion.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tessary::app {

namespace {

// A separator: one pixel of Estilo::linea across the card.
class Divisor : public QWidget {
public:
    explicit Divisor(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Estilo::linea());
    }
};

// The label belongs to `padre`, but the caller still has to put it in a layout. Without a
// `recorte` its text is not elided.
Etiqueta* etiqueta(QWidget* padre, const QFont& fuente, const QColor& color,
                   Qt::TextElideMode recorte = Qt::ElideNone) {
    auto* e = new Etiqueta(padre);
    e->setFont(fuente);
    e->setColor(color);
    e->setRecorte(recorte);
    return e;
}

// The first run's empty state: the state directory kept whole on its line (cut
// in its middle only when it is wider than the list), `claude` set as code.
QString parrafoSinEstado(const Textos& t, const std::string& raiz, const std::string& home,
                         const QWidget& donde) {
    // The path is cut to a width measured in this font, so the cut is right only while the list
    // draws the paragraph in the same one.
    const QFontMetrics medidas(fuenteFija(11.5));
    // With the list 440 wide the path gets 384 pixels; the other 56 are room left at its sides.
    const QString ruta = medidas.elidedText(QString::fromStdString(texto::abreviar(raiz, home)),
                                            Qt::ElideMiddle, donde.width() - 56);
    QColor fondo = Estilo::textoAlto();
    fondo.setAlphaF(0.10f);
    // HexArgb keeps the 10% alpha in the colour's name; a plain name() would drop it and give a
    // solid block.
    const QString codigo = QStringLiteral("<span style=\"color:%1; background-color:%2;\">"
                                          "&nbsp;claude&nbsp;</span>")
                               .arg(Estilo::textoAlto().name(), fondo.name(QColor::HexArgb));
    const QString enteraRuta =
        QStringLiteral("<span style=\"white-space:nowrap; color:%1;\">%2</span>")
            .arg(Estilo::textoAlto().name(), ruta.toHtmlEscaped());
    // The literal parts hold no markup characters; they are escaped all the same.
    const QString marcaRuta = QStringLiteral("\x01");
    // Control characters stand in for the two inserts because toHtmlEscaped leaves them alone. The
    // sentence is escaped first and the real markup put in afterwards, so its tags survive.
    const QString marcaCodigo = QStringLiteral("\x02");
    QString html = QString::fromStdString(
                       t.sinEstadoDeClaude(marcaRuta.toStdString(), marcaCodigo.toStdString()))
                       .toHtmlEscaped();
    html.replace(marcaRuta, enteraRuta).replace(marcaCodigo, codigo);
    // The two-argument arg() fills both places in one pass, so a "%1" inside the path is not taken
    // for a placeholder.
    return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(Estilo::texto().name(), html);
}

// Ctrl among the held modifiers (others may be held too).
bool conCtrl(const QKeyEvent* evento) {
    return evento->modifiers().testFlag(Qt::ControlModifier);
}

} // namespace

// The order matters: the row model needs the view model, construir() needs the rows, and the
// connections and first texts need the widgets to exist.
PanelView::PanelView(EstadoDelPanel& estado, EntornoDelPanel entorno, Reloj reloj, QWidget* parent)
    : QWidget(parent), estado_(estado) {
    // The default is filled in before `entorno` is moved, so that the view and its model hold the
    // same application control.
    if (!entorno.aplicacion) {
        entorno.aplicacion = controlDelSistema();
    }
    // Copied now, since the next line moves `entorno` away.
    aplicacion_ = entorno.aplicacion;
    modelo_ = std::make_unique<ModeloDeVista>(std::move(entorno));
    filas_ = new ModeloDeLista(*modelo_, std::move(reloj), this);
    setFixedSize(ancho, alto);
    setAttribute(Qt::WA_TranslucentBackground);
    construir();

    connect(modelo_.get(), &ModeloDeVista::visiblesCambiados, this, [this] {
        actualizarContador();
        actualizarLineaVacia();
    });
    // A new result can change the error messages as well as the sessions, so the notice band is
    // renewed along with the counter and the empty line.
    connect(modelo_.get(), &ModeloDeVista::resultadoCambiado, this, [this] {
        actualizarContador();
        actualizarLineaVacia();
        actualizarBanda();
    });
    connect(modelo_.get(), &ModeloDeVista::refrescandoCambiado, this,
            &PanelView::actualizarLineaVacia);
    // Typing comes back here through setConsulta. The comparison keeps setText from running on
    // text the field already has, which would send the cursor to the end in the middle of an edit.
    connect(modelo_.get(), &ModeloDeVista::consultaCambiada, this, [this] {
        const QString texto = QString::fromStdString(modelo_->consulta());
        if (campo_->text() != texto) {
            campo_->setText(texto);
        }
        actualizarLineaVacia();
    });
    connect(modelo_.get(), &ModeloDeVista::avisoDeAperturaCambiado, this,
            &PanelView::actualizarBanda);
    connect(modelo_.get(), &ModeloDeVista::errorDeAperturaCambiado, this,
            &PanelView::actualizarBanda);
    connect(modelo_.get(), &ModeloDeVista::errorDeTerminalCambiado, this,
            &PanelView::actualizarBanda);
    connect(modelo_.get(), &ModeloDeVista::terminalCambiada, this, &PanelView::actualizarTerminal);
    connect(&modelo_->idioma(), &PreferenciaDeIdioma::idiomaCambiado, this,
            &PanelView::aplicarTextos);
    // The signals report only later changes, so the first state is filled in by hand.
    aplicarTextos();
}

// The members, `modelo_` among them, are destroyed before QWidget deletes its children. The row
// model and the widgets therefore go after the view model, and their destructors must not use it.
PanelView::~PanelView() = default;

// Runs once, from the constructor. It creates and places the widgets; the words that depend on the
// language are left to aplicarTextos().
void PanelView::construir() {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    // The search row.
    auto* busqueda = new QHBoxLayout;
    busqueda->setContentsMargins(12, 12, 12, 11);
    busqueda->setSpacing(8);
    indicador_ = etiqueta(this, fuenteFija(14, QFont::DemiBold), Estilo::acento());
    indicador_->setText(QStringLiteral("\u203A"));
    indicador_->setAccessibleDescription(QStringLiteral("prompt"));
    busqueda->addWidget(indicador_);

    campo_ = new QLineEdit(this);
    campo_->setFrame(false);
    campo_->setFont(fuenteFija(14));
    campo_->setAttribute(Qt::WA_MacShowFocusRect, false);
    campo_->setContextMenuPolicy(Qt::NoContextMenu);
    // The transparent base lets the card show through the field, and the selection is the accent
    // colour at 35% so that the text stays readable over it.
    QPalette paleta = campo_->palette();
    paleta.setColor(QPalette::Base, Qt::transparent);
    paleta.setColor(QPalette::Text, Estilo::textoAlto());
    QColor resalte = Estilo::acento();
    resalte.setAlphaF(0.35f);
    paleta.setColor(QPalette::Highlight, resalte);
    paleta.setColor(QPalette::HighlightedText, Estilo::textoAlto());
    campo_->setPalette(paleta);
    // Lets eventFilter() see the field's keys before the field does.
    campo_->installEventFilter(this);
    // textEdited reports the user's edits only, not setText, so a query set by the model does not
    // come back to it as a new one.
    connect(campo_, &QLineEdit::textEdited, this,
            [this](const QString& texto) { modelo_->setConsulta(texto.toStdString()); });
    busqueda->addWidget(campo_, 1);

    engranaje_ = new BotonPlano(this);
    engranaje_->setFont(fuenteFija(14));
    engranaje_->setPartes({{QStringLiteral("\u2699"), Estilo::textoTenue()}}, 0);
    connect(engranaje_, &QAbstractButton::clicked, this,
            [this] { estado_.abrirLaVentanaDeAjustes(); });
    busqueda->addWidget(engranaje_);

    contador_ = etiqueta(this, fuenteFija(11.5), Estilo::textoTenue());
    contador_->setAccessibleDescription(QStringLiteral("counter"));
    busqueda->addWidget(contador_);
    capa->addLayout(busqueda);
    capa->addWidget(new Divisor(this));

    banda_ = new BandaDeAvisos(this);
    capa->addWidget(banda_);

    lista_ = new ListaDeSesiones(*filas_, this);
    connect(lista_, &QAbstractItemView::clicked, this, &PanelView::alPulsarFila);
    // Only the list has a stretch in this column, so it takes the height the other rows leave, and
    // it is the one that shrinks when the notice band grows or the card is made shorter.
    capa->addWidget(lista_, 1);
    capa->addWidget(new Divisor(this));

    // The footer.
    auto* pie = new QVBoxLayout;
    pie->setContentsMargins(12, 6, 12, 7);
    pie->setSpacing(5);
    auto* primera = new QHBoxLayout;
    primera->setSpacing(14);
    // Makes one key and hint pair for the footer. The pointers are taken by reference because the
    // lambda fills in the members; the hint stays empty until aplicarTextos().
    const auto pista = [&](Etiqueta*& tecla, Etiqueta*& rotulo, const QString& teclas) {
        auto* par = new QHBoxLayout;
        par->setSpacing(4);
        tecla = etiqueta(this, fuenteFija(11), Estilo::texto());
        tecla->setText(teclas);
        tecla->setAccessibleDescription(QStringLiteral("key"));
        rotulo = etiqueta(this, fuenteFija(11), Estilo::textoTenue());
        rotulo->setAccessibleDescription(QStringLiteral("hint"));
        par->addWidget(tecla);
        par->addWidget(rotulo);
        primera->addLayout(par);
    };
    pista(teclaMover_, pistaMover_, QStringLiteral("\u2191\u2193"));
    pista(teclaAbrir_, pistaAbrir_, QStringLiteral("\u21B5"));
    pista(teclaRefrescar_, pistaRefrescar_, QStringLiteral("Ctrl+R"));
    // Takes up the free width, which keeps the hints at the left and the terminal's name at the
    // right.
    primera->addStretch(1);
    terminal_ = etiqueta(this, fuenteFija(11, QFont::Medium), Estilo::acento(), Qt::ElideRight);
    terminal_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    terminal_->setAccessibleDescription(QStringLiteral("terminal"));
    primera->addWidget(terminal_, 0);
    pie->addLayout(primera);

    auto* segunda = new QHBoxLayout;
    segunda->setSpacing(14);
    ajustesPie_ = new BotonPlano(this);
    ajustesPie_->setFont(fuenteFija(11));
    connect(ajustesPie_, &QAbstractButton::clicked, this,
            [this] { estado_.abrirLaVentanaDeAjustes(); });
    segunda->addWidget(ajustesPie_);
    segunda->addStretch(1);
    salir_ = new BotonPlano(this);
    salir_->setFont(fuenteFija(11));
    connect(salir_, &QAbstractButton::clicked, this, [this] { aplicacion_->salir(); });
    segunda->addWidget(salir_);
    pie->addLayout(segunda);
    capa->addLayout(pie);
}

// Runs at construction and at each change of language. The methods called at the end fetch the
// texts again themselves, so they must run after the language has changed.
void PanelView::aplicarTextos() {
    const Textos t = modelo_->idioma().textos();
    setAccessibleName(QStringLiteral("Tessary"));
    campo_->setAccessibleName(desdeUtf8(t.nombreDelCampo));
    lista_->setAccessibleName(desdeUtf8(t.nombreDeLaLista));
    engranaje_->setToolTip(desdeUtf8(t.ayudaAjustes));
    engranaje_->setAccessibleName(desdeUtf8(t.ayudaAjustes));
    pistaMover_->setText(desdeUtf8(t.atajoMover));
    pistaAbrir_->setText(desdeUtf8(t.atajoAbrir));
    pistaRefrescar_->setText(desdeUtf8(t.atajoRefrescar));
    ajustesPie_->setPartes({{QStringLiteral("\u2699 ") + desdeUtf8(t.ajustes), Estilo::texto()},
                            {QStringLiteral("Ctrl+,"), Estilo::textoTenue()}},
                           4);
    ajustesPie_->setAccessibleName(desdeUtf8(t.ajustes));
    salir_->setPartes(
        {{desdeUtf8(t.salir), Estilo::texto()}, {QStringLiteral("Ctrl+Q"), Estilo::textoTenue()}},
        4);
    salir_->setAccessibleName(desdeUtf8(t.salir));
    actualizarContador();
    actualizarLineaVacia();
    actualizarBanda();
    actualizarTerminal();
    lista_->viewport()->update();
}

// Visible sessions over all those found: a query that leaves 3 of 12 gives "3/12".
void PanelView::actualizarContador() {
    contador_->setText(QStringLiteral("%1/%2")
                           .arg(modelo_->cuantasVisibles())
                           .arg(modelo_->resultado().sesiones.size()));
}

// Picks one message for the list, the first that applies: no state directory, a search with
// nothing found yet, nothing visible, or none at all.
void PanelView::actualizarLineaVacia() {
    const Textos t = modelo_->idioma().textos();
    const auto raiz = modelo_->raizSinEstado();
    if (raiz) {
        // (Kept while a refresh runs: every showing refreshes.)
        lista_->setParrafoVacio(parrafoSinEstado(t, *raiz, directorioPersonal(), *lista_),
                                QString::fromStdString(*raiz));
    } else if (modelo_->refrescando() && modelo_->resultado().sesiones.empty()) {
        // Shown only while there are no sessions yet; a refresh over a list already filled leaves
        // its rows in place.
        lista_->setLineaVacia(desdeUtf8(t.buscandoSesiones), Estilo::texto());
    } else if (modelo_->cuantasVisibles() == 0) {
        // With an empty query there is nothing to list; with 5 sessions and a query that none of
        // them matches, it is the query that hid them.
        lista_->setLineaVacia(
            desdeUtf8(modelo_->consulta().empty() ? t.sinSesiones : t.sinCoincidencias),
            Estilo::textoTenue());
    } else {
        lista_->setLineaVacia({}, Estilo::textoTenue());
    }
    // Takes the paragraph away once the state directory is there; otherwise it would outlast the
    // case that set it.
    if (!raiz) {
        lista_->setParrafoVacio({});
    }
}

void PanelView::actualizarBanda() {
    // 0, 1 or 2: one for a terminal error and one for an opening error, counted apart from the
    // other messages in the list.
    const std::size_t finales =
        (modelo_->errorDeTerminal() ? 1u : 0u) + (modelo_->errorDeApertura() ? 1u : 0u);
    banda_->mostrar(modelo_->avisoDeApertura(), modelo_->mensajesDeError(),
                    modelo_->idioma().idioma(), finales);
}

void PanelView::actualizarTerminal() {
    terminal_->setText(QString::fromStdString(modelo_->terminalParaElPie()));
    // The accent colour when the model has a terminal, the error colour when it has none.
    terminal_->setColor(modelo_->terminal() ? Estilo::acento() : Estilo::error());
    // Whatever is left of the first row after the hints.
    terminal_->setMinimumWidth(0);
}

// Selects the clicked session and opens it. The row is turned into an id at once, and the rest
// works by id, as a refresh may move rows.
void PanelView::alPulsarFila(const QModelIndex& indice) {
    if (!indice.isValid() || indice.row() >= filas_->rowCount()) {
        return;
    }
    const std::string id = filas_->sesion(indice.row()).id();
    // The second click of a double click is not a second opening.
    if (id == ultimoPulsado_ && desdeElUltimoPulsado_.isValid() &&
        desdeElUltimoPulsado_.elapsed() < QApplication::doubleClickInterval()) {
        return;
    }
    // Only accepted clicks are recorded, so the interval runs from the last opening. At 400 ms,
    // clicks on one row at 0, 200 and 450 open it at 0 and at 450. A click on another row is
    // accepted at once.
    ultimoPulsado_ = id;
    desdeElUltimoPulsado_.start();
    // abrirSeleccionada() takes no id, so the selection has to be set first.
    modelo_->setSeleccion(id);
    modelo_->abrirSeleccionada();
}

// The window calls this from its show event, and directly when it is asked to show while already
// visible, as no show event comes then.
void PanelView::alMostrar() {
    modelo_->seMostro();
    modelo_->refrescar();
    campo_->setFocus(Qt::OtherFocusReason);
}

// Only asks for a repaint: paintEvent() sees that the cached card was drawn with other corners and
// draws it again.
void PanelView::setEsquinas(Esquinas esquinas) {
    if (esquinas_ != esquinas) {
        esquinas_ = esquinas;
        update();
    }
}

// Reached from eventFilter() when the field has the focus and from keyPressEvent() otherwise. A
// true result means the key goes no further.
bool PanelView::manejarTecla(QKeyEvent* evento) {
    const int tecla = evento->key();
    if (conCtrl(evento)) {
        switch (tecla) {
        case Qt::Key_R:
            modelo_->refrescar();
            return true;
        case Qt::Key_C:
            // Copies the session's identifier even when text is selected in the field, which never
            // sees this key.
            modelo_->copiarIdentificador();
            return true;
        case Qt::Key_Q:
            aplicacion_->salir();
            return true;
        case Qt::Key_Comma:
            estado_.abrirLaVentanaDeAjustes();
            return true;
        default:
            // Other Ctrl combinations go on to the table below, so Ctrl+Up still moves, while
            // Ctrl+V matches nothing and is left to the field.
            break;
        }
    }
    switch (tecla) {
    case Qt::Key_Up:
        modelo_->mover(-1);
        return true;
    case Qt::Key_Down:
        modelo_->mover(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Held down, Return would open the same session again and again.
        if (!evento->isAutoRepeat()) {
            modelo_->abrirSeleccionada();
        }
        // A repeat is swallowed too, so the field does not get it either.
        return true;
    case Qt::Key_Escape:
        aplicacion_->ocultar();
        return true;
    default:
        return false;
    }
}

bool PanelView::eventFilter(QObject* objeto, QEvent* evento) {
    // The field would take Ctrl+C, Return and the arrows for itself: the panel's
    // keys are taken before it sees them.
    if (objeto == campo_ && evento->type() == QEvent::KeyPress) {
        // True stops the event here; false lets the field have it, which is how ordinary letters
        // get typed.
        return manejarTecla(static_cast<QKeyEvent*>(evento));
    }
    return QWidget::eventFilter(objeto, evento);
}

// Serves keys pressed while another child has the focus. A key that the field ignored can also
// climb up to here; the table turned it down once and does so again, and it passes on to the base
// class.
void PanelView::keyPressEvent(QKeyEvent* evento) {
    if (!manejarTecla(evento)) {
        QWidget::keyPressEvent(evento);
    }
}

void PanelView::paintEvent(QPaintEvent*) {
    // Every keystroke repaints the list over the card: the card is drawn once
    // per size, scale and corners, and copied.
    const qreal escala = devicePixelRatioF();
    if (vidrio_.isNull() || vidrio_.deviceIndependentSize() != QSizeF(size()) ||
        vidrio_.devicePixelRatio() != escala || esquinasDelVidrio_ != esquinas_) {
        // Sized in physical pixels: 440 × 560 at a scale of 1.5 is 660 × 840. The ratio set next
        // lets the painting below go on in logical units.
        vidrio_ = QPixmap((QSizeF(size()) * escala).toSize());
        vidrio_.setDevicePixelRatio(escala);
        // A new pixmap's contents are undefined, and rounded corners leave pixels that the card
        // does not cover.
        vidrio_.fill(Qt::transparent);
        {
            // The inner block ends this painter before the pixmap is copied.
            QPainter p(&vidrio_);
            pintarVidrio(p, QRectF(rect()), Vidrio{.esquinas = esquinas_});
        }
        // Kept without the paint engine, and its stroker's buffers, that a
        // pixmap keeps once painted on.
        vidrio_ = vidrio_.copy();
        esquinasDelVidrio_ = esquinas_;
    }
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), vidrio_);
}

// The empty pixmap is what makes the isNull() test in paintEvent() draw the card afresh.
void PanelView::hideEvent(QHideEvent* evento) {
    // A hidden panel holds no copy of its card: it is drawn again when shown.
    vidrio_ = QPixmap();
    QWidget::hideEvent(evento);
}

} // namespace tessary::app
