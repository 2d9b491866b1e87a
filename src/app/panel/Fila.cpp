#include "app/panel/Fila.hpp"

#include "app/look/Estilo.hpp"
#include "app/look/Fuentes.hpp"
#include "app/look/Mostrable.hpp"
#include "app/panel/ModeloDeLista.hpp"
#include "core/platform/Hogar.hpp"
#include "core/text/Presentacion.hpp"
#include "core/text/Resaltado.hpp"
#include "core/text/UnaLinea.hpp"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Shaping a text costs far more than drawing it (a colour emoji's glyph is
// decoded again for its width every time), and every keystroke repaints the
// same rows with other words emphasised: what a row's texts become on screen
// is kept for the texts drawn lately, by text, font and width.
struct ClaveDeTexto {
    QString texto;
    int fuente = 0; // which of FuentesDeFila, and the device's resolution
    int ancho = 0;  // in 1/64 pixel; 0 for a text not cut to a width
    int modo = 0;
    bool operator==(const ClaveDeTexto&) const = default;
};

struct HashDeTexto {
    std::size_t operator()(const ClaveDeTexto& c) const {
        return qHashMulti(0, c.texto, c.fuente, c.ancho, c.modo);
    }
};

// The texts made lately: two generations, the older dropped when the newer is full.
template <typename V, typename Clave = ClaveDeTexto, typename Hash = HashDeTexto>
class Recientes {
public:
    template <typename Hacer>
    V obtener(Clave clave, Hacer hacer) {
        if (const auto it = nuevos_.find(clave); it != nuevos_.end()) {
            return it->second;
        }
        V valor;
        if (const auto it = viejos_.find(clave); it != viejos_.end()) {
            valor = std::move(it->second);
            viejos_.erase(it);
        } else {
            valor = hacer();
        }
        if (nuevos_.size() >= tope) {
            viejos_ = std::move(nuevos_);
            nuevos_.clear();
        }
        nuevos_.emplace(std::move(clave), valor);
        return valor;
    }

private:
    // A panel shows about ten rows of five texts; scrolling back finds these.
    static constexpr std::size_t tope = 384;
    std::unordered_map<Clave, V, Hash> nuevos_;
    std::unordered_map<Clave, V, Hash> viejos_;
};

int anchoEnClave(qreal ancho) {
    return int(std::lround(ancho * 64));
}

// Only what may fit on the prompt's lines is shaped, as a prompt can run to
// thousands of characters: this many never fit on a line of the panel, unless
// most are marks of no width (then the whole text is measured).
constexpr qsizetype largoVisible = 512;

QString inicioVisible(const QString& texto) {
    if (texto.size() <= largoVisible) {
        return texto;
    }
    qsizetype n = largoVisible;
    if (texto[n - 1].isHighSurrogate()) {
        --n;
    }
    return texto.left(n);
}

// `texto` cut at its end to `ancho`, as QFontMetricsF::elidedText cuts it.
QString cortadoAlFinal(const QString& texto, const QFont& fuente, qreal ancho) {
    const QFontMetricsF medidas(fuente);
    const QString inicio = inicioVisible(texto);
    if (inicio.size() < texto.size()) {
        const QString cortado = medidas.elidedText(inicio, Qt::ElideRight, ancho);
        // Cut well before the end of what was measured: the same as the whole text gives.
        if (cortado != inicio && cortado.size() <= largoVisible / 2) {
            return cortado;
        }
    }
    return medidas.elidedText(texto, Qt::ElideRight, ancho);
}

