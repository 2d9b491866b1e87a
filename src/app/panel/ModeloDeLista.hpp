#pragma once
// The panel's visible sessions as a Qt list model: one row per visible
// session, in list order, following the panel model's query and selection.

#include "app/panel/ModeloDeVista.hpp"
#include "app/platform/Reloj.hpp"

#include <QAbstractListModel>

#include <optional>

namespace tessary::app {

class ModeloDeLista : public QAbstractListModel {
    Q_OBJECT

public:
    ModeloDeLista(ModeloDeVista& modelo, Reloj reloj, QObject* parent = nullptr);

    int rowCount(const QModelIndex& padre = {}) const override;
    // DisplayRole: the title as shown; ToolTipRole: the title's tooltip;
    // AccessibleTextRole: title, directory, last activity, prompts and state,
    // then where the query matched.
    QVariant data(const QModelIndex& indice, int rol) const override;

    const ModeloDeVista& modelo() const { return modelo_; }
    const Session& sesion(int fila) const { return modelo_.visible(std::size_t(fila)); }
    bool porPromptAnterior(int fila) const { return modelo_.porPromptAnterior(std::size_t(fila)); }
    const std::optional<std::string>& promptCoincidente(int fila) const {
        return modelo_.promptCoincidente(std::size_t(fila));
    }
    // The selected session's row, kept up to date (rows ask it while laying out).
    std::optional<int> filaSeleccionada() const { return filaSeleccionada_; }
    Instante ahora() const { return reloj_(); }

signals:
    // The selection moved from one row to another (either may be none), with the
    // same rows listed; after a reset only the reset is signalled.
    void seleccionMovida(std::optional<int> antes, std::optional<int> despues);
    // The row's matched prompt was read: its accessible text changed
    // (dataChanged comes first), and the selected row may change its height.
    void promptLlegado(int fila);

private:
    // "matches in the title, the id; in an earlier prompt: …", or empty without a query.
    QString dondeCoincide(int fila, const Textos& t) const;
    void alCambiarVisibles();
    void alCambiarSeleccion();
    void redibujarTodas();

    ModeloDeVista& modelo_;
    Reloj reloj_;
    std::optional<int> filaSeleccionada_;
};

// The row's title as shown: "~ " before a title made from the first prompt.
QString tituloMostrado(const Session& sesion);
// The row's path line: the home-shortened directory, then " · active" or
// " · working" or " · needs you" for a running session.
QString lineaDeRuta(const Session& sesion, const Textos& t, const std::string& home);
// "12 prompts", or empty without a count.
QString conteoDePrompts(const Session& sesion, const Textos& t);

} // namespace tessary::app
