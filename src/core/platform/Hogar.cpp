#include "core/platform/Hogar.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tessary {

std::string directorioPersonal() {
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir) {
        home = pw->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

} // namespace tessary