// The prompt on at most two lines of `ancho` (one when `unaSola`), the last cut at its end.
QStringList hacerLineasDelPrompt(const QString& texto, const QFont& fuente, qreal ancho,
                                 bool unaSola) {
    if (texto.isEmpty() || ancho <= 0) {
        return {QString()};
    }
    if (unaSola) {
        return {cortadoAlFinal(texto, fuente, ancho)};
    }
    const auto primeraLinea = [&](const QString& t) {
        QTextLayout layout(t, fuente);
        QTextOption opcion;
        opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opcion);
        layout.beginLayout();
        QTextLine primera = layout.createLine();
        primera.setLineWidth(ancho);
        const int corte = primera.textStart() + primera.textLength();
        layout.endLayout();
        return corte;
    };
    int corte = primeraLinea(inicioVisible(texto));
    if (texto.size() > largoVisible && corte > largoVisible / 2) {
        corte = primeraLinea(texto);
    }
    if (corte >= texto.size()) {
        return {texto};
    }
    const QString resto = texto.mid(corte);
    return {texto.left(corte).trimmed(), cortadoAlFinal(resto, fuente, ancho)};
}

struct Medidas {
    qreal titulo, ruta, lateral, prompt, flecha, principal;
};

const Medidas& medidas() {
    // Measured on the first call and kept, so a later font change would not reach the rows.
    static const Medidas m = [] {
        const auto& f = FuentesDeFila::las();
        Medidas r{};
        r.titulo = QFontMetricsF(f.titulo).height();
        r.ruta = QFontMetricsF(f.ruta).height();
        r.lateral = QFontMetricsF(f.lateral).height();
        r.prompt = QFontMetricsF(f.prompt).height();
        r.flecha = QFontMetricsF(f.prompt).horizontalAdvance(flechaDelPrompt);
        // The tallest of three columns sets the height. With a title of 17, a path of 14 and side
        // lines of 13, the dot needs 5 + 7 = 12, the texts 17 + 2 + 14 = 33 and the side 13 + 2 +
        // 13 = 28, so principal is 33.
        r.principal = std::max({bajadaDelPunto + ladoDelPunto, r.titulo + entreLineas + r.ruta,
                                r.lateral + entreLineas + r.lateral});
        return r;
    }();
    return m;
}

