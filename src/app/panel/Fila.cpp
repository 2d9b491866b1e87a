#include "app/panel/Fila.hpp"

#include "app/look/Estilo.hpp"
#include "app/look/Fuentes.hpp"
#include "app/look/Mostrable.hpp"
#include "app/look/TextoLegible.hpp"
#include "app/panel/ModeloDeLista.hpp"
#include "core/platform/Hogar.hpp"
#include "core/text/Presentacion.hpp"
#include "core/text/UnaLinea.hpp"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace tessary::app {

namespace {

constexpr qreal margenLateral = 12;
constexpr qreal margenVertical = 5;
constexpr qreal ladoDelPunto = 7;
constexpr qreal bajadaDelPunto = 5;
constexpr qreal separacion = 12;
constexpr qreal espacioMinimo = 8;
constexpr qreal anchoLateral = 86;
constexpr qreal entreLineas = 2;
constexpr qreal sangriaDelPrompt = 19;
constexpr qreal bajadaDelPrompt = 4;
constexpr qreal trasLaFlecha = 4;
constexpr qreal interlineadoDelPrompt = 1.5;
const QString flechaDelPrompt = QStringLiteral("\u21B3");

bool tieneUltimoPrompt(const Session& sesion) {
    return sesion.ultimoPrompt && !sesion.ultimoPrompt->empty();
}

// The prompt on at most two lines of `ancho`, the second cut at its end.
QStringList lineasDelPrompt(const QString& texto, const QFont& fuente, qreal ancho) {
    if (texto.isEmpty() || ancho <= 0) {
        return {QString()};
    }
    QTextLayout layout(texto, fuente);
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcion);
    layout.beginLayout();
    QTextLine primera = layout.createLine();
    primera.setLineWidth(ancho);
    const int corte = primera.textStart() + primera.textLength();
    layout.endLayout();
    if (corte >= texto.size()) {
        return {texto};
    }
    const QString resto = texto.mid(corte);
    return {texto.left(corte).trimmed(),
            QFontMetricsF(fuente).elidedText(resto, Qt::ElideRight, ancho)};
}

struct Medidas {
    qreal titulo, ruta, lateral, prompt, flecha, principal;
};

const Medidas& medidas() {
    static const Medidas m = [] {
        const auto& f = FuentesDeFila::las();
        Medidas r{};
        r.titulo = QFontMetricsF(f.titulo).height();
        r.ruta = QFontMetricsF(f.ruta).height();
        r.lateral = QFontMetricsF(f.lateral).height();
        r.prompt = QFontMetricsF(f.prompt).height();
        r.flecha = QFontMetricsF(f.prompt).horizontalAdvance(flechaDelPrompt);
        r.principal = std::max({bajadaDelPunto + ladoDelPunto, r.titulo + entreLineas + r.ruta,
                                r.lateral + entreLineas + r.lateral});
        return r;
    }();
    return m;
}

qreal xDelTexto() {
    return margenLateral + ladoDelPunto + separacion;
}

qreal xDelPromptTexto() {
    return margenLateral + sangriaDelPrompt + medidas().flecha + trasLaFlecha;
}

void pintarPunto(QPainter& p, const QRectF& r, LiveState estado) {
    const QPointF centro = r.center();
    const qreal radio = r.width() / 2;
    if (estado == LiveState::dead) {
        constexpr qreal grosor = 1.5;
        p.setPen(QPen(Estilo::textoTenue(), grosor));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centro, radio - grosor / 2, radio - grosor / 2);
        return;
    }
    const QColor color = estado == LiveState::busy      ? Estilo::ember()
                         : estado == LiveState::waiting ? Estilo::espera()
                                                        : Estilo::acento();
    // The glow: the dot's colour at half opacity, fading out over 4 pixels.
    constexpr qreal resplandor = 4;
    QRadialGradient brillo(centro, radio + resplandor);
    QColor medio = color;
    medio.setAlphaF(0.5f);
    QColor nada = color;
    nada.setAlphaF(0.0f);
    brillo.setColorAt(0.0, medio);
    brillo.setColorAt(radio / (radio + resplandor), medio);
    brillo.setColorAt(1.0, nada);
    p.setPen(Qt::NoPen);
    p.setBrush(brillo);
    p.drawEllipse(centro, radio + resplandor, radio + resplandor);
    p.setBrush(color);
    p.drawEllipse(centro, radio, radio);
    if (estado == LiveState::waiting) {
        // A ring around the dot: told apart by its shape too, not by colour alone.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 1.0));
        p.drawEllipse(centro, radio + 2.5, radio + 2.5);
    }
}

} // namespace

