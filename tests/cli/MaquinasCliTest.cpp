// tessary-cli list --machines and the machines' preference, against a real
// sshd of the test's own standing for the other machines.

#include "ApoyoCli.hpp"

#include "support/ServidorSsh.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using prueba::EntornoCli;
using prueba::ServidorSsh;

// The steps share one environment, so each reads the preference the earlier ones left and their
// order matters. A list is stored in the order given with duplicates dropped: dev, me@box:2222,
// dev reads back as dev, me@box:2222. A refusal is whole: in the write of ok and -oProxyCommand=x,
// the valid ok is not kept either.
TEST(MaquinasCli, TheMachinesListIsCheckedAsSshTakesIt) {
    const EntornoCli e;
    // One command line with its expected exit code, standard output and standard error. The two
    // outputs are compared separately and in full, so a message on the wrong stream fails the
    // step.
    struct Paso {
        std::vector<std::string> args;
        int codigo;
        std::string salida;
        std::string errores;
    };
    const Paso pasos[] = {
        {{"defaults", "write", "tessary.maquinas", "-array", "dev", "me@box:2222", "dev"},
         0,
         "",
         ""},
        {{"defaults", "read", "tessary.maquinas"}, 0, "dev\nme@box:2222\n", ""},
        {{"defaults", "list"}, 0, "tessary.maquinas [\"dev\",\"me@box:2222\"]\n", ""},
        {{"defaults", "write", "tessary.maquinas", "-array", "ok", "-oProxyCommand=x"},
         1,
         "",
         "tessary-cli: defaults: '-oProxyCommand=x' is not an ssh destination: the machine's "
         "name begins with '-', which ssh would take as an option\n"},
        {{"defaults", "write", "tessary.maquinas", "a b"},
         1,
         "",
         "tessary-cli: defaults: 'a b' is not an ssh destination: the machine's name holds white "
         "space\n"},
        {{"defaults", "write", "tessary.maquinas", "-string", "dev"},
         1,
         "",
         "tessary-cli: defaults: tessary.maquinas is a list: write it with -array VALUE...\n"},
        {{"defaults", "write", "tessary.idioma", "-array", "es"},
         1,
         "",
         "tessary-cli: defaults: tessary.idioma takes one value, not a list\n"},
        // What was refused left the list as it was.
        {{"defaults", "read", "tessary.maquinas"}, 0, "dev\nme@box:2222\n", ""},
        {{"defaults", "write", "tessary.maquinas", "solo"}, 0, "", ""},
        {{"defaults", "read", "tessary.maquinas"}, 0, "solo\n", ""},
        {{"defaults", "write", "tessary.maquinas", "-array"}, 0, "", ""},
        {{"defaults", "read", "tessary.maquinas"}, 0, "", ""},
    };
    for (const auto& p : pasos) {
        const auto r = e.correr(p.args);
        // The command line rebuilt as text, since every step fails at the same three checks and
        // only this tells which one it was.
        std::string que;
        for (const auto& a : p.args) {
            que += a + " ";
        }
        EXPECT_EQ(r.codigo, p.codigo) << que << r.errores;
        EXPECT_EQ(r.salida, p.salida) << que;
        EXPECT_EQ(r.errores, p.errores) << que;
    }
}

// Three remote machines for list --machines: vivo answers with the fixture's state, hostil with
// crafted text, and rechaza cannot be reached.
class ListaConMaquinas : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp returns at once and keeps the test body from running, so no body meets
        // an empty servidor.
        if (!prueba::haySshd()) {
            GTEST_SKIP()
                << "openssh-server and openssh-client (scripts/install-deps installs them)";
        }
        servidor.emplace(e.dir.ruta() / "ssh");
        auto& vivo = servidor->maquina("vivo");
        ServidorSsh::conTessary(vivo);
        // The state ListTest uses too. Its unreadable history line, its broken.json and its
        // transcript without prompts are the 3 problems expected of vivo below.
        std::filesystem::copy(TESSARY_TEST_DATA "/estado-basico", vivo.estado,
                              std::filesystem::copy_options::recursive);
        // Valid JSON whose texts would move the cursor, set the window's
        // title and turn the rest of a line around if printed as they are.
        auto& hostil = servidor->maquina("hostil");
        std::ofstream(hostil.bin / "tessary-cli")
            << "#!/bin/sh\ncat <<'FIN'\n"
            << R"({"sesiones":[{"id":"claude:h-1","titulo":"\u001b]0;pwned\u0007evil \u202eabc",)"
            << R"("tituloOrigen":"aiTitle","cwd":"/srv/\u001b[2Jx","kind":"claude",)"
            << R"("liveState":"dead","ultimaActividad":"2026-01-01T00:00:00.000Z",)"
            << R"("conteoPrompts":1,"ultimoPrompt":"\u2066p","sessionId":"h-1","pid":null}],)"
            << R"("errores":[]})"
            << "\nFIN\n";
        // A file made by ofstream has no execute permission, and the script must be run as a
        // command.
        std::filesystem::permissions(hostil.bin / "tessary-cli", std::filesystem::perms::owner_all);
        servidor->alias("rechaza", prueba::puertoLibre());
        ASSERT_TRUE(servidor->arrancar()) << servidor->registro();
        // The server's own directory comes first, so its programs are found before those of the
        // same name in the system's directories.
        e.extra = {"PATH=" + servidor->path().string() + ":/usr/bin:/bin"};
        // The preference stays in e, where the later runs of each test find it.
        ASSERT_EQ(e.correr({"defaults", "write", "tessary.maquinas", "-array", "vivo", "rechaza",
                            "hostil"})
                      .codigo,
                  0);
    }

    // Declared before servidor and so destroyed after it: the server's directory lies inside
    // e.dir.
    EntornoCli e;
    std::optional<ServidorSsh> servidor;
};

