#pragma once
// One session of the panel's list, painted (no widget per row): state dot,
// title and path on the left, relative time and prompt count on the right,
// and, on the selected row only, its last prompt.

#include "core/i18n/Textos.hpp"
#include "core/index/Modelo.hpp"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>
#include <string>
#include <vector>

namespace tessary::app {

class ModeloDeLista;

// Where everything of one row goes, for a row `ancho` wide at y = 0.
struct DisposicionDeFila {
    QRectF punto;
    QRectF titulo;
    QRectF ruta;
    QRectF tiempo;
    QRectF conteo;  // empty without a prompt count
    QRectF flecha;  // the "↳"; empty without a last-prompt line
    QRectF prompt;  // up to two lines
    qreal alto = 0; // the row's height
};

// The row's fonts, made once.
struct FuentesDeFila {
    QFont titulo;
    QFont ruta;
    QFont lateral;
    QFont prompt;
    static const FuentesDeFila& las();
};

// What a row shows of the query: the words it emphasises and, for a session
// found only through an older prompt, that prompt in place of the last one.
struct ResalteDeFila {
    const std::vector<std::string>* palabras = nullptr; // folded; null: nothing emphasised
    bool porPromptAnterior = false;
    std::optional<std::string> prompt; // the older prompt, when it could be read
    QString introduccion;              // what comes before it ("in an earlier prompt:")
};

// Lays out `sesion`'s row; the last-prompt line only when selected and
// non-empty. A row found through an older prompt shows that prompt on one
// line, or on two when selected.
DisposicionDeFila disponerFila(const Session& sesion, bool seleccionada, qreal ancho,
                               const ResalteDeFila& resalte = {});
// A prompt line's text as drawn, in the prompt's font: at most two lines of
// `ancho` (one when `unaSola`), the last cut at its end with "…".
QStringList lineasDelPrompt(const QString& texto, qreal ancho, bool unaSola);
// The prompt line's text for a row found through an older prompt: the
// introduction, then the prompt on one line, from a little before its first
// match when that lies far in. `intro` gets the introduction's length.
QString lineaCoincidente(const ResalteDeFila& resalte, int* intro = nullptr);

class PintorDeFila : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit PintorDeFila(const ModeloDeLista& lista, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& opcion,
               const QModelIndex& indice) const override;
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
    // The title's tooltip over the title, the full directory over the path.
    bool helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& opcion,
                   const QModelIndex& indice) override;

    // Paints one row into `rect` (also used by benchmarks and screenshots).
    void pintar(QPainter& painter, const QRectF& rect, const Session& sesion, bool seleccionada,
                const Textos& t, const ResalteDeFila& resalte = {}) const;

private:
    ResalteDeFila resalteDe(int fila) const;

    const ModeloDeLista& lista_;
    std::string home_;
};

} // namespace tessary::app