const FuentesDeFila& FuentesDeFila::las() {
    static const FuentesDeFila f{fuenteDelSistema(14, QFont::Medium), fuenteFija(11.5),
                                 fuenteFija(11), fuenteFija(11.5)};
    return f;
}

DisposicionDeFila disponerFila(const Session& sesion, bool seleccionada, qreal ancho) {
    const Medidas& m = medidas();
    DisposicionDeFila d;
    const qreal x = xDelTexto();
    const qreal xLateral = ancho - margenLateral - anchoLateral;
    const qreal anchoTexto = std::max<qreal>(0, xLateral - espacioMinimo - x);
    d.punto = QRectF(margenLateral, margenVertical + bajadaDelPunto, ladoDelPunto, ladoDelPunto);
    d.titulo = QRectF(x, margenVertical, anchoTexto, m.titulo);
    d.ruta = QRectF(x, margenVertical + m.titulo + entreLineas, anchoTexto, m.ruta);
    d.tiempo = QRectF(xLateral, margenVertical, anchoLateral, m.lateral);
    if (sesion.conteoPrompts) {
        d.conteo =
            QRectF(xLateral, margenVertical + m.lateral + entreLineas, anchoLateral, m.lateral);
    }
    qreal y = margenVertical + m.principal;
    if (seleccionada && tieneUltimoPrompt(sesion)) {
        y += bajadaDelPrompt;
        const qreal xPrompt = xDelPromptTexto();
        const qreal anchoPrompt = std::max<qreal>(0, ancho - margenLateral - xPrompt);
        const QString texto = mostrable(texto::unaLinea(*sesion.ultimoPrompt));
        const auto lineas = lineasDelPrompt(texto, FuentesDeFila::las().prompt, anchoPrompt);
        const qreal alto = lineas.size() * m.prompt + (lineas.size() - 1) * interlineadoDelPrompt;
        d.flecha = QRectF(margenLateral + sangriaDelPrompt, y, m.flecha, m.prompt);
        d.prompt = QRectF(xPrompt, y, anchoPrompt, alto);
        y += alto;
    }
    d.alto = std::ceil(y + margenVertical);
    return d;
}

PintorDeFila::PintorDeFila(const ModeloDeLista& lista, QObject* parent)
    : QStyledItemDelegate(parent), lista_(lista), home_(directorioPersonal()) {}

QSize PintorDeFila::sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const {
    const int ancho = std::max(opcion.rect.width(), 1);
    const bool seleccionada = lista_.filaSeleccionada() == indice.row();
    if (!seleccionada) {
        // Every other row has the same height: no text is measured for it.
        static const int alto = int(std::ceil(margenVertical * 2 + medidas().principal));
        return {ancho, alto};
    }
    const Session& sesion = lista_.sesion(indice.row());
    const auto* vista = qobject_cast<const QAbstractItemView*>(opcion.widget);
    const qreal anchoDeFila = vista != nullptr ? vista->viewport()->width() : ancho;
    return {ancho, int(disponerFila(sesion, true, anchoDeFila).alto)};
}

void PintorDeFila::paint(QPainter* painter, const QStyleOptionViewItem& opcion,
                         const QModelIndex& indice) const {
    if (!indice.isValid() || indice.row() >= lista_.rowCount()) {
        return;
    }
    const bool seleccionada = lista_.filaSeleccionada() == indice.row();
    pintar(*painter, QRectF(opcion.rect), lista_.sesion(indice.row()), seleccionada,
           lista_.modelo().idioma().textos());
}

