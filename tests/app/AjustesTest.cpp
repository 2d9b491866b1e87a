#include "ApoyoDeAjustes.hpp"

#include "app/settings/BotonesDeAjustes.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

using prueba::EntornoDeAjustes;

// The length is passed explicitly because a string_view need not end in a zero byte; the cast is
// there because Qt sizes are signed.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Asks the accessibility interface, not the widget's accessibleName property, so a name that Qt
// derives from the widget's text counts too. A widget with no interface gives an empty string,
// which fails any comparison with a real name.
QString nombreAccesible(QWidget& w) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(&w);
    return i != nullptr ? i->text(QAccessible::Name) : QString();
}

// Visibility relative to the window: false when the widget or a parent below the window is hidden,
// such as the page of another section. The window itself being hidden does not count.
bool seVe(QWidget& w) {
    return w.isVisibleTo(w.window());
}

// Closing must only hide the window: the same object comes back each time, and pointers taken from
// an earlier showing stay usable. The counter of startup reads is the evidence that a showing
// reloads.
TEST(VentanaDeAjustes, IsBuiltOnceFixedAndTitledAndEveryShowingReloads) {
    EntornoDeAjustes e;
    EXPECT_EQ(e.controlador->ventana(), nullptr);
    VentanaAjustes& v = e.mostrar();
    EXPECT_EQ(v.size(), QSize(620, 460));
    EXPECT_EQ(v.minimumSize(), v.maximumSize());
    EXPECT_EQ(v.windowTitle(), "Tessary");
    EXPECT_TRUE(v.isVisible());
    // The count so far is the baseline because the first showing may read more than once. From
    // here each showing must add exactly one: +1 for showing while already open, +2 after closing
    // and reopening.
    const int lecturas = e.arranque->lecturas;
    EXPECT_GE(lecturas, 1);

    e.arranque->activo = true; // changed behind the window's back
    EXPECT_EQ(&e.mostrar(), &v);
    EXPECT_EQ(e.arranque->lecturas, lecturas + 1);
    EXPECT_TRUE(e.hijo<OpcionDeAjuste>("arranque").isChecked());

    v.close();
    EXPECT_FALSE(v.isVisible());
    EXPECT_EQ(&e.mostrar(), &v);
    EXPECT_TRUE(v.isVisible());
    EXPECT_EQ(e.arranque->lecturas, lecturas + 2);
}

// Ctrl+W and Escape close, Ctrl+Q asks to quit, and an extra modifier turns each Ctrl shortcut
// into nothing. Quitting is only a signal here: in the Ctrl+Q row the window stays visible and
// salirPedido is emitted once.
TEST(VentanaDeAjustes, KeysCloseOrQuitOnlyWithCtrlAlone) {
    struct Caso {
        const char* nombre;
        Qt::Key tecla;
        Qt::KeyboardModifiers modificadores;
        bool cierra;
        bool sale;
    };
    const Caso casos[] = {
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, true, false},
        {"Ctrl+Shift+W", Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false, false},
        {"Ctrl+Alt+W", Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, false, false},
        {"Meta+Ctrl+W", Qt::Key_W, Qt::ControlModifier | Qt::MetaModifier, false, false},
        {"W", Qt::Key_W, Qt::NoModifier, false, false},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, false, true},
        {"Ctrl+Shift+Q", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, false, false},
        {"Meta+Ctrl+Q", Qt::Key_Q, Qt::ControlModifier | Qt::MetaModifier, false, false},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, true, false},
        {"Ctrl+E", Qt::Key_E, Qt::ControlModifier, false, false},
    };
    EntornoDeAjustes e;
    QSignalSpy salidas(e.controlador.get(), &ControladorDeAjustes::salirPedido);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The previous row may have closed the window, so every row shows it again before sending
        // its key.
        VentanaAjustes& v = e.mostrar();
        // One spy serves all rows; without clearing it, the signal from Ctrl+Q would be counted
        // again in the rows after it.
        salidas.clear();
        // Sent where keyboard focus usually is: on an option.
        QTest::keyClick(&e.hijo<OpcionDeAjuste>("idioma.en"), c.tecla, c.modificadores);
        EXPECT_EQ(v.isVisible(), !c.cierra);
        EXPECT_EQ(salidas.size(), c.sale ? 1 : 0);
        EXPECT_EQ(e.controlador->ventana(), &v); // closing never destroys it
    }
}

