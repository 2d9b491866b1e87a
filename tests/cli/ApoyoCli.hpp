#pragma once
// Running tessary-cli as a child process with its own state directory, home
// and configuration directory, so that nothing real is read or written.

#include "core/processes/EjecutorDeProcesos.hpp"

#include "support/ApoyoDeApertura.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace tessary::prueba {

inline const std::string sesionA = "3f2a1c9e-8d4b-4e6f-9a7b-1c2d3e4f5a6b";
inline const std::string sesionB = "3f2b7777-1111-4222-8333-444455556666";

struct SalidaCli {
    int codigo = -1;
    std::string salida;  // stdout
    std::string errores; // stderr
};

class EntornoCli {
public:
    EntornoCli() : estado(TESSARY_TEST_DATA "/estado-apertura") {
        std::filesystem::create_directories(hogar());
    }

    DirectorioTemporal dir;
    std::filesystem::path estado;   // CLAUDE_CONFIG_DIR
    std::vector<std::string> extra; // more NAME=value for the child
    std::string salidaA;            // a file for stdout instead of the pipe

    std::filesystem::path hogar() const { return dir.ruta() / "hogar"; }
    std::filesystem::path configuracion() const { return dir.ruta() / "config"; }
    std::filesystem::path preferencias() const {
        return configuracion() / "tessary" / "preferencias.json";
    }

    // A copy of the fixture state directory that tests may add to.
    std::filesystem::path copiarEstado() {
        const auto copia = dir.ruta() / "estado";
        std::filesystem::copy(estado, copia, std::filesystem::copy_options::recursive);
        estado = copia;
        return copia;
    }

    // A copy of the fixture whose sessions' directories exist, under this
    // environment's directory, so that they can be resumed for real.
    void conDirectoriosQueExisten() {
        const auto copia = copiarEstado();
        for (const auto& entrada : std::filesystem::recursive_directory_iterator(copia)) {
            if (!entrada.is_regular_file()) {
                continue;
            }
            std::string texto = leerArchivo(entrada.path());
            for (const std::string viejo : {"/tmp/it's here", "/tmp/two"}) {
                const std::string nuevo = (dir.ruta() / viejo.substr(1)).string();
                std::filesystem::create_directories(nuevo);
                for (auto at = texto.find(viejo); at != std::string::npos;
                     at = texto.find(viejo, at + nuevo.size())) {
                    texto.replace(at, viejo.size(), nuevo);
                }
            }
            std::ofstream(entrada.path(), std::ios::trunc) << texto;
        }
    }

    SalidaCli correr(const std::vector<std::string>& args) const {
        const auto errores = dir.ruta() / "stderr";
        std::vector<std::string> argv{"-u",
                                      "TESSARY_OSASCRIPT",
                                      "CLAUDE_CONFIG_DIR=" + estado.string(),
                                      "HOME=" + hogar().string(),
                                      "XDG_CONFIG_HOME=" + configuracion().string(),
                                      "TESSARY_PRUEBA_STDERR=" + errores.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!salidaA.empty()) {
            argv.push_back("TESSARY_PRUEBA_STDOUT=" + salidaA);
        }
        argv.insert(argv.end(),
                    {"/bin/sh", "-c",
                     salidaA.empty() ? "exec \"$0\" \"$@\" 2>\"$TESSARY_PRUEBA_STDERR\""
                                     : "exec \"$0\" \"$@\" 2>\"$TESSARY_PRUEBA_STDERR\" "
                                       ">\"$TESSARY_PRUEBA_STDOUT\"",
                     TESSARY_CLI});
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = EjecutorDeProcesos{}.correr("/usr/bin/env", argv);
        if (!r) {
            ADD_FAILURE() << "cannot run the tool: " << r.error().descripcion;
            return {};
        }
        return {r->codigo, r->salida, leerArchivo(errores)};
    }
};

// A process with no controlling terminal that stands for a running Claude session.
class ProcesoVivo {
public:
    ProcesoVivo() {
        posix_spawnattr_t atributos;
        posix_spawnattr_init(&atributos);
        posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID);
        char sleep[] = "/bin/sleep";
        char segundos[] = "300";
        char* argv[] = {sleep, segundos, nullptr};
        if (posix_spawn(&pid_, sleep, nullptr, &atributos, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&atributos);
    }
    ~ProcesoVivo() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ProcesoVivo(const ProcesoVivo&) = delete;
    ProcesoVivo& operator=(const ProcesoVivo&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Marks `sessionId` as running in `pid` in the state directory `estado`.
inline void marcarViva(const std::filesystem::path& estado, const std::string& sessionId,
                       const std::string& cwd, pid_t pid) {
    std::filesystem::create_directories(estado / "sessions");
    std::ofstream(estado / "sessions" / (std::to_string(pid) + ".json"))
        << "{\"pid\":" << pid << ",\"sessionId\":\"" << sessionId << "\",\"cwd\":\"" << cwd
        << "\",\"status\":\"idle\"}";
}

} // namespace tessary::prueba