void PintorDeFila::pintar(QPainter& p, const QRectF& rect, const Session& sesion, bool seleccionada,
                          const Textos& t) const {
    const DisposicionDeFila d = disponerFila(sesion, seleccionada, rect.width());
    const FuentesDeFila& f = FuentesDeFila::las();
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF fila(0, 0, rect.width(), rect.height());

    if (seleccionada) {
        p.fillRect(fila, Estilo::filaSeleccionada());
    }
    pintarPunto(p, d.punto, sesion.liveState);

    const int izquierda = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const int derecha = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setFont(f.titulo);
    pintarTextoLegible(
        p, d.titulo, izquierda,
        p.fontMetrics().elidedText(tituloMostrado(sesion), Qt::ElideRight, int(d.titulo.width())),
        Estilo::textoAlto());
    p.setFont(f.ruta);
    pintarTextoLegible(p, d.ruta, izquierda,
                       p.fontMetrics().elidedText(lineaDeRuta(sesion, t, home_), Qt::ElideMiddle,
                                                  int(d.ruta.width())),
                       Estilo::texto());
    p.setFont(f.lateral);
    const auto ahora = lista_.ahora();
    pintarTextoLegible(p, d.tiempo, derecha,
                       mostrable(texto::relativo(sesion.ultimaActividad, ahora, t.ahora)),
                       Estilo::texto());
    if (!d.conteo.isEmpty()) {
        pintarTextoLegible(p, d.conteo, derecha, conteoDePrompts(sesion, t), Estilo::textoTenue());
    }
    if (!d.prompt.isEmpty() || !d.flecha.isEmpty()) {
        p.setFont(f.prompt);
        pintarTextoLegible(p, d.flecha, izquierda, flechaDelPrompt, Estilo::acento());
        const QString texto = mostrable(texto::unaLinea(*sesion.ultimoPrompt));
        const auto lineas = lineasDelPrompt(texto, f.prompt, d.prompt.width());
        const qreal altoLinea = medidas().prompt;
        for (int i = 0; i < lineas.size(); ++i) {
            const QRectF r(d.prompt.left(),
                           d.prompt.top() + i * (altoLinea + interlineadoDelPrompt),
                           d.prompt.width(), altoLinea);
            pintarTextoLegible(p, r, izquierda, lineas[i], Estilo::texto());
        }
    }
    if (seleccionada) {
        p.fillRect(QRectF(0, 0, 2, fila.height()), Estilo::acento());
    }
    p.fillRect(QRectF(0, fila.height() - 1, fila.width(), 1), Estilo::lineaFila());
    p.restore();
}

bool PintorDeFila::helpEvent(QHelpEvent* evento, QAbstractItemView* vista,
                             const QStyleOptionViewItem& opcion, const QModelIndex& indice) {
    if (evento == nullptr || vista == nullptr || !indice.isValid() ||
        evento->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(evento, vista, opcion, indice);
    }
    const Session& sesion = lista_.sesion(indice.row());
    const bool seleccionada = lista_.filaSeleccionada() == indice.row();
    const DisposicionDeFila d = disponerFila(sesion, seleccionada, opcion.rect.width());
    const QPointF dentro = QPointF(evento->pos()) - QPointF(opcion.rect.topLeft());
    QString texto;
    if (d.titulo.contains(dentro)) {
        texto = indice.data(Qt::ToolTipRole).toString();
    } else if (d.ruta.contains(dentro)) {
        texto = mostrable(sesion.maquina ? *sesion.maquina + ":" + sesion.cwd : sesion.cwd);
    }
    if (texto.isEmpty()) {
        QToolTip::hideText();
        evento->ignore();
        return false;
    }
    QToolTip::showText(evento->globalPos(), texto, vista->viewport(), vista->visualRect(indice));
    return true;
}

} // namespace tessary::app