TEST(VentanaDeAjustes, TheSidebarPicksTheSectionAndItSurvivesClosing) {
    struct Caso {
        const char* fila;
        SeccionDeAjustes seccion;
        const char* seVeAqui; // a widget of that section only
    };
    // General comes last on purpose for what follows the loop: the arrow key part starts from that
    // row and expects Down to reach Terminal.
    const Caso casos[] = {
        {"seccion.terminal", SeccionDeAjustes::terminal, "terminal.automatica"},
        {"seccion.about", SeccionDeAjustes::acercaDe, "web"},
        {"seccion.machines", SeccionDeAjustes::maquinas, "nuevaMaquina"},
        {"seccion.general", SeccionDeAjustes::general, "arranque"},
    };
    const char* todos[] = {"terminal.automatica", "web", "nuevaMaquina", "arranque"};
    EntornoDeAjustes e;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.fila);
        QTest::mouseClick(&e.hijo<FilaDeSeccion>(c.fila), Qt::LeftButton);
        EXPECT_EQ(e.modelo->seccion(), c.seccion);
        EXPECT_TRUE(e.hijo<FilaDeSeccion>(c.fila).isChecked());
        // Each marker widget must be visible in its own section and hidden in the other three, so
        // a page left showing fails as well as a page missing. Comparing through string_view
        // compares characters, not pointers.
        for (const char* w : todos) {
            EXPECT_EQ(seVe(e.hijo<QWidget>(w)), std::string_view(w) == c.seVeAqui) << w;
        }
        // The section must outlive a hide and show, both in the model and in the page that is
        // actually displayed.
        e.controlador->ocultar();
        e.mostrar();
        EXPECT_EQ(e.modelo->seccion(), c.seccion);
        EXPECT_TRUE(seVe(e.hijo<QWidget>(c.seVeAqui)));
    }
    // From the keyboard: the arrows move through the sections.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e.mostrar()));
    // Keyboard focus exists only in an active window, hence the wait above; without it
    // focusWidget() could be null and the key presses below would have no target.
    auto& general = e.hijo<FilaDeSeccion>("seccion.general");
    general.setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), &general);
    QTest::keyClick(&general, Qt::Key_Down);
    EXPECT_EQ(e.modelo->seccion(), SeccionDeAjustes::terminal);
    // Sent to whatever holds the focus now, as a real keyboard would, since Down is expected to
    // have moved on from the General row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(e.modelo->seccion(), SeccionDeAjustes::general);

    // The selected row again changes nothing and stays selected.
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.general"), Qt::LeftButton);
    EXPECT_EQ(e.modelo->seccion(), SeccionDeAjustes::general);
    EXPECT_TRUE(e.hijo<FilaDeSeccion>("seccion.general").isChecked());
}

