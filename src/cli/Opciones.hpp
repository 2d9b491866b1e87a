#pragma once
// The options and words of one command: --name, --name VALUE, --name=VALUE,
// --help or -h, and "--" before words that begin with a dash.

#include "Comandos.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::cli {

struct Opcion {
    std::string_view nombre; // "--terminal"
    bool conValor = false;
};

struct OpcionesLeidas {
    std::vector<std::pair<std::string_view, std::string_view>> dadas; // in order
    std::vector<std::string_view> palabras;

    bool tiene(std::string_view nombre) const;
    // The last value given for `nombre`.
    std::optional<std::string_view> valor(std::string_view nombre) const;
};

// Why the arguments were not read. `codigo` 0: the help was asked for (not
// printed yet); 2: a usage error, described by `mensaje` ("list: ...").
struct FalloDeUso {
    int codigo = 2;
    std::string mensaje;
};

std::expected<OpcionesLeidas, FalloDeUso> leerOpciones(std::string_view comando, Argumentos args,
                                                       std::span<const Opcion> opciones);

// What a command does with a FalloDeUso when it has nothing else to say:
// prints the help to stdout (0) or reports the usage error (2).
int responderFallo(const FalloDeUso& fallo, std::string_view ayuda);

} // namespace tessary::cli
