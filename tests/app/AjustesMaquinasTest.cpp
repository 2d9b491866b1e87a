// The settings window's machines: added by name or from the Host entries of
// ~/.ssh/config (read, never written), checked as ssh takes them, removed.

#include "ApoyoDeAjustes.hpp"

#include "app/settings/BotonesDeAjustes.hpp"
#include "core/platform/Hogar.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessary::app {
namespace {

using prueba::EntornoDeAjustes;

TEST(AjustesMaquinas, AddedCheckedOfferedFromSshConfigAndRemoved) {
    // The tests' own home, never the real one.
    const std::filesystem::path ssh = std::filesystem::path(directorioPersonal()) / ".ssh";
    std::filesystem::create_directories(ssh);
    std::ofstream(ssh / "config") << "Host *\n  User me\nHost gpu build-*\n  HostName 10.0.0.9\n"
                                     "Host lab\n";
    EntornoDeAjustes e;
    e.mostrar();
    QTest::mouseClick(&e.hijo<FilaDeSeccion>("seccion.machines"), Qt::LeftButton);
    EXPECT_EQ(e.hijo<FilaDeSeccion>("seccion.machines").text(), "Machines");
    EXPECT_TRUE(e.hijo<QLabel>("sinMaquinas").isVisibleTo(e.controlador->ventana()));
    const auto maquinas = [&] { return e.almacen->lista(claveMaquinas); };

    auto& campo = e.hijo<QLineEdit>("nuevaMaquina");
    campo.setText("  dev@box ");
    QTest::keyClick(&campo, Qt::Key_Return);
    EXPECT_EQ(maquinas(), (ListaDeTextos{"dev@box"}));
    EXPECT_TRUE(campo.text().isEmpty());
    EXPECT_FALSE(e.hijo<QLabel>("sinMaquinas").isVisibleTo(e.controlador->ventana()));

    // Refused with why, in the band; the list stays.
    campo.setText("-oProxyCommand=x");
    QTest::mouseClick(&e.hijo<BotonPequeno>("anadirMaquina"), Qt::LeftButton);
    EXPECT_EQ(maquinas(), (ListaDeTextos{"dev@box"}));
    auto& banda = e.hijo<QWidget>("banda");
    EXPECT_TRUE(banda.isVisibleTo(e.controlador->ventana()));
    EXPECT_EQ(banda.findChild<QLabel*>()->text(),
              "'-oProxyCommand=x': the machine's name begins with '-', which ssh would take as an "
              "option");

    // The Host entries that name one machine are offered; a click adds one.
    EXPECT_THROW(e.hijo<BotonPequeno>("host.build-*"), std::runtime_error);
    QTest::mouseClick(&e.hijo<BotonPequeno>("host.gpu"), Qt::LeftButton);
    EXPECT_EQ(maquinas(), (ListaDeTextos{"dev@box", "gpu"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_THROW(e.hijo<BotonPequeno>("host.gpu"), std::runtime_error) << "offered once added";
    EXPECT_NO_THROW(e.hijo<BotonPequeno>("host.lab"));
    EXPECT_FALSE(banda.findChild<QLabel*>()->text().contains("-oProxyCommand")) << "still refused";

    QTest::mouseClick(&e.hijo<BotonPequeno>("quitar.0"), Qt::LeftButton);
    EXPECT_EQ(maquinas(), (ListaDeTextos{"gpu"}));
    EXPECT_EQ(std::filesystem::file_size(ssh / "config"), 63u) << "~/.ssh/config was written";

    e.idioma.elegir(Idioma::es);
    EXPECT_EQ(e.hijo<FilaDeSeccion>("seccion.machines").text(), "M\u00E1quinas");
    std::filesystem::remove_all(ssh);
}

} // namespace
} // namespace tessary::app
