#pragma once
// A made-up Linux machine for the Linux adapters: its own environment,
// program directories, data and configuration files and /proc tree, all in a
// temporary directory.

#include "core/platform/linux/SistemaLinux.hpp"

#include "support/ApoyoDeApertura.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tessary::prueba {

namespace fs = std::filesystem;

class MaquinaLinux {
public:
    MaquinaLinux() {
        for (const char* d : {"bin", "usual", "libexec", "proc"}) {
            fs::create_directories(raiz() / d);
        }
        entorno["PATH"] = (raiz() / "bin").string();
        entorno["HOME"] = (raiz() / "home").string();
        entorno["SHELL"] = "/bin/zsh";
    }

    std::map<std::string, std::string> entorno;
    std::optional<std::string> shellDeLaCuenta;

    const fs::path& raiz() const { return dir_.ruta(); }
    fs::path bin() const { return raiz() / "bin"; }

    // A file under the machine's root, with its directories.
    fs::path archivo(const fs::path& relativa, const std::string& contenido,
                     bool ejecutable = false) const {
        const fs::path ruta = raiz() / relativa;
        fs::create_directories(ruta.parent_path());
        std::ofstream(ruta, std::ios::binary) << contenido;
        fs::permissions(ruta, ejecutable ? fs::perms::owner_all
                                         : fs::perms::owner_read | fs::perms::owner_write);
        return ruta;
    }

    // An executable in bin/ (on PATH) unless another directory is given.
    std::string programa(const std::string& nombre, const fs::path& dir = "bin") const {
        return archivo(dir / nombre, "#!/bin/sh\nexit 0\n", true).string();
    }

    // One process of the /proc tree: stat, comm, exe and environ.
    void proceso(pid_t pid, pid_t padre, pid_t sesion, const std::string& exe,
                 const std::string& comm, const std::map<std::string, std::string>& env = {}) {
        const fs::path d = fs::path("proc") / std::to_string(pid);
        // The comm in stat may hold blanks and parentheses; the parser must cope.
        archivo(d / "stat", std::to_string(pid) + " (" + comm + ") S " + std::to_string(padre) +
                                " " + std::to_string(pid) + " " + std::to_string(sesion) +
                                " 34816 0 -1 4194560 100 0 0 0\n");
        archivo(d / "comm", comm + "\n");
        std::string bloque;
        for (const auto& [k, v] : env) {
            bloque += k + "=" + v;
            bloque.push_back('\0');
        }
        archivo(d / "environ", bloque);
        if (!exe.empty()) {
            fs::create_symlink(exe, raiz() / d / "exe");
        }
    }

    std::shared_ptr<const SistemaLinux> sistema() const {
        auto s = std::make_shared<SistemaLinux>();
        s->variable = [this](std::string_view nombre) -> std::optional<std::string> {
            const auto it = entorno.find(std::string(nombre));
            if (it == entorno.end()) {
                return std::nullopt;
            }
            return it->second;
        };
        s->raizProc = (raiz() / "proc").string();
        s->directoriosUsuales = {(raiz() / "usual").string()};
        s->directoriosDeServicios = {(raiz() / "libexec").string()};
        s->shellDeLaCuenta = [this] { return shellDeLaCuenta; };
        return s;
    }

private:
    DirectorioTemporal dir_;
};

} // namespace tessary::prueba
