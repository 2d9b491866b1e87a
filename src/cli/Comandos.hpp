#pragma once
// The commands of tessary-cli. Each takes the arguments after its name and
// returns the process's exit status: 0 done, 1 failed, 2 usage error.

#include <span>
#include <string_view>

namespace tessary::cli {

using Argumentos = std::span<const std::string_view>;

int comandoList(Argumentos args);
int comandoPlan(Argumentos args);
int comandoOpen(Argumentos args);
int comandoTerminals(Argumentos args);
int comandoDefaults(Argumentos args);
int comandoResume(Argumentos args);

// Each command's own help, as `COMMAND --help` and `help COMMAND` print it.
extern const std::string_view ayudaDeList;
extern const std::string_view ayudaDePlan;
extern const std::string_view ayudaDeOpen;
extern const std::string_view ayudaDeTerminals;
extern const std::string_view ayudaDeDefaults;
extern const std::string_view ayudaDeResume;

// Prints "tessary-cli: " + mensaje and a pointer to --help on stderr; returns 2.
int errorDeUso(std::string_view mensaje);

} // namespace tessary::cli
