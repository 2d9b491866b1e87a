#pragma once
// When a listed session starts waiting for the user, one notification: its
// title and " needs you", and its directory. Not for sessions already waiting
// when the list was first read, at most one per session per minute, and only
// while the setting (tessary.avisarEspera, on by default) allows it.

#include "app/panel/ModeloDeVista.hpp"
#include "core/platform/Preferencias.hpp"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace tessary::app {

class AvisosDeEspera : public QObject {
    Q_OBJECT

public:
    using Reloj = std::function<std::chrono::steady_clock::time_point()>;
    // Sends one notification: summary, body, and the session's id for its click.
    using Enviar = std::function<void(const QString&, const QString&, const std::string&)>;

    static constexpr std::chrono::seconds intervalo{60};

    AvisosDeEspera(ModeloDeVista& modelo, AlmacenDePreferencias& preferencias, Enviar enviar,
                   Reloj reloj = &std::chrono::steady_clock::now, QObject* parent = nullptr);

private:
    void alCambiar();
    void alTerminarRefresco();

    ModeloDeVista& modelo_;
    AlmacenDePreferencias& preferencias_;
    Enviar enviar_;
    Reloj reloj_;
    bool conBase_ = false;
    std::set<std::string> esperaban_;
    std::map<std::string, std::chrono::steady_clock::time_point> ultimo_;
};

} // namespace tessary::app
