#pragma once
// A one-line label on glass: its own colour and font, the legibility shadow,
// and, when it does not fit, its text cut with an ellipsis (the full text
// stays the label's text, so screen readers read all of it).

#include <QColor>
#include <QLabel>

namespace tessary::app {

class Etiqueta : public QLabel {
    Q_OBJECT

public:
    explicit Etiqueta(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    const QColor& color() const { return color_; }
    void setRecorte(Qt::TextElideMode recorte) { recorte_ = recorte; }
    // Wraps at word boundaries onto at most `lineas` lines, the last one cut.
    void setLineasMaximas(int lineas);

    bool hasHeightForWidth() const override { return lineas_ > 1; }
    int heightForWidth(int ancho) const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QStringList partir(qreal ancho) const;

    QColor color_;
    int lineas_ = 1;
    Qt::TextElideMode recorte_ = Qt::ElideRight;
};

} // namespace tessary::app
