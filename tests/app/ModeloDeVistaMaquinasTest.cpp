// The panel model with other machines: their sessions join the list when
// they answer, never holding back this machine's; one notice line for a
// machine that fails; found by the machine's name; opened over ssh.

#include "app/panel/ModeloDeVista.hpp"

#include "ApoyoDelPanel.hpp"

#include "core/platform/Hogar.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace tessary::app {
namespace {

using prueba::Escenario;
using prueba::refrescarYEsperar;
using prueba::sesion;

Session de(std::string maquina, std::string titulo, std::string id, int minutos) {
    Session s = sesion(std::move(titulo), "/srv/" + id, std::move(id));
    s.maquina = std::move(maquina);
    s.ultimaActividad = Instante{} + std::chrono::minutes(minutos);
    return s;
}

// Machines answered by the test: each waits for its gate, then answers what was set.
struct MaquinasFalsas {
    std::map<std::string, remoto::ConsultaDeMaquina> respuestas;
    prueba::Compuerta compuerta;
    std::atomic<int> consultas = 0;

    void poner(app::EntornoDelPanel& e, std::vector<std::string> maquinas) {
        e.maquinas = [maquinas] { return maquinas; };
        e.consultarMaquina = [this](const std::string& d) {
            ++consultas;
            compuerta.pasar();
            return respuestas.at(d);
        };
    }
};

std::vector<std::string> titulos(const ModeloDeVista& m) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < m.cuantasVisibles(); ++i) {
        r.push_back(m.visible(i).titulo);
    }
    return r;
}

Session local(std::string titulo, int minutos) {
    Session s = sesion(titulo, "/home/u/" + titulo, titulo + "-id");
    s.ultimaActividad = Instante{} + std::chrono::minutes(minutos);
    return s;
}

TEST(ModeloDeVistaMaquinas, MachinesJoinTheListAsTheyAnswerAndNeverHoldItBack) {
    Escenario e;
    MaquinasFalsas f;
    f.respuestas.emplace(
        "box",
        remoto::ConsultaDeMaquina{
            "box",
            remoto::ListadoRemoto{{de("box", "far", "f1", 30), de("box", "older", "f2", 1)}, 0},
            {}});
    f.respuestas.emplace(
        "dead",
        remoto::ConsultaDeMaquina{"dead", std::unexpected("dead: cannot connect (refused)"), {}});
    auto entorno = e.entorno();
    f.poner(entorno, {"box", "dead"});
    e.indice.poner({{local("here", 20), local("there", 10)}, {}});
    f.compuerta.cerrar();
    ModeloDeVista m(entorno);
    refrescarYEsperar(m);
    // This machine's list is out while the others have not answered.
    EXPECT_EQ(titulos(m), (std::vector<std::string>{"here", "there"}));
    m.setConsulta("e");
    m.setSeleccion("claude:there-id");
    ASSERT_EQ(m.seleccionada()->titulo, "there");

    f.compuerta.abrir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.resultado().sesiones.size() == 4; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.mensajesDeError().size() == 1; }, 10000));
    // Latest first, whichever machine; the query and the selection stay.
    EXPECT_EQ(m.consulta(), "e");
    EXPECT_EQ(titulos(m), (std::vector<std::string>{"here", "there", "older"}));
    EXPECT_EQ(m.seleccionada()->titulo, "there");
    m.setConsulta("");
    EXPECT_EQ(titulos(m), (std::vector<std::string>{"far", "here", "there", "older"}));
    EXPECT_EQ(m.mensajesDeError(),
              (std::vector<std::string>{"remote: dead: cannot connect (refused)"}));

    // A refresh keeps the machines' sessions and asks them again.
    f.compuerta.cerrar();
    e.indice.poner({{local("here", 20)}, {}});
    refrescarYEsperar(m);
    EXPECT_EQ(titulos(m), (std::vector<std::string>{"far", "here", "older"}));
    f.compuerta.abrir();
    ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
}

TEST(ModeloDeVistaMaquinas, AMachineStillAnsweringIsNotAskedAgain) {
    Escenario e;
    MaquinasFalsas f;
    f.respuestas.emplace("slow", remoto::ConsultaDeMaquina{"slow", remoto::ListadoRemoto{}, {}});
    auto entorno = e.entorno();
    f.poner(entorno, {"slow"});
    f.compuerta.cerrar();
    ModeloDeVista m(entorno);
    refrescarYEsperar(m);
    refrescarYEsperar(m);
    refrescarYEsperar(m);
    f.compuerta.abrir();
    ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
    EXPECT_EQ(f.consultas, 1);
}

