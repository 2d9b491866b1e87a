#include "core/processes/EjecutorDesprendido.hpp"

#include "core/platform/EntornoPropio.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "support/ApoyoDeApertura.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using prueba::DirectorioTemporal;
using prueba::leerArchivo;

// Waits, a bounded while, for `cumple` to hold; says whether it did.
template <typename F>
bool esperar(F cumple) {
    for (int i = 0; i < 400; ++i) {
        if (cumple()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return cumple();
}

// The state letter of /proc/PID/stat ('Z' for a zombie), or 0 once the
// process is gone for good.
char estadoDe(pid_t pid) {
    const std::string stat = leerArchivo("/proc/" + std::to_string(pid) + "/stat");
    const auto cierre = stat.rfind(')');
    return cierre == std::string::npos || cierre + 2 >= stat.size() ? 0 : stat[cierre + 2];
}

TEST(EjecutorDesprendido, ShortProgramsReportTheirStatusAndOutput) {
    struct Caso {
        const char* nombre;
        std::string guion;
        ResultadoDeEjecucion esperado;
    };
    const Caso casos[] = {
        {"success", "printf listo", {0, "listo"}},
        {"failure with its message",
         "echo 'no D-Bus session' >&2; exit 4",
         {4, "no D-Bus session\n"}},
        {"both streams in the order written", "printf a; printf b >&2; printf c", {0, "abc"}},
        {"invalid UTF-8", "printf 'x\\377'", {0, "x\xEF\xBF\xBD"}},
        {"killed by a signal", "kill -TERM $$", {15, "", SIGTERM}},
    };
    // One runner from several threads at once.
    const EjecutorDesprendido ejecutor(10s);
    std::vector<std::thread> hilos;
    std::vector<std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>> resultados(
        std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        hilos.emplace_back([&, i] {
            resultados[i] = ejecutor.correr("/bin/sh", {"-c", casos[i].guion});
        });
    }
    for (auto& h : hilos) {
        h.join();
    }
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        ASSERT_TRUE(resultados[i].has_value()) << casos[i].nombre;
        EXPECT_EQ(*resultados[i], casos[i].esperado) << casos[i].nombre;
    }
}

TEST(EjecutorDesprendido, AProgramThatCannotStartIsALaunchError) {
    const auto r = EjecutorDesprendido{}.correr("/nonexistent/terminal", {});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().numero, ENOENT);
}

// A terminal that stays up: the call returns while it runs, it is on its
// own, and it is reaped once it ends.
TEST(EjecutorDesprendido, ALongRunningProgramIsLeftRunningOnItsOwn) {
    DirectorioTemporal dir;
    const auto fifo = dir.ruta() / "sigue";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto registro = dir.ruta() / "pid";
    // Prints, records its pid, then blocks until the test opens the FIFO.
    const std::string guion = "printf arrancado; echo $$ > '" + registro.string() +
                              "'; read x < '" + fifo.string() + "'; exit 3";
    const auto r = EjecutorDesprendido(200ms).lanzarVentana("/bin/sh", {"-c", guion});
    ASSERT_TRUE(r.has_value()) << r.error().descripcion;
    EXPECT_EQ(r->codigo, 0);
    // What it wrote before the grace period ran out, if anything.
    EXPECT_TRUE(std::string("arrancado").starts_with(r->salida)) << r->salida;

    ASSERT_TRUE(esperar([&] { return leerArchivo(registro).find('\n') != std::string::npos; }));
    const pid_t pid = std::stoi(leerArchivo(registro));
    EXPECT_NE(estadoDe(pid), 'Z');
    EXPECT_NE(estadoDe(pid), 0);
    // Its own session, and nothing of ours on its standard streams.
    EXPECT_EQ(::getsid(pid), pid);
    const auto fd = [&](int n) {
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" +
                                             std::to_string(n))
            .string();
    };
    EXPECT_EQ(fd(0), "/dev/null");
    EXPECT_TRUE(fd(1).starts_with("pipe:")) << fd(1);
    EXPECT_EQ(fd(1), fd(2));

    // Let it end: it must not stay behind as a zombie.
    const int escritura = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(escritura, 0);
    ASSERT_EQ(::write(escritura, "\n", 1), 1);
    ::close(escritura);
    EXPECT_TRUE(esperar([&] { return estadoDe(pid) == 0; })) << "state " << estadoDe(pid);
}

