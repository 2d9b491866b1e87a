/*
 * Checks how the settings model turns its sources (terminal catalogue, stored choice, login item,
 * language) into what the window shows. Most tests build a Sistema, change its fields and call
 * cargar(), because the model reads its sources on loading and not on construction. Toggling the
 * login item acts on the state last read, and both it and loading write the same single failure.
 * The last test swaps the fakes for the real autostart entry and preferences file, so it needs a
 * configuration home of its own and cleans up after itself.
 */
#include "app/settings/ModeloDeAjustes.hpp"

#include "core/Version.hpp"
#include "support/ApoyoDeApertura.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace tessary::app {
namespace {

namespace fs = std::filesystem;
using prueba::TerminalFalsa;

// A login item whose answers the test sets, counting what is asked of it.
class ArranqueFalso final : public ArranqueAlIniciarSesion {
public:
    // Counting inside a const read is why consultas is mutable. The count lets tests prove both
    // that construction reads nothing and that a failed toggle reads again.
    EstadoDeArranque estado() const override {
        ++consultas;
        return actual;
    }
    std::expected<void, std::string> registrar() override {
        ++registros;
        // A failure returns before actual changes, so a later estado() still reports the old
        // state, as a write that did not happen would.
        if (fallo) {
            return std::unexpected(*fallo);
        }
        actual = EstadoDeArranque::activado;
        return {};
    }
    std::expected<void, std::string> desregistrar() override {
        ++bajas;
        // The attempt is counted before it can fail, so bajas counts calls and not successes.
        if (fallo) {
            return std::unexpected(*fallo);
        }
        actual = EstadoDeArranque::noRegistrado;
        return {};
    }

    EstadoDeArranque actual = EstadoDeArranque::noRegistrado;
    std::optional<std::string> fallo;
    mutable int consultas = 0;
    int registros = 0;
    int bajas = 0;
};

// Three terminals, the installed ones and the system's handler set by the test.
struct Sistema {
    // The terminals point at this set and the callbacks read the other fields when called. A test
    // can therefore change them after building the model and see the effect at the next load,
    // provided the Sistema outlives the model and does not move.
    std::set<std::string> instaladas;
    std::optional<std::string> manejador;
    std::optional<std::string> eleccion;
    int lecturasDeEleccion = 0;
    std::shared_ptr<ArranqueFalso> arranque = std::make_shared<ArranqueFalso>();
    PreferenciaDeIdioma idioma{std::make_shared<PreferenciasEnMemoria>()};

