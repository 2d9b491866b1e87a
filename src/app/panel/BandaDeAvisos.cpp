/*
 * Shows a notice and a list of errors in a fixed number of one-message labels, folding what does
 * not fit into an "and N more" line. The constructor builds the labels and a hidden read-only list
 * once; mostrar refills them on each call and records which label, if any, is the folding line. A
 * left click on that label reaches eventFilter, which opens or closes the full list. The texts in
 * completas_ feed both the list and the tooltip, and hayErrores_ picks the colours of the band.
 */
#include "app/panel/BandaDeAvisos.hpp"

#include "app/look/Estilo.hpp"
#include "app/look/Fuentes.hpp"
#include "app/look/Mostrable.hpp"
#include "app/panel/Etiqueta.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tessary::app {

namespace {

constexpr int lineasEnElTooltip = 40;

} // namespace

QString yMas(long long cuantas, Idioma idioma) {
    return desdeUtf8(Textos(idioma).yMas(cuantas));
}

BandaDeAvisos::BandaDeAvisos(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Its names are the same in every language.
    const Textos t(Idioma::en);
    setAccessibleName(desdeUtf8(t.nombreDeLosAvisos));
    capa_ = new QVBoxLayout(this);
    capa_->setContentsMargins(12, 6, 12, 6);
    capa_->setSpacing(3);
    for (int i = 0; i < lineasVisibles; ++i) {
        auto* e = new Etiqueta(this);
        e->setRecorte(Qt::ElideRight);
        // A long message (how to choose a terminal, say) must be readable.
        e->setLineasMaximas(3);
        // An explicit hide keeps the label hidden when the band itself is shown; mostrar shows the
        // ones it fills.
        e->hide();
        capa_->addWidget(e);
        etiquetas_.push_back(e);
    }
    todas_ = new QPlainTextEdit(this);
    todas_->setReadOnly(true);
    // Clicking or scrolling the list leaves the keyboard focus where it was.
    todas_->setFocusPolicy(Qt::NoFocus);
    todas_->setFrameShape(QFrame::NoFrame);
    todas_->setLineWrapMode(QPlainTextEdit::NoWrap);
    todas_->setMaximumHeight(170);
    todas_->setFont(fuenteFija(11));
    todas_->setAccessibleName(desdeUtf8(t.nombreDeTodosLosAvisos));
    QPalette paleta = todas_->palette();
    // The base and the viewport both stay unpainted, so the tint drawn by paintEvent shows behind
    // the text.
    paleta.setColor(QPalette::Base, Qt::transparent);
    paleta.setColor(QPalette::Text, Estilo::error());
    todas_->setPalette(paleta);
    todas_->viewport()->setAutoFillBackground(false);
    todas_->hide();
    capa_->addWidget(todas_);
    hide();
}

