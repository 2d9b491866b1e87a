/*
 * Presents the sessions listed by ModeloDeVista as rows of a Qt model and translates its signals
 * into model signals. No row is stored: sessions are looked up and their texts built when asked
 * for. Only the selected row's number is kept here, so that a move can be told with both its old
 * and its new row. A new list becomes a reset, while new query words, live states or language
 * become one dataChanged over the rows.
 */
#include "app/panel/ModeloDeLista.hpp"

#include "app/look/Mostrable.hpp"

#include "core/platform/Hogar.hpp"
#include "core/remote/Destino.hpp"
#include "core/text/Plegado.hpp"
#include "core/text/Presentacion.hpp"
#include "core/text/Resaltado.hpp"
#include "core/text/UnaLinea.hpp"

#include <algorithm>

namespace tessary::app {

namespace {

// Read on the first call and kept until the process ends.
const std::string& home() {
    static const std::string h = directorioPersonal();
    return h;
}

} // namespace

QString tituloMostrado(const Session& sesion) {
    const QString titulo = mostrable(sesion.titulo);
    return sesion.tituloOrigen == TitleSource::derivedFromFirstPrompt
               ? QStringLiteral("~ ") + titulo
               : titulo;
}

QString lineaDeRuta(const Session& sesion, const Textos& t, const std::string& homeDir) {
    // Another machine's session names it before the directory.
    QString linea = mostrable(remoto::directorioMostrado(sesion, homeDir));
    // Any other state, such as LiveState::dead, adds nothing to the directory.
    if (sesion.liveState == LiveState::idle) {
        linea += QStringLiteral(" \u00B7 ") + mostrable(t.activa);
    } else if (sesion.liveState == LiveState::busy) {
        linea += QStringLiteral(" \u00B7 ") + mostrable(t.procesando);
    } else if (sesion.liveState == LiveState::waiting) {
        linea += QStringLiteral(" \u00B7 ") + mostrable(t.teNecesita);
    }
    return linea;
}

QString conteoDePrompts(const Session& sesion, const Textos& t) {
    // Tests whether a count is known, not its value: a known count of 0 still gets its text.
    if (!sesion.conteoPrompts) {
        return {};
    }
    return QString::fromStdString(t.conteoDePrompts(*sesion.conteoPrompts));
}

ModeloDeLista::ModeloDeLista(ModeloDeVista& modelo, Reloj reloj, QObject* parent)
    : QAbstractListModel(parent), modelo_(modelo), reloj_(std::move(reloj)) {
    connect(&modelo_, &ModeloDeVista::visiblesCambiados, this, &ModeloDeLista::alCambiarVisibles);
    connect(&modelo_, &ModeloDeVista::seleccionCambiada, this, &ModeloDeLista::alCambiarSeleccion);
    // The rows' texts stay, their emphasis changes: repainted, not laid out again.
    connect(&modelo_, &ModeloDeVista::palabrasCambiadas, this, &ModeloDeLista::redibujarTodas);
    connect(&modelo_, &ModeloDeVista::estadosVivosCambiados, this, &ModeloDeLista::redibujarTodas);
    connect(&modelo_.idioma(), &PreferenciaDeIdioma::idiomaCambiado, this,
            &ModeloDeLista::redibujarTodas);
    connect(&modelo_, &ModeloDeVista::promptLeido, this, [this](std::size_t f) {
        const int fila = int(f);
        // Guards against a row beyond the current list, which has no index to announce.
        if (fila < rowCount()) {
            // Its accessible text says the prompt too.
            emit dataChanged(index(fila), index(fila), {Qt::AccessibleTextRole});
            emit promptLlegado(fila);
        }
    });
    // A selection made before the connections above sent no signal here, so it is read directly.
    const auto fila = modelo_.filaSeleccionada();
    filaSeleccionada_ = fila ? std::optional<int>(int(*fila)) : std::nullopt;
}

int ModeloDeLista::rowCount(const QModelIndex& padre) const {
    // Rows have no children: Qt asks this with a valid parent too, and a flat list must answer 0.
    return padre.isValid() ? 0 : int(modelo_.cuantasVisibles());
}

QVariant ModeloDeLista::data(const QModelIndex& indice, int rol) const {
    // Must come before sesion(), which indexes the visible list without checking bounds.
    if (!indice.isValid() || indice.row() < 0 || indice.row() >= rowCount()) {
        return {};
    }
    const Session& s = sesion(indice.row());
    switch (rol) {
    case Qt::DisplayRole:
        return tituloMostrado(s);
    case Qt::ToolTipRole: {
        // Fetched on each request, so after a language change the next request gets the new texts.
        const Textos t = modelo_.idioma().textos();
        // A derived title gets an explanation of where it came from instead of the title itself.
        QString tip = s.tituloOrigen == TitleSource::derivedFromFirstPrompt
                          ? mostrable(t.tituloDerivado)
                          : mostrable(s.titulo);
        if (s.liveState == LiveState::waiting) {
            tip += QLatin1Char('\n') + mostrable(t.esperaExplicada);
        }
        return tip;
    }
    case Qt::AccessibleTextRole: {
        const Textos t = modelo_.idioma().textos();
        // Parts are joined by commas and the match follows a semicolon, as in "title, directory,
        // last activity, 12 prompts, active; matches in the title". The title goes without its "~
        // " mark, and the activity is relative to the clock at the time of the call.
        QStringList partes{mostrable(s.titulo), mostrable(remoto::directorioMostrado(s, home())),
                           mostrable(texto::relativo(s.ultimaActividad, reloj_(), t.ahora))};
        if (s.conteoPrompts) {
            partes << conteoDePrompts(s, t);
        }
        if (s.liveState == LiveState::idle) {
            partes << mostrable(t.activa);
        } else if (s.liveState == LiveState::busy) {
            partes << mostrable(t.procesando);
        } else if (s.liveState == LiveState::waiting) {
            partes << mostrable(t.teNecesita);
        }
        QString texto = partes.join(QStringLiteral(", "));
        const QString donde = dondeCoincide(indice.row(), t);
        if (!donde.isEmpty()) {
            texto += QStringLiteral("; ") + donde;
        }
        return texto;
    }
    default:
        return {};
    }
}

QString ModeloDeLista::dondeCoincide(int fila, const Textos& t) const {
    const auto& palabras = modelo_.palabras();
    if (palabras.empty()) {
        return {};
    }
    const Session& s = sesion(fila);
    // One matching span is enough for a place to count, so a row may name several places.
    const auto tiene = [&](std::string_view texto) {
        return !texto::tramosCoincidentes(texto, palabras).empty();
    };
    QStringList lugares;
    if (tiene(s.titulo)) {
        lugares << mostrable(t.enElTitulo);
    }
    // Tested in full and shortened, since a word may occur in just one of the two forms.
    if (tiene(s.cwd) || tiene(texto::abreviar(s.cwd, home()))) {
        lugares << mostrable(t.enElDirectorio);
    }
    if (s.ultimoPrompt && tiene(*s.ultimoPrompt)) {
        lugares << mostrable(t.enElUltimoPrompt);
    }
    texto::Plegador plegador;
    const std::string id = plegador.plegar(s.sessionId.value_or(""));
    // Only the start of the id counts: for "3f2a91" the word "3f2" matches and "2a9" does not. A
    // missing id is compared as empty text.
    if (std::any_of(palabras.begin(), palabras.end(),
                    [&](const std::string& p) { return id.starts_with(p); })) {
        lugares << mostrable(t.enElId);
    }
    QStringList partes;
    if (!lugares.isEmpty()) {
        partes << mostrable(t.coincideEn) + QLatin1Char(' ') + lugares.join(QStringLiteral(", "));
    }
    // Asking for the prompt may start a background read. While there is no text the label stands
    // alone; the dataChanged sent on promptLeido then tells views to ask again.
    if (porPromptAnterior(fila)) {
        partes << mostrable(t.enUnPromptAnterior) + QLatin1Char(' ') +
                      mostrable(texto::unaLinea(promptCoincidente(fila).value_or("")));
    }
    return partes.join(QStringLiteral("; "));
}

void ModeloDeLista::alCambiarVisibles() {
    beginResetModel();
    const auto fila = modelo_.filaSeleccionada();
    // Updated before endResetModel, because slots run by modelReset, such as
    // ListaDeSesiones::sincronizarSeleccion, read it.
    filaSeleccionada_ = fila ? std::optional<int>(int(*fila)) : std::nullopt;
    endResetModel();
}

void ModeloDeLista::alCambiarSeleccion() {
    const auto fila = modelo_.filaSeleccionada();
    const std::optional<int> nueva = fila ? std::optional<int>(int(*fila)) : std::nullopt;
    // Different selected ids can give the same result, for instance none when neither session is
    // listed.
    if (nueva == filaSeleccionada_) {
        return;
    }
    const std::optional<int> antes = filaSeleccionada_;
    // Stored before any signal goes out, as the receivers ask filaSeleccionada() for the new row.
    // Moving from 2 to 3 announces rows 2 and 3 as changed, then seleccionMovida(2, 3).
    filaSeleccionada_ = nueva;
    for (const auto& f : {antes, nueva}) {
        if (f && *f < rowCount()) {
            emit dataChanged(index(*f), index(*f));
        }
    }
    emit seleccionMovida(antes, nueva);
}

void ModeloDeLista::redibujarTodas() {
    // With no rows, the last index would be row -1, which is not valid.
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1));
    }
}

} // namespace tessary::app
