#pragma once
// The settings window's controls: painted buttons whose whole rectangle takes
// clicks. They take focus from the keyboard only (Tab, arrows), so a click
// never leaves a focus ring behind, and show the ring only then.

#include <QAbstractButton>
#include <QIcon>
#include <QString>

namespace tessary::app {

class BotonDeAjustes : public QAbstractButton {
    Q_OBJECT
public:
    explicit BotonDeAjustes(QWidget* parent = nullptr);

    bool conFocoDeTeclado() const { return focoDeTeclado_; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool focoDeTeclado_ = false;
};

// One choice or check box: a marker, the title and an optional note under it.
// Checkable; a choice among several is auto-exclusive with its siblings.
class OpcionDeAjuste : public BotonDeAjustes {
    Q_OBJECT
public:
    enum class Forma { eleccion, cuadro };

    OpcionDeAjuste(Forma forma, QWidget* parent = nullptr);

    Forma forma() const { return forma_; }
    QString nota() const { return nota_; }
    void setNota(const QString& nota);
    // Shows `marcada` without telling anyone (no toggled()), even when that
    // leaves no choice of the group marked.
    void mostrarMarcada(bool marcada);
    // The marker character for the current state.
    QString marcador() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Forma forma_;
    QString nota_;
};

// Under options (at any depth): draws the focus ring around the one that has
// keyboard focus, a little outside it, where the option itself cannot paint.
class FondoDeOpciones : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A row of the sidebar: a symbol, the section's title; checked = selected.
class FilaDeSeccion : public BotonDeAjustes {
    Q_OBJECT
public:
    // `simbolo`: the icon theme's name; `dibujo` draws a stand-in when the
    // theme has none.
    enum class Dibujo { engranaje, terminal, maquinas, informacion };

    FilaDeSeccion(const QString& simbolo, Dibujo dibujo, QWidget* parent = nullptr);

    // Whether the symbol comes from the icon theme (false: drawn).
    bool simboloDelTema() const { return !icono_.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QIcon icono_;
    bool iconoSimbolico_ = false;
    Dibujo dibujo_;
};

// A small outlined button with a short title.
class BotonPequeno : public BotonDeAjustes {
    Q_OBJECT
public:
    explicit BotonPequeno(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace tessary::app