// Widgets found before the switch are checked after it, so a language change must rewrite the
// texts in place instead of rebuilding the options. Each language is named in its own language,
// whichever is in use.
TEST(VentanaDeAjustes, TheLanguageOptionSwitchesEveryTextAtOnceAndIsStored) {
    // With a single terminal installed the automatic option carries the "only one" note, which
    // gives the test a text with a name inserted into it to translate.
    EntornoDeAjustes e({"g"});
    auto& en = e.hijo<OpcionDeAjuste>("idioma.en");
    auto& es = e.hijo<OpcionDeAjuste>("idioma.es");
    EXPECT_TRUE(en.isChecked());
    EXPECT_FALSE(es.isChecked());
    EXPECT_EQ(en.text(), "English");
    EXPECT_EQ(es.text(), QString::fromUtf8("Espa\u00F1ol"));

    QTest::mouseClick(&es, Qt::LeftButton);
    EXPECT_EQ(e.idioma.idioma(), Idioma::es);
    EXPECT_EQ(e.almacen->texto(claveIdioma), "es");
    EXPECT_TRUE(es.isChecked());
    EXPECT_FALSE(en.isChecked());

    const Textos t(Idioma::es);
    EXPECT_EQ(e.hijo<FilaDeSeccion>("seccion.about").text(), "Acerca de");
    EXPECT_EQ(e.hijo<OpcionDeAjuste>("arranque").text(), qs(t.abrirAlIniciarSesion));
    EXPECT_EQ(e.hijo<OpcionDeAjuste>("terminal.automatica").text(), qs(t.laQueDecidaTessary));
    EXPECT_EQ(e.hijo<OpcionDeAjuste>("terminal.automatica").nota(), qs(t.hoyLaUnica("Ghostty")));
    EXPECT_EQ(e.hijo<OpcionDeAjuste>("terminal.g").nota(), qs(t.noPuedeEnfocar));
    // The section titles are checked by content: every label's text is collected and the expected
    // titles are looked for among them.
    QStringList titulos;
    for (QLabel* l : e.mostrar().findChildren<QLabel*>()) {
        titulos << l->text();
    }
    EXPECT_TRUE(titulos.contains(qs(t.seccionIdioma)));
    EXPECT_TRUE(titulos.contains(qs(t.seccionInicio)));
    EXPECT_EQ(nombreAccesible(e.hijo<FilaDeSeccion>("seccion.about")), "Acerca de");
    EXPECT_EQ(e.mostrar().accessibleDescription(), qs(t.ajustes));

    // A change made elsewhere is followed too; the language names stay.
    e.idioma.setIdioma(Idioma::en);
    EXPECT_EQ(e.hijo<FilaDeSeccion>("seccion.about").text(), "About");
    EXPECT_TRUE(en.isChecked());
    EXPECT_EQ(es.text(), QString::fromUtf8("Espa\u00F1ol"));
}

// The box mirrors the system's state, read back after the click. While the system refuses, activo
// stays false, so the box must return to unchecked even though the click would have toggled it.
TEST(VentanaDeAjustes, LaunchAtLoginFollowsTheSystemAndShowsItsFailure) {
    EntornoDeAjustes e({"g"});
    auto& arranque = e.hijo<OpcionDeAjuste>("arranque");
    auto& banda = e.hijo<QWidget>("banda");
    EXPECT_FALSE(arranque.isChecked());
    EXPECT_EQ(arranque.marcador(), QString::fromUtf8("\u2610"));
    EXPECT_FALSE(seVe(banda));

    QTest::mouseClick(&arranque, Qt::LeftButton);
    EXPECT_TRUE(e.arranque->activo);
    EXPECT_TRUE(arranque.isChecked());
    EXPECT_EQ(arranque.marcador(), QString::fromUtf8("\u2611"));
    QTest::mouseClick(&arranque, Qt::LeftButton);
    EXPECT_FALSE(e.arranque->activo);
    EXPECT_FALSE(arranque.isChecked());

    e.arranque->fallo = "cannot write /x/tessary.desktop: Permission denied";
    QTest::mouseClick(&arranque, Qt::LeftButton);
    EXPECT_FALSE(arranque.isChecked()); // what the system says, not what was clicked
    EXPECT_TRUE(seVe(banda));
    EXPECT_EQ(banda.findChild<QLabel*>()->text(),
              qs(Textos(Idioma::en).noSePudoCambiarArranque(*e.arranque->fallo)));

    // A failure quotes a path, which may hold anything.
    e.arranque->fallo = "cannot write /x/\x1b[2J\u202Eb.desktop: Permission denied";
    QTest::mouseClick(&arranque, Qt::LeftButton);
    // The escape character and U+202E (right-to-left override) each become one U+FFFD, while the
    // printable "[2J" after the escape stays. The band must also replace the message of the
    // earlier failure with this one.
    EXPECT_EQ(banda.findChild<QLabel*>()->text(),
              qs(Textos(Idioma::en)
                     .noSePudoCambiarArranque(
                         "cannot write /x/\uFFFD[2J\uFFFDb.desktop: Permission denied")));
}

