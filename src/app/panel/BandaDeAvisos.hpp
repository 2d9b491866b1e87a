#pragma once
// The notice band: the opening notice first, then the error lines, on an
// accent or error tint with a stripe on the leading edge. It never pushes the
// list away: past a few lines it shows the first ones and "… and N more";
// a click on that line lists them all in a small scrolling box.

#include "core/i18n/Textos.hpp"

#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QVBoxLayout;

namespace tessary::app {

class Etiqueta;

class BandaDeAvisos : public QWidget {
    Q_OBJECT

public:
    // Lines shown before the rest is folded into "… and N more".
    static constexpr int lineasVisibles = 4;

    explicit BandaDeAvisos(QWidget* parent = nullptr);

    // Hidden when there is neither a notice nor an error. The last `finales`
    // errors are never folded away (the terminal's and the last opening's: what
    // the user just did went wrong there).
    void mostrar(const std::optional<std::string>& aviso, const std::vector<std::string>& errores,
                 Idioma idioma, std::size_t finales = 0);

    bool hayErrores() const { return hayErrores_; }
    // The shown lines' texts, in order (the "… and N more" line included).
    QStringList lineas() const;
    bool desplegada() const;

protected:
    void paintEvent(QPaintEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void desplegar(bool si);

    QVBoxLayout* capa_;
    std::vector<Etiqueta*> etiquetas_;
    QPlainTextEdit* todas_;
    Etiqueta* mas_ = nullptr;
    QStringList completas_;
    bool hayErrores_ = false;
};

// "… and 3 more" / "… y 3 más".
QString yMas(long long cuantas, Idioma idioma);

} // namespace tessary::app
