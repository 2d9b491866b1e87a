// The list model under Qt's own model checker, through everything the panel
// does to it: refreshes that add and drop rows, filtering, selection, language.

#include "ApoyoDelPanel.hpp"

#include "app/panel/ModeloDeLista.hpp"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::app {
namespace {

// A Qt message handler is a plain function and cannot capture, so it reaches the test's list
// through this pointer. Null means nobody is collecting.
std::vector<std::string>* quejas = nullptr;

// The checker reports each broken rule as a warning of its own category.
void recogerQuejas(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (quejas != nullptr && tipo != QtDebugMsg &&
        std::string_view(contexto.category != nullptr ? contexto.category : "") == "qt.modeltest") {
        quejas->push_back(texto.toStdString());
    }
}

// Ids and directories come from the position, not the title. In the five-title list "delta"
// therefore takes id-0, which was "alpha", and only id-3 and id-4 are new: that refresh retitles
// rows as well as adding them.
IndexResult con(std::initializer_list<const char*> titulos) {
    IndexResult r;
    int n = 0;
    for (const char* t : titulos) {
        r.sesiones.push_back(
            prueba::sesion(t, "/srv/" + std::to_string(n), "id-" + std::to_string(n)));
        ++n;
    }
    return r;
}

TEST(ModeloDeLista, KeepsQtsModelRulesThroughWhatThePanelDoes) {
    std::vector<std::string> recogidas;
    quejas = &recogidas;
    const QtMessageHandler anterior = qInstallMessageHandler(recogerQuejas);

    prueba::Escenario escenario;
    ModeloDeVista modelo(escenario.entorno());
    ModeloDeLista lista(modelo, [] { return Instante{}; });
    // In warning mode a broken rule is logged and the run goes on, so one run can collect several.
    QAbstractItemModelTester tester(&lista,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);

    escenario.indice.poner(con({"alpha", "beta", "gamma"}));
    prueba::refrescarYEsperar(modelo);
    EXPECT_EQ(lista.rowCount(), 3);
    modelo.mover(1);
    modelo.setConsulta("beta");
    EXPECT_EQ(lista.rowCount(), 1);
    modelo.setConsulta("nothing like it");
    EXPECT_EQ(lista.rowCount(), 0);
    modelo.setConsulta("");
    EXPECT_EQ(lista.rowCount(), 3);
    escenario.indice.poner(con({"delta", "alpha", "beta", "gamma", "epsilon"}));
    prueba::refrescarYEsperar(modelo);
    EXPECT_EQ(lista.rowCount(), 5);
    modelo.mover(3);
    modelo.mover(-1);
    escenario.idioma.setIdioma(Idioma::es);
    escenario.indice.poner(IndexResult{});
    prueba::refrescarYEsperar(modelo);
    EXPECT_EQ(lista.rowCount(), 0);

    // The handler goes back and the pointer is cleared before recogidas, a local, is destroyed.
    qInstallMessageHandler(anterior);
    quejas = nullptr;
    // The streamed front() is evaluated only when the check fails, so never on an empty list.
    EXPECT_TRUE(recogidas.empty()) << recogidas.front();
}

} // namespace
} // namespace tessary::app
