/*
 * Checks the rule that the panel is offered on the first launch and then held back by a stored
 * flag. Asking is also what stores the flag: debeMostrarElPanel() marks it when it answers true,
 * so the order of calls within each test matters. The rule runs first over a recording fake, then
 * over BanderasDeUsuario backed by memory, by a JSON file and by a path that cannot be written.
 */
#include "core/PrimerArranque.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace tessary {
namespace {

namespace fs = std::filesystem;

// In-memory flag store that also logs writes, so a test can tell a flag that was already set from
// one set by the code under test.
class BanderasGrabadas final : public AlmacenDeBanderas {
public:
    bool bandera(std::string_view clave) const override {
        return puestas.contains(std::string(clave));
    }
    void marcar(std::string_view clave) override {
        // The vector keeps duplicates that the set would swallow, so marking the same key twice
        // shows up.
        marcadas.emplace_back(clave);
        puestas.emplace(clave);
    }
    std::set<std::string> puestas;
    std::vector<std::string> marcadas;
};

using prueba::DirectorioTemporal;

TEST(PrimerArranque, ShowsThePanelOnlyOnce) {
    BanderasGrabadas banderas;
    PrimerArranque arranque(banderas);
    EXPECT_TRUE(arranque.debeMostrarElPanel());
    EXPECT_FALSE(arranque.debeMostrarElPanel());
    // A second object over the same store must also answer false, so the memory lies in the store
    // and not in the object.
    EXPECT_FALSE(PrimerArranque(banderas).debeMostrarElPanel());
    // Three questions, one write. The key is spelled out because renaming it would make existing
    // installations show the panel again.
    EXPECT_EQ(banderas.marcadas,
              std::vector<std::string>{"lumbrack.panelMostradoEnPrimerArranque"});
}

TEST(PrimerArranque, WithTheFlagSetWritesNothing) {
    BanderasGrabadas banderas;
    // Inserted directly rather than through marcar(), which would add to marcadas and spoil the
    // check below.
    banderas.puestas.emplace(PrimerArranque::clave);
    EXPECT_FALSE(PrimerArranque(banderas).debeMostrarElPanel());
    EXPECT_TRUE(banderas.marcadas.empty());
}

// Only a stored boolean true counts as set; anything else is a first launch
// that leaves the boolean true behind.
TEST(PrimerArranque, OverThePreferencesOnlyTheBooleanTrueCounts) {
    struct Caso {
        const char* nombre;
        std::optional<ValorDePreferencia> inicial;
        bool primera;
    };
    const std::vector<Caso> casos = {
        {"missing", std::nullopt, true},
        {"false", ValorDePreferencia(false), true},
        {"string true", ValorDePreferencia(std::string("true")), true},
        {"string 1", ValorDePreferencia(std::string("1")), true},
        {"true", ValorDePreferencia(true), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        PreferenciasEnMemoria defaults;
        if (c.inicial) {
            ASSERT_TRUE(defaults.escribir(PrimerArranque::clave, *c.inicial));
        }
        BanderasDeUsuario banderas(defaults);
        // Must come before debeMostrarElPanel(), which sets the flag and would make this read true
        // in every case.
        EXPECT_EQ(banderas.bandera(PrimerArranque::clave), !c.primera);
        EXPECT_EQ(PrimerArranque(banderas).debeMostrarElPanel(), c.primera);
        EXPECT_FALSE(PrimerArranque(banderas).debeMostrarElPanel());
        EXPECT_EQ(defaults.leer("lumbrack.panelMostradoEnPrimerArranque"),
                  ValorDePreferencia(true));
    }
}

TEST(PrimerArranque, OverTheFileRemembersAcrossLaunches) {
    DirectorioTemporal tmp;
    const fs::path archivo = tmp.ruta() / "tessary" / "preferencias.json";
    // Each round builds new objects over the same path, as a new launch would, so only the file
    // can carry the answer from one to the next.
    for (bool esperado : {true, false, false}) {
        PreferenciasEnArchivo defaults(archivo);
        BanderasDeUsuario banderas(defaults);
        EXPECT_EQ(PrimerArranque(banderas).debeMostrarElPanel(), esperado);
    }
    std::ifstream entrada(archivo);
    std::string texto((std::istreambuf_iterator<char>(entrada)), {});
    // The unquoted true matters: a quoted one would be a string, which does not count as set.
    EXPECT_NE(texto.find(R"("lumbrack.panelMostradoEnPrimerArranque": true)"), std::string::npos)
        << texto;
}

// A flag that cannot be stored is not reported; the panel then shows again.
TEST(PrimerArranque, WithoutSavingTheFlagShowsThePanelEveryTime) {
    DirectorioTemporal tmp;
    const fs::path bloqueo = tmp.ruta() / "bloqueo";
    // A regular file stands where a directory is needed, so nothing can be created beneath it,
    // whatever the user's permissions.
    std::ofstream(bloqueo) << "x";
    PreferenciasEnArchivo defaults(bloqueo / "tessary" / "preferencias.json");
    BanderasDeUsuario banderas(defaults);
    banderas.marcar("otra");
    EXPECT_FALSE(banderas.bandera("otra"));
    EXPECT_TRUE(PrimerArranque(banderas).debeMostrarElPanel());
    EXPECT_TRUE(PrimerArranque(banderas).debeMostrarElPanel());
}

} // namespace
} // namespace tessary
