#include "core/platform/Posix.hpp"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tessary::posix {

// macOS has no pipe2: the flags are set right after. Another thread that
// starts a program in between could pass these ends on; our own launches
// keep them out anyway (POSIX_SPAWN_CLOEXEC_DEFAULT below).
int tuberiaSinHerencia(int extremos[2]) {
    if (::pipe(extremos) != 0) {
        return -1;
    }
    for (int i = 0; i < 2; ++i) {
        if (::fcntl(extremos[i], F_SETFD, FD_CLOEXEC) != 0) {
            const int numero = errno;
            ::close(extremos[0]);
            ::close(extremos[1]);
            errno = numero;
            return -1;
        }
    }
    return 0;
}

// The attribute flag does the work: only the descriptors the file actions
// name reach the child.
int noHeredarDescriptores(posix_spawn_file_actions_t*) {
    return 0;
}

short banderasDeNoHerencia() {
    return POSIX_SPAWN_CLOEXEC_DEFAULT;
}

int renombrarSinReemplazar(const char* origen, const char* destino) {
    const int r = ::renamex_np(origen, destino, RENAME_EXCL);
    if (r != 0 && errno == ENOTSUP) {
        errno = EINVAL;
    }
    return r;
}

} // namespace tessary::posix
