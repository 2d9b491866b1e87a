// Other machines over a real ssh to a real sshd of the test's own: what
// each one answers, and every way it can fail, in the words the user reads.

#include "core/remote/ConsultaRemota.hpp"
#include "support/ApoyoDeApertura.hpp"
#include "support/ServidorSsh.hpp"

#include "core/index/SessionIndex.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace tessary {
namespace {

using prueba::ServidorSsh;
using namespace std::chrono_literals;

// Asks machines for their session lists over ssh and checks the list or the error line that comes
// back. SetUp gives each machine its own way of answering, adds aliases that fail before any
// command runs, starts the server and then points opciones at its ssh. The tests pass opciones on,
// changing at most the deadline. One test compares a good answer with an index built locally from
// the same files; the others cover failures, a silent host and several machines asked at once.
class ConsultaRemota : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping inside SetUp also keeps the test body from running, so no test sees an empty
        // servidor.
        if (!prueba::haySshd()) {
            GTEST_SKIP()
                << "openssh-server and openssh-client (scripts/install-deps installs them)";
        }
        servidor.emplace(dir.ruta());
        // The pointer is kept while more machines are added, so maquina() must return references
        // that later calls leave valid.
        vivo = &servidor->maquina("vivo");
        ServidorSsh::conTessary(*vivo);
        std::filesystem::copy(TESSARY_TEST_DATA "/estado-basico", vivo->estado,
                              std::filesystem::copy_options::recursive);
        sinTessary = &servidor->maquina("sintessary");
        otra = &servidor->maquina("otra");
        // The script exits with 0, so what fails here is reading its output as JSON, not its
        // status.
        std::ofstream(otra->bin / "tessary-cli") << "#!/bin/sh\necho 'Welcome!'\n";
        falla = &servidor->maquina("falla");
        std::ofstream(falla->bin / "tessary-cli") << "#!/bin/sh\necho boom >&2\nexit 3\n";
        enorme = &servidor->maquina("enorme");
        // Never ends by itself: only the cap stops it.
        std::ofstream(enorme->bin / "tessary-cli") << "#!/bin/sh\nexec yes '{\"sesiones\":'\n";
        // A file made by ofstream has no execute permission; without this step the shell would
        // refuse to run the scripts and the wrong failure would be tested.
        for (const auto* m : {otra, falla, enorme}) {
            std::filesystem::permissions(m->bin / "tessary-cli", std::filesystem::perms::owner_all);
        }
        // Nothing listens on this port, so the connection is refused at once.
        servidor->alias("rechaza", prueba::puertoLibre());
        servidor->alias("mudo", mudo.puerto());
        // Same server as vivo but with another key, so ssh connects and only the login is refused.
        servidor->alias("sinclave", vivo->puerto, "", "otra_ed25519");
        // With an empty list of known hosts the server's key is unknown each time, whatever
        // earlier tests accepted.
        servidor->alias("desconocida", vivo->puerto, "  UserKnownHostsFile /dev/null\n");
        ASSERT_TRUE(servidor->arrancar()) << servidor->registro();
        opciones.ssh = servidor->ssh().string();
    }

    // Declared before servidor, so it is destroyed after it: the server's files live in this
    // directory.
    prueba::DirectorioTemporal dir;
    prueba::Mudo mudo;
    std::optional<ServidorSsh> servidor;
    ServidorSsh::Maquina* vivo = nullptr;
    ServidorSsh::Maquina* sinTessary = nullptr;
    ServidorSsh::Maquina* otra = nullptr;
    ServidorSsh::Maquina* falla = nullptr;
    ServidorSsh::Maquina* enorme = nullptr;
    remoto::OpcionesDeConsulta opciones;
};

// The JSON carries times with three decimals, so the expected ones are cut to milliseconds before
// they are compared.
Instante alMilisegundo(Instante t) {
    return std::chrono::floor<std::chrono::milliseconds>(t);
}