// Nothing is stored at first and the box is already checked, so a missing value means on. Checking
// it again stores true explicitly; it does not go back to having no value.
TEST(VentanaDeAjustes, TheWaitingNotificationIsOnByDefaultAndItsBoxIsStored) {
    EntornoDeAjustes e({"g"});
    auto& avisar = e.hijo<OpcionDeAjuste>("avisarEspera");
    EXPECT_EQ(avisar.text(), qs(Textos(Idioma::en).avisarEspera));
    EXPECT_TRUE(avisar.isChecked());
    QTest::mouseClick(&avisar, Qt::LeftButton);
    EXPECT_FALSE(avisar.isChecked());
    EXPECT_EQ(e.almacen->leer(claveAvisarEspera), ValorDePreferencia(false));
    QTest::mouseClick(&avisar, Qt::LeftButton);
    EXPECT_TRUE(avisar.isChecked());
    EXPECT_EQ(e.almacen->leer(claveAvisarEspera), ValorDePreferencia(true));
    // Written from outside (tessary-cli defaults): shown at the next showing.
    ASSERT_TRUE(e.almacen->escribir(claveAvisarEspera, false));
    e.controlador->ocultar();
    e.mostrar();
    // The same reference is used after the window was hidden and shown, so a reload has to update
    // this box, not replace it.
    EXPECT_FALSE(avisar.isChecked());
}

// One arrangement of installed terminals, system default and stored choice, with what the Terminal
// section must show for it. The name becomes the suffix of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct CasoDeTerminales {
    const char* nombre;
    std::set<std::string> instaladas;
    // Id of the terminal the desktop names as its own; without one, the automatic choice has only
    // the installed terminals to go by.
    std::optional<std::string> manejador;
    // Id stored as the user's choice before the window is first loaded; without one the choice is
    // automatic.
    std::optional<std::string> guardada;
    // Per installed terminal, in catalogue order: "<id>:<note>:<marked>".
    std::vector<std::string> opciones;
    // Compared exactly, but only when something is installed: with no terminals the automatic
    // option is hidden, and neither this nor the mark below is looked at.
    std::string notaAutomatica;
    bool automaticaMarcada;
    // Otherwise a fragment that the band's text must contain, not the whole message.
    std::string banda; // empty: hidden
};

class TerminalesDeAjustes : public ::testing::TestWithParam<CasoDeTerminales> {};

TEST_P(TerminalesDeAjustes, ListsTheInstalledOnesAndTheAutomaticChoice) {
    const CasoDeTerminales& c = GetParam();
    EntornoDeAjustes e(c.instaladas, c.manejador);
    if (c.guardada) {
        ASSERT_TRUE(CatalogoDeTerminales::elegir(*e.almacen, c.guardada));
    }
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.terminal"), Qt::LeftButton);

    std::vector<std::string> opciones;
    // Searched with findChild because an absent option is a normal result here. An entry reads id,
    // note, mark: "g:cannot focus:" is g with a note and unmarked, "a::marked" is a with no note
    // and marked. The order comes from this loop, not from the layout.
    for (const char* id : {"a", "b", "g"}) {
        auto* o = e.mostrar().findChild<OpcionDeAjuste*>(QStringLiteral("terminal.") + id);
        if (o != nullptr) {
            EXPECT_TRUE(seVe(*o));
            EXPECT_EQ(o->forma(), OpcionDeAjuste::Forma::eleccion);
            opciones.push_back(std::string(id) + ":" + o->nota().toStdString() + ":" +
                               (o->isChecked() ? "marked" : ""));
        }
    }
    EXPECT_EQ(opciones, c.opciones);

    auto& automatica = e.hijo<OpcionDeAjuste>("terminal.automatica");
    auto& sinTerminal = e.hijo<QLabel>("sinTerminalCompatible");
    if (c.instaladas.empty()) {
        EXPECT_FALSE(seVe(automatica));
        EXPECT_TRUE(seVe(sinTerminal));
        EXPECT_EQ(sinTerminal.text(), qs(Textos(Idioma::en).sinTerminalCompatible));
    } else {
        EXPECT_TRUE(seVe(automatica));
        EXPECT_FALSE(seVe(sinTerminal));
        EXPECT_EQ(automatica.nota().toStdString(), c.notaAutomatica);
        EXPECT_EQ(automatica.isChecked(), c.automaticaMarcada);
    }
    auto& banda = e.hijo<QWidget>("banda");
    EXPECT_EQ(seVe(banda), !c.banda.empty());
    if (!c.banda.empty()) {
        EXPECT_TRUE(banda.findChild<QLabel*>()->text().contains(qs(c.banda)))
            << banda.findChild<QLabel*>()->text().toStdString();
    }
}