void BandaDeAvisos::mostrar(const std::optional<std::string>& aviso,
                            const std::vector<std::string>& errores, Idioma idioma,
                            std::size_t finales) {
    completas_.clear();
    hayErrores_ = !errores.empty();
    struct Linea {
        QString texto;
        bool esError;
    };
    // Messages quote file names and texts read from files.
    std::vector<Linea> todas;
    if (aviso) {
        todas.push_back({mostrable(*aviso), false});
    }
    for (const auto& e : errores) {
        todas.push_back({mostrable(e), true});
    }
    if (todas.empty()) {
        desplegar(false);
        hide();
        return;
    }
    for (const auto& l : todas) {
        completas_ << l.texto;
    }
    // Folding: the notice and the last `finales` errors stay; the first of the
    // rest fill what is left, and the others become "… and N more".
    const bool sobran = int(todas.size()) > lineasVisibles;
    // Capped by the number of errors, so the notice is never counted among the final lines.
    const int fijasAlFinal = int(std::min(finales, errores.size()));
    // One label is set aside for the "more" line, and a notice keeps its place even if the final
    // errors would take the rest. If lineasVisibles were 5, a notice and 8 errors with finales 1
    // would give 3 direct lines, then "5 more", then the last error.
    const int directas =
        sobran ? std::max(aviso ? 1 : 0, lineasVisibles - 1 - fijasAlFinal) : int(todas.size());
    const int primeraFinal = int(todas.size()) - fijasAlFinal;
    // Only meaningful when sobran is true; otherwise directas already covers every message, the
    // final ones included, and this count is not used.
    const int plegadas = primeraFinal - directas;
    QStringList consejo = completas_.mid(0, lineasEnElTooltip);
    if (completas_.size() > lineasEnElTooltip) {
        consejo << yMas(completas_.size() - lineasEnElTooltip, idioma);
    }
    // Cleared first, so that a label which was the "more" line in an earlier call no longer
    // answers clicks.
    mas_ = nullptr;
    for (int i = 0; i < lineasVisibles; ++i) {
        Etiqueta* e = etiquetas_[std::size_t(i)];
        // The line of `todas` this label shows, if any.
        int cual = -1;
        if (i < directas) {
            cual = i;
        } else if (sobran && i > directas && i - directas - 1 < fijasAlFinal) {
            // Label `directas` belongs to the "more" line, so the final errors start one label
            // after it.
            cual = primeraFinal + (i - directas - 1);
        }
        if (cual >= 0) {
            const Linea& l = todas[std::size_t(cual)];
            e->setText(l.texto);
            e->setFont(fuenteFija(11, l.esError ? QFont::Medium : QFont::Normal));
            e->setColor(l.esError ? Estilo::error() : Estilo::texto());
            e->setAccessibleDescription(l.esError ? QStringLiteral("error")
                                                  : QStringLiteral("notice"));
            e->setToolTip(l.texto);
            e->setCursor(Qt::ArrowCursor);
            e->removeEventFilter(this);
            e->show();
        } else if (i == directas && sobran) {
            e->setText(yMas(plegadas, idioma));
            e->setFont(fuenteFija(11, QFont::Medium));
            e->setColor(hayErrores_ ? Estilo::error() : Estilo::texto());
            e->setAccessibleDescription(QStringLiteral("more"));
            e->setToolTip(consejo.join(QLatin1Char('\n')));
            e->setCursor(Qt::PointingHandCursor);
            e->installEventFilter(this);
            e->show();
            mas_ = e;
        } else {
            e->hide();
        }
    }
    if (todas_->isVisible()) {
        todas_->setPlainText(completas_.join(QLatin1Char('\n')));
    }
    // With everything in the labels there is no "more" line left to click, so an open list is
    // closed here.
    if (!sobran) {
        desplegar(false);
    }
    show();
    update();
}

QStringList BandaDeAvisos::lineas() const {
    QStringList r;
    for (const Etiqueta* e : etiquetas_) {
        // isHidden looks at the label's own state, so the lines are reported even while the band's
        // window is not on screen. The "more" line is included.
        if (!e->isHidden()) {
            r << e->text();
        }
    }
    return r;
}

bool BandaDeAvisos::desplegada() const {
    return !todas_->isHidden();
}

void BandaDeAvisos::desplegar(bool si) {
    if (si) {
        // Filled before it is shown, since mostrar does not refresh the text of a closed list.
        todas_->setPlainText(completas_.join(QLatin1Char('\n')));
    }
    todas_->setVisible(si);
}

bool BandaDeAvisos::eventFilter(QObject* objeto, QEvent* evento) {
    // The type is checked before the cast to QMouseEvent. Returning true ends the event here, so
    // the label does not handle the release as well.
    if (objeto == mas_ && evento->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) {
        desplegar(!desplegada());
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

void BandaDeAvisos::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fondo = hayErrores_ ? Estilo::error() : Estilo::acento();
    // Only the background is faint; the 2-pixel stripe on the left keeps the full colour.
    fondo.setAlphaF(hayErrores_ ? 0.10f : 0.07f);
    p.fillRect(rect(), fondo);
    p.fillRect(QRect(0, 0, 2, height()), hayErrores_ ? Estilo::error() : Estilo::acento());
}

} // namespace tessary::app
