/*
 * Turns changes in the model's session list into notifications by comparing the ids that wait now
 * with those that waited at the previous change. The end of the first refresh sets that baseline
 * silently. From then on each result change replaces it, and ids new to it are notified unless the
 * setting or the per-session interval holds them back.
 */
#include "app/AvisosDeEspera.hpp"

#include "app/Espera.hpp"
#include "app/look/Mostrable.hpp"
#include "core/platform/Hogar.hpp"
#include "core/text/Presentacion.hpp"

namespace tessary::app {

AvisosDeEspera::AvisosDeEspera(ModeloDeVista& modelo, AlmacenDePreferencias& preferencias,
                               Enviar enviar, Reloj reloj, QObject* parent)
    : QObject(parent), modelo_(modelo), preferencias_(preferencias), enviar_(std::move(enviar)),
      reloj_(std::move(reloj)) {
    connect(&modelo_, &ModeloDeVista::resultadoCambiado, this, &AvisosDeEspera::alCambiar);
    connect(&modelo_, &ModeloDeVista::refrescandoCambiado, this,
            &AvisosDeEspera::alTerminarRefresco);
}

void AvisosDeEspera::alTerminarRefresco() {
    if (conBase_ || modelo_.refrescando()) {
        return;
    }
    // The first list read: what waits already was waiting before Tessary looked.
    conBase_ = true;
    for (const Session* s : queEsperan(modelo_.resultado().sesiones)) {
        esperaban_.insert(s->id());
    }
}

void AvisosDeEspera::alCambiar() {
    if (!conBase_) {
        return; // the first list is still being published
    }
    std::set<std::string> ahora;
    // These point into the model's list, which must stay unchanged until the sending loop ends.
    std::vector<const Session*> nuevas;
    for (const Session* s : queEsperan(modelo_.resultado().sesiones)) {
        std::string id = s->id();
        if (!esperaban_.contains(id)) {
            nuevas.push_back(s);
        }
        ahora.insert(std::move(id));
    }
    // Replaced before the setting is checked, so turning notifications on later does not announce
    // sessions already waiting.
    esperaban_ = std::move(ahora);
    if (nuevas.empty() || !avisarEspera(preferencias_)) {
        return;
    }
    const auto t = reloj_();
    const Textos textos = modelo_.idioma().textos();
    static const std::string home = directorioPersonal();
    for (const Session* s : nuevas) {
        const std::string id = s->id();
        const auto u = ultimo_.find(id);
        // Waiting again 30 s after its last notification, a session is skipped; at exactly 60 s it
        // is notified.
        if (u != ultimo_.end() && t - u->second < intervalo) {
            continue;
        }
        ultimo_[id] = t;
        const QString resumen = QString::fromStdString(textos.necesitaTitulo("\x01"))
                                    .replace(QLatin1Char('\x01'), tituloCorto(*s));
        enviar_(resumen, mostrable(texto::abreviar(s->cwd, home)), id);
    }
}

} // namespace tessary::app
