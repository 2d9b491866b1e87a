#pragma once
// org.kde.krunner1: Tessary's sessions in KRunner, with the actions Resume,
// Copy id and Open folder. Each Match is answered from the current list
// alone, so calls may overlap. A match id that comes back is looked up among
// the current sessions, and anything else is ignored.

#include "app/bus/ResultadosDeBusqueda.hpp"
#include "app/platform/Portapapeles.hpp"

#include <QDBusArgument>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessary::app {

// One match as KRunner takes it: (sssida{sv}).
struct CoincidenciaDeKRunner {
    QString id;
    QString texto;
    QString icono;
    int tipo = 0;          // KRunner's match type: 100 exact, 30 possible
    double relevancia = 0; // 0 to 1
    QVariantMap propiedades;
};
// One action: (sss), id, text, icon name.
struct AccionDeKRunner {
    QString id;
    QString texto;
    QString icono;
};

QDBusArgument& operator<<(QDBusArgument& a, const CoincidenciaDeKRunner& c);
const QDBusArgument& operator>>(const QDBusArgument& a, CoincidenciaDeKRunner& c);
QDBusArgument& operator<<(QDBusArgument& a, const AccionDeKRunner& c);
const QDBusArgument& operator>>(const QDBusArgument& a, AccionDeKRunner& c);

class EjecutorDeKRunner : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")

public:
    // Opens a directory in the file manager (no shell involved).
    using AbrirCarpeta = std::function<void(const std::string&)>;

    EjecutorDeKRunner(const ModeloDeVista& modelo, AccionesDeBusqueda acciones,
                      std::shared_ptr<Portapapeles> portapapeles, AbrirCarpeta abrirCarpeta,
                      QObject* parent = nullptr);

public slots:
    QList<tessary::app::CoincidenciaDeKRunner> Match(const QString& query);
    QList<tessary::app::AccionDeKRunner> Actions();
    void Run(const QString& matchId, const QString& actionId);
    void Teardown();

private:
    ResultadosDeBusqueda resultados_;
    AccionesDeBusqueda acciones_;
    std::shared_ptr<Portapapeles> portapapeles_;
    AbrirCarpeta abrirCarpeta_;
};

// Registers the runner's D-Bus types; once, before serving.
void registrarTiposDeKRunner();

} // namespace tessary::app

Q_DECLARE_METATYPE(tessary::app::CoincidenciaDeKRunner)
Q_DECLARE_METATYPE(tessary::app::AccionDeKRunner)
