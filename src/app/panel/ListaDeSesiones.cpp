/*
 * Mirrors in a list view the rows and the selection that ModeloDeLista holds; the selected row is
 * copied from there and never written back. A model reset only copies the selection, while a move
 * between rows has both rows measured again, copies the selection and then scrolls. Two overlays
 * on the viewport, a single line and a wrapping paragraph, stand in for absent rows, and a
 * non-empty text in one clears the other. Both are placed again whenever a text is set or the view
 * is resized.
 */
#include "app/panel/ListaDeSesiones.hpp"

#include "app/look/Fuentes.hpp"
#include "app/panel/Etiqueta.hpp"
#include "app/panel/Fila.hpp"
#include "app/panel/ModeloDeLista.hpp"

#include <QLabel>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace tessary::app {

ListaDeSesiones::ListaDeSesiones(ModeloDeLista& lista, QWidget* parent)
    : QListView(parent), lista_(lista) {
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    // Makes the scroll bar count pixels, the unit destinoParaCentrar computes in and the animation
    // moves through.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A thin, quiet bar on the glass instead of the desktop style's.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,38); border-radius: 3px;"
        " min-height: 24px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255,255,255,64); }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; border: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selected row is taller than the rest, so one row's height cannot stand for all.
    setUniformItemSizes(false);
    setMouseTracking(false);
    // The inset above the first row and below the last.
    setViewportMargins(0, 3, 0, 3);
    // Creates the selection model that sincronizarSeleccion uses, so it must come before the first
    // call to it.
    setModel(&lista_);
    // setItemDelegate takes no ownership: the parent given here is what frees the delegate.
    auto* delegado = new PintorDeFila(lista_, this);
    setItemDelegate(delegado);

    vacia_ = new Etiqueta(viewport());
    vacia_->setFont(fuenteFija(11.5));
    vacia_->setAlignment(Qt::AlignCenter);
    vacia_->setRecorte(Qt::ElideRight);
    vacia_->hide();
    parrafo_ = new QLabel(viewport());
    parrafo_->setTextFormat(Qt::RichText);
    parrafo_->setWordWrap(true);
    parrafo_->setAlignment(Qt::AlignCenter);
    parrafo_->setFont(fuenteFija(11.5));
    parrafo_->setAttribute(Qt::WA_TranslucentBackground);
    parrafo_->hide();

    animacion_ = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animacion_->setDuration(duracionDelDesplazamiento);
    animacion_->setEasingCurve(QEasingCurve::OutCubic);

    // Connected after setModel, so it runs once the view's own reset handling has dropped the old
    // selection.
    connect(&lista_, &QAbstractItemModel::modelReset, this, &ListaDeSesiones::sincronizarSeleccion);
    connect(&lista_, &ModeloDeLista::seleccionMovida, this,
            [this, delegado](std::optional<int> antes, std::optional<int> despues) {
                // The selected row grows by its last prompt; the one left shrinks.
                for (const auto& f : {antes, despues}) {
                    // Either side may be none, and a row past the end has no index to measure.
                    if (f && *f < lista_.rowCount()) {
                        emit delegado->sizeHintChanged(lista_.index(*f));
                    }
                }
                sincronizarSeleccion();
                if (despues) {
                    centrar(*despues);
                }
            });
    // The selected row's height follows the lines of a prompt that came after
    // it was laid out.
    connect(&lista_, &ModeloDeLista::promptLlegado, this, [this, delegado](int fila) {
        if (lista_.filaSeleccionada() == fila) {
            emit delegado->sizeHintChanged(lista_.index(fila));
        }
    });
    // The model may have had a selection before this view existed, and no signal will announce it.
    sincronizarSeleccion();
}

void ListaDeSesiones::sincronizarSeleccion() {
    const auto fila = lista_.filaSeleccionada();
    if (fila && *fila < lista_.rowCount()) {
        selectionModel()->setCurrentIndex(lista_.index(*fila), QItemSelectionModel::ClearAndSelect);
    } else {
        // clearSelection leaves the current index in place, so that is emptied separately.
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

int ListaDeSesiones::destinoParaCentrar(int fila) {
    // Runs any pending layout first: after a selection change visualRect would otherwise measure
    // the old row heights.
    executeDelayedItemsLayout();
    const QRect r = visualRect(lista_.index(fila));
    QScrollBar* barra = verticalScrollBar();
    const int actual = barra->value();
    // visualRect is relative to the viewport, hence the added scroll value. At value 200, with the
    // row's centre at 350 and a viewport 300 high, the target is 200 + 350 - 150 = 400; a maximum
    // of 320 would cut it to 320.
    const int destino = actual + r.center().y() - viewport()->height() / 2;
    return std::clamp(destino, barra->minimum(), barra->maximum());
}

void ListaDeSesiones::centrar(int fila) {
    const int destino = destinoParaCentrar(fila);
    // Stopped before the early return too, or a scroll under way would carry on to its former
    // target.
    animacion_->stop();
    if (destino == verticalScrollBar()->value()) {
        return;
    }
    // Starting from where the bar stands lets an interrupted scroll turn to the new row without a
    // jump.
    animacion_->setStartValue(verticalScrollBar()->value());
    animacion_->setEndValue(destino);
    animacion_->start();
}

void ListaDeSesiones::setLineaVacia(const QString& texto, const QColor& color) {
    vacia_->setText(texto);
    vacia_->setColor(color);
    vacia_->setVisible(!texto.isEmpty());
    // An empty text hides the line alone and leaves a paragraph that is showing.
    if (!texto.isEmpty()) {
        parrafo_->clear();
        parrafo_->hide();
    }
    colocarLineaVacia();
}

void ListaDeSesiones::setParrafoVacio(const QString& html, const QString& consejo) {
    parrafo_->setText(html);
    parrafo_->setToolTip(consejo);
    parrafo_->setVisible(!html.isEmpty());
    if (!html.isEmpty()) {
        vacia_->clear();
        vacia_->hide();
    }
    colocarLineaVacia();
}

void ListaDeSesiones::resizeEvent(QResizeEvent* evento) {
    QListView::resizeEvent(evento);
    // The selected row's height depends on the width its last prompt wraps in: rows laid out
    // at another width would leave a gap under it, or overlap the next.
    if (evento->size().width() != evento->oldSize().width()) {
        scheduleDelayedItemsLayout();
    }
    colocarLineaVacia();
}

// Centres both overlays vertically, with side margins of 12 for the line and 24 for the paragraph:
// in a viewport 300 wide they get 276 and 252. The paragraph's height comes from wrapping at that
// width, so a new text or width needs a new call.
void ListaDeSesiones::colocarLineaVacia() {
    const int alto = vacia_->sizeHint().height();
    vacia_->setGeometry(12, (viewport()->height() - alto) / 2, viewport()->width() - 24, alto);
    const int ancho = viewport()->width() - 48;
    const int altoDelParrafo = parrafo_->heightForWidth(ancho);
    parrafo_->setGeometry(24, (viewport()->height() - altoDelParrafo) / 2, ancho, altoDelParrafo);
}

} // namespace tessary::app
