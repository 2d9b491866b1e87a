/*
 * Classifies a directory path with one stat call and, on request, words the result in English.
 */
#include "core/opening/Directorio.hpp"

#include "core/i18n/Textos.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace tessary {

std::optional<FaltaDeDirectorio> faltaDeDirectorio(const std::string& cwd) {
    struct stat st {};
    // stat follows symbolic links, so a link to a directory passes.
    if (::stat(cwd.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return std::nullopt;
        }
        return FaltaDeDirectorio::noEsDirectorio;
    }
    // ENOTDIR means something earlier in the path is not a directory, as in "/a/file/x".
    if (errno == ENOENT || errno == ENOTDIR) {
        return FaltaDeDirectorio::noExiste;
    }
    return std::nullopt;
}

std::optional<std::string> directorioQueFalta(const std::string& cwd) {
    if (const auto falta = faltaDeDirectorio(cwd)) {
        return Textos(Idioma::en)
            .directorioQueFalta(cwd, *falta == FaltaDeDirectorio::noEsDirectorio);
    }
    return std::nullopt;
}

} // namespace tessary
