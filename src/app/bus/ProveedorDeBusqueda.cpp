/*
 * Answers GNOME Shell's search calls with session ids, and later turns those ids into the texts to
 * show or the session to open. Both result-set calls go through ids, which keeps the order given
 * by resultados_. When a refresh is under way and there are no sessions yet, esperarLaLista takes
 * over the call and replies once the model signals a change. Each id that comes back is looked up
 * again, since the list may have changed between calls.
 */
#include "app/bus/ProveedorDeBusqueda.hpp"

#include "app/Identidad.hpp"

#include <QDBusConnection>
#include <QDBusMetaType>

namespace tessary::app {

void registrarTiposDeBusqueda() {
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

ProveedorDeBusqueda::ProveedorDeBusqueda(const ModeloDeVista& modelo, AccionesDeBusqueda acciones,
                                         QObject* parent)
    : QObject(parent), resultados_(modelo), acciones_(std::move(acciones)) {}

QStringList ProveedorDeBusqueda::ids(const QStringList& palabras) const {
    QStringList r;
    for (const Session* s : resultados_.buscar(palabras)) {
        r << QString::fromStdString(s->id());
    }
    return r;
}

// Returns true when it has taken charge of the reply, and the caller's return value then goes
// nowhere. A direct call has no message to answer later, and without a refresh there would be no
// signal to wait for.
bool ProveedorDeBusqueda::esperarLaLista(const QStringList& terms, const QStringList* previos) {
    const ModeloDeVista& m = resultados_.modelo();
    if (!calledFromDBus() || !m.refrescando() || !m.resultado().sesiones.empty()) {
        return false;
    }
    // The message and the connection belong to the call in progress, so they are copied now for
    // the lambda.
    setDelayedReply(true);
    const QDBusMessage llamada = message();
    const QDBusConnection bus = connection();
    const QStringList antes = previos ? *previos : QStringList();
    // A null previos means an initial search, left unfiltered, while an empty list means a
    // subsearch, which then finds nothing. The copy alone could not tell them apart.
    const bool sub = previos != nullptr;
    // The single shot gives each message one reply, however many refreshes follow. With this as
    // context, the connection ends if the provider is destroyed.
    connect(
        &m, &ModeloDeVista::refrescandoCambiado, this,
        [this, llamada, bus, terms, antes, sub] {
            QStringList r = ids(terms);
            if (sub) {
                r.erase(std::remove_if(r.begin(), r.end(),
                                       [&](const QString& id) { return !antes.contains(id); }),
                        r.end());
            }
            bus.send(llamada.createReply(QVariant(r)));
        },
        Qt::SingleShotConnection);
    return true;
}

QStringList ProveedorDeBusqueda::GetInitialResultSet(const QStringList& terms) {
    if (esperarLaLista(terms, nullptr)) {
        return {};
    }
    return ids(terms);
}

QStringList ProveedorDeBusqueda::GetSubsearchResultSet(const QStringList& previous_results,
                                                       const QStringList& terms) {
    if (esperarLaLista(terms, &previous_results)) {
        return {};
    }
    // Searches afresh and keeps what was there before, in the new order: with a, b, c before and
    // d, b, a found now, the answer is b, a.
    QStringList r = ids(terms);
    r.erase(std::remove_if(r.begin(), r.end(),
                           [&](const QString& id) { return !previous_results.contains(id); }),
            r.end());
    return r;
}

// Ids without a session are left out, so the answer can be shorter than the request; the rest keep
// its order.
QList<QVariantMap> ProveedorDeBusqueda::GetResultMetas(const QStringList& identifiers) {
    QList<QVariantMap> r;
    for (const QString& id : identifiers) {
        const Session* s = resultados_.modelo().sesionConId(id.toStdString());
        if (s == nullptr) {
            continue; // not one of ours (any more)
        }
        QVariantMap meta;
        meta.insert(QStringLiteral("id"), id);
        meta.insert(QStringLiteral("name"), ResultadosDeBusqueda::nombre(*s));
        meta.insert(QStringLiteral("description"), resultados_.descripcion(*s));
        // The installed application icon: the brand glyph.
        meta.insert(QStringLiteral("gicon"), idDeAplicacion());
        if (s->sessionId) {
            meta.insert(QStringLiteral("clipboardText"), QString::fromStdString(*s->sessionId));
        }
        r << meta;
    }
    return r;
}

void ProveedorDeBusqueda::ActivateResult(const QString& identifier, const QStringList&, uint) {
    const std::string id = identifier.toStdString();
    if (resultados_.modelo().sesionConId(id) != nullptr) {
        acciones_.abrir(id);
    }
}

// The words reach the panel as one text: "foo" and "bar" arrive as "foo bar".
void ProveedorDeBusqueda::LaunchSearch(const QStringList& terms, uint) {
    acciones_.buscarEnElPanel(terms.join(QLatin1Char(' ')).toStdString());
}

} // namespace tessary::app
