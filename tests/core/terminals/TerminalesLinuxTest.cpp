/*
 * Exercises the Linux terminal adapters: which are offered and in what order, the command each
 * plans for resuming a session or focusing its window, and how each recognises its own process. A
 * test fills a MaquinaLinux with programs, files and environment variables, takes its sistema(),
 * picks an adapter by identifier through adaptador, and hands it a session made by sesionEn. Plans
 * are mostly compared as plain data, so no terminal has to be installed. Where the start script's
 * behaviour matters, the planned words are run for real under /bin/sh, with the terminal's own
 * part of the command line cut off, and the output or a stub claude's record is read back.
 */
#include "core/opening/Comillas.hpp"
#include "core/opening/Launcher.hpp"
#include "core/platform/linux/SistemaLinux.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/terminals/linux/TerminalLinux.hpp"

#include "core/terminals/MaquinaLinux.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tessary {
namespace {

using prueba::MaquinaLinux;

// Builds the whole catalogue on each call and picks one adapter out of it, cast down to
// TerminalLinux so that tests can reach Linux-only members such as perfil(). An unknown identifier
// records a failure and gives null; the failure does not stop the test, so a caller that uses the
// result at once relies on the identifier being in the catalogue.
std::shared_ptr<const TerminalLinux> adaptador(const std::shared_ptr<const SistemaLinux>& s,
                                               const std::string& identificador) {
    for (const auto& t : terminalesLinux(s)) {
        if (t->identificador() == identificador) {
            return std::dynamic_pointer_cast<const TerminalLinux>(t);
        }
    }
    ADD_FAILURE() << "no adapter " << identificador;
    return nullptr;
}

// A directory with blanks, both quotes, a line feed and a dollar.
const std::string cwdDificil = "/tmp/a b/it's \"q\"\n$x";
const std::string idDeSesion = "0b7e2c1a-5d3f-4e8a-9c6b-2f1e0d9c8b7a";

// The title is left unset on purpose: a title adds words to the command, and tests that read
// arguments by fixed position count on there being none.
Session sesionEn(const std::string& cwd, const std::string& id = idDeSesion) {
    Session s;
    s.cwd = cwd;
    s.sessionId = id;
    return s;
}

// The list is compared by index, so the order is part of what is fixed here, not just the members.
// Adding or moving a terminal means changing this table in the same place.
TEST(TerminalesLinux, CatalogueOrderAndIdentities) {
    MaquinaLinux m;
    struct Esperado {
        const char* identificador;
        const char* nombre;
        bool puedeEnfocar;
    };
    const Esperado esperados[] = {
        {"kitty", "kitty", true},
        {"org.wezfurlong.wezterm", "WezTerm", true},
        {"com.mitchellh.ghostty", "Ghostty", false},
        {"Alacritty", "Alacritty", true},
        {"foot", "foot", false},
        {"org.kde.konsole", "Konsole", true},
        {"org.gnome.Terminal", "GNOME Terminal", true},
        {"com.gexperts.Tilix", "Tilix", true},
        {"terminator", "Terminator", false},
        {"xfce4-terminal", "Xfce Terminal", true},
        {"rxvt-unicode", "urxvt", true},
        {"debian-xterm", "xterm", true},
    };
    const auto lista = terminalesLinux(m.sistema());
    // Stops the test on a different length, since the loop below uses the list's index to read
    // esperados as well.
    ASSERT_EQ(lista.size(), std::size(esperados));
    for (std::size_t i = 0; i < lista.size(); ++i) {
        EXPECT_EQ(lista[i]->identificador(), esperados[i].identificador) << i;
        EXPECT_EQ(lista[i]->nombre(), esperados[i].nombre) << i;
        EXPECT_EQ(lista[i]->puedeEnfocar(), esperados[i].puedeEnfocar) << esperados[i].nombre;
        // The bundle name is derived and not listed in the table: it is the identifier plus
        // .desktop, for instance org.kde.konsole.desktop.
        EXPECT_EQ(lista[i]->nombreDelBundle(),
                  std::string(esperados[i].identificador) + ".desktop");
    }
}

// Two forms of command are covered. Terminals that take a list of words get the sh words unchanged
// after their own options; Tilix and Terminator take a single string after -e and get cadena. The
// directory has blanks, quotes, a line feed and a dollar, so an adapter that quoted or split it
// would no longer match.
TEST(TerminalesLinux, OpeningArgumentLists) {
    MaquinaLinux m;
    const std::string b = m.bin().string() + "/";
    struct Caso {
        const char* identificador;
        std::string ejecutable;
        std::vector<std::string> args;
    };
    // The values are arguments of their own after a fixed script; what that
    // script does with them is run for real below.
    const auto sh = palabrasDeArranque(cwdDificil, idDeSesion, "/bin/zsh", arranque::claude);
    // The eleven words are /bin/sh, -c, the script, then sh as the script's $0, the directory, the
    // session id, the login shell, and four more. The script at index 2 is not compared, so its
    // text can change without touching this test; the count and the positions cannot, as the login
    // shell test reads the same words by index.
    ASSERT_EQ(sh.size(), 11u);
    EXPECT_EQ((std::vector<std::string>(sh.begin(), sh.begin() + 2)),
              (std::vector<std::string>{"/bin/sh", "-c"}));
    EXPECT_EQ((std::vector<std::string>(sh.begin() + 3, sh.begin() + 7)),
              (std::vector<std::string>{"sh", cwdDificil, idDeSesion, "/bin/zsh"}));
    // Puts a terminal's own options in front of the shared start words. The vector is taken by
    // value, so each row of the table gets its own copy and sh stays as it was.
    auto con = [&](std::vector<std::string> antes) {
        antes.insert(antes.end(), sh.begin(), sh.end());
        return antes;
    };
    // Built without the directory, unlike sh: these terminals get it only through
    // --working-directory, so no byte of it ends up in text that a shell parses.
    const std::string cadena = cadenaDeArranque(idDeSesion, "/bin/zsh", arranque::claude);
    const Caso casos[] = {
        {"kitty", b + "kitty", con({"--directory=" + cwdDificil})},
        {"org.wezfurlong.wezterm", b + "wezterm", con({"start", "--cwd=" + cwdDificil, "--"})},
        {"com.mitchellh.ghostty", b + "ghostty", con({"--working-directory=" + cwdDificil, "-e"})},
        {"Alacritty", b + "alacritty", con({"--working-directory=" + cwdDificil, "-e"})},
        {"foot", b + "foot", con({"--working-directory=" + cwdDificil, "--"})},
        {"org.kde.konsole", b + "konsole", con({"--workdir=" + cwdDificil, "-e"})},
        {"org.gnome.Terminal", b + "gnome-terminal",
         con({"--window", "--working-directory=" + cwdDificil, "--"})},
        {"com.gexperts.Tilix", b + "tilix", {"--working-directory=" + cwdDificil, "-e", cadena}},
        {"terminator", b + "terminator", {"--working-directory=" + cwdDificil, "-e", cadena}},
        {"xfce4-terminal", b + "xfce4-terminal",
         con({"--window", "--working-directory=" + cwdDificil, "-x"})},
        {"rxvt-unicode", b + "urxvt", con({"-cd", cwdDificil, "-e"})},
        {"debian-xterm", b + "xterm", con({"-e"})},
    };
    // Every program is put in the machine's bin directory so that each plan names its executable
    // by the full path the table expects, b plus the program's name.
    for (const char* p :
         {"kitty", "wezterm", "ghostty", "alacritty", "foot", "konsole", "gnome-terminal", "tilix",
          "terminator", "xfce4-terminal", "urxvt", "xterm"}) {
        m.programa(p);
    }
    const auto s = m.sistema();
    for (const auto& c : casos) {
        const auto t = adaptador(s, c.identificador);
        ASSERT_TRUE(t);
        // Whole plans are compared: exactly one command, its path, its words in order and its
        // flag. An extra word anywhere fails the case.
        EXPECT_EQ(t->planParaReanudar(sesionEn(cwdDificil)),
                  PlanDeApertura::deComandos({{c.ejecutable, c.args, true}}))
            << c.identificador;
    }
    // The string holds nothing that a shell, fish and csh included, or GLib
    // would read differently: plain words and single-quoted fixed text.
    EXPECT_EQ(cadena.find_first_of("\\!\n\r"), std::string::npos) << cadena;
    // Where the list form carries the directory, the string carries a dot: the terminal has
    // already started the command in the right place. The id and the shell follow in the same
    // order as in the list.
    EXPECT_NE(cadena.find(" sh . " + idDeSesion + " /bin/zsh '"), std::string::npos) << cadena;
}

// Several resumed sessions are told apart by their windows' titles; a title
// comes from a file, so it is one argument without controls.
TEST(TerminalesLinux, WindowsCarryTheSessionsTitle) {
    MaquinaLinux m;
    // Holds an escape, a bell, a line feed and U+009B, the one-character form of the escape
    // sequence opener, written as the bytes C2 9B. The literal is split after \x9B because a hex
    // escape takes in every hex digit that follows, and the 2 of 2J would be read as part of it.
    const std::string titulo = "Fix \x1b]0;pwn\x07 the;parser\n now \xC2\x9B"
                               "2J -T";
    const std::string limpio = "Fix ]0;pwn the;parser now 2J -T";
    struct Caso {
        const char* identificador;
        std::vector<std::string> palabras; // the title's words, in place
    };
    // The limpio text keeps its semicolons and a trailing -T, which must stay inside the one
    // argument and not become an option. Konsole differs: its -p takes property=value, where a
    // semicolon would end the value, so they turn into commas. WezTerm has no words here, so its
    // command must be the same with and without a title.
    const Caso casos[] = {
        {"kitty", {"--title=" + limpio}},
        {"org.wezfurlong.wezterm", {}},
        {"com.mitchellh.ghostty", {"--title=" + limpio}},
        {"Alacritty", {"--title=" + limpio}},
        {"foot", {"--title=" + limpio}},
        {"org.kde.konsole", {"-p", "tabtitle=Fix ]0,pwn the,parser now 2J -T"}},
        {"org.gnome.Terminal", {"--title=" + limpio}},
        {"com.gexperts.Tilix", {"--title=" + limpio}},
        {"terminator", {"--title=" + limpio}},
        {"xfce4-terminal", {"--title=" + limpio}},
        {"rxvt-unicode", {"-title", limpio}},
        {"debian-xterm", {"-T", limpio}},
    };
    const auto s = m.sistema();
    for (const auto& c : casos) {
        const auto t = adaptador(s, c.identificador);
        Session sesion = sesionEn("/w");
        // The same session is planned twice, first untitled, so that the difference between the
        // two lists is just what the title adds. The arguments are copied out, as the plan they
        // belong to is a temporary that ends with the statement.
        const auto sinTitulo = t->planParaReanudar(sesion).comandos()->front().args;
        sesion.titulo = titulo;
        auto args = t->planParaReanudar(sesion).comandos()->front().args;
        // The title goes after the directory option, before the command.
        const std::string& antesDelComando = t->perfil().antesDelComando;
        // Finds where the title must start: the place that the last word before the command has in
        // the untitled list, or /bin/sh if the profile has no such word. For kitty the list is
        // --directory=/w, /bin/sh and so on, which gives 1; for xterm it starts with -e, which
        // gives 0.
        const auto desde =
            std::find(sinTitulo.begin(), sinTitulo.end(),
                      antesDelComando.empty() ? std::string("/bin/sh") : antesDelComando) -
            sinTitulo.begin();
        // Keeps the ranges below inside args: desde is at most the untitled length, so desde plus
        // the title's words cannot pass the end once this holds.
        ASSERT_GE(args.size(), sinTitulo.size() + c.palabras.size()) << c.identificador;
        EXPECT_EQ((std::vector<std::string>(args.begin() + desde,
                                            args.begin() + desde +
                                                static_cast<std::ptrdiff_t>(c.palabras.size()))),
                  c.palabras)
            << c.identificador;
        // With the title's words taken out, the rest must equal the untitled list, which shows
        // that the title moved or changed nothing else.
        args.erase(args.begin() + desde,
                   args.begin() + desde + static_cast<std::ptrdiff_t>(c.palabras.size()));
        EXPECT_EQ(args, sinTitulo) << c.identificador;
    }
}

// A $SHELL that cannot start a window's shell is passed over, and the window says so.
TEST(TerminalesLinux, LoginShellComesFromShellThenAccountThenBinSh) {
    MaquinaLinux m;
    m.programa("xterm");
    const std::string fish = m.archivo("shells/fish", "#!/bin/sh\n", true).string();
    const std::string bash = m.archivo("shells/bash", "#!/bin/sh\n", true).string();
    // This file and the next are executable like fish and bash above, and must be refused all the
    // same; being executable is not enough to count as a login shell.
    const std::string nologin = m.archivo("sbin/nologin", "#!/bin/sh\nexit 1\n", true).string();
    const std::string falso = m.archivo("bin/false", "#!/bin/sh\nexit 1\n", true).string();
    // Created without the executable flag, so it exists but cannot be run. Together with falta it
    // tells a file of the wrong mode from one that is absent, and both must be passed over alike.
    const std::string noEjecutable = m.archivo("shells/zsh", "").string();
    const std::string falta = (m.raiz() / "shells/missing").string();
    struct Caso {
        std::optional<std::string> shell;
        std::optional<std::string> cuenta;
        std::string esperado;
        std::string aviso;
    };
    // The notice is expected only when $SHELL holds something that was rejected. Unset or empty,
    // it names no shell to complain about, so even an unusable account shell, as in the last case,
    // leads to /bin/sh without a word.
    const auto pasado = [](const std::string& s, const std::string& usado) {
        return "tessary: the login shell " + s + " ($SHELL) cannot be used, so " + usado +
               " is used instead";
    };
    const std::string deLaCuenta = bash + " (the account's shell)";
    // An unset value and an empty one are separate rows because they take different paths in, yet
    // must end the same. In the rows where both shells are unusable the notice names $SHELL alone
    // and says that /bin/sh is used.
    const Caso casos[] = {
        {fish, bash, fish, ""},
        {std::nullopt, bash, bash, ""},
        {std::nullopt, std::nullopt, "/bin/sh", ""},
        {"", "", "/bin/sh", ""},
        // A relative $SHELL would be looked up in whatever PATH the terminal has.
        {"zsh", bash, bash, pasado("zsh", deLaCuenta)},
        {falta, bash, bash, pasado(falta, deLaCuenta)},
        {noEjecutable, bash, bash, pasado(noEjecutable, deLaCuenta)},
        {falso, bash, bash, pasado(falso, deLaCuenta)},
        {nologin, bash, bash, pasado(nologin, deLaCuenta)},
        {nologin, nologin, "/bin/sh", pasado(nologin, "/bin/sh")},
        {falta, falta, "/bin/sh", pasado(falta, "/bin/sh")},
        {std::nullopt, nologin, "/bin/sh", ""},
    };
    for (const auto& c : casos) {
        if (c.shell) {
            m.entorno["SHELL"] = *c.shell;
        } else {
            // The machine is shared by all the cases, so a value left from the previous row has to
            // be removed for this one to count as unset.
            m.entorno.erase("SHELL");
        }
        m.shellDeLaCuenta = c.cuenta;
        // The system is taken again for each case, after the environment and the account's shell
        // have been set.
        const auto plan = adaptador(m.sistema(), "debian-xterm")->planParaReanudar(sesionEn("/w"));
        ASSERT_NE(plan.comandos(), nullptr);
        const auto& args = plan.comandos()->front().args;
        // Twelve is xterm's -e plus the eleven start words, so every index is one more than in
        // palabrasDeArranque: the login shell, word 6 there, is args[7], and the notice, the last
        // word, is args[11].
        ASSERT_EQ(args.size(), 12u);
        EXPECT_EQ(args[7], c.esperado) << c.shell.value_or("(unset)");
        EXPECT_EQ(args[11], c.aviso) << c.shell.value_or("(unset)");
    }
}

// The window says why it is not the user's shell; a login shell that ends at
// once leaves the window open, with what it said, until Return is pressed.
TEST(TerminalesLinux, AWindowWhoseShellEndsAtOnceStaysOpenWithItsMessage) {
    MaquinaLinux m;
    m.programa("xterm");
    std::filesystem::create_directories(m.raiz() / "proyecto");
    // Runs, so it is accepted as the account's shell, but prints one line and exits with 1. That
    // is the difference from a shell that is rejected beforehand.
    const std::string roto =
        m.archivo("shells/roto",
                  "#!/bin/sh\necho 'This account is currently not available.'\nexit 1\n", true)
            .string();
    // $SHELL names a file that was never made, so the account's shell takes over and both messages
    // are produced by one window: the replaced shell first, the early end after it.
    m.entorno["SHELL"] = (m.raiz() / "shells/missing").string();
    m.shellDeLaCuenta = roto;
    const auto plan = adaptador(m.sistema(), "debian-xterm")
                          ->planParaReanudar(sesionEn((m.raiz() / "proyecto").string()));
    const auto& args = plan.comandos()->front().args;
    // The window's program reads the terminal through a FIFO; it must still
    // be running a second later, and end once a line arrives.
    std::vector<std::string> ejecutar = {
        "-c",
        "f=$0/ventana; mkfifo \"$f\"; \"$@\" < \"$f\" & p=$!; exec 3> \"$f\"; sleep 1; "
        "kill -0 $p && echo STILL-OPEN; echo >&3; wait $p; echo \"status $?\"",
        m.raiz().string()};
    // Skips xterm's -e and keeps the command it would run. In the wrapper $0 is the machine's
    // root, where the FIFO is made, and "$@" is that command. Descriptor 3 holds the FIFO's
    // writing end open; without it the program would see the end of its input and finish before
    // kill -0 could find it alive.
    ejecutar.insert(ejecutar.end(), args.begin() + 1, args.end());
    const auto r = EjecutorDeProcesos{}.correr("/bin/sh", ejecutar);
    ASSERT_TRUE(r.has_value());
    // Each text is looked for by itself, so their order is not checked. Only the last one joins
    // two lines: STILL-OPEN directly followed by the status shows that the program printed nothing
    // more once the line arrived, and ended with the failed shell's status 1.
    for (const std::string& visto :
         {"tessary: the login shell " + m.entorno["SHELL"] + " ($SHELL) cannot be used, so " +
              roto + " (the account's shell) is used instead\n",
          std::string("This account is currently not available.\n"),
          "tessary: the login shell " + roto +
              " ended at once (status 1); press Return to close this window\n",
          std::string("STILL-OPEN\nstatus 1\n")}) {
        EXPECT_NE(r->salida.find(visto), std::string::npos) << visto << "\nin:\n" << r->salida;
    }
}

// What each terminal would run in its new window, run for real with each
// login shell: the window must resume the session in its directory whatever
// the directory holds, and nothing in it may run as a command.
TEST(TerminalesLinux, ResumesInEveryLoginShellWithHostileDirectories) {
    const char* shells[] = {"/bin/bash", "/bin/dash", "/usr/bin/zsh", "/usr/bin/fish",
                            "/usr/bin/tcsh"};
    for (const char* sh : shells) {
        // One absent shell skips the whole test before anything is set up, so a pass means that
        // all five were run.
        if (!esEjecutable(sh)) {
            GTEST_SKIP() << sh << " is not installed (scripts/install-deps installs it)";
        }
    }
    MaquinaLinux m;
    const auto base = m.raiz() / "proyectos";
    // Handed to valoresHostiles for the directory names, and looked for at the very end: the file
    // would exist if some name had been run as a command.
    const auto marca = (m.raiz() / "inyectado").string();
    const auto registro = m.raiz() / "claude.reg";
    const auto stub = m.raiz() / "stub";
    // claude is only on the PATH that each shell's login files set.
    m.archivo("stub/claude",
              "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > '" + registro.string() +
                  "'\nenv | grep '^TESSARY_' >> '" + registro.string() + "'\nexit 0\n",
              true);
    // Quoted once for use in the login files of every shell below, since the machine's root is not
    // known in advance.
    const std::string path = comillasDeShell(stub.string());
    // Each shell reads a different file at login: bash and dash .profile, zsh .zprofile, fish
    // config.fish and tcsh .login. The stub is found only if the planned command really starts a
    // login shell; fish and tcsh also need their own syntax for setting PATH.
    m.archivo("home/.profile", "PATH=" + path + ":$PATH; export PATH\n");
    m.archivo("home/.zprofile", "PATH=" + path + ":$PATH; export PATH\n");
    m.archivo("home/.config/fish/config.fish", "set -gx PATH " + path + " $PATH\n");
    m.archivo("home/.login", "setenv PATH " + path + ":$PATH\n");
    for (const char* p : {"xterm", "terminator"}) {
        m.programa(p);
    }
    const EjecutorDeProcesos ejecutor;
    for (const char* sh : shells) {
        m.entorno["SHELL"] = sh;
        const auto sistema = m.sistema();
        for (const std::string& nombre : prueba::valoresHostiles(marca)) {
            const auto dir = base / nombre;
            std::filesystem::create_directories(dir);
            // The stub records $PWD and the result is compared byte for byte, so the path must be
            // in the form a shell reports. A name ending in a slash would leave one at the end of
            // cwd that $PWD does not have, hence the cut.
            std::string cwd = dir.lexically_normal().string();
            if (cwd.ends_with('/')) {
                cwd.pop_back();
            }
            // One terminal for each way of handing over the command: xterm takes the list of
            // words, Terminator the single string.
            for (const char* terminal : {"debian-xterm", "terminator"}) {
                // Removes the record of the previous round; otherwise a run in which claude never
                // started could pass with the old one.
                std::filesystem::remove(registro);
                const auto plan = adaptador(sistema, terminal)->planParaReanudar(sesionEn(cwd));
                ASSERT_NE(plan.comandos(), nullptr);
                const auto& args = plan.comandos()->front().args;
                // xterm runs the words after -e; Terminator hands its one
                // string to the user's shell, in the directory it was given.
                // The shell kept at the end reads its commands from /dev/null, and ends.
                std::vector<std::string> ejecutar = {"-c",
                                                     "cd -- \"$0\" && exec \"$@\" < /dev/null",
                                                     cwd,
                                                     "/usr/bin/env",
                                                     "-i",
                                                     "HOME=" + (m.raiz() / "home").string(),
                                                     "PATH=/usr/bin:/bin",
                                                     std::string("SHELL=") + sh};
                // For xterm everything after -e is run as it stands. For Terminator only the last
                // argument matters, and it goes through the login shell's own -c, so each shell
                // has to parse the same string. That string has a dot for the directory, which is
                // why the wrapper does a cd first. The env -i before it drops the test's own
                // environment, leaving the login files as the only source of the stub's PATH.
                if (std::string(terminal) == "debian-xterm") {
                    ejecutar.insert(ejecutar.end(), args.begin() + 1, args.end());
                } else {
                    ejecutar.insert(ejecutar.end(), {sh, "-c", args.back()});
                }
                const auto r = ejecutor.correr("/bin/sh", ejecutar);
                ASSERT_TRUE(r.has_value());
                const std::string donde = std::string(sh) + ", " + terminal + ", " + nombre;
                EXPECT_EQ(r->codigo, 0) << donde << ": " << r->salida;
                // The stub ends each value with a null, so a directory holding line feeds still
                // comes back as one element. Exactly three elements are expected: the directory,
                // -r and the id.
                EXPECT_EQ(prueba::partirEnNulos(prueba::leerArchivo(registro)),
                          (std::vector<std::string>{cwd, "-r", idDeSesion}))
                    << donde << ": " << r->salida;
                // The stub adds any variable whose name starts with TESSARY_ after its arguments.
                // None may be there: what the start script sets for its own use must be gone by
                // the time claude runs.
                EXPECT_EQ(prueba::leerArchivo(registro).find("TESSARY_"), std::string::npos)
                    << donde << ": the values stay in claude's environment";
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(marca)) << "a directory's name ran as a command";
}

// A deleted worktree: no terminal is started to print "No such file" and
// leave a shell somewhere else.
TEST(TerminalesLinux, ADirectoryThatIsGoneIsRefusedBeforeAnythingRuns) {
    MaquinaLinux m;
    m.programa("xterm");
    // A plain file serves two cases. Taken as the directory itself it exists but is not one, and
    // gets its own message; a path below it cannot exist, and is reported like a deleted
    // directory.
    m.archivo("archivo", "");
    std::filesystem::create_directories(m.raiz() / "aqui");
    const auto xterm = adaptador(m.sistema(), "debian-xterm");
    // Stands in for the process runner and notes its calls, so that the last check can show that
    // ps was not run in any of the cases.
    const prueba::EjecutorGuionado ps;
    const std::string raiz = m.raiz().string();
    struct Caso {
        std::string cwd;
        std::optional<std::string> mensaje;
    };
    const Caso casos[] = {
        {raiz + "/aqui", std::nullopt},
        {raiz + "/borrado",
         "the directory " + raiz +
             "/borrado no longer exists; the session cannot be resumed from there"},
        {raiz + "/archivo/dentro",
         "the directory " + raiz +
             "/archivo/dentro no longer exists; the session cannot be resumed from there"},
        {raiz + "/archivo", "the directory " + raiz +
                                "/archivo is not a directory any more; the session cannot be "
                                "resumed from there"},
    };
    for (const auto& c : casos) {
        Session s = sesionEn(c.cwd);
        s.liveState = LiveState::dead;
        const auto plan = Launcher(xterm, ps, "/bin/ps", {}).plan(s);
        if (!c.mensaje) {
            // When the directory exists the launcher must add nothing of its own: its plan equals
            // the adapter's.
            EXPECT_EQ(plan, xterm->planParaReanudar(s)) << c.cwd;
            continue;
        }
        ASSERT_FALSE(plan.has_value()) << c.cwd;
        EXPECT_EQ(std::get<IndexError>(plan.error()),
                  (IndexError{IndexSource::launcher, *c.mensaje}));
    }
    // In the panel's language when it is Spanish.
    const auto enEspanol = Launcher(xterm, ps, "/bin/ps", {}, nullptr, Textos(Idioma::es))
                               .plan(sesionEn(raiz + "/borrado"));
    ASSERT_FALSE(enEspanol.has_value());
    EXPECT_EQ(std::get<IndexError>(enEspanol.error()).mensaje,
              "el directorio " + raiz +
                  "/borrado ya no existe; la sesi\u00F3n no se puede reanudar desde all\u00ED");
    EXPECT_TRUE(ps.llamadas.empty());
}

// claude -r finds the session by its directory: a profile that moves
// elsewhere must not make it resume nothing, or the wrong project's session.
TEST(TerminalesLinux, AProfileThatLeavesTheDirectoryStopsTheResume) {
    MaquinaLinux m;
    m.programa("xterm");
    const auto registro = m.raiz() / "claude.reg";
    // The stub is on the login PATH so that a working claude is there to be found. Its record
    // staying absent then comes from the changed directory and not from a missing program.
    m.archivo("stub/claude", "#!/bin/sh\necho ran > '" + registro.string() + "'\n", true);
    // The cd comes last in the profile, after PATH is set, so the login shell is ready to run
    // claude but stands in / and not in the session's directory.
    m.archivo("home/.profile", "PATH=" + comillasDeShell((m.raiz() / "stub").string()) +
                                   ":$PATH; export PATH; cd /\n");
    std::filesystem::create_directories(m.raiz() / "proyecto");
    m.entorno["SHELL"] = "/bin/sh";
    const auto plan = adaptador(m.sistema(), "debian-xterm")
                          ->planParaReanudar(sesionEn((m.raiz() / "proyecto").string()));
    const auto& args = plan.comandos()->front().args;
    // No cd is done here, unlike the wrapper for Terminator: the list form carries the directory
    // among its words and the start script goes there itself. SHELL is not passed either, as the
    // login shell is also one of the words.
    std::vector<std::string> ejecutar = {"-c",
                                         "exec \"$@\" < /dev/null",
                                         "sh",
                                         "/usr/bin/env",
                                         "-i",
                                         "HOME=" + (m.raiz() / "home").string(),
                                         "PATH=/usr/bin:/bin"};
    ejecutar.insert(ejecutar.end(), args.begin() + 1, args.end());
    const auto r = EjecutorDeProcesos{}.correr("/bin/sh", ejecutar);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(std::filesystem::exists(registro));
    EXPECT_NE(r->salida.find("tessary: the login shell left the session directory, so the "
                             "session was not resumed"),
              std::string::npos)
        << r->salida;
}

// A claude that only an interactive shell's rc file puts on PATH: the window
// says so in one line, not with sh's "claude: not found".
TEST(TerminalesLinux, AClaudeMissingFromTheLoginPathIsSaidInOneLine) {
    MaquinaLinux m;
    m.programa("xterm");
    // A login sh that is not interactive does not read .bashrc, so this PATH never takes effect.
    // Nothing is created in /opt/claude/bin; the directory only has to be one that the login shell
    // does not know.
    m.archivo("home/.bashrc", "PATH=/opt/claude/bin:$PATH\n");
    std::filesystem::create_directories(m.raiz() / "proyecto");
    m.entorno["SHELL"] = "/bin/sh";
    const auto plan = adaptador(m.sistema(), "debian-xterm")
                          ->planParaReanudar(sesionEn((m.raiz() / "proyecto").string()));
    const auto& args = plan.comandos()->front().args;
    // PATH is cut down to the system directories, so the test counts on no claude being installed
    // in them.
    std::vector<std::string> ejecutar = {"-c",
                                         "exec \"$@\" < /dev/null",
                                         "sh",
                                         "/usr/bin/env",
                                         "-i",
                                         "HOME=" + (m.raiz() / "home").string(),
                                         "PATH=/usr/bin:/bin"};
    ejecutar.insert(ejecutar.end(), args.begin() + 1, args.end());
    const auto r = EjecutorDeProcesos{}.correr("/bin/sh", ejecutar);
    ASSERT_TRUE(r.has_value());
    // The window's first line; with no input here, the login shell left in the
    // window afterwards ends at once and says so on a line of its own.
    EXPECT_TRUE(r->salida.starts_with(
        "tessary: claude is not on the PATH that the login shell /bin/sh sets, so the "
        "session was not resumed; the README of Tessary says where to set it (a login "
        "profile such as ~/.profile, not ~/.bashrc)\n"))
        << r->salida;
    EXPECT_EQ(r->salida.find("not found"), std::string::npos) << r->salida;
}

// A program counts when it is executable and sits in an absolute PATH entry or in one of the usual
// directories. The rows cover each way of being found, each way of failing, and Konsole, which is
// nowhere on the machine.
TEST(TerminalesLinux, InstalledWhenItsProgramIsFound) {
    MaquinaLinux m;
    m.programa("kitty");
    // The directory usual is not on the PATH set below, so foot can only be found by the search
    // that goes beyond PATH.
    m.programa("foot", "usual");
    // Only on a relative PATH entry: the answer would depend on our directory.
    m.programa("alacritty", "rel");
    m.entorno["PATH"] = m.bin().string() + ":rel";
    // Not executable.
    m.archivo("bin/xterm", "");
    m.programa("gnome-terminal");
    m.programa("tilix");
    m.programa("tilix", "libexec");
    const auto s = m.sistema();
    struct Caso {
        const char* identificador;
        bool instalada;
    };
    const Caso antes[] = {{"kitty", true},
                          {"foot", true},
                          {"Alacritty", false},
                          {"debian-xterm", false},
                          {"org.gnome.Terminal", false},
                          {"com.gexperts.Tilix", true},
                          {"org.kde.konsole", false}};
    for (const auto& c : antes) {
        EXPECT_EQ(adaptador(s, c.identificador)->estaInstalada(), c.instalada) << c.identificador;
    }
    // GNOME Terminal's client is useless without the server it talks to.
    m.programa("gnome-terminal-server", "libexec");
    // The same system object answered false a moment ago. The server was added after it was taken,
    // so the answer comes from the disk at the time of asking and is not remembered.
    EXPECT_TRUE(adaptador(s, "org.gnome.Terminal")->estaInstalada());
}

// The observed command may be a full executable path or a bare comm name. A path is judged by its
// last part, which must match whole: xterm-other is not xterm. Linux adds " (deleted)" to the path
// of a running program whose file was replaced, as after an upgrade, and that must not hide the
// terminal.
TEST(TerminalesLinux, RecognisesItsProcessByExecutableOrComm) {
    MaquinaLinux m;
    const auto s = m.sistema();
    struct Caso {
        const char* comando;
        const char* anfitrion; // identificador, or "" for none
    };
    const Caso casos[] = {
        {"/usr/bin/kitty", "kitty"},
        {"/opt/kitty.app/bin/kitty (deleted)", "kitty"},
        {"/usr/bin/wezterm-gui", "org.wezfurlong.wezterm"},
        {"/usr/libexec/gnome-terminal-server", "org.gnome.Terminal"},
        // comm keeps 15 bytes.
        {"gnome-terminal-", "org.gnome.Terminal"},
        {"gnome-terminal-server", "org.gnome.Terminal"},
        // Terminator is a Python program: its executable is python3, its comm its own.
        {"/usr/bin/python3.11", ""},
        {"terminator", "terminator"},
        {"/usr/bin/urxvtd", "rxvt-unicode"},
        {"/usr/bin/xterm", "debian-xterm"},
        {"/usr/bin/xterm-other", ""},
        {"/usr/bin/bash", ""},
        {"", ""},
        // A 15-byte path's last part is not a cut comm.
        {"/x/gnome-terminal-", ""},
    };
    const auto lista = terminalesLinux(s);
    for (const auto& c : casos) {
        std::string encontrado;
        for (const auto& t : lista) {
            // Every adapter is asked even after one has said yes, so that a process claimed by two
            // terminals is reported and not settled by the catalogue's order.
            if (t->hospeda(ProcesoObservado{42, c.comando})) {
                EXPECT_TRUE(encontrado.empty()) << c.comando << " matches twice";
                encontrado = t->identificador();
            }
        }
        EXPECT_EQ(encontrado, c.anfitrion) << c.comando;
    }
}

// A Unix socket that listens for as long as the object lives. No connection is ever accepted:
// listening is enough for a client's connect to succeed, which sets it apart from a path where
// nothing exists. Closing the descriptor does not remove the socket's file; here that lies in the
// root of a machine made anew for each case.
class Escucha {
public:
    explicit Escucha(const std::string& ruta) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un dir{};
        dir.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds, and the structure starts zeroed, so
        // the name always ends in a null. On Linux that leaves 107 bytes for the path; a longer
        // one would be cut and bound under another name.
        std::strncpy(dir.sun_path, ruta.c_str(), sizeof dir.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
        EXPECT_EQ(::listen(fd_, 1), 0);
    }
    ~Escucha() { ::close(fd_); }

private:
    int fd_;
};

// Each case gives the environment of a session's process and the exact commands expected from it.
// Identifiers that are missing, malformed or not the terminal's own must lead to no command at
// all, never to one with the odd value in it. Inside tmux even a well-formed WINDOWID is ignored,
// as it describes where the server was started.
TEST(TerminalesLinux, FocusPlansFromTheSessionsEnvironment) {
    // Shared by Tilix, which gets it as it is, and GNOME Terminal, whose screen path spells it
    // with underscores: 2a6b5c43_1f0e_... has to come out as 2a6b5c43-1f0e-... in the D-Bus call.
    const std::string uuid = "2a6b5c43-1f0e-4d2c-9b8a-0123456789ab";
    struct Caso {
        const char* nombre;
        const char* identificador;
        std::map<std::string, std::string> env;
        std::vector<std::string> sinProgramas; // taken off the machine
        bool conProveedor = false;             // GNOME Terminal's search provider
        // Whether DISPLAY is set on our side. Window numbers mean something only on an X display,
        // so without one a valid WINDOWID gives no command.
        bool conDisplay = true;
        // Commands as (program, args); none: noSePuedeEnfocar with pts/3.
        std::vector<std::pair<std::string, std::vector<std::string>>> esperado;
    };
    // The socket's path and the bin directory are known only once a case has made its machine, so
    // the table holds the markers @SOCK@ and @BIN@ and reemplazar fills them in later.
    const std::string sock = "@SOCK@";
    // Fallbacks are checked by what is taken away: without gdbus Konsole goes through qdbus,
    // without xdotool xterm goes through wmctrl, and a kitty socket that is gone leaves the X11
    // window. Konsole's tab number is the end of its session path, so /Sessions/5 becomes 5. Its
    // first case is the only one with two commands, and their order counts: the tab is chosen
    // before the window is raised.
    const Caso casos[] = {
        {"kitty remote control on a listening socket",
         "kitty",
         {{"KITTY_LISTEN_ON", "unix:" + sock}, {"KITTY_WINDOW_ID", "7"}, {"WINDOWID", "123"}},
         {},
         false,
         true,
         {{"kitty", {"@", "--to", "unix:" + sock, "focus-window", "--match", "id:7"}}}},
        {"kitty whose socket is gone falls back to its X11 window",
         "kitty",
         {{"KITTY_LISTEN_ON", "unix:/nonexistent/kitty"},
          {"KITTY_WINDOW_ID", "7"},
          {"WINDOWID", "123"}},
         {},
         false,
         true,
         {{"xdotool", {"windowactivate", "123"}}}},
        {"kitty on an abstract socket",
         "kitty",
         {{"KITTY_LISTEN_ON", "unix:@kitty-9"}, {"KITTY_WINDOW_ID", "12"}},
         {},
         false,
         true,
         {{"kitty", {"@", "--to", "unix:@kitty-9", "focus-window", "--match", "id:12"}}}},
        {"WezTerm over its socket",
         "org.wezfurlong.wezterm",
         {{"WEZTERM_PANE", "3"}, {"WEZTERM_UNIX_SOCKET", "/run/user/0/wezterm/gui-sock-77"}},
         {},
         false,
         true,
         {{"env",
           {"WEZTERM_UNIX_SOCKET=/run/user/0/wezterm/gui-sock-77", "@BIN@wezterm", "cli",
            "--no-auto-start", "activate-pane", "--pane-id", "3"}}}},
        {"WezTerm without a socket",
         "org.wezfurlong.wezterm",
         {{"WEZTERM_PANE", "3"}},
         {},
         false,
         true,
         {{"wezterm", {"cli", "--no-auto-start", "activate-pane", "--pane-id", "3"}}}},
        {"Konsole picks the tab over D-Bus, then raises the window",
         "org.kde.konsole",
         {{"KONSOLE_DBUS_SERVICE", ":1.42"},
          {"KONSOLE_DBUS_WINDOW", "/Windows/2"},
          {"KONSOLE_DBUS_SESSION", "/Sessions/5"},
          {"WINDOWID", "99"}},
         {},
         false,
         true,
         {{"gdbus",
           {"call", "--session", "--dest", ":1.42", "--object-path", "/Windows/2", "--method",
            "org.kde.konsole.Window.setCurrentSession", "5"}},
          {"xdotool", {"windowactivate", "99"}}}},
        {"Konsole through qdbus when gdbus is missing",
         "org.kde.konsole",
         {{"KONSOLE_DBUS_SERVICE", "org.kde.konsole-311"},
          {"KONSOLE_DBUS_WINDOW", "/Windows/1"},
          {"KONSOLE_DBUS_SESSION", "/Sessions/1"}},
         {"gdbus"},
         false,
         true,
         {{"qdbus", {"org.kde.konsole-311", "/Windows/1", "setCurrentSession", "1"}}}},
        {"Tilix activates the terminal by its id",
         "com.gexperts.Tilix",
         {{"TILIX_ID", uuid}, {"WINDOWID", "5"}},
         {},
         false,
         true,
         {{"gdbus",
           {"call", "--session", "--dest", "com.gexperts.Tilix", "--object-path",
            "/com/gexperts/Tilix", "--method", "org.gtk.Actions.Activate", "activate-terminal",
            "[<'" + uuid + "'>]", "{}"}}}},
        {"GNOME Terminal through its search provider",
         "org.gnome.Terminal",
         {{"GNOME_TERMINAL_SCREEN",
           "/org/gnome/Terminal/screen/2a6b5c43_1f0e_4d2c_9b8a_0123456789ab"}},
         {},
         true,
         true,
         {{"gdbus",
           {"call", "--session", "--dest", "org.gnome.Terminal", "--object-path",
            "/org/gnome/Terminal/SearchProvider", "--method",
            "org.gnome.Shell.SearchProvider2.ActivateResult", "'" + uuid + "'", "[]", "0"}}}},
        {"GNOME Terminal without the search provider",
         "org.gnome.Terminal",
         {{"GNOME_TERMINAL_SCREEN",
           "/org/gnome/Terminal/screen/2a6b5c43_1f0e_4d2c_9b8a_0123456789ab"}},
         {},
         false,
         true,
         {}},
        {"xterm raises its window with xdotool",
         "debian-xterm",
         {{"WINDOWID", "4194318"}},
         {},
         false,
         true,
         {{"xdotool", {"windowactivate", "4194318"}}}},
        {"xterm with wmctrl alone",
         "debian-xterm",
         {{"WINDOWID", "4194318"}},
         {"xdotool"},
         false,
         true,
         {{"wmctrl", {"-i", "-a", "4194318"}}}},
        {"no X display of ours", "debian-xterm", {{"WINDOWID", "4194318"}}, {}, false, false, {}},
        {"a WINDOWID that is not a number",
         "rxvt-unicode",
         {{"WINDOWID", "0x40; rm -rf ~"}},
         {},
         false,
         true,
         {}},
        {"a Tilix id that would break out of the D-Bus value",
         "com.gexperts.Tilix",
         {{"TILIX_ID", "2a6b5c43-1f0e-4d2c-9b8a-0123'>],{}"}},
         {},
         false,
         true,
         {}},
        {"a Konsole service that looks like an option",
         "org.kde.konsole",
         {{"KONSOLE_DBUS_SERVICE", "--help"},
          {"KONSOLE_DBUS_WINDOW", "/Windows/1"},
          {"KONSOLE_DBUS_SESSION", "/Sessions/1"}},
         {},
         false,
         true,
         {}},
        {"a terminal that leaves WINDOWID as it found it",
         "com.gexperts.Tilix",
         {{"WINDOWID", "77"}},
         {},
         false,
         true,
         {}},
        {"inside tmux the ids are the tmux server's",
         "debian-xterm",
         {{"TMUX", "/tmp/tmux-0/default,100,0"}, {"TMUX_PANE", "%1"}, {"WINDOWID", "4194318"}},
         {},
         false,
         true,
         {}},
        {"nothing to go by", "Alacritty", {}, {}, false, true, {}},
    };
    for (const auto& c : casos) {
        // A new machine for each case, so that programs, variables and processes of one cannot
        // help another to pass.
        MaquinaLinux m;
        const std::string bin = m.bin().string() + "/";
        const std::string socket = (m.raiz() / "kitty.sock").string();
        Escucha escucha(socket);
        for (const char* p : {"kitty", "wezterm", "env", "gdbus", "qdbus", "xdotool", "wmctrl"}) {
            if (std::find(c.sinProgramas.begin(), c.sinProgramas.end(), p) ==
                c.sinProgramas.end()) {
                m.programa(p);
            }
        }
        if (c.conProveedor) {
            m.archivo("datos/gnome-shell/search-providers/gnome-terminal-search-provider.ini",
                      "[Shell Search Provider]\n");
        }
        // Set in every case, also when the provider's file was not made, so that a provider
        // installed on the computer running the tests cannot change the result.
        m.entorno["XDG_DATA_DIRS"] = (m.raiz() / "datos").string();
        if (c.conDisplay) {
            m.entorno["DISPLAY"] = ":5";
        }
        // Replaces the first occurrence of each marker: unix:@SOCK@ becomes unix: and the socket's
        // path, @BIN@wezterm the program's full path. Text without a marker passes unchanged,
        // including the abstract socket name unix:@kitty-9. It serves both the environment and the
        // expected arguments, which keeps the two in step.
        auto reemplazar = [&](std::string v) {
            for (auto [marca, por] :
                 {std::pair{std::string("@SOCK@"), socket}, std::pair{std::string("@BIN@"), bin}}) {
                if (const auto i = v.find(marca); i != std::string::npos) {
                    v.replace(i, marca.size(), por);
                }
            }
            return v;
        };
        std::map<std::string, std::string> env;
        for (const auto& [k, v] : c.env) {
            env[k] = reemplazar(v);
        }
        // The number 500 is what ties this process to the SesionViva asked about below; the
        // adapter reads the environment of that process, not the machine's own.
        m.proceso(500, 400, 400, "/usr/bin/node", "claude", env);

        // An empty list in the table stands for this plan, which says that the window cannot be
        // focused and names the tty for the user to look for.
        PlanDeApertura esperado = PlanDeApertura::sinEnfoque("pts/3");
        if (!c.esperado.empty()) {
            std::vector<ComandoDeApertura> comandos;
            for (const auto& [programa, args] : c.esperado) {
                std::vector<std::string> a;
                for (const auto& x : args) {
                    a.push_back(reemplazar(x));
                }
                // The table gives bare program names; the plan must hold full paths, so the
                // machine's bin directory goes in front.
                comandos.push_back({bin + programa, a});
            }
            esperado = PlanDeApertura::deComandos(comandos);
        }
        const auto plan = adaptador(m.sistema(), c.identificador)
                              ->planParaEnfocarSesion(SesionViva{500, "pts/3"});
        // Checked for the cases without commands too: not being able to focus is an ordinary plan,
        // not an error.
        ASSERT_TRUE(plan.has_value()) << c.nombre;
        EXPECT_EQ(*plan, esperado) << c.nombre;
    }
}

// With no process to read, there is no window id or socket to go by, so every adapter gives the
// same plan, including those whose puedeEnfocar is true. The tty is accepted with or without /dev/
// and shown without it.
TEST(TerminalesLinux, FocusByTtyAloneCannotFindTheWindow) {
    MaquinaLinux m;
    for (const auto& t : terminalesLinux(m.sistema())) {
        EXPECT_EQ(t->planParaEnfocar("/dev/pts/3"), PlanDeApertura::sinEnfoque("pts/3"));
        EXPECT_EQ(t->planParaEnfocar("pts/3"), PlanDeApertura::sinEnfoque("pts/3"));
    }
}

} // namespace
} // namespace tessary