TEST_F(ListaConMaquinas, EveryMachinesSessionsWithTheMachineBeforeTheDirectory) {
    const auto r = e.correr({"list", "--machines"});
    // An unreachable machine does not fail the command: rechaza is reported on standard error and
    // the code is still 0.
    EXPECT_EQ(r.codigo, 0) << r.errores;
    // This machine's sessions, and the other ones', named by their machine.
    EXPECT_NE(r.salida.find("3f2a1c9e"), std::string::npos) << r.salida;
    EXPECT_NE(r.salida.find("vivo:/home/dev/api"), std::string::npos) << r.salida;
    EXPECT_NE(r.salida.find("hostil:/srv/"), std::string::npos) << r.salida;
    // Searched for in the whole output, so this also needs the list to write no colours of its own
    // here.
    EXPECT_EQ(r.salida.find('\x1b'), std::string::npos) << "a control reached the terminal";
    EXPECT_EQ(r.salida.find('\a'), std::string::npos);
    EXPECT_EQ(r.salida.find("\u202e"), std::string::npos) << "a bidirectional override too";
    // This one is only in the last prompt of hostil's session; the other three characters are in
    // its title, and the escape in its directory as well.
    EXPECT_EQ(r.salida.find("\u2066"), std::string::npos);
    // One line for the machine that fails, after what the index met elsewhere.
    EXPECT_NE(
        r.errores.find("remote: rechaza: cannot connect (ssh: connect to host 127.0.0.1 port "),
        std::string::npos)
        << r.errores;
    // The other machine's own problems are one line, not its every message.
    EXPECT_NE(r.errores.find("remote: vivo: met 3 problems reading its Claude Code state; `ssh "
                             "vivo tessary-cli list` shows them\n"),
              std::string::npos)
        << r.errores;

    // Without --machines only this machine is asked.
    const auto local = e.correr({"list"});
    // The preference still names the three machines, so it is the missing option that keeps them
    // out.
    EXPECT_EQ(local.salida.find("vivo:"), std::string::npos);
    EXPECT_EQ(local.errores.find("remote:"), std::string::npos);
}

TEST_F(ListaConMaquinas, TheQueryMatchesTheMachinesName) {
    // The word is in the machine's name and not in the sessions' own texts, so hostil's and this
    // machine's sessions drop out.
    const auto r = e.correr({"list", "--machines", "vivo"});
    EXPECT_EQ(r.codigo, 0);
    EXPECT_NE(r.salida.find("vivo:"), std::string::npos) << r.salida;
    EXPECT_EQ(r.salida.find("hostil:"), std::string::npos) << r.salida;
    EXPECT_EQ(r.salida.find("3f2a1c9e"), std::string::npos) << r.salida;
}

TEST_F(ListaConMaquinas, JsonNamesTheMachineOfEachOtherSession) {
    const auto r = e.correr({"list", "--machines", "--json"});
    EXPECT_EQ(r.codigo, 0);
    // The closing brace in the expected text makes maquina the last member, after pid.
    EXPECT_NE(r.salida.find(R"("sessionId":"h-1","pid":null,"maquina":"hostil"})"),
              std::string::npos)
        << r.salida;
    // With --json the failure goes into the errores array on standard output. The expected text
    // stops before ssh's own words, which hold a port that changes between runs.
    EXPECT_NE(r.salida.find(R"({"fuente":"remote","mensaje":"rechaza: cannot connect (ssh: )"),
              std::string::npos)
        << r.salida;
    // This machine's own sessions carry no machine, as a remote list --json never does.
    EXPECT_NE(r.salida.find(R"("sessionId":"3f2a1c9e-8d4b-4e6f-9a7b-1c2d3e4f5a6b","pid":null})"),
              std::string::npos)
        << r.salida;
}

} // namespace
} // namespace tessary
