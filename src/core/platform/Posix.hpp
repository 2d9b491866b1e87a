#pragma once
// The few POSIX calls whose close-on-exec and no-replace forms differ between
// Linux and macOS. Each keeps the calling convention of the system call it
// stands for: 0 on success, else -1 (or an error number, where the call
// returns one) with errno set.

#include <spawn.h>

namespace tessary::posix {

// pipe(2) with both ends close-on-exec from the start.
int tuberiaSinHerencia(int extremos[2]);

// Adds to `acciones` what keeps every descriptor above standard error out of
// the child, including those opened without close-on-exec by other code.
// Returns 0 or an error number, as the posix_spawn_file_actions calls do.
int noHeredarDescriptores(posix_spawn_file_actions_t* acciones);

// The posix_spawn flags the child's attributes need on top of the caller's
// for the same purpose (none where the file actions suffice).
short banderasDeNoHerencia();

// rename(2) that fails with EEXIST instead of replacing `destino`. Where the
// file system cannot do it atomically, fails with EINVAL and changes nothing.
int renombrarSinReemplazar(const char* origen, const char* destino);

} // namespace tessary::posix
