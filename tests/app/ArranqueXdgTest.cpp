/*
 * Checks switching login start on and off through a desktop entry file, and how such entries are
 * written and parsed. Most cases use a temporary directory with a tiny script as the program, so
 * the reported state comes from real files. Tables of entries and paths fix the state or text
 * expected for each, and failures are compared by message. Written entries are also given to GLib,
 * systemd's generator and desktop-file-validate where these are installed. The last test changes
 * XDG_CONFIG_HOME for the whole process and puts it back at its end.
 */
#include "app/platform/linux/ArranqueXdg.hpp"
#include "app/platform/linux/EntradaDeEscritorio.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/text/Utf8.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tessary::app {
namespace {

namespace fs = std::filesystem;
using prueba::DirectorioTemporal;
using prueba::leerArchivo;

// An executable file at `ruta`.
fs::path programa(const DirectorioTemporal& dir, std::string_view relativa) {
    const fs::path p = dir.escribir(relativa, "#!/bin/sh\n");
    // Replaces the mode instead of adding to it: the owner can read, write and execute, and nobody
    // else has access.
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

// Each member is built from those above it, so their order matters, and the directory is destroyed
// last. The folder of `archivo` is not created here, which lets a test see `registrar` create it.
struct Entorno {
    DirectorioTemporal dir;
    fs::path ejecutable = programa(dir, "bin/tessary");
    fs::path archivo = fs::path(dir / "config/autostart/dev.tessary.Tessary.desktop");
    ArranqueXdg arranque{archivo, ejecutable};
};

TEST(ArranqueXdg, OnWritesTheEntryAndOffRemovesIt) {
    Entorno e;
    EXPECT_EQ(e.arranque.estado(), EstadoDeArranque::noRegistrado);
    ASSERT_TRUE(e.arranque.registrar()) << "creates the missing directories";
    EXPECT_EQ(e.arranque.estado(), EstadoDeArranque::activado);
    // Compares the whole file, so an extra key or a different key order fails too.
    EXPECT_EQ(leerArchivo(e.archivo),
              "[Desktop Entry]\nType=Application\nName=Tessary\nExec=" + e.ejecutable.string() +
                  "\nTryExec=" + e.ejecutable.string() + "\nX-GNOME-Autostart-enabled=true\n");
    // Expects mode 0644: the owner writes, everyone reads and nobody executes. The mask leaves
    // set-id and sticky bits out of the comparison.
    EXPECT_EQ(fs::status(e.archivo).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // Nothing is left beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(e.archivo.parent_path()), fs::directory_iterator()),
        1);

    ASSERT_TRUE(e.arranque.desregistrar());
    EXPECT_FALSE(fs::exists(e.archivo));
    EXPECT_EQ(e.arranque.estado(), EstadoDeArranque::noRegistrado);
    EXPECT_TRUE(e.arranque.desregistrar()) << "already off";
}

TEST(ArranqueXdg, ReadsTheStateOfWhateverEntryIsThere) {
    const DirectorioTemporal dir;
    const std::string tessary = programa(dir, "bin/tessary").string();
    const std::string falta = dir / "gone/tessary";
    const std::string cabeza = "[Desktop Entry]\nType=Application\nName=Tessary\n";
    struct Caso {
        const char* nombre;
        std::string contenido;
        EstadoDeArranque esperado;
    };
    // A readable entry is on when the programs it names are found. `Hidden=true` or GNOME's key
    // set to false turns it off, and a missing Exec or TryExec program is reported as absent. Only
    // the [Desktop Entry] group counts, so `Hidden=true` under [Desktop Action a] leaves the entry
    // on. That group must also come first, and one line that is no key makes the entry unreadable
    // although its Exec is fine.
    const Caso casos[] = {
        {"ours", ArranqueXdg::contenido(tessary), EstadoDeArranque::activado},
        {"hidden by the user", ArranqueXdg::contenido(tessary) + "Hidden=true\n",
         EstadoDeArranque::desactivado},
        {"Hidden=false", cabeza + "Exec=" + tessary + "\nHidden=false\n",
         EstadoDeArranque::activado},
        {"disabled in GNOME's way",
         cabeza + "Exec=" + tessary + "\nX-GNOME-Autostart-enabled=false\n",
         EstadoDeArranque::desactivado},
        {"comments, spaces and another group",
         "# mine\n\n[Desktop Entry]\nExec = " + tessary + " --x\n[Desktop Action a]\nHidden=true\n",
         EstadoDeArranque::activado},
        {"a program that is gone (the build tree deleted)", ArranqueXdg::contenido(falta),
         EstadoDeArranque::ejecutableAusente},
        {"TryExec gone, Exec there", cabeza + "Exec=" + tessary + "\nTryExec=" + falta + "\n",
         EstadoDeArranque::ejecutableAusente},
        {"a bare name found on PATH", cabeza + "Exec=sh -c true\n", EstadoDeArranque::activado},
        {"a bare name not on PATH", cabeza + "Exec=tessary-no-such-program\n",
         EstadoDeArranque::ejecutableAusente},
        {"a directory as the program", cabeza + "Exec=" + dir.ruta() + "\n",
         EstadoDeArranque::ejecutableAusente},
        {"no Exec", cabeza, EstadoDeArranque::ilegible},
        {"an unclosed quote", cabeza + "Exec=\"" + tessary + "\n", EstadoDeArranque::ilegible},
        {"not a desktop entry", "Exec=" + tessary + "\n", EstadoDeArranque::ilegible},
        {"another group first", "[Other]\n" + cabeza + "Exec=" + tessary + "\n",
         EstadoDeArranque::ilegible},
        {"a line that is no key", cabeza + "Exec=" + tessary + "\njunk\n",
         EstadoDeArranque::ilegible},
        {"empty", "", EstadoDeArranque::ilegible},
    };
    for (const auto& c : casos) {
        const fs::path archivo = dir.escribir("autostart/entry.desktop", c.contenido);
        // The switch's own program is the same existing file in every case, so the state has to
        // come from the entry: `sh` counts as on although it is another program, and the deleted
        // build counts as absent although `tessary` exists.
        EXPECT_EQ(ArranqueXdg(archivo, tessary).estado(), c.esperado) << c.nombre;
    }
}

TEST(ArranqueXdg, SwitchingOnRewritesAnEntryThatIsOff) {
    const std::string entradas[] = {
        "hidden",
        "gone",
        "broken",
    };
    for (const auto& cual : entradas) {
        Entorno e;
        // "gone" names a path that is never created, so that entry parses well but its program is
        // absent; "broken" does not parse at all.
        const std::string contenido =
            cual == "hidden" ? ArranqueXdg::contenido(e.ejecutable) + "Hidden=true\n"
            : cual == "gone" ? ArranqueXdg::contenido(e.dir / "old-build/tessary")
                             : std::string("not an entry");
        e.dir.escribir("config/autostart/dev.tessary.Tessary.desktop", contenido);
        EXPECT_NE(e.arranque.estado(), EstadoDeArranque::activado) << cual;
        ASSERT_TRUE(e.arranque.registrar()) << cual;
        EXPECT_EQ(e.arranque.estado(), EstadoDeArranque::activado) << cual;
        // The old file is replaced, not edited: a `Hidden=true` line that survived would keep the
        // entry off.
        EXPECT_EQ(leerArchivo(e.archivo), ArranqueXdg::contenido(e.ejecutable)) << cual;
    }
}

TEST(ArranqueXdg, FailuresSayWhatAndWhere) {
    {
        Entorno e; // a directory where the entry should be
        // Creates a directory with the entry's own name. It reads as unreadable rather than not
        // registered, because something does occupy the path.
        fs::create_directories(e.archivo);
        EXPECT_EQ(e.arranque.estado(), EstadoDeArranque::ilegible);
        const auto on = e.arranque.registrar();
        ASSERT_FALSE(on);
        EXPECT_EQ(on.error(), e.archivo.string() + ": Is a directory");
        // Switching off must fail instead of clearing the way: this directory is empty, and a
        // plain std::filesystem::remove would delete it. The count below expects it to be still
        // there, and alone.
        const auto off = e.arranque.desregistrar();
        ASSERT_FALSE(off);
        EXPECT_EQ(off.error(), e.archivo.string() + ": Is a directory");
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(e.archivo.parent_path()),
                                fs::directory_iterator()),
                  1);
    }
    {
        Entorno e; // a file where the autostart directory should be
        // With a plain file as the parent, no entry can exist below it. The state is therefore off
        // and switching off succeeds, while switching on has to report an error.
        e.dir.escribir("config/autostart", "");
        EXPECT_EQ(e.arranque.estado(), EstadoDeArranque::noRegistrado);
        const auto on = e.arranque.registrar();
        ASSERT_FALSE(on);
        // Looks only for the directory's path, leaving the rest of the wording open.
        EXPECT_NE(on.error().find(e.archivo.parent_path().string()), std::string::npos)
            << on.error();
        EXPECT_TRUE(e.arranque.desregistrar()) << "nothing there is already off";
    }
}