// A terminal that writes warnings for its whole life: it is never blocked,
// and what is kept of its output stays small.
TEST(EjecutorDesprendido, AWindowsOutputIsKeptOnlyWhileTheCallWaits) {
    DirectorioTemporal dir;
    const auto hecho = dir.ruta() / "hecho";
    const std::string guion = "head -c 20000000 /dev/zero | tr '\\0' x; sleep 0.2; "
                              "head -c 30000000 /dev/zero; echo $$ > '" +
                              hecho.string() + "'; exec sleep 600";
    const auto r = EjecutorDesprendido(100ms).lanzarVentana("/bin/sh", {"-c", guion});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->codigo, 0);
    EXPECT_LE(r->salida.size(), EjecutorDesprendido::maximoDeSalida);
    ASSERT_TRUE(esperar([&] { return leerArchivo(hecho).find('\n') != std::string::npos; }))
        << "the program was blocked writing once the call had returned";
    ::kill(std::stoi(leerArchivo(hecho)), SIGKILL);
}

// Helpers are meant to exit: they are waited for past the grace period, and
// one that does not answer is ended with everything it started.
TEST(EjecutorDesprendido, HelpersAreWaitedForUntilTheirDeadline) {
    const EjecutorDesprendido ejecutor(50ms, 2s);
    const auto lento = ejecutor.correr("/bin/sh", {"-c", "sleep 0.3; printf listo; exit 2"});
    ASSERT_TRUE(lento.has_value());
    EXPECT_EQ(*lento, (ResultadoDeEjecucion{2, "listo"}));

    DirectorioTemporal dir;
    const auto registro = dir.ruta() / "hijo";
    const auto colgado =
        EjecutorDesprendido(50ms, 300ms)
            .correr("/bin/sh", {"-c", "sleep 600 & echo $! > '" + registro.string() + "'; wait"});
    ASSERT_FALSE(colgado.has_value());
    EXPECT_TRUE(colgado.error().sinRespuesta);
    EXPECT_EQ(colgado.error().descripcion, "/bin/sh did not answer within 300 ms and was stopped");
    ASSERT_TRUE(esperar([&] { return leerArchivo(registro).find('\n') != std::string::npos; }));
    const pid_t hijo = std::stoi(leerArchivo(registro));
    EXPECT_TRUE(esperar([&] { return estadoDe(hijo) == 0 || estadoDe(hijo) == 'Z'; }))
        << "what the helper started was left running";
}

// Started from a tmux pane, a kitty window or Claude Code, the new window
// must not pass for that pane, window or Claude Code.
TEST(EjecutorDesprendido, TheWindowDoesNotInheritWhatNamesAnotherTerminal) {
    const std::pair<const char*, bool> variables[] = {
        {"TMUX", false},
        {"TMUX_PANE", false},
        {"WINDOWID", false},
        {"KITTY_WINDOW_ID", false},
        {"KITTY_LISTEN_ON", false},
        {"WEZTERM_PANE", false},
        {"WEZTERM_UNIX_SOCKET", false},
        {"TERM_PROGRAM", false},
        {"TERM_PROGRAM_VERSION", false},
        {"CLAUDECODE", false},
        {"CLAUDE_CODE_ENTRYPOINT", false},
        {"KONSOLE_DBUS_WINDOW", false},
        {"GNOME_TERMINAL_SCREEN", false},
        {"VTE_VERSION", false},
        {"STY", false},
        // The user's own settings stay.
        {"KITTY_CONFIG_DIRECTORY", true},
        {"TESSARY_PRUEBA_QUEDA", true},
        {"CLAUDE_CONFIG_DIR", true},
    };
    std::vector<std::pair<std::string, std::optional<std::string>>> antes;
    for (const auto& [nombre, queda] : variables) {
        const char* v = std::getenv(nombre);
        antes.emplace_back(nombre, v ? std::optional<std::string>(v) : std::nullopt);
        ::setenv(nombre, "heredado", 1);
    }
    const auto r = EjecutorDesprendido(5s).lanzarVentana("/usr/bin/env", {});
    for (const auto& [nombre, valor] : antes) {
        if (valor) {
            ::setenv(nombre.c_str(), valor->c_str(), 1);
        } else {
            ::unsetenv(nombre.c_str());
        }
    }
    ASSERT_TRUE(r.has_value());
    for (const auto& [nombre, queda] : variables) {
        EXPECT_EQ(("\n" + r->salida).find("\n" + std::string(nombre) + "=heredado\n") !=
                      std::string::npos,
                  queda)
            << nombre;
    }
    EXPECT_NE(r->salida.find("PATH="), std::string::npos);
}