// The stored choice outranks the system's: with g as the system's and a stored, a is marked and
// the automatic option loses both mark and note. With a and g installed and nothing to decide
// between them, the automatic option stays marked but the band points to tessary-cli.
INSTANTIATE_TEST_SUITE_P(
    Casos, TerminalesDeAjustes,
    ::testing::Values(
        CasoDeTerminales{"OnlyOneThatCannotFocus",
                         {"g"},
                         {},
                         {},
                         {"g:cannot focus:"},
                         "today: Ghostty, the only one",
                         true,
                         ""},
        CasoDeTerminales{"TheSystemsOwn",
                         {"g"},
                         "g",
                         {},
                         {"g:cannot focus:"},
                         "today: Ghostty, the system's",
                         true,
                         ""},
        CasoDeTerminales{"SeveralAndTheSystemsOwn",
                         {"a", "b", "g"},
                         "b",
                         {},
                         {"a::", "b::", "g:cannot focus:"},
                         "today: Blackbox, the system's",
                         true,
                         ""},
        CasoDeTerminales{
            "StoredChoice", {"a", "g"}, "g", "a", {"a::marked", "g:cannot focus:"}, "", false, ""},
        // Resolution ignores letter case; marking does not.
        CasoDeTerminales{
            "StoredInAnotherCase", {"a", "g"}, {}, "A", {"a::", "g:cannot focus:"}, "", false, ""},
        CasoDeTerminales{"StoredButGone",
                         {"a", "g"},
                         {},
                         "b",
                         {"a::", "g:cannot focus:"},
                         "",
                         false,
                         "is not installed"},
        CasoDeTerminales{"SeveralAndNothingDecides",
                         {"a", "g"},
                         {},
                         {},
                         {"a::", "g:cannot focus:"},
                         "",
                         true,
                         "tessary-cli"},
        CasoDeTerminales{"NoneInstalled", {}, {}, {}, {}, "", true, "Alacritty"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Walks one window through a choice, its undoing, an installation and a removal. The references to
// the options are held across the clicks, so a click must not replace those widgets.
TEST(VentanaDeAjustes, ChoosingATerminalStoresItAndReloads) {
    EntornoDeAjustes e({"a", "g"});
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.terminal"), Qt::LeftButton);
    auto& g = e.hijo<OpcionDeAjuste>("terminal.g");
    auto& automatica = e.hijo<OpcionDeAjuste>("terminal.automatica");
    EXPECT_TRUE(seVe(e.hijo<QWidget>("banda"))); // two installed, nothing decides

    QTest::mouseClick(&g, Qt::LeftButton);
    EXPECT_EQ(e.almacen->texto(claveTerminalElegida), "g");
    EXPECT_TRUE(g.isChecked());
    EXPECT_FALSE(automatica.isChecked());
    // The warning was that nothing decided between two terminals; an explicit choice settles it,
    // so the band has to go without a new showing.
    EXPECT_FALSE(seVe(e.hijo<QWidget>("banda")));

    // The marked choice clicked again stays as it is.
    QTest::mouseClick(&g, Qt::LeftButton);
    EXPECT_TRUE(g.isChecked());

    QTest::mouseClick(&automatica, Qt::LeftButton);
    // Going back to automatic removes the stored value; there is no special id for it.
    EXPECT_EQ(e.almacen->texto(claveTerminalElegida), std::nullopt);
    EXPECT_TRUE(automatica.isChecked());
    EXPECT_FALSE(g.isChecked());

    // A terminal installed since the last showing appears at the next one.
    e.instaladas.insert("b");
    e.controlador->ocultar();
    e.mostrar();
    EXPECT_TRUE(seVe(e.hijo<OpcionDeAjuste>("terminal.b")));
    EXPECT_EQ(e.hijo<OpcionDeAjuste>("terminal.b").text(), "Blackbox");

    // One uninstalled since: its option goes, the others follow in order.
    e.instaladas.erase("a");
    e.controlador->ocultar();
    e.mostrar();
    // The option must be gone from the window's children, not just hidden, by the time the showing
    // returns.
    EXPECT_EQ(e.mostrar().findChild<OpcionDeAjuste*>("terminal.a"), nullptr);
    EXPECT_EQ(e.hijo<OpcionDeAjuste>("terminal.b").text(), "Blackbox");
    EXPECT_EQ(e.hijo<OpcionDeAjuste>("terminal.g").text(), "Ghostty");
    // Smaller y is higher up: b, added after g was already there, still has to be placed above it.
    EXPECT_LT(e.hijo<OpcionDeAjuste>("terminal.b").y(), e.hijo<OpcionDeAjuste>("terminal.g").y());
}

// A preferences file that cannot be written: the language changes for this
// run, and the band says it was not stored, in the language chosen.
TEST(VentanaDeAjustes, ALanguageThatCannotBeStoredIsUsedAndTheBandSaysSo) {
    const tessary::prueba::DirectorioTemporal dir;
    // A plain file stands where the path needs a directory, so writing fails whatever the user's
    // rights are, even for root, which permission bits would not stop.
    dir.escribir("no-es-directorio", "");
    auto almacen = std::make_shared<PreferenciasEnArchivo>(
        std::filesystem::path(dir.ruta()) / "no-es-directorio" / "preferencias.json");
    // This trial write proves that the store refuses, and its error is the very reason the band
    // must quote further down.
    const auto motivo = almacen->escribir("prueba", true);
    ASSERT_FALSE(motivo) << "the store was writable";
    EntornoDeAjustes e;
    // The environment supplies only the model; this preference and the controller after it work on
    // the store that fails. The controller is declared last so that it is destroyed before the
    // model and the preference it was given.
    PreferenciaDeIdioma idioma(almacen);
    ControladorDeAjustes ajustes(*e.modelo, idioma);
    ajustes.mostrar();
    // Looked up in this controller's own window, since the environment's hijo() searches the
    // window of the environment's controller.
    auto* es = ajustes.ventana()->findChild<OpcionDeAjuste*>(QStringLiteral("idioma.es"));
    ASSERT_NE(es, nullptr);
    QTest::mouseClick(es, Qt::LeftButton);
    EXPECT_EQ(idioma.idioma(), Idioma::es);
    EXPECT_TRUE(es->isChecked());
    auto* banda = ajustes.ventana()->findChild<QWidget*>(QStringLiteral("banda"));
    ASSERT_NE(banda, nullptr);
    EXPECT_TRUE(seVe(*banda));
    EXPECT_EQ(banda->findChild<QLabel*>()->text().toStdString(),
              Textos(Idioma::es).idiomaSinGuardar(motivo.error()));
    EXPECT_EQ(almacen->texto(claveIdioma), std::nullopt);
}

TEST(VentanaDeAjustes, AChoiceThatCannotBeStoredSaysSoAndMarksNothingNew) {
    // With a as the system's terminal the automatic choice resolves, so the band has no other
    // reason to show and whatever it says comes from the failed save.
    EntornoDeAjustes e({"a", "g"}, "a");
    VentanaAjustes& v = e.mostrar();
    // Replaces the view's way of saving with one that fails. The view has to exist first, hence
    // the showing just before.
    v.findChild<VistaAjustes*>()->setGuardarEleccion(
        [](const std::optional<std::string>&) -> std::expected<void, std::string> {
            return std::unexpected("cannot write /p/preferencias.json: Read-only file system");
        });
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.terminal"), Qt::LeftButton);
    QTest::mouseClick(&e.hijo<OpcionDeAjuste>("terminal.g"), Qt::LeftButton);
    EXPECT_FALSE(e.hijo<OpcionDeAjuste>("terminal.g").isChecked());
    EXPECT_TRUE(e.hijo<OpcionDeAjuste>("terminal.automatica").isChecked());
    auto& banda = e.hijo<QWidget>("banda");
    EXPECT_TRUE(seVe(banda));
    EXPECT_EQ(banda.findChild<QLabel*>()->text(),
              "Could not save the chosen terminal: cannot write /p/preferencias.json: Read-only "
              "file system");

    // It follows the language, and goes once the user is elsewhere.
    e.idioma.setIdioma(Idioma::es);
    // Only the sentence around the reason is translated; the reason itself is repeated as it was
    // received.
    EXPECT_EQ(banda.findChild<QLabel*>()->text(),
              "No se pudo guardar la terminal elegida: cannot write /p/preferencias.json: "
              "Read-only file system");
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.general"), Qt::LeftButton);
    EXPECT_FALSE(seVe(banda));
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.terminal"), Qt::LeftButton);
    // Leaving the section discards the message for good: coming back must not revive it.
    EXPECT_FALSE(seVe(banda));
}

TEST(VentanaDeAjustes, AResolutionFailureShowsOnTheTerminalSectionUntilMended) {
    EntornoDeAjustes e({"a", "g"});
    // b is not among the installed a and g, so resolving the stored choice fails from the first
    // load on.
    ASSERT_TRUE(e.almacen->escribir(CatalogoDeTerminales::clavePreferencia, std::string("b")));
    e.mostrar();
    auto& banda = e.hijo<QWidget>("banda");
    EXPECT_FALSE(seVe(banda)) << "shown on General, which cannot mend it";
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.terminal"), Qt::LeftButton);
    ASSERT_TRUE(seVe(banda));
    // Taken while the band is visible, to say in a failure below which message refused to go.
    const QString ingles = banda.findChild<QLabel*>()->text();
    QTest::mouseClick(&e.hijo<OpcionDeAjuste>("terminal.g"), Qt::LeftButton);
    // Choosing g, which is installed, overwrites the stored b; the failure has to clear at once,
    // with no new showing.
    EXPECT_FALSE(seVe(banda)) << ingles.toStdString();
}

TEST(VentanaDeAjustes, AboutShowsTheVersionAndOpensTheWebAddress) {
    EntornoDeAjustes e;
    VentanaAjustes& v = e.mostrar();
    std::vector<QUrl> abiertas;
    // Records the address and reports success, so that the test never starts a browser.
    v.findChild<VistaAjustes*>()->setAbridorDeEnlaces([&](const QUrl& u) {
        abiertas.push_back(u);
        return true;
    });
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.about"), Qt::LeftButton);
    EXPECT_EQ(e.hijo<QLabel>("version").text(), "Tessary 1.2.3");
    auto& web = e.hijo<BotonPequeno>("web");
    const QUrl direccion = VistaAjustes::direccionWeb();
    // Guards the next comparison: with an empty host, a button without text would match it and
    // prove nothing.
    ASSERT_FALSE(direccion.host().isEmpty());
    EXPECT_EQ(web.text(), direccion.host());
    QTest::mouseClick(&web, Qt::LeftButton);
    // An assertion, not an expectation, because the element read next must exist.
    ASSERT_EQ(abiertas.size(), 1U);
    EXPECT_EQ(abiertas[0], direccion);
}

TEST(VentanaDeAjustes, AWebAddressNoBrowserCanOpenSaysSo) {
    // (Debian without a desktop: xdg-open finds no browser and Qt only warns.)
    EntornoDeAjustes e;
    VentanaAjustes& v = e.mostrar();
    // Returning false plays the part of a desktop with no browser. The message then gives the full
    // address, which the user can copy, where the button shows just the host.
    v.findChild<VistaAjustes*>()->setAbridorDeEnlaces([](const QUrl&) { return false; });
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.about"), Qt::LeftButton);
    QTest::mouseClick(&e.hijo<BotonPequeno>("web"), Qt::LeftButton);
    auto& banda = e.hijo<QWidget>("banda");
    ASSERT_TRUE(seVe(banda));
    EXPECT_EQ(banda.findChild<QLabel*>()->text(),
              "Could not open " + VistaAjustes::direccionWeb().toString() +
                  " in a web browser: the desktop has no browser for it.");
}

TEST(VentanaDeAjustes, EveryControlIsNamedAndOperableByAssistiveTechnology) {
    EntornoDeAjustes e({"a", "g"});
    VentanaAjustes& v = e.mostrar();
    EXPECT_EQ(nombreAccesible(v), "Tessary");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&v)->role(), QAccessible::Window);
    // Covers buttons in hidden sections too, as findChildren ignores visibility. The two checks
    // together demand that every button have text of its own, so one with only an icon would fail
    // here.
    for (QAbstractButton* b : v.findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(nombreAccesible(*b).isEmpty());
        EXPECT_EQ(nombreAccesible(*b), b->text());
    }
    auto rol = [](QWidget& w) { return QAccessible::queryAccessibleInterface(&w)->role(); };
    EXPECT_EQ(rol(e.hijo<OpcionDeAjuste>("idioma.es")), QAccessible::RadioButton);
    EXPECT_EQ(rol(e.hijo<OpcionDeAjuste>("arranque")), QAccessible::CheckBox);
    // The note drawn beside an option must also reach those who cannot see it, as the accessible
    // description.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&e.hijo<OpcionDeAjuste>("terminal.g"))
                  ->text(QAccessible::Description),
              "cannot focus");

    // An assistive tool presses the option through its action interface.
    QAccessibleInterface* es =
        QAccessible::queryAccessibleInterface(&e.hijo<OpcionDeAjuste>("idioma.es"));
    ASSERT_NE(es->actionInterface(), nullptr);
    // A checkable control may offer toggle, press or both; toggle is taken when offered. Either
    // way the language must really change, as it does with a click.
    const QStringList acciones = es->actionInterface()->actionNames();
    const QString accion = acciones.contains(QAccessibleActionInterface::toggleAction())
                               ? QAccessibleActionInterface::toggleAction()
                               : QAccessibleActionInterface::pressAction();
    es->actionInterface()->doAction(accion);
    EXPECT_EQ(e.idioma.idioma(), Idioma::es);

    // Labels are named by what they show.
    EXPECT_EQ(nombreAccesible(e.hijo<QLabel>("version")), e.hijo<QLabel>("version").text());
}

