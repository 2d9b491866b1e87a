// The entry of the application's tests: a QApplication on the offscreen
// platform, and a home of its own so that nothing real is read or written.

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

std::filesystem::path hogarTemporal() {
    std::string plantilla =
        (std::filesystem::temp_directory_path() / "tessary-app-hogar-XXXXXX").string();
    if (::mkdtemp(plantilla.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return plantilla;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path hogar = hogarTemporal();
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
    std::error_code ignorado;
    std::filesystem::remove_all(hogar, ignorado);
    return resultado;
}