    FuentesDeAjustes fuentes() {
        ListaDeTerminales conocidas{
            std::make_shared<TerminalFalsa>("a.one", "One", true, &instaladas),
            std::make_shared<TerminalFalsa>("b.two", "Two", true, &instaladas),
            std::make_shared<TerminalFalsa>("c.three", "Three", false, &instaladas)};
        FuentesDeAjustes f;
        // The catalogue has its own route to eleccion, which is not counted; lecturasDeEleccion
        // covers only calls through leerEleccion.
        f.catalogo = CatalogoDeTerminales(
            std::move(conocidas), [this] { return manejador; }, [this] { return eleccion; });
        f.leerEleccion = [this] {
            ++lecturasDeEleccion;
            return eleccion;
        };
        // The login item is shared with the model, so the test can go on setting its answers and
        // reading its counters. The language goes in as a bare pointer and stays owned by the
        // Sistema.
        f.arranque = arranque;
        f.idioma = &idioma;
        return f;
    }
};

// Keeps the list's order, so comparing the result checks the order of the terminals as well as
// which ones they are.
std::vector<std::string> identificadores(const ListaDeTerminales& l) {
    std::vector<std::string> r;
    for (const auto& t : l) {
        r.push_back(t->identificador());
    }
    return r;
}

TEST(ModeloDeAjustes, ReadsNothingUntilLoaded) {
    Sistema s;
    // A terminal is installed and the login item is on, so the empty getters below can only mean
    // that nothing was read.
    s.instaladas = {"a.one"};
    s.arranque->actual = EstadoDeArranque::activado;
    const ModeloDeAjustes m(s.fuentes());
    EXPECT_EQ(m.seccion(), SeccionDeAjustes::general);
    EXPECT_TRUE(m.instaladas().empty());
    EXPECT_EQ(m.eleccion(), std::nullopt);
    EXPECT_FALSE(m.resuelta().has_value());
    EXPECT_FALSE(m.arranqueActivo());
    EXPECT_EQ(m.fallo(), std::nullopt);
    EXPECT_EQ(s.arranque->consultas, 0);
    EXPECT_EQ(s.lecturasDeEleccion, 0);
}

TEST(ModeloDeAjustes, LoadsTheTerminalsAndWhatResolutionPicks) {
    using O = OrigenDeLaTerminal;
    // A case sets either resuelta or fallo: without a resolved terminal the loop dereferences
    // fallo, so that row must give one.
    struct Caso {
        const char* nombre;
        std::set<std::string> instaladas;
        std::optional<std::string> manejador;
        std::optional<std::string> eleccion;
        std::vector<std::string> esperadas;
        std::optional<std::pair<std::string, O>> resuelta;
        std::optional<std::string> fallo; // deNucleo, the start of its message
    };
    // The rows follow the order of precedence. A choice wins even when it is stale: c.three is
    // missing, and the installed handler a.one does not step in. Without a choice the handler
    // decides, then a lone installed terminal, and with two left the result is a failure.
    const Caso casos[] = {
        {"none installed",
         {},
         std::nullopt,
         std::nullopt,
         {},
         std::nullopt,
         "Tessary found no known terminal installed (it looks for One, Two, Three)."},
        {"a stale choice",
         {"a.one", "b.two"},
         "a.one",
         "c.three",
         {"a.one", "b.two"},
         std::nullopt,
         "The chosen terminal (c.three) is not installed. Installed: One, Two."},
        {"a choice in other letter case",
         {"a.one", "b.two"},
         std::nullopt,
         "B.TWO",
         {"a.one", "b.two"},
         std::pair{"b.two", O::eleccionDeLaPersona},
         std::nullopt},
        {"the system's handler",
         {"a.one", "c.three"},
         "c.three",
         std::nullopt,
         {"a.one", "c.three"},
         std::pair{"c.three", O::manejadorDelSistema},
         std::nullopt},
        {"the only one",
         {"b.two"},
         std::nullopt,
         "",
         {"b.two"},
         std::pair{"b.two", O::unicaInstalada},
         std::nullopt},
        {"several, nothing to decide",
         {"a.one", "b.two"},
         std::nullopt,
         std::nullopt,
         {"a.one", "b.two"},
         std::nullopt,
         "Several terminals are installed (One, Two)"},
    };
    for (const auto& c : casos) {
        Sistema s;
        s.instaladas = c.instaladas;
        s.manejador = c.manejador;
        s.eleccion = c.eleccion;
        ModeloDeAjustes m(s.fuentes());
        m.cargar();
        EXPECT_EQ(identificadores(m.instaladas()), c.esperadas) << c.nombre;
        // "B.TWO" resolves to b.two, yet eleccion() must still return "B.TWO": resolving does not
        // rewrite the choice.
        EXPECT_EQ(m.eleccion(), c.eleccion) << c.nombre << ": kept as stored";
        if (c.resuelta) {
            ASSERT_TRUE(m.resuelta().has_value()) << c.nombre;
            EXPECT_EQ(m.resuelta()->terminal->identificador(), c.resuelta->first) << c.nombre;
            EXPECT_EQ(m.resuelta()->origen, c.resuelta->second) << c.nombre;
            EXPECT_EQ(m.fallo(), std::nullopt) << c.nombre;
        } else {
            EXPECT_FALSE(m.resuelta().has_value()) << c.nombre;
            ASSERT_TRUE(m.fallo().has_value()) << c.nombre;
            EXPECT_EQ(m.fallo()->caso, FalloDeAjustes::Caso::deNucleo) << c.nombre;
            // Only the start is compared, so a row can leave out the rest of a longer message.
            EXPECT_TRUE(m.fallo()->texto.starts_with(*c.fallo)) << m.fallo()->texto;
        }
    }
}

TEST(ModeloDeAjustes, SignalsOnlyWhatReallyChanged) {
    Sistema s;
    s.instaladas = {"a.one"};
    ModeloDeAjustes m(s.fuentes());
    QSignalSpy instaladas(&m, &ModeloDeAjustes::instaladasCambiadas);
    QSignalSpy eleccion(&m, &ModeloDeAjustes::eleccionCambiada);
    QSignalSpy resuelta(&m, &ModeloDeAjustes::resueltaCambiada);
    QSignalSpy arranque(&m, &ModeloDeAjustes::arranqueActivoCambiado);
    QSignalSpy fallo(&m, &ModeloDeAjustes::falloCambiado);
    QSignalSpy seccion(&m, &ModeloDeAjustes::seccionCambiada);

    m.cargar();
    // The first load changes the installed list and the resolved terminal from empty to a.one. The
    // second finds the same values, so no count may grow.
    m.cargar();
    EXPECT_EQ(instaladas.count(), 1);
    EXPECT_EQ(eleccion.count(), 0);
    EXPECT_EQ(resuelta.count(), 1);
    EXPECT_EQ(arranque.count(), 0);
    EXPECT_EQ(fallo.count(), 0);

    s.eleccion = "a.one"; // another origin for the same terminal
    // The terminal is still a.one, but it was picked as the only one installed and is now picked
    // by choice. The origin is part of the resolved value, so that signal fires again.
    m.cargar();
    EXPECT_EQ(eleccion.count(), 1);
    EXPECT_EQ(resuelta.count(), 2);
    EXPECT_EQ(instaladas.count(), 1);

    m.setSeccion(SeccionDeAjustes::terminal);
    m.setSeccion(SeccionDeAjustes::terminal);
    EXPECT_EQ(m.seccion(), SeccionDeAjustes::terminal);
    EXPECT_EQ(seccion.count(), 1);
}

TEST(ModeloDeAjustes, TogglesTheLoginItemFromWhatItLastRead) {
    Sistema s;
    s.instaladas = {"a.one"};
    ModeloDeAjustes m(s.fuentes());

    // Every state but activado is off, and switching then registers.
    for (auto estado : {EstadoDeArranque::desactivado, EstadoDeArranque::ejecutableAusente,
                        EstadoDeArranque::ilegible}) {
        s.arranque->actual = estado;
        m.cargar();
        EXPECT_FALSE(m.arranqueActivo());
        // Each pass leaves the item registered, and the next one overwrites that state and loads
        // it. The count is compared with its value before the toggle because it grows across
        // passes, up to 3.
        const int antes = s.arranque->registros;
        m.alternarArranque();
        EXPECT_EQ(s.arranque->registros, antes + 1);
        EXPECT_TRUE(m.arranqueActivo());
    }

    m.alternarArranque();
    EXPECT_EQ(s.arranque->bajas, 1);
    EXPECT_FALSE(m.arranqueActivo());

    // No fresh read before deciding: the model still believes it is off.
    s.arranque->actual = EstadoDeArranque::activado;
    // The toggle registers although the item is already on, because cargar() was not called after
    // the change: 3 registrations from the loop plus this one make 4.
    m.alternarArranque();
    EXPECT_EQ(s.arranque->registros, 4);
}

TEST(ModeloDeAjustes, OneFailureAtATimeTheLatestOfEitherOperation) {
    Sistema s; // nothing installed: a terminal failure
    ModeloDeAjustes m(s.fuentes());
    m.cargar();
    ASSERT_TRUE(m.fallo().has_value());
    EXPECT_EQ(m.fallo()->caso, FalloDeAjustes::Caso::deNucleo);

    s.arranque->fallo = "/x/autostart/t.desktop: Is a directory";
    m.alternarArranque();
    // The login-item failure replaces the terminal one although no terminal is installed yet, as
    // there is room for one failure only.
    EXPECT_EQ(m.fallo(), (FalloDeAjustes{FalloDeAjustes::Caso::arranque,
                                         "/x/autostart/t.desktop: Is a directory"}));
    EXPECT_FALSE(m.arranqueActivo()) << "read again after the failure";
    // One read came from cargar() and one from the failed toggle, which asks for the real state
    // instead of assuming it.
    EXPECT_EQ(s.arranque->consultas, 2);

    // A successful toggle clears the band although the terminal problem remains...
    s.arranque->fallo.reset();
    m.alternarArranque();
    EXPECT_EQ(m.fallo(), std::nullopt);
    EXPECT_TRUE(m.arranqueActivo());
    // ...until the next load brings it back.
    m.cargar();
    ASSERT_TRUE(m.fallo().has_value());
    EXPECT_EQ(m.fallo()->caso, FalloDeAjustes::Caso::deNucleo);
    // And a successful load clears a login-item failure.
    s.arranque->fallo = "denied";
    // The item is on by now, so this toggle goes through desregistrar(): a failure to switch off
    // is reported under the same case as a failure to switch on.
    m.alternarArranque();
    EXPECT_EQ(m.fallo()->caso, FalloDeAjustes::Caso::arranque);
    s.instaladas = {"a.one"};
    m.cargar();
    EXPECT_EQ(m.fallo(), std::nullopt);
}

TEST(ModeloDeAjustes, TheBandSaysEachFailureInTheCurrentLanguage) {
    const Textos en(Idioma::en);
    const Textos es(Idioma::es);
    using C = FalloDeAjustes::Caso;
    // A deNucleo text passes through unchanged even with the Spanish texts, while the other two
    // cases wrap the detail in a sentence of the interface.
    EXPECT_EQ(textoDelFallo({C::deNucleo, "The chosen terminal (x) is gone."}, es),
              "The chosen terminal (x) is gone.");
    EXPECT_EQ(textoDelFallo({C::terminalDesconocida, "boom"}, en),
              "Could not resolve the terminal: boom");
    EXPECT_EQ(textoDelFallo({C::arranque, "/a: Is a directory"}, en),
              "Could not change the launch-at-login setting: /a: Is a directory. Usually because "
              "~/.config/autostart cannot be written.");
    EXPECT_EQ(textoDelFallo({C::arranque, "d"}, es), es.noSePudoCambiarArranque("d"));
}

TEST(ModeloDeAjustes, TheVersionIsThePackagesElseUnpackagedInTheCurrentLanguage) {
    EXPECT_EQ(FuentesDeAjustes::versionEmpaquetada(), std::string(versionDeTessary));
    Sistema s;
    auto f = s.fuentes();
    f.versionDelPaquete = "1.2.3";
    // The sources are passed as a copy, so f can be altered and used for the second model.
    EXPECT_EQ(ModeloDeAjustes(f).version(), "1.2.3");
    f.versionDelPaquete.reset();
    const ModeloDeAjustes sinPaquete(f);
    EXPECT_EQ(sinPaquete.version(), "unpackaged");
    // The language changes after the model was built, so version() has to look it up on each call
    // and not keep the text from construction.
    s.idioma.setIdioma(Idioma::es);
    EXPECT_EQ(sinPaquete.version(), "sin empaquetar");
}

// The real login item and the real preferences file, in the test's own home.
TEST(ModeloDeAjustes, WorksTheAutostartEntryAndReadsThePreferencesFileNow) {
    // XDG_CONFIG_HOME must be set before this runs: a path cannot be built from the null pointer
    // that getenv returns otherwise.
    const fs::path autostart = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" /
                               (std::string(TESSARY_BUNDLE_ID) + ".desktop");
    const auto preferencias = PreferenciasEnArchivo::rutaPorDefecto();
    ASSERT_TRUE(preferencias);
    // A separate object on the same file, so what it writes reaches the model only if the model
    // reads the file again.
    PreferenciasEnArchivo cli(*preferencias); // as `tessary-cli defaults` writes it

    // Only the language is filled in; the other sources keep their defaults, which are what this
    // test exercises.
    FuentesDeAjustes f;
    PreferenciaDeIdioma idioma(std::make_shared<PreferenciasEnArchivo>(*preferencias));
    f.idioma = &idioma;
    ModeloDeAjustes m(std::move(f));
    m.cargar();
    EXPECT_FALSE(m.arranqueActivo());

    m.alternarArranque();
    EXPECT_TRUE(m.arranqueActivo());
    // Only a login-item failure is ruled out, so the result does not depend on which terminals the
    // machine has.
    EXPECT_FALSE(m.fallo() && m.fallo()->caso == FalloDeAjustes::Caso::arranque);
    ASSERT_TRUE(fs::exists(autostart));

    // Appending keeps the entry as it was written and adds the key by which the desktop entry
    // standard marks an entry as deleted. The file still exists, so its existence alone cannot
    // mean active.
    std::ofstream(autostart, std::ios::app) << "Hidden=true\n";
    m.cargar();
    EXPECT_FALSE(m.arranqueActivo()) << "the user hid it";
    // The hidden entry reads as off, so this toggle registers again and must undo the hiding. The
    // next one removes the file.
    m.alternarArranque();
    EXPECT_TRUE(m.arranqueActivo());
    m.alternarArranque();
    EXPECT_FALSE(m.arranqueActivo());
    EXPECT_FALSE(fs::exists(autostart));

    // A directory in the entry's place makes writing fail for any user, root included, which
    // withdrawn permissions would not.
    fs::create_directories(autostart);
    m.alternarArranque();
    EXPECT_FALSE(m.arranqueActivo());
    ASSERT_TRUE(m.fallo().has_value());
    EXPECT_EQ(m.fallo()->caso, FalloDeAjustes::Caso::arranque);
    EXPECT_EQ(m.fallo()->texto, autostart.string() + ": Is a directory");
    // The directory is empty, so remove() deletes it and the path is free again.
    fs::remove(autostart);

    ASSERT_TRUE(cli.escribir(claveTerminalElegida, std::string("no.such.terminal")));
    ASSERT_TRUE(cli.escribir(claveIdioma, std::string("es")));
    // One load has to pick up both the choice and the language written behind the model's back.
    m.cargar();
    EXPECT_EQ(m.eleccion(), "no.such.terminal");
    EXPECT_FALSE(m.resuelta().has_value());
    EXPECT_EQ(idioma.idioma(), Idioma::es);
    // Both keys are removed so that later tests using this file do not inherit a missing terminal
    // or Spanish.
    ASSERT_TRUE(cli.borrar(claveTerminalElegida));
    ASSERT_TRUE(cli.borrar(claveIdioma));
}

} // namespace
} // namespace tessary::app
