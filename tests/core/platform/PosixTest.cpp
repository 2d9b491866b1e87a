/*
 * Checks two wrappers over system calls: a pipe whose ends are not inherited across exec, and a
 * rename that refuses to overwrite.
 */
#include "core/platform/Posix.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tessary {
namespace {

using prueba::DirectorioTemporal;

std::string contenido(const std::string& ruta) {
    std::ifstream f(ruta);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A pipe end without close-on-exec leaks into programs other threads start.
TEST(Posix, BothEndsOfThePipeAreCloseOnExec) {
    int extremos[2];
    ASSERT_EQ(posix::tuberiaSinHerencia(extremos), 0);
    for (int fd : extremos) {
        // FD_CLOEXEC is one bit among the descriptor flags, so it is masked out before the
        // comparison.
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
        ::close(fd);
    }
}

TEST(Posix, RenameWithoutReplacingMovesOnlyOntoAFreeName) {
    DirectorioTemporal dir;
    const auto origen = dir.escribir("origen", "nuevo");
    const auto ocupado = dir.escribir("ocupado", "anterior");

    // Cleared first, so that EEXIST below has to come from this call.
    errno = 0;
    EXPECT_EQ(posix::renombrarSinReemplazar(origen.c_str(), ocupado.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    // A refused rename must leave both files as they were.
    EXPECT_EQ(contenido(origen), "nuevo");
    EXPECT_EQ(contenido(ocupado), "anterior");

    const auto libre = dir / "libre";
    ASSERT_EQ(posix::renombrarSinReemplazar(origen.c_str(), libre.c_str()), 0);
    EXPECT_EQ(contenido(libre), "nuevo");
    // The old name must be gone: a hard link left behind would pass the content check.
    EXPECT_EQ(::access(origen.c_str(), F_OK), -1);
}

} // namespace
} // namespace tessary