TEST(EntradaDeEscritorio, ExecQuotesOnlyWhatNeedsItAndReadsBack) {
    struct Caso {
        std::string ruta;
        std::string enElArchivo;
    };
    // Two layers of escaping apply, first Exec's quoting and then the escapes of desktop entry
    // strings. In `back\slash` quoting turns one backslash into two, and the string layer doubles
    // those to four in the file. `$` becomes `\$` and then `\\$`. A percent sign is doubled but
    // needs no quotes by itself, an apostrophe needs quotes but no escape, and a tab is quoted and
    // written as `\t`.
    const Caso casos[] = {
        {"/usr/bin/tessary", "/usr/bin/tessary"},
        {"/opt/my apps/tessary", "\"/opt/my apps/tessary\""},
        {"/opt/100%/tessary", "/opt/100%%/tessary"},
        {"/opt/100% sure/tessary", "\"/opt/100%% sure/tessary\""},
        {"/opt/it's/tessary", "\"/opt/it's/tessary\""},
        {"/opt/$HOME/\"q\"/`x`/tessary", "\"/opt/\\\\$HOME/\\\\\"q\\\\\"/\\\\`x\\\\`/tessary\""},
        {"/opt/back\\slash/tessary", "\"/opt/back\\\\\\\\slash/tessary\""},
        {"/opt/tab\there/tessary", "\"/opt/tab\\there/tessary\""},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(escritorio::argumentoDeExec(c.ruta), c.enElArchivo) << c.ruta;
        const auto entrada = escritorio::leerEntrada(ArranqueXdg::contenido(c.ruta));
        ASSERT_TRUE(entrada) << c.ruta;
        const auto args = escritorio::argumentosDeExec(entrada->at("Exec"));
        ASSERT_TRUE(args) << c.ruta;
        // Exactly one argument must come back: a space left unquoted would split `/opt/my
        // apps/tessary` in two.
        EXPECT_EQ(*args, std::vector<std::string>{c.ruta});
        // TryExec is one path and not a command line, so it is compared right after parsing,
        // without the argument splitting used for Exec.
        EXPECT_EQ(entrada->at("TryExec"), c.ruta);
    }
}

