#pragma once
// What opening a session comes down to, decided before anything is run.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tessary {

struct ComandoDeApertura {
    std::string ejecutable; // absolute path, run as is: never looked up in PATH
    std::vector<std::string> args;
    // It opens a window and may run for as long as that window (a terminal);
    // otherwise it is meant to exit, and is waited for.
    bool abreVentana = false;

    bool operator==(const ComandoDeApertura&) const = default;
};

struct PlanDeApertura {
    // Run these one after the other.
    struct Comandos {
        std::vector<ComandoDeApertura> comandos;
        bool operator==(const Comandos&) const = default;
    };
    // The session's terminal cannot be brought forward; `tty` is the bare device
    // name ("pts/3", "ttys003"), absent when the process has no controlling terminal.
    struct NoSePuedeEnfocar {
        std::optional<std::string> tty;
        bool operator==(const NoSePuedeEnfocar&) const = default;
    };

    std::variant<Comandos, NoSePuedeEnfocar> caso;

    static PlanDeApertura deComandos(std::vector<ComandoDeApertura> comandos) {
        return PlanDeApertura{Comandos{std::move(comandos)}};
    }
    static PlanDeApertura sinEnfoque(std::optional<std::string> tty) {
        return PlanDeApertura{NoSePuedeEnfocar{std::move(tty)}};
    }

    // nullptr when the plan is the other case.
    const std::vector<ComandoDeApertura>* comandos() const {
        const auto* c = std::get_if<Comandos>(&caso);
        return c != nullptr ? &c->comandos : nullptr;
    }
    const NoSePuedeEnfocar* noSePuedeEnfocar() const {
        return std::get_if<NoSePuedeEnfocar>(&caso);
    }

    bool operator==(const PlanDeApertura&) const = default;
};

} // namespace tessary
