#pragma once
// One session of the panel's list, painted (no widget per row): state dot,
// title and path on the left, relative time and prompt count on the right,
// and, on the selected row only, its last prompt.

#include "core/i18n/Textos.hpp"
#include "core/index/Modelo.hpp"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStyledItemDelegate>

#include <string>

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

// Lays out `sesion`'s row; the last-prompt line only when selected and non-empty.
DisposicionDeFila disponerFila(const Session& sesion, bool seleccionada, qreal ancho);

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
                const Textos& t) const;

private:
    const ModeloDeLista& lista_;
    std::string home_;
};

} // namespace tessary::app
