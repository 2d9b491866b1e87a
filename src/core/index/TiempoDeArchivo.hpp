#pragma once
// A file's modification time from what stat gave; macOS names the field differently.

#include "core/index/Modelo.hpp"

#include <sys/stat.h>

namespace tessary {

inline Instante modificacion(const struct stat& st) {
#ifdef __APPLE__
    return instanteDesdeSegundos(st.st_mtimespec.tv_sec, st.st_mtimespec.tv_nsec);
#else
    return instanteDesdeSegundos(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
#endif
}

} // namespace tessary