// What Tessary sets for itself (QT_QPA_PLATFORM=xcb on XWayland) reaches no
// program it starts: each gets the user's value back, or no variable at all.
TEST(EjecutorDesprendido, WhatTessarySetsForItselfIsGivenBackToEveryChild) {
    ::setenv("TESSARY_PRUEBA_DEL_USUARIO", "wayland", 1);
    ::unsetenv("TESSARY_PRUEBA_SIN_VALOR");
    entorno::fijarSoloParaTessary("TESSARY_PRUEBA_DEL_USUARIO", "xcb");
    entorno::fijarSoloParaTessary("TESSARY_PRUEBA_SIN_VALOR", "xcb");
    // Set twice: the user's value is still the first one's.
    entorno::fijarSoloParaTessary("TESSARY_PRUEBA_DEL_USUARIO", "otra");
    ASSERT_STREQ(std::getenv("TESSARY_PRUEBA_DEL_USUARIO"), "otra");

    const EjecutorDesprendido desprendido(5s);
    const EjecutorDeProcesos deProcesos;
    const std::pair<const char*, std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>>
        corridas[] = {
            {"a window", desprendido.lanzarVentana("/usr/bin/env", {})},
            {"a detached helper", desprendido.correr("/usr/bin/env", {})},
            {"a helper", deProcesos.correr("/usr/bin/env", {})},
        };
    for (const auto& [que, r] : corridas) {
        ASSERT_TRUE(r.has_value()) << que;
        const std::string salida = "\n" + r->salida;
        EXPECT_NE(salida.find("\nTESSARY_PRUEBA_DEL_USUARIO=wayland\n"), std::string::npos) << que;
        EXPECT_EQ(salida.find("TESSARY_PRUEBA_DEL_USUARIO=otra"), std::string::npos) << que;
        EXPECT_EQ(salida.find("TESSARY_PRUEBA_SIN_VALOR"), std::string::npos) << que;
        EXPECT_NE(salida.find("\nPATH="), std::string::npos) << que;
    }
}

TEST(EjecutorDesprendido, SignalsWeIgnoreAreNotIgnoredByTheChild) {
    struct sigaction ignorar {};
    ignorar.sa_handler = SIG_IGN;
    struct sigaction antesInt {
    }, antesHup{};
    ::sigaction(SIGINT, &ignorar, &antesInt);
    ::sigaction(SIGHUP, &ignorar, &antesHup);
    const auto r =
        EjecutorDesprendido(10s).correr("/bin/sh", {"-c", "grep '^SigIgn' /proc/$$/status"});
    ::sigaction(SIGINT, &antesInt, nullptr);
    ::sigaction(SIGHUP, &antesHup, nullptr);
    ASSERT_TRUE(r.has_value());
    // The mask is hexadecimal; SIGHUP is bit 0 and SIGINT bit 1.
    ASSERT_TRUE(r->salida.starts_with("SigIgn:")) << r->salida;
    const unsigned long mascara = std::stoul(r->salida.substr(7), nullptr, 16);
    EXPECT_EQ(mascara & 0x3UL, 0UL) << r->salida;
}

} // namespace
} // namespace tessary
