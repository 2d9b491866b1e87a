#include "core/platform/Hogar.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tessary {

std::string directorioPersonal() {
    std::string home;
    // A relative HOME would depend on the working directory; the tray app and
    // the command-line tool must agree on one place.
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        home = h;
    } else {
        const long tamano = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> memoria(tamano > 0 ? static_cast<std::size_t>(tamano) : 16384);
        passwd entrada{};
        passwd* encontrada = nullptr;
        if (::getpwuid_r(::getuid(), &entrada, memoria.data(), memoria.size(), &encontrada) == 0 &&
            encontrada != nullptr && encontrada->pw_dir != nullptr &&
            encontrada->pw_dir[0] == '/') {
            home = encontrada->pw_dir;
        }
    }
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

} // namespace tessary