qreal xDelTexto() {
    // 12 + 7 + 12 puts the title and the path at x = 31.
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

QStringList lineasDelPrompt(const QString& texto, qreal ancho, bool unaSola) {
    static Recientes<QStringList> hechas;
    return hechas.obtener({texto, 0, anchoEnClave(ancho), unaSola ? 1 : 2}, [&] {
        return hacerLineasDelPrompt(texto, FuentesDeFila::las().prompt, ancho, unaSola);
    });
}

const FuentesDeFila& FuentesDeFila::las() {
    static const FuentesDeFila f{fuenteDelSistema(14, QFont::Medium), fuenteFija(11.5),
                                 fuenteFija(11), fuenteFija(11.5)};
    return f;
}

DisposicionDeFila disponerFila(const Session& sesion, bool seleccionada, qreal ancho,
                               const ResalteDeFila& resalte) {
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
    if (resalte.porPromptAnterior || (seleccionada && tieneUltimoPrompt(sesion))) {
        y += bajadaDelPrompt;
        const qreal xPrompt = xDelPromptTexto();
        const qreal anchoPrompt = std::max<qreal>(0, ancho - margenLateral - xPrompt);
        const QString texto = resalte.porPromptAnterior
                                  ? lineaCoincidente(resalte)
                                  : mostrable(texto::unaLinea(*sesion.ultimoPrompt));
        const auto lineas = lineasDelPrompt(texto, anchoPrompt, !seleccionada);
        const qreal alto = lineas.size() * m.prompt + (lineas.size() - 1) * interlineadoDelPrompt;
        d.flecha = QRectF(margenLateral + sangriaDelPrompt, y, m.flecha, m.prompt);
        d.prompt = QRectF(xPrompt, y, anchoPrompt, alto);
        y += alto;
    }
    d.alto = std::ceil(y + margenVertical);
    return d;
}

namespace {

// The prompt as its line shows it: on one line, from a little before its
// first match when that lies far in.
QString desdeLaCoincidencia(const ResalteDeFila& resalte) {
    QString prompt = resalte.prompt ? mostrable(texto::unaLinea(*resalte.prompt)) : QString();
    // A match far into a long prompt would be cut off: the line starts a few
    // words before it.
    constexpr int lejos = 40;
    constexpr int antes = 20;
    if (resalte.palabras != nullptr && prompt.size() > lejos) {
        const QByteArray u = prompt.toUtf8();
        const auto tramos = texto::tramosCoincidentes(
            std::string_view(u.constData(), std::size_t(u.size())), *resalte.palabras);
        if (!tramos.empty()) {
            const int primero =
                int(QString::fromUtf8(u.constData(), qsizetype(tramos[0].first)).size());
            if (primero > lejos) {
                int desde = prompt.lastIndexOf(QLatin1Char(' '), primero - antes);
                desde = desde < 0 ? primero - antes : desde + 1;
                prompt = QStringLiteral("\u2026") + prompt.mid(desde);
            }
        }
    }
    return prompt;
}

// Each piece with its length before it: no two prompts and words give the same key.
void anadirConLargo(std::string& clave, std::string_view pieza) {
    clave += std::to_string(pieza.size());
    clave += ':';
    clave += pieza;
}

} // namespace

QString lineaCoincidente(const ResalteDeFila& resalte, int* intro) {
    // The row's height, its layout and its paint ask for it with the same
    // words, and folding a long prompt is not free: made once.
    static Recientes<QString, std::string, std::hash<std::string>> hechas;
    std::string clave = resalte.prompt ? "p" : "-";
    anadirConLargo(clave, resalte.prompt.value_or(""));
    if (resalte.palabras != nullptr) {
        for (const std::string& p : *resalte.palabras) {
            anadirConLargo(clave, p);
        }
    } else {
        clave += '-';
    }
    const QString prompt =
        hechas.obtener(std::move(clave), [&] { return desdeLaCoincidencia(resalte); });
    const QString inicio =
        resalte.introduccion.isEmpty() ? QString() : resalte.introduccion + QLatin1Char(' ');
    if (intro != nullptr) {
        *intro = int(inicio.size());
    }
    return inicio + prompt;
}

namespace {

// Which of the row's fonts a kept text was made in.
enum class Fuente { titulo = 1, ruta, prompt, lateral };

// `texto` cut to `ancho` as the painter's font measures it on its device.
QString recortado(QPainter& p, Fuente fuente, const QString& texto, Qt::TextElideMode modo,
                  int ancho) {
    static Recientes<QString> hechos;
    const int resolucion = p.device() != nullptr ? p.device()->logicalDpiY() : 0;
    return hechos.obtener({texto, int(fuente) + 16 * resolucion, ancho, int(modo)},
                          [&] { return p.fontMetrics().elidedText(texto, modo, ancho); });
}

// `texto` laid out on one line in the painter's font, at y = 0.
std::shared_ptr<const QTextLayout> enUnaLinea(QPainter& p, Fuente fuente, const QString& texto) {
    static Recientes<std::shared_ptr<const QTextLayout>> hechas;
    return hechas.obtener({texto, int(fuente), 0, 0}, [&] {
        auto layout = std::make_shared<QTextLayout>(texto, p.font());
        QTextOption opcion;
        opcion.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(opcion);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine linea = layout->createLine();
        if (linea.isValid()) {
            linea.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        return std::shared_ptr<const QTextLayout>(std::move(layout));
    });
}

// Draws one line of text as pintarTextoLegible (app/look) does, with the query's words in
// the accent colour and its first `tenues` characters in the faint one.
void pintarResaltado(QPainter& p, Fuente fuente, const QRectF& r, const QString& texto,
                     const QColor& color, const std::vector<std::string>* palabras, int tenues = 0,
                     bool aLaDerecha = false) {
    QList<QTextLayout::FormatRange> formatos;
    if (tenues > 0) {
        QTextLayout::FormatRange f;
        f.start = 0;
        f.length = std::min<int>(tenues, int(texto.size()));
        f.format.setForeground(Estilo::textoTenue());
        formatos << f;
    }
    if (palabras != nullptr && !palabras->empty()) {
        const QByteArray u = texto.toUtf8();
        for (const auto& [desde, hasta] : texto::tramosCoincidentes(
                 std::string_view(u.constData(), std::size_t(u.size())), *palabras)) {
            QTextLayout::FormatRange f;
            f.start = int(QString::fromUtf8(u.constData(), qsizetype(desde)).size());
            f.length =
                int(QString::fromUtf8(u.constData() + desde, qsizetype(hasta - desde)).size());
            if (f.start < tenues) {
                continue; // the introduction is the row's, not the session's
            }
            f.format.setForeground(Estilo::acento());
            f.format.setFontUnderline(true);
            formatos << f;
        }
    }
    const auto layout = enUnaLinea(p, fuente, texto);
    if (layout->lineCount() == 0) {
        return;
    }
    const QTextLine linea = layout->lineAt(0);
    QColor sombra = Estilo::sombraLegible();
    sombra.setAlphaF(sombra.alphaF() * 0.5f);
    if (formatos.isEmpty()) {
        // Where and as QPainter::drawText puts it (pintarTextoLegible): centred
        // by its unrounded height, clipped to its rectangle only when it is larger.
        const qreal alto = linea.ascent() + linea.descent();
        const QPointF origen(aLaDerecha ? r.right() - linea.naturalTextWidth() : r.left(),
                             r.top() + (r.height() - alto) / 2);
        const bool recortar = linea.naturalTextWidth() > r.width() || alto > r.height();
        const auto dibujar = [&](const QPointF& desplazamiento, const QColor& c) {
            if (recortar) {
                p.save();
                p.setClipRect(r.translated(desplazamiento), Qt::IntersectClip);
            }
            p.setPen(c);
            layout->draw(&p, origen + desplazamiento);
            if (recortar) {
                p.restore();
            }
        };
        dibujar(Estilo::desplazamientoDeSombra, sombra);
        dibujar(Estilo::desplazamientoDeSombra * 2.0, sombra);
        dibujar({}, color);
        return;
    }
    const QPointF origen(r.left(), r.top() + (r.height() - linea.height()) / 2);
    p.setPen(sombra);
    layout->draw(&p, origen + Estilo::desplazamientoDeSombra);
    layout->draw(&p, origen + Estilo::desplazamientoDeSombra * 2.0);
    p.setPen(color);
    layout->draw(&p, origen, formatos);
}

} // namespace

PintorDeFila::PintorDeFila(const ModeloDeLista& lista, QObject* parent)
    : QStyledItemDelegate(parent), lista_(lista), home_(directorioPersonal()) {}

QSize PintorDeFila::sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const {
    const int ancho = std::max(opcion.rect.width(), 1);
    const bool seleccionada = lista_.filaSeleccionada() == indice.row();
    if (!seleccionada) {
        // Every other row has one of two heights: no text is measured for it.
        static const int alto = int(std::ceil(margenVertical * 2 + medidas().principal));
        static const int conPrompt = int(std::ceil(margenVertical * 2 + medidas().principal +
                                                   bajadaDelPrompt + medidas().prompt));
        return {ancho, lista_.porPromptAnterior(indice.row()) ? conPrompt : alto};
    }
    const Session& sesion = lista_.sesion(indice.row());
    const auto* vista = qobject_cast<const QAbstractItemView*>(opcion.widget);
    const qreal anchoDeFila = vista != nullptr ? vista->viewport()->width() : ancho;
    return {ancho, int(disponerFila(sesion, true, anchoDeFila, resalteDe(indice.row())).alto)};
}

void PintorDeFila::paint(QPainter* painter, const QStyleOptionViewItem& opcion,
                         const QModelIndex& indice) const {
    if (!indice.isValid() || indice.row() >= lista_.rowCount()) {
        return;
    }
    const bool seleccionada = lista_.filaSeleccionada() == indice.row();
    const ResalteDeFila resalte = resalteDe(indice.row());
    QRectF rect(opcion.rect);
    // The room the rows were laid out for: a prompt read since may make the
    // selected row taller than that until it is laid out again.
    const auto* vista = qobject_cast<const QAbstractItemView*>(opcion.widget);
    if (seleccionada && vista != nullptr && indice.row() + 1 < lista_.rowCount()) {
        const int siguiente = vista->visualRect(lista_.index(indice.row() + 1)).top();
        if (siguiente > rect.top() && siguiente < rect.top() + rect.height()) {
            rect.setHeight(siguiente - rect.top());
        }
    }
    pintar(*painter, rect, lista_.sesion(indice.row()), seleccionada,
           lista_.modelo().idioma().textos(), resalte);
}

ResalteDeFila PintorDeFila::resalteDe(int fila) const {
    ResalteDeFila r;
    r.palabras = &lista_.modelo().palabras();
    r.porPromptAnterior = lista_.porPromptAnterior(fila);
    if (r.porPromptAnterior) {
        r.prompt = lista_.promptCoincidente(fila);
        r.introduccion = mostrable(lista_.modelo().idioma().textos().enUnPromptAnterior);
    }
    return r;
}

void PintorDeFila::pintar(QPainter& p, const QRectF& rect, const Session& sesion, bool seleccionada,
                          const Textos& t, const ResalteDeFila& resalte) const {
    const DisposicionDeFila d = disponerFila(sesion, seleccionada, rect.width(), resalte);
    // A prompt read after the row was laid out may want a second line the row
    // has not grown to yet: one line until it is laid out again.
    const bool unaSola = !seleccionada || d.alto > rect.height() + 0.5;
    const FuentesDeFila& f = FuentesDeFila::las();
    p.save();
    // Nothing a row draws (a glyph's marks reach far above its line) lands on another row.
    p.setClipRect(rect, Qt::IntersectClip);
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF fila(0, 0, rect.width(), rect.height());

    if (seleccionada) {
        p.fillRect(fila, Estilo::filaSeleccionada());
    }
    pintarPunto(p, d.punto, sesion.liveState);

    p.setFont(f.titulo);
    pintarResaltado(
        p, Fuente::titulo, d.titulo,
        recortado(p, Fuente::titulo, tituloMostrado(sesion), Qt::ElideRight, int(d.titulo.width())),
        Estilo::textoAlto(), resalte.palabras);
    p.setFont(f.ruta);
    pintarResaltado(p, Fuente::ruta, d.ruta,
                    recortado(p, Fuente::ruta, lineaDeRuta(sesion, t, home_), Qt::ElideMiddle,
                              int(d.ruta.width())),
                    Estilo::texto(), resalte.palabras);
    p.setFont(f.lateral);
    const auto ahora = lista_.ahora();
    pintarResaltado(p, Fuente::lateral, d.tiempo,
                    mostrable(texto::relativo(sesion.ultimaActividad, ahora, t.ahora)),
                    Estilo::texto(), nullptr, 0, true);
    if (!d.conteo.isEmpty()) {
        pintarResaltado(p, Fuente::lateral, d.conteo, conteoDePrompts(sesion, t),
                        Estilo::textoTenue(), nullptr, 0, true);
    }
    if (!d.prompt.isEmpty() || !d.flecha.isEmpty()) {
        p.setFont(f.prompt);
        pintarResaltado(p, Fuente::prompt, d.flecha, flechaDelPrompt, Estilo::acento(), nullptr);
        int intro = 0;
        const QString texto = resalte.porPromptAnterior
                                  ? lineaCoincidente(resalte, &intro)
                                  : mostrable(texto::unaLinea(*sesion.ultimoPrompt));
        const auto lineas = lineasDelPrompt(texto, d.prompt.width(), unaSola);
        const qreal altoLinea = medidas().prompt;
        for (int i = 0; i < lineas.size(); ++i) {
            const QRectF r(d.prompt.left(),
                           d.prompt.top() + i * (altoLinea + interlineadoDelPrompt),
                           d.prompt.width(), altoLinea);
            pintarResaltado(p, Fuente::prompt, r, lineas[i], Estilo::texto(), resalte.palabras,
                            i == 0 ? intro : 0);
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
