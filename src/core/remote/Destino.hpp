#pragma once
// Another machine, named as the user names it to ssh: a host, user@host, an
// alias of ~/.ssh/config, ssh://user@host:port.

#include "core/index/Modelo.hpp"
#include "core/platform/Preferencias.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::remoto {

// Why `destino` cannot be handed to ssh as a destination, or none. A leading
// '-' would be read as an option; white space and control characters are in
// no host name or alias and would change what a shown command means.
std::optional<std::string> motivoContraDestino(std::string_view destino);

// The Host names of an ssh_config text that name one machine: every word
// after "Host" (any letter case, '=' allowed) without wildcards ('*', '?'),
// negations ('!') or anything motivoContraDestino refuses, in order, once each.
std::vector<std::string> hostsDeConfiguracion(std::string_view config);

// The machines stored under tessary.maquinas that ssh can be handed, in
// order; each refused one adds a problem to `rechazos` when given.
std::vector<std::string> maquinasGuardadas(const AlmacenDePreferencias& preferencias,
                                           std::vector<IndexError>* rechazos = nullptr);

// The directory as a row shows it: with "~" for `home` on this machine, after
// the machine and a ':' for another one's session (dev@box:/srv/app).
std::string directorioMostrado(const Session& s, std::string_view home);

} // namespace tessary::remoto
