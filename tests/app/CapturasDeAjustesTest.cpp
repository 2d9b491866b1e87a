// Pictures of the settings window, to be looked at: every section in both
// languages, the failure band and the case with no terminal. They go to
// $TESSARY_CAPTURAS when it is set (scripts/settings-screenshots), else to a
// temporary directory. One more shows where keyboard focus is. They show the
// real catalogue's terminals and the build's version.

#include "ApoyoDeAjustes.hpp"

#include "app/settings/BotonesDeAjustes.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tessary::app {
namespace {

using prueba::EntornoDeAjustes;

struct Captura {
    const char* archivo;
    Idioma idioma;
    const char* fila;
    std::set<std::string> instaladas;
    std::optional<std::string> manejador;
    std::function<void(EntornoDeAjustes&)> preparar;
};

TEST(CapturasDeAjustes, EverySectionInBothLanguages) {
    QTemporaryDir temporal;
    const QByteArray pedido = qgetenv("TESSARY_CAPTURAS");
    const QDir destino(pedido.isEmpty() ? temporal.path() : QString::fromLocal8Bit(pedido));
    ASSERT_TRUE(destino.exists()) << destino.path().toStdString();

    // Terminals of the real catalogue, as a user would have them.
    const std::string kitty = "kitty";
    const std::string gnome = "org.gnome.Terminal";
    const std::string ghostty = "com.mitchellh.ghostty";
    const auto nada = [](EntornoDeAjustes&) {};
    const auto conArranque = [](EntornoDeAjustes& e) {
        e.arranque->activo = true;
        e.modelo->cargar();
    };
    const std::vector<Captura> capturas = {
        {"settings-general-en.png",
         Idioma::en,
         "seccion.general",
         {kitty, ghostty},
         kitty,
         conArranque},
        {"settings-general-es.png",
         Idioma::es,
         "seccion.general",
         {kitty, ghostty},
         kitty,
         conArranque},
        {"settings-terminal-en.png",
         Idioma::en,
         "seccion.terminal",
         {kitty, gnome, ghostty},
         gnome,
         nada},
        {"settings-terminal-es.png",
         Idioma::es,
         "seccion.terminal",
         {kitty, gnome, ghostty},
         gnome,
         nada},
        {"settings-machines-en.png",
         Idioma::en,
         "seccion.machines",
         {kitty},
         {},
         [](EntornoDeAjustes& e) {
             (void)e.almacen->escribir(claveMaquinas, ListaDeTextos{"dev@buildbox", "gpu.lab"});
             e.controlador->ocultar();
             e.mostrar();
             e.hijo<QLineEdit>("nuevaMaquina").setText("ana@nas");
         }},
        {"settings-machines-es.png", Idioma::es, "seccion.machines", {kitty}, {}, nada},
        {"settings-about-en.png", Idioma::en, "seccion.about", {kitty}, {}, nada},
        {"settings-about-es.png", Idioma::es, "seccion.about", {kitty}, {}, nada},
        {"settings-failure-en.png",
         Idioma::en,
         "seccion.general",
         {kitty},
         {},
         [](EntornoDeAjustes& e) {
             e.arranque->fallo =
                 "cannot write /home/ana/.config/autostart/dev.tessary.Tessary.desktop: "
                 "Permission denied";
             QTest::mouseClick(&e.hijo<OpcionDeAjuste>("arranque"), Qt::LeftButton);
         }},
        {"settings-failure-es.png",
         Idioma::es,
         "seccion.terminal",
         {kitty, ghostty},
         {},
         [](EntornoDeAjustes& e) {
             (void)CatalogoDeTerminales::elegir(*e.almacen, std::string("org.kde.konsole"));
             e.controlador->ocultar();
             e.mostrar();
         }},
        {"settings-keyboard-en.png",
         Idioma::en,
         "seccion.terminal",
         {kitty, ghostty},
         kitty,
         [](EntornoDeAjustes& e) {
             EXPECT_TRUE(QTest::qWaitForWindowActive(e.controlador->ventana()));
             e.hijo<OpcionDeAjuste>("terminal.com.mitchellh.ghostty").setFocus(Qt::TabFocusReason);
         }},
        {"settings-no-terminal-en.png", Idioma::en, "seccion.terminal", {}, {}, nada},
        {"settings-no-terminal-es.png", Idioma::es, "seccion.terminal", {}, {}, nada},
    };
    for (const Captura& c : capturas) {
        SCOPED_TRACE(c.archivo);
        EntornoDeAjustes e(EntornoDeAjustes::ComoElReal{}, c.instaladas, c.manejador);
        e.idioma.setIdioma(c.idioma);
        VentanaAjustes& v = e.mostrar();
        QTest::mouseClick(&e.hijo<FilaDeSeccion>(c.fila), Qt::LeftButton);
        c.preparar(e);
        // Lay out what the last change asked for, as the next frames would: a
        // wrapped text's height is known only after a first pass gave it its width.
        for (int pasada = 0; pasada < 3; ++pasada) {
            QCoreApplication::sendPostedEvents();
        }
        const QImage imagen = v.grab().toImage();
        EXPECT_EQ(imagen.size(), v.size() * v.devicePixelRatio());
        EXPECT_TRUE(imagen.save(destino.filePath(QString::fromLatin1(c.archivo))));
    }
}

} // namespace
} // namespace tessary::app
