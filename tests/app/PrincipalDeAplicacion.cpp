// The entry of the application's tests: a QApplication on the offscreen
// platform, and a home of its own so that nothing real is read or written.

#include "support/Temporal.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    const tessary::prueba::DirectorioTemporal temporal;
    const std::filesystem::path& hogar = temporal.ruta();
    ::setenv("HOME", hogar.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (hogar / ".config").c_str(), 1);
    ::setenv("CLAUDE_CONFIG_DIR", (hogar / ".claude").c_str(), 1);
    const std::filesystem::path tiempoDeEjecucion = hogar / "run";
    ::mkdir(tiempoDeEjecucion.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", tiempoDeEjecucion.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int resultado = 0;
    {
        QApplication aplicacion(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        resultado = RUN_ALL_TESTS();
    }
    return resultado;
}
