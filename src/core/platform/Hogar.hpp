#pragma once

#include <string>

namespace tessary {

// The current user's home directory: $HOME when set and not empty, else the
// password database's entry; without a trailing slash (except "/" itself).
std::string directorioPersonal();

} // namespace tessary
