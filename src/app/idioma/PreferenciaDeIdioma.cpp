/*
 * Holds the interface language and keeps it in step with the stored preference. elegir writes a
 * choice and applies it, releer takes up a change made in the store, and both announce it through
 * setIdioma.
 */
#include "app/idioma/PreferenciaDeIdioma.hpp"

#include <utility>

namespace tessary::app {

namespace {

// Only the exact text "es" gives Spanish; a missing value or another one, such as "fr", gives
// English.
Idioma idiomaDe(const std::optional<std::string>& almacenado) {
    return almacenado && *almacenado == "es" ? Idioma::es : Idioma::en;
}

std::shared_ptr<AlmacenDePreferencias> almacenDelUsuario() {
    auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
    if (!ruta) {
        return std::make_shared<PreferenciasEnMemoria>();
    }
    return std::make_shared<PreferenciasEnArchivo>(std::move(*ruta));
}

} // namespace

PreferenciaDeIdioma& PreferenciaDeIdioma::compartida() {
    static PreferenciaDeIdioma unica(almacenDelUsuario());
    return unica;
}

// Each initializer uses the member before it, so the class must declare defaults_, almacenado_ and
// idioma_ in that order.
PreferenciaDeIdioma::PreferenciaDeIdioma(std::shared_ptr<AlmacenDePreferencias> defaults,
                                         QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)), almacenado_(defaults_->texto(claveIdioma)),
      idioma_(idiomaDe(almacenado_)) {}

void PreferenciaDeIdioma::setIdioma(Idioma idioma) {
    if (idioma == idioma_) {
        return;
    }
    idioma_ = idioma;
    emit idiomaCambiado(idioma_);
}

std::expected<void, std::string> PreferenciaDeIdioma::elegir(Idioma idioma) {
    if (idioma == idioma_) {
        return {};
    }
    std::string valor(rawValue(idioma));
    auto guardado = defaults_->escribir(claveIdioma, valor);
    if (guardado) {
        almacenado_ = std::move(valor);
    }
    // The language changes even when writing fails. almacenado_ then keeps the old text, so releer
    // sees no change in the store and does not undo the choice.
    setIdioma(idioma);
    return guardado;
}

void PreferenciaDeIdioma::releer() {
    auto almacenado = defaults_->texto(claveIdioma);
    if (almacenado == almacenado_) {
        return;
    }
    almacenado_ = std::move(almacenado);
    setIdioma(idiomaDe(almacenado_));
}

} // namespace tessary::app
