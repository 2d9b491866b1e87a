#pragma once
// org.gnome.Shell.SearchProvider2: Tessary's sessions in GNOME Shell's search.
// Result ids are the sessions' ids; one that comes back is looked up among the
// current sessions, and anything else is ignored.

#include "app/bus/ResultadosDeBusqueda.hpp"

#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QVariantMap>

namespace tessary::app {

class ProveedorDeBusqueda : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")

public:
    ProveedorDeBusqueda(const ModeloDeVista& modelo, AccionesDeBusqueda acciones,
                        QObject* parent = nullptr);

public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previous_results,
                                      const QStringList& terms);
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

private:
    QStringList ids(const QStringList& palabras) const;
    // Before the first list is read (tessary just started by the search),
    // the answer waits for it.
    bool esperarLaLista(const QStringList& terms, const QStringList* previos);

    ResultadosDeBusqueda resultados_;
    AccionesDeBusqueda acciones_;
};

// Registers the D-Bus types the search interfaces use; once, before serving.
void registrarTiposDeBusqueda();

} // namespace tessary::app
