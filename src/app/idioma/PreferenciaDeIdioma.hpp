#pragma once
// The interface language: one observable value for the whole application, kept
// in the same preferences store that `tessary-cli defaults` reads and writes.

#include "core/i18n/Textos.hpp"
#include "core/platform/Preferencias.hpp"

#include <QObject>

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace tessary::app {

class PreferenciaDeIdioma : public QObject {
    Q_OBJECT

public:
    // The one shared preference, over the user's preferences file (in memory only
    // when no home directory can be found). Created on first use, kept until exit.
    static PreferenciaDeIdioma& compartida();

    // Reads the stored language: "es" exactly is Spanish, anything else English.
    // Writes nothing.
    explicit PreferenciaDeIdioma(std::shared_ptr<AlmacenDePreferencias> defaults,
                                 QObject* parent = nullptr);

    Idioma idioma() const { return idioma_; }
    // For this run only: the preference is not written.
    void setIdioma(Idioma idioma);
    // The user's choice: assigns and stores it; choosing the current language
    // does nothing. A store that cannot be written still changes the language
    // for this run, and the error says why it was not stored.
    std::expected<void, std::string> elegir(Idioma idioma);

    // Follows a change made to the store from outside (`tessary-cli defaults
    // write`): when the stored value differs from the one last read or written,
    // the language becomes the stored one. A run-only assignment survives as long
    // as the store is not changed.
    void releer();

    // The texts of the current language, built now.
    Textos textos() const { return Textos(idioma_); }

    AlmacenDePreferencias& defaults() const { return *defaults_; }

signals:
    void idiomaCambiado(tessary::Idioma idioma);

private:
    std::shared_ptr<AlmacenDePreferencias> defaults_;
    // The stored raw value as last seen; none when the key is absent.
    std::optional<std::string> almacenado_;
    Idioma idioma_ = Idioma::en;
};

} // namespace tessary::app