TEST(ModeloDeVistaMaquinas, TheSearchFindsAMachineByItsName) {
    Escenario e;
    MaquinasFalsas f;
    f.respuestas.emplace(
        "gpu.lab", remoto::ConsultaDeMaquina{
                       "gpu.lab", remoto::ListadoRemoto{{de("gpu.lab", "train", "t1", 5)}, 0}, {}});
    auto entorno = e.entorno();
    f.poner(entorno, {"gpu.lab"});
    e.indice.poner({{local("here", 20)}, {}});
    ModeloDeVista m(entorno);
    refrescarYEsperar(m);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.resultado().sesiones.size() == 2; }, 10000));
    m.setConsulta("GPU");
    EXPECT_EQ(titulos(m), (std::vector<std::string>{"train"}));
}

TEST(ModeloDeVistaMaquinas, ReturnOpensTheLocalTerminalRunningSshToThatMachine) {
    Escenario e;
    MaquinasFalsas f;
    Session corriendo = de("dev@box", "running", "r-2", 4);
    corriendo.liveState = LiveState::busy;
    corriendo.pid = 99; // that machine's pid: never looked up here
    f.respuestas.emplace(
        "dev@box",
        remoto::ConsultaDeMaquina{
            "dev@box",
            remoto::ListadoRemoto{
                {de("dev@box", "far", "f-1", 5), corriendo, de("dev@box", "odd", "a;b", 3)}, 0},
            {}});
    auto entorno = e.entorno();
    f.poner(entorno, {"dev@box"});
    ModeloDeVista m(entorno);
    refrescarYEsperar(m);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.resultado().sesiones.size() == 3; }, 10000));
    const std::string home = directorioPersonal();
    // Running there or not: that machine's Tessary resumes it, attaches to
    // it in tmux, or says where it runs.
    std::size_t n = 0;
    for (const std::string id : {"f-1", "r-2"}) {
        m.setSeleccion("claude@dev@box:" + id);
        ASSERT_TRUE(m.seleccionada()) << id;
        m.abrirSeleccionada();
        ++n;
        ASSERT_TRUE(QTest::qWaitFor([&] { return e.apertura->llamadas().size() == n; }, 10000));
        ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
        const auto llamada = e.apertura->llamadas().back();
        EXPECT_EQ(llamada.first, "abrir:a.one");
        EXPECT_EQ(llamada.second,
                  (std::vector<std::string>{home, "ssh -t -- dev@box tessary-cli resume " + id}));
        EXPECT_TRUE(e.ps->llamadas.empty()) << "ps asked about another machine's pid";
    }
    m.setSeleccion("claude@dev@box:a;b");
    m.abrirSeleccionada();
    EXPECT_EQ(m.errorDeApertura(),
              "the session a;b on dev@box has an id with characters other than letters, digits, "
              "'-', '_' and '.'; it is not resumed");
    ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
    EXPECT_EQ(e.apertura->llamadas().size(), n);
}

} // namespace
} // namespace tessary::app

namespace tessary::app {
namespace {

// A machine that answers while this machine's index is still being built is
// joined once that list is published, not lost under it.
TEST(ModeloDeVistaMaquinas, AnAnswerDuringTheLocalRefreshIsJoinedAfterIt) {
    Escenario e;
    MaquinasFalsas f;
    f.respuestas.emplace("box",
                         remoto::ConsultaDeMaquina{
                             "box", remoto::ListadoRemoto{{de("box", "far", "f1", 30)}, 0}, {}});
    auto entorno = e.entorno();
    f.poner(entorno, {"box"});
    e.indice.poner({{local("here", 20)}, {}});
    e.indice.compuerta.cerrar();
    ModeloDeVista m(entorno);
    m.refrescar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.consultas == 1; }, 10000));
    QTest::qWait(50); // its answer is back on this thread while the index waits
    e.indice.compuerta.abrir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.refrescando(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.resultado().sesiones.size() == 2; }, 10000));
    EXPECT_EQ(titulos(m), (std::vector<std::string>{"far", "here"}));
    ASSERT_TRUE(ModeloDeVista::esperarTareasDeFondo());
}

} // namespace
} // namespace tessary::app
