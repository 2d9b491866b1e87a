#pragma once
// The panel's plain, borderless buttons: a few runs of text side by side,
// each in its own colour, the whole rectangle taking clicks. They never take
// the keyboard focus (it stays in the search field).

#include <QAbstractButton>
#include <QColor>

#include <vector>

namespace tessary::app {

class BotonPlano : public QAbstractButton {
    Q_OBJECT

public:
    struct Parte {
        QString texto;
        QColor color;
    };

    explicit BotonPlano(QWidget* parent = nullptr);

    // The runs, `separacion` pixels apart; the accessible name is the first run
    // unless one was set.
    void setPartes(std::vector<Parte> partes, qreal separacion);
    const std::vector<Parte>& partes() const { return partes_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    std::vector<Parte> partes_;
    qreal separacion_ = 4;
};

} // namespace tessary::app