TEST_F(ConsultaRemota, AnotherMachinesSessionsAreItsOwnIndex) {
    const auto c = remoto::consultarMaquina("vivo", opciones);
    ASSERT_TRUE(c.listado.has_value()) << c.listado.error() << "\n" << servidor->registro();
    const std::string e = vivo->estado.string();
    IndexResult esperado =
        SessionIndex::construir(e + "/history.jsonl", e + "/projects", e + "/sessions", e);
    // The local index knows neither the machine's name nor the rounding, the two things that the
    // trip through ssh changes.
    for (auto& s : esperado.sesiones) {
        s.maquina = "vivo";
        s.ultimaActividad = alMilisegundo(s.ultimaActividad);
    }
    // Two empty lists would compare equal and prove nothing.
    EXPECT_FALSE(esperado.sesiones.empty());
    EXPECT_EQ(c.listado->sesiones, esperado.sesiones);
    EXPECT_EQ(c.listado->problemas, esperado.errores.size());
}

TEST_F(ConsultaRemota, EachFailureIsOneLineThatSaysWhatToDo) {
    struct Caso {
        std::string destino;
        std::vector<std::string> partes; // in this order
    };
    const Caso casos[] = {
        {"rechaza",
         {"rechaza: cannot connect (ssh: connect to host 127.0.0.1 port ",
          ": Connection refused)"}},
        {"sinclave",
         {"sinclave: asks for a password or a key passphrase, which Tessary never types (",
          "Permission denied", "ssh-add", "ssh-copy-id"}},
        {"desconocida",
         {"desconocida: cannot connect: ssh does not know or no longer trusts its host key (",
          "run `ssh desconocida` once in a terminal to check it"}},
        {"sintessary",
         {"sintessary: has no tessary-cli (", "tessary-cli: command not found",
          "); install Tessary there, on the PATH that `ssh sintessary tessary-cli` finds"}},
        {"otra",
         {"otra: answered something else than a session list (invalid JSON",
          "); is tessary-cli there Tessary's?"}},
        {"falla", {"falla: answered something else than a session list (exit status 3: boom)"}},
        {"enorme", {"enorme: answered something else than a session list (more than 32 MiB)"}},
        {"-oProxyCommand=x",
         {"-oProxyCommand=x: the machine's name begins with '-', which ssh would take as an "
          "option"}},
    };
    for (const auto& c : casos) {
        const auto r = remoto::consultarMaquina(c.destino, opciones);
        ASSERT_FALSE(r.listado.has_value()) << c.destino;
        const std::string& linea = r.listado.error();
        EXPECT_EQ(linea.find('\n'), std::string::npos) << linea;
        std::size_t desde = 0;
        // Each part is looked for after the end of the one before it, which checks the order too.
        // A missing part leaves the position alone, so the remaining ones are still checked.
        for (const auto& p : c.partes) {
            const auto en = linea.find(p, desde);
            EXPECT_NE(en, std::string::npos) << c.destino << ": " << p << "\nin: " << linea;
            desde = en == std::string::npos ? desde : en + p.size();
        }
    }
}

// A listener that never says a word: stopped at the deadline with all it started.
TEST_F(ConsultaRemota, AMachineThatNeverAnswersIsStoppedAtTheDeadline) {
    // Shorter than ssh's own connection timeout, so it is this deadline that ends the wait.
    opciones.plazo = 1s;
    const auto r = remoto::consultarMaquina("mudo", opciones);
    ASSERT_FALSE(r.listado.has_value());
    EXPECT_EQ(r.listado.error(), "mudo: cannot connect: no answer within 1 s, so ssh was stopped");
    EXPECT_LT(r.duracion, 4s) << "ssh's own ConnectTimeout is 5 s";
}

TEST_F(ConsultaRemota, MachinesAnswerEachInItsOwnTime) {
    opciones.plazo = 3s;
    std::mutex m;
    std::vector<std::string> orden;
    remoto::consultarMaquinas({"mudo", "vivo", "rechaza"}, opciones,
                              [&](remoto::ConsultaDeMaquina c) {
                                  // The callback may run on several threads at once, so the list
                                  // is guarded. It is read below without the lock, which relies on
                                  // consultarMaquinas returning only after its last callback.
                                  const std::lock_guard l(m);
                                  orden.push_back(c.destino);
                              });
    ASSERT_EQ(orden.size(), 3u);
    // mudo is asked first but uses up its 3 s; asked one after another, it would also have been
    // the first in the list.
    EXPECT_EQ(orden.back(), "mudo") << "the dead machine held the others back";
}

} // namespace
} // namespace tessary
