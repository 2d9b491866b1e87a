#pragma once
// What the desktops' search asks of Tessary: the sessions that match some
// words, with the panel's matching, the best first, and how each is shown.
// Shared by the GNOME Shell search provider and the KRunner runner.

#include "app/panel/ModeloDeVista.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace tessary::app {

// What a result may do; given by the shell.
struct AccionesDeBusqueda {
    // Opens the session with this id as Return would; unknown ids are ignored.
    std::function<void(const std::string&)> abrir = [](const std::string&) {};
    // Shows the panel with these words typed.
    std::function<void(const std::string&)> buscarEnElPanel = [](const std::string&) {};
};

class ResultadosDeBusqueda {
public:
    // The desktops show a few results per provider.
    static constexpr std::size_t maximo = 5;

    explicit ResultadosDeBusqueda(const ModeloDeVista& modelo) : modelo_(modelo) {}

    // At most `maximo` sessions matching every word (none without words): the
    // ones whose title holds every word first, then the others, each group in
    // list order (latest activity first).
    std::vector<const Session*> buscar(const QStringList& palabras) const;

    // A session's title, as shown in a list; safe to show, on one line.
    static QString nombre(const Session& s);
    // Its directory with the home as "~", and its live state's word.
    QString descripcion(const Session& s) const;

    const ModeloDeVista& modelo() const { return modelo_; }

private:
    const ModeloDeVista& modelo_;
};

} // namespace tessary::app
