/*
 * Checks how the language preference reads, changes and stores its value. Most tests put a value
 * straight into an in-memory store, build the preference over a wrapper that counts writes, then
 * compare three things: the current language, the change signals and the write count. Choosing a
 * language writes it to the store, assigning one does not, and re-reading picks up changes made
 * behind the preference's back. The last test leaves the fake store aside and uses the shared
 * instance with the real file at the default path, so it does write to disk.
 */
#include "app/idioma/PreferenciaDeIdioma.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::app {
namespace {

// Counts the writes, so that "writes nothing" can be seen.
class AlmacenContado final : public AlmacenDePreferencias {
public:
    // Reads pass through uncounted; only changes to the store matter to these tests.
    std::optional<ValorDePreferencia> leer(std::string_view clave) const override {
        return memoria.leer(clave);
    }
    std::expected<void, std::string> escribir(std::string_view clave,
                                              ValorDePreferencia valor) override {
        // Counted before forwarding, so an attempt counts even if the store refuses it.
        ++escrituras;
        return memoria.escribir(clave, std::move(valor));
    }
    std::expected<void, std::string> borrar(std::string_view clave) override {
        // A removal changes the store as well, so it counts as a write.
        ++escrituras;
        return memoria.borrar(clave);
    }

    // Public so that a test can go around the counter: values put here directly, as a seed or an
    // outside change, leave `escrituras` at 0.
    PreferenciasEnMemoria memoria;
    int escrituras = 0;
};

// With nullopt the key stays absent, which is a different case from a stored empty string; the
// first test covers both.
std::shared_ptr<AlmacenContado> almacenCon(std::optional<ValorDePreferencia> valor) {
    auto a = std::make_shared<AlmacenContado>();
    if (valor) {
        (void)a->memoria.escribir(claveIdioma, *valor);
    }
    return a;
}

TEST(PreferenciaDeIdioma, ReadsOnlyAnExactEsAsSpanish) {
    struct Caso {
        std::optional<ValorDePreferencia> almacenado;
        Idioma esperado;
    };
    // Neither case nor surrounding blanks are forgiven: "ES", " es" and "es\n" all give English,
    // as do an absent key and a value that is not a string.
    const Caso casos[] = {
        {std::nullopt, Idioma::en},
        {ValorDePreferencia(std::string("es")), Idioma::es},
        {ValorDePreferencia(std::string("en")), Idioma::en},
        {ValorDePreferencia(std::string("ES")), Idioma::en},
        {ValorDePreferencia(std::string(" es")), Idioma::en},
        {ValorDePreferencia(std::string("es\n")), Idioma::en},
        {ValorDePreferencia(std::string("fr")), Idioma::en},
        {ValorDePreferencia(std::string("")), Idioma::en},
        {ValorDePreferencia(true), Idioma::en},
    };
    for (const auto& c : casos) {
        auto almacen = almacenCon(c.almacenado);
        const PreferenciaDeIdioma p(almacen);
        EXPECT_EQ(p.idioma(), c.esperado);
        // The texts must be in the same language as the preference from construction on, not only
        // after a change.
        EXPECT_EQ(p.textos().idioma, c.esperado);
        EXPECT_EQ(almacen->escrituras, 0) << "construction writes nothing";
    }
}

TEST(PreferenciaDeIdioma, ChoosingWritesAndNotifiesOnlyOnAChange) {
    auto almacen = almacenCon(ValorDePreferencia(std::string("es")));
    PreferenciaDeIdioma p(almacen);
    QSignalSpy cambios(&p, &PreferenciaDeIdioma::idiomaCambiado);

    // The stored language is already Spanish, so this choice must cause neither a signal nor a
    // write.
    p.elegir(Idioma::es);
    EXPECT_EQ(cambios.count(), 0);
    EXPECT_EQ(almacen->escrituras, 0);

    p.elegir(Idioma::en);
    EXPECT_EQ(p.idioma(), Idioma::en);
    ASSERT_EQ(cambios.count(), 1);
    // The signal's first argument is the new language, not the old one.
    EXPECT_EQ(cambios.at(0).at(0).value<Idioma>(), Idioma::en);
    EXPECT_EQ(almacen->memoria.texto(claveIdioma), "en");
    EXPECT_EQ(almacen->escrituras, 1);
}

TEST(PreferenciaDeIdioma, AssigningLastsForThisRunOnly) {
    auto almacen = almacenCon(std::nullopt);
    PreferenciaDeIdioma p(almacen);
    QSignalSpy cambios(&p, &PreferenciaDeIdioma::idiomaCambiado);
    p.setIdioma(Idioma::es);
    // The second assignment repeats the first, so the signal count below stays at 1.
    p.setIdioma(Idioma::es);
    EXPECT_EQ(cambios.count(), 1);
    EXPECT_EQ(almacen->escrituras, 0);
    // A second preference over the same store stands in for a restart: the key was never written,
    // so it starts in English while `p` is still in Spanish.
    EXPECT_EQ(PreferenciaDeIdioma(almacen).idioma(), Idioma::en) << "the next launch";

    // Nothing changed on disk: re-reading keeps the run's language.
    p.releer();
    // Re-reading must not simply copy the store's value over the current one: the absent key would
    // give English here. Only a stored value that has changed may replace the run's language.
    EXPECT_EQ(p.idioma(), Idioma::es);
}

TEST(PreferenciaDeIdioma, FollowsAChangeMadeToTheStoreFromOutside) {
    auto almacen = almacenCon(std::nullopt);
    PreferenciaDeIdioma p(almacen);
    QSignalSpy cambios(&p, &PreferenciaDeIdioma::idiomaCambiado);

    (void)almacen->memoria.escribir(claveIdioma, std::string("es"));
    p.releer();
    EXPECT_EQ(p.idioma(), Idioma::es);
    EXPECT_EQ(cambios.count(), 1);

    (void)almacen->memoria.borrar(claveIdioma);
    p.releer();
    EXPECT_EQ(p.idioma(), Idioma::en);
    // Nothing moved in the store since the last re-read, so the count stays at two: English to
    // Spanish, then back.
    p.releer();
    EXPECT_EQ(cambios.count(), 2);
}

TEST(PreferenciaDeIdioma, TheSharedOneIsTheUsersPreferencesFile) {
    PreferenciaDeIdioma& p = PreferenciaDeIdioma::compartida();
    EXPECT_EQ(&p, &PreferenciaDeIdioma::compartida());

    const auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
    ASSERT_TRUE(ruta.has_value());
    // The opposite of the current language, because choosing the current one would write nothing
    // and leave the file unproven.
    const Idioma otro = p.idioma() == Idioma::es ? Idioma::en : Idioma::es;
    p.elegir(otro);
    // A new object opened on the same path reads the value back, so it checks the file and not the
    // shared instance's memory.
    EXPECT_EQ(PreferenciasEnArchivo(*ruta).texto(claveIdioma), std::string(rawValue(otro)));

    // As `tessary-cli defaults write` does it while the application runs.
    ASSERT_TRUE(PreferenciasEnArchivo(*ruta).escribir(
        claveIdioma, std::string(rawValue(p.idioma() == Idioma::es ? Idioma::en : Idioma::es))));
    p.releer();
    // The outside write stored the opposite of `otro`, so a language still equal to `otro` would
    // mean that the re-read missed it.
    EXPECT_NE(p.idioma(), otro);
}

} // namespace
} // namespace tessary::app
