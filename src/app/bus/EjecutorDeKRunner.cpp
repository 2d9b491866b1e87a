/*
 * Serves KRunner's D-Bus calls from the sessions the view model holds now. Match turns a query
 * into rows that carry a session id and the ids of the actions offered on them, Actions gives
 * those actions their labels and icons, and Run gets both ids back and finds the session again
 * before acting. The stream operators fix how rows and actions travel, and registrarTiposDeKRunner
 * has to run before the first call so that QtDBus can use them.
 */
#include "app/bus/EjecutorDeKRunner.hpp"

#include "app/Identidad.hpp"

#include <QDBusMetaType>

namespace tessary::app {

namespace {

// These ids go out in Actions and in each match's "actions" property, and come back to Run, so the
// three must agree. Unlike the labels, they do not change with the language.
const QString reanudar = QStringLiteral("resume");
const QString copiarId = QStringLiteral("copy-id");
const QString abrirCarpeta = QStringLiteral("open-folder");

} // namespace

// The order of the fields is the wire signature. QtDBus works it out by streaming a value, so a
// field added or moved here must change in the reading operator too.
QDBusArgument& operator<<(QDBusArgument& a, const CoincidenciaDeKRunner& c) {
    a.beginStructure();
    a << c.id << c.texto << c.icono << c.tipo << c.relevancia << c.propiedades;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, CoincidenciaDeKRunner& c) {
    a.beginStructure();
    a >> c.id >> c.texto >> c.icono >> c.tipo >> c.relevancia >> c.propiedades;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const AccionDeKRunner& c) {
    a.beginStructure();
    a << c.id << c.texto << c.icono;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, AccionDeKRunner& c) {
    a.beginStructure();
    a >> c.id >> c.texto >> c.icono;
    a.endStructure();
    return a;
}

// Match and Actions return lists, so the list types need registering as well as their elements,
// whose operators write each entry.
void registrarTiposDeKRunner() {
    qDBusRegisterMetaType<CoincidenciaDeKRunner>();
    qDBusRegisterMetaType<QList<CoincidenciaDeKRunner>>();
    qDBusRegisterMetaType<AccionDeKRunner>();
    qDBusRegisterMetaType<QList<AccionDeKRunner>>();
}

// resultados_ keeps a reference to the model, which must therefore outlive this object.
EjecutorDeKRunner::EjecutorDeKRunner(const ModeloDeVista& modelo, AccionesDeBusqueda acciones,
                                     std::shared_ptr<Portapapeles> portapapeles, AbrirCarpeta abrir,
                                     QObject* parent)
    : QObject(parent), resultados_(modelo), acciones_(std::move(acciones)),
      portapapeles_(std::move(portapapeles)), abrirCarpeta_(std::move(abrir)) {}

QList<CoincidenciaDeKRunner> EjecutorDeKRunner::Match(const QString& query) {
    QList<CoincidenciaDeKRunner> r;
    // Runs of spaces give no empty words, and a blank query gives no words at all, for which
    // buscar returns nothing.
    const auto sesiones = resultados_.buscar(query.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    // With at most five results, i runs from 0 to 4 and the relevance falls from 0.9 to 0.5. A
    // maximum of ten would bring the last one down to zero.
    for (std::size_t i = 0; i < sesiones.size(); ++i) {
        const Session& s = *sesiones[i];
        CoincidenciaDeKRunner c;
        c.id = QString::fromStdString(s.id());
        c.texto = ResultadosDeBusqueda::nombre(s);
        c.icono = idDeAplicacion();
        c.tipo = 30; // a possible match: KRunner ranks it among others
        // The best first, all below an exact match of another runner.
        c.relevancia = 0.9 - 0.1 * double(i);
        c.propiedades.insert(QStringLiteral("subtext"), resultados_.descripcion(s));
        c.propiedades.insert(QStringLiteral("actions"),
                             QStringList{reanudar, copiarId, abrirCarpeta});
        r << c;
    }
    return r;
}

// The labels follow the model's language at the time of the call; ids and icons are the same in
// both languages.
QList<AccionDeKRunner> EjecutorDeKRunner::Actions() {
    const Textos t = resultados_.modelo().idioma().textos();
    const bool es = t.idioma == Idioma::es;
    return {
        {reanudar, es ? QStringLiteral("Reanudar") : QStringLiteral("Resume"),
         QStringLiteral("media-playback-start")},
        {copiarId, es ? QStringLiteral("Copiar id") : QStringLiteral("Copy id"),
         QStringLiteral("edit-copy")},
        {abrirCarpeta, es ? QStringLiteral("Abrir carpeta") : QStringLiteral("Open folder"),
         QStringLiteral("document-open-folder")},
    };
}

void EjecutorDeKRunner::Run(const QString& matchId, const QString& actionId) {
    const std::string id = matchId.toStdString();
    const Session* s = resultados_.modelo().sesionConId(id);
    if (s == nullptr) {
        return; // not one of the current sessions
    }
    // KRunner sends an empty action id when the match itself is chosen, so that case resumes the
    // session.
    if (actionId.isEmpty() || actionId == reanudar) {
        acciones_.abrir(id);
    } else if (actionId == copiarId) {
        // A session without a sessionId puts its directory on the clipboard instead.
        portapapeles_->ponerTexto(s->sessionId ? *s->sessionId : s->cwd);
    } else if (actionId == abrirCarpeta) {
        abrirCarpeta_(s->cwd);
    }
    // Any other action id: ignored.
}

void EjecutorDeKRunner::Teardown() {
    // Nothing is kept between queries.
}

} // namespace tessary::app
