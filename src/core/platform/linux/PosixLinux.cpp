/*
 * Keeps descriptors out of spawned programs and renames without overwriting, by thin calls to
 * Linux and glibc.
 */
#include "core/platform/Posix.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tessary::posix {

int tuberiaSinHerencia(int extremos[2]) {
    return ::pipe2(extremos, O_CLOEXEC);
}

// Descriptors 0, 1 and 2 stay open; failure returns an error number, not -1.
int noHeredarDescriptores(posix_spawn_file_actions_t* acciones) {
    return ::posix_spawn_file_actions_addclosefrom_np(acciones, 3);
}

short banderasDeNoHerencia() {
    return 0;
}

int renombrarSinReemplazar(const char* origen, const char* destino) {
    return ::renameat2(AT_FDCWD, origen, AT_FDCWD, destino, RENAME_NOREPLACE);
}

} // namespace tessary::posix
