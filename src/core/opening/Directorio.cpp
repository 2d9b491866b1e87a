/*
 * Asks stat whether a path is a directory and turns a definite no into a message for the user.
 */
#include "core/opening/Directorio.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace tessary {

std::optional<std::string> directorioQueFalta(const std::string& cwd) {
    struct stat st {};
    if (::stat(cwd.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return std::nullopt;
        }
        return "the directory " + cwd + " is not a directory any more; the session cannot be " +
               "resumed from there";
    }
    // ENOTDIR means that a parent in the path is not a directory, so cwd cannot exist.
    if (errno == ENOENT || errno == ENOTDIR) {
        return "the directory " + cwd + " no longer exists; the session cannot be resumed from " +
               "there";
    }
    return std::nullopt;
}

} // namespace tessary