// What the switch shows is what a desktop does: each entry written is read by
// GLib (as GNOME, Xfce and others start autostart entries) and by systemd's
// autostart generator, and both start the program; one they would refuse is
// not written, with the reason.
TEST(ArranqueXdg, WrittenEntriesAreOnesTheDesktopsStartOrTheReasonIsGiven) {
    const char* python = "/usr/bin/python3";
    const char* generador = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
    const DirectorioTemporal dir;
    // Prints the program GLib would start (its Exec split as GLib launches
    // it), or "refused".
    const fs::path leerConGlib =
        dir.escribir("glib.py", "import sys, gi\ngi.require_version('Gio', '2.0')\n"
                                "from gi.repository import Gio, GLib\n"
                                "i = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                                "sys.stdout.buffer.write(b'refused' if i is None else "
                                "GLib.shell_parse_argv(i.get_commandline())[1][0].encode())\n");
    // Tries the import itself, because Python can be present without the GLib bindings. A failure
    // to launch is turned into exit code 1 and so also counts as not available.
    const bool hayGlib = EjecutorDeProcesos{}
                             .correr(python, {"-c", "import gi; gi.require_version('Gio', '2.0'); "
                                                    "from gi.repository import Gio"})
                             .value_or(ResultadoDeEjecucion{1, ""})
                             .codigo == 0;
    const bool hayGenerador = ::access(generador, X_OK) == 0;
    // Skips only when both tools are missing; with one of them, the cases still run and use that
    // one.
    if (!hayGlib && !hayGenerador) {
        GTEST_SKIP() << "neither python3-gi nor systemd's autostart generator is installed";
    }
    struct Caso {
        const char* nombre;
        std::string carpeta;
        bool seEscribe;
        std::string motivo; // after the path
    };
    const Caso casos[] = {
        {"plain", "plain", true, ""},
        {"a space", "my apps", true, ""},
        {"quotes, $ and a backquote", "it's \"q\" $HOME `x`", true, ""},
        {"not ASCII", "caf\u00E9", true, ""},
        {"a percent sign", "100%", false,
         ": desktops cannot start a program whose path holds a '%' at login; move Tessary to a "
         "path without one"},
        {"a percent sign in a path that needs quotes", "100% sure", false,
         ": desktops cannot start a program whose path holds a '%' at login; move Tessary to a "
         "path without one"},
        {"a backslash", "back\\slash", false,
         ": desktops cannot start a program whose path holds a backslash at login; move Tessary "
         "to a path without one"},
        {"not UTF-8", "caf\xE9", false,
         ": the path is not valid UTF-8, and desktops ignore an autostart entry that is not; move "
         "Tessary to a path that is"},
    };
    for (const auto& c : casos) {
        const fs::path ejecutable = programa(dir, c.carpeta + "/tessary");
        // Each case gets its own configuration directory, so the generator run below finds this
        // case's entry and no earlier one.
        const fs::path config = fs::path(dir.ruta()) / "config" / c.carpeta;
        const fs::path archivo = config / "autostart" / "dev.tessary.Tessary.desktop";
        ArranqueXdg arranque(archivo, ejecutable);
        const auto r = arranque.registrar();
        if (!c.seEscribe) {
            ASSERT_FALSE(r) << c.nombre;
            // The message shows the path with invalid bytes replaced, so for the folder that is
            // not UTF-8 the raw path would not match.
            EXPECT_EQ(r.error(), texto::reemplazarInvalidos(ejecutable.string()) + c.motivo)
                << c.nombre;
            EXPECT_FALSE(fs::exists(archivo)) << c.nombre;
            EXPECT_NE(arranque.estado(), EstadoDeArranque::activado) << c.nombre;
            // An entry an older release wrote reads as off, as the desktops take it.
            dir.escribir(fs::relative(archivo, dir.ruta()).string(),
                         ArranqueXdg::contenido(ejecutable));
            // This time the file exists, since `contenido` formats even the paths that `registrar`
            // refuses. The answer can no longer come from a missing file; the entry itself has to
            // be judged.
            EXPECT_NE(arranque.estado(), EstadoDeArranque::activado) << c.nombre;
            continue;
        }
        ASSERT_TRUE(r) << c.nombre << ": " << r.error();
        EXPECT_EQ(arranque.estado(), EstadoDeArranque::activado) << c.nombre;
        if (hayGlib) {
            const auto glib =
                EjecutorDeProcesos{}.correr(python, {leerConGlib.string(), archivo.string()});
            ASSERT_TRUE(glib) << c.nombre;
            // The script prints the first argument without a newline, so the output must equal the
            // path exactly; "refused" or a path split at a space fails here.
            EXPECT_EQ(glib->salida, ejecutable.string()) << c.nombre;
        }
        if (hayGenerador) {
            const fs::path unidades = fs::path(dir.ruta()) / "unidades" / c.carpeta;
            fs::create_directories(unidades);
            // The variables go through `env` because `correr` is given only a program and its
            // arguments. The nonexistent XDG_CONFIG_DIRS keeps the machine's own autostart entries
            // out. A systemd generator takes three output directories, for normal, early and late
            // units; passing the same one three times gathers everything in one place.
            const auto gen = EjecutorDeProcesos{}.correr("/usr/bin/env",
                                                         {"XDG_CONFIG_HOME=" + config.string(),
                                                          "XDG_CONFIG_DIRS=/nonexistent", generador,
                                                          unidades, unidades, unidades});
            ASSERT_TRUE(gen) << c.nombre;
            // Any message from the generator fails the case, even if it also wrote a unit.
            EXPECT_EQ(gen->salida, "") << c.nombre;
            const std::string unidad =
                leerArchivo(unidades / "app-dev.tessary.Tessary@autostart.service");
            // The colon tells systemd not to substitute environment variables, so a `$HOME` in the
            // folder's name stays literal text.
            EXPECT_NE(unidad.find("ExecStart=:"), std::string::npos) << c.nombre << ": " << unidad;
        }
    }
}

TEST(EntradaDeEscritorio, TheWrittenEntryPassesDesktopFileValidate) {
    const char* validador = "/usr/bin/desktop-file-validate";
    if (::access(validador, X_OK) != 0) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    const DirectorioTemporal dir;
    // Written from `contenido` because `registrar` would refuse the percent sign. The program does
    // not exist, and need not: the validator checks the entry's format. The path combines a space,
    // a percent sign and double quotes to exercise quoting and escaping together.
    const fs::path archivo =
        dir.escribir("dev.tessary.Tessary.desktop",
                     ArranqueXdg::contenido("/opt/my apps/100% \"real\"/tessary"));
    const auto r = EjecutorDeProcesos{}.correr(validador, {archivo.string()});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->codigo, 0) << r->salida;
    // Warnings can come with exit code 0, so the output must be empty as well.
    EXPECT_EQ(r->salida, "");
}

