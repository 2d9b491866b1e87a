/*
 * Swaps a file's content with a single rename. The text goes to a fresh hidden file in the
 * target's own directory, because rename cannot cross file systems, and takes the target's name
 * only once it is complete and synced. A failing step ends the work with its errno in a
 * FalloDeReemplazo. The directory is synced last, so a failure there is reported with the new
 * content already in place.
 */
#include "core/platform/Reemplazo.hpp"

#include "core/platform/Archivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tessary::archivos {

namespace {

using Paso = FalloDeReemplazo::Paso;

std::unexpected<FalloDeReemplazo> fallo(Paso paso, std::string ruta, int numero) {
    return std::unexpected(FalloDeReemplazo{paso, std::move(ruta), numero});
}

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
std::string directorioDe(const std::string& archivo) {
    const auto barra = archivo.rfind('/');
    if (barra == std::string::npos) {
        return ".";
    }
    return barra == 0 ? "/" : archivo.substr(0, barra);
}

} // namespace

std::expected<void, FalloDeReemplazo> sincronizarDirectorio(const std::string& dir) {
    Descriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() < 0) {
        return fallo(Paso::abrirDirectorio, dir, errno);
    }
    if (::fsync(d.get()) != 0 && errno != EINVAL) {
        return fallo(Paso::sincronizarDirectorio, dir, errno);
    }
    return {};
}

std::expected<void, FalloDeReemplazo>
reemplazarArchivo(const std::string& archivo, std::string_view texto, std::optional<mode_t> modo) {
    static std::atomic<unsigned> contador{0};
    const std::string dir = directorioDe(archivo);
    // Without a slash, npos + 1 wraps to 0 and the whole string is the name.
    const std::string nombre = archivo.substr(archivo.rfind('/') + 1);
    std::string temporal;
    Descriptor d;
    // O_EXCL refuses a name that already exists, and the loop then tries the next number.
    while (d.get() < 0) {
        temporal = dir + (dir.ends_with('/') ? "." : "/.") + nombre + ".tmp-" +
                   std::to_string(::getpid()) + "-" + std::to_string(contador++);
        d = Descriptor(::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (d.get() < 0 && errno != EEXIST) {
            return fallo(Paso::crearTemporal, temporal, errno);
        }
    }
    // The errno comes in as an argument, read before unlink can overwrite it.
    const auto abandonar = [&](Paso paso, int numero) {
        ::unlink(temporal.c_str());
        return fallo(paso, temporal, numero);
    };
    if (modo && ::fchmod(d.get(), *modo) != 0) {
        return abandonar(Paso::fijarModo, errno);
    }
    // write may take fewer bytes than asked: of 10 bytes with n = 4, the next round sends the
    // remaining 6.
    while (!texto.empty()) {
        const ssize_t n = ::write(d.get(), texto.data(), texto.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return abandonar(Paso::escribir, errno);
        }
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(d.get()) != 0) {
        return abandonar(Paso::sincronizar, errno);
    }
    // Closing reports the errors of delayed writes.
    if (d.cerrar() != 0) {
        return abandonar(Paso::cerrar, errno);
    }
    if (::rename(temporal.c_str(), archivo.c_str()) != 0) {
        const int numero = errno;
        ::unlink(temporal.c_str());
        return fallo(Paso::renombrar, archivo, numero);
    }
    return sincronizarDirectorio(dir);
}

} // namespace tessary::archivos