// Gives the theme one icon and asks for two, so one row finds its symbol and the other has to draw
// its own.
TEST(FilaDeSeccion, TakesTheThemesSymbolElseDrawsOne) {
    QTemporaryDir tema;
    ASSERT_TRUE(tema.isValid());
    QDir raiz(tema.path());
    ASSERT_TRUE(raiz.mkpath("prueba/16x16/apps"));
    QFile indice(raiz.filePath("prueba/index.theme"));
    ASSERT_TRUE(indice.open(QIODevice::WriteOnly));
    // The smallest index that makes this directory a theme: a name and one fixed 16-pixel
    // directory, where the only icon goes.
    indice.write("[Icon Theme]\nName=prueba\nDirectories=16x16/apps\n\n"
                 "[16x16/apps]\nSize=16\nType=Fixed\n");
    // Closing flushes the index to disk before Qt reads the theme.
    indice.close();
    // Solid red, so that a single pixel sampled at the end tells whether the icon was painted in
    // its own colour.
    QImage rojo(16, 16, QImage::Format_ARGB32);
    rojo.fill(Qt::red);
    ASSERT_TRUE(rojo.save(raiz.filePath("prueba/16x16/apps/preferences-system.png")));

    // Search paths and theme name belong to the whole process, so they are saved here and put back
    // at the end. The assertions, which would leave the test early, all come before the change;
    // after it there are only expectations, so the restoring lines are reached.
    const QStringList rutas = QIcon::themeSearchPaths();
    const QString nombre = QIcon::themeName();
    QIcon::setThemeSearchPaths({tema.path()});
    QIcon::setThemeName("prueba");
    FilaDeSeccion delTema("preferences-system", FilaDeSeccion::Dibujo::engranaje);
    FilaDeSeccion dibujada("help-about", FilaDeSeccion::Dibujo::informacion);

    EXPECT_TRUE(delTema.simboloDelTema());
    EXPECT_FALSE(dibujada.simboloDelTema());
    for (FilaDeSeccion* f : {&delTema, &dibujada}) {
        f->setText("General");
        // These rows are in no window or layout, so they take their preferred size here, before
        // grab() paints them into an image.
        f->resize(f->sizeHint());
        const QImage imagen = f->grab().toImage();
        // Something unlike the background is painted in the symbol's frame, 8 pixels in.
        int pintados = 0;
        for (int y = 0; y < imagen.height(); ++y) {
            for (int x = 8; x < 24; ++x) {
                // Column 2 of the same row serves as background. Columns 8 to 23 are the 16 pixels
                // of the symbol, and more than 20 differing pixels are required, so a few stray
                // ones do not pass for a drawing.
                pintados += imagen.pixel(x, y) != imagen.pixel(2, y) ? 1 : 0;
            }
        }
        EXPECT_GT(pintados, 20);
    }
    // A full-colour icon is shown as it is.
    EXPECT_EQ(QColor(delTema.grab().toImage().pixel(15, delTema.height() / 2)), QColor(Qt::red));
    QIcon::setThemeSearchPaths(rutas);
    QIcon::setThemeName(nombre);
}

} // namespace
} // namespace tessary::app