TEST(ArranqueXdg, NamesTheInstalledProgramWhenThatIsWhatRuns) {
    const DirectorioTemporal dir;
    const fs::path instalado = programa(dir, "usr/bin/tessary");
    const fs::path construido = programa(dir, "build/src/app/tessary");
    const fs::path enlace = dir / "usr/local/bin/tessary";
    fs::create_directories(enlace.parent_path());
    // A hard link is the same file under a second path, with no link to follow. Both scripts have
    // equal contents, so only file identity can tell the link, which maps to the installed path,
    // from the build, which keeps its own.
    fs::create_hard_link(instalado, enlace);
    struct Caso {
        std::string enCurso;
        fs::path instalado;
        fs::path esperado;
    };
    // Linux adds " (deleted)" to the path of a running program whose file was removed or replaced,
    // as an upgrade does. The suffix is dropped before comparing, so the fifth case yields the
    // installed path. The last case drops it even though `opt/tessary` does not exist and is not
    // the installed program. When the installed program is missing, the running one is used.
    const Caso casos[] = {
        {instalado.string(), instalado, instalado},
        {enlace.string(), instalado, instalado},
        {construido.string(), instalado, construido},
        {construido.string(), dir / "missing/tessary", construido},
        {instalado.string() + " (deleted)", instalado, instalado},
        {(dir / "opt/tessary (deleted)"), instalado, dir / "opt/tessary"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ArranqueXdg::ejecutableParaArranque(c.enCurso, c.instalado), c.esperado)
            << c.enCurso;
    }
    // Without arguments the result depends on where the test program runs, so only its being
    // absolute is checked.
    EXPECT_TRUE(ArranqueXdg::ejecutableParaArranque().is_absolute());
}

TEST(ArranqueXdg, TheEntryLivesInTheAutostartDirectoryOfTheUsersConfiguration) {
    // Copied into a string because `setenv` may invalidate the pointer that `getenv` returned, and
    // the value is needed again at the end.
    const std::string antes = std::getenv("XDG_CONFIG_HOME");
    const std::string hogar = std::getenv("HOME");
    ::setenv("XDG_CONFIG_HOME", "/elsewhere/cfg", 1);
    // EXPECT rather than ASSERT, here and below: a failed check must not leave the test before the
    // variable is restored.
    EXPECT_EQ(ArranqueXdg::archivoPorDefecto(),
              fs::path("/elsewhere/cfg/autostart/" TESSARY_BUNDLE_ID ".desktop"));
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    // The XDG base directory rules say to ignore a relative path, so the result falls back to
    // `.config` under HOME instead of depending on the working directory.
    EXPECT_EQ(ArranqueXdg::archivoPorDefecto(),
              fs::path(hogar) / ".config/autostart/" TESSARY_BUNDLE_ID ".desktop");
    ::setenv("XDG_CONFIG_HOME", antes.c_str(), 1);
}

} // namespace
} // namespace tessary::app
