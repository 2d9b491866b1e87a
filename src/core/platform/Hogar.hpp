#pragma once

#include <string>

namespace tessary {

// The current user's home directory: $HOME when it is an absolute path, else the
// password database's entry; without a trailing slash (except "/" itself); empty
// when neither gives one.
std::string directorioPersonal();

} // namespace tessary
