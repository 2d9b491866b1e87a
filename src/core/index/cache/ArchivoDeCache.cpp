/*
 * Keeps small cache files in a directory private to the user. Reads and writes both open that
 * directory first and then reach the file relative to its descriptor, so the checks made on the
 * directory hold for the one used. Reading never creates anything, while writing makes the
 * directory when it is missing. Failures come back as an empty optional or false, with no reason
 * given.
 */
#include "core/index/cache/ArchivoDeCache.hpp"

#include "core/index/EstadoDeClaude.hpp"
#include "core/platform/Archivos.hpp"
#include "core/platform/Hogar.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace tessary::cache {

namespace {

// Owns one descriptor and closes it on every way out. A negative value is accepted, so the result
// of an open can be wrapped before it is tested. Copying is deleted because two owners would close
// the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The directory at `ruta`, opened without following a link, if it is the
// user's own; it is made 0700 if it is not.
int abrirDirectorioPropio(const std::string& ruta) {
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    // The checks use the open descriptor, not the path, so they describe the directory actually
    // held. Mode 0755 & 077 gives 055, so it is tightened to 0700; 0700 gives 0 and is left alone.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The directory, created if missing, with the parents it needs (0700: the
// cache holds titles and prompts, which are nobody else's to read).
int abrirOCrear(const std::string& ruta) {
    if (const int fd = abrirDirectorioPropio(ruta); fd >= 0 || errno != ENOENT) {
        return fd;
    }
    const auto barra = ruta.rfind('/');
    if (barra != std::string::npos && barra > 0) {
        const std::string padre = ruta.substr(0, barra);
        struct stat st {};
        if (::stat(padre.c_str(), &st) != 0) {
            if (errno != ENOENT || ::mkdir(padre.c_str(), 0700) != 0) {
                return -1;
            }
        }
    }
    // EEXIST is accepted because another process may have made it meanwhile; the open below still
    // checks its owner and type.
    if (::mkdir(ruta.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    return abrirDirectorioPropio(ruta);
}

} // namespace

std::optional<std::string> directorioDeCache(std::string_view raizDeClaude) {
    std::string base;
    // A relative XDG_CACHE_HOME is ignored, as is an empty one, and the home directory is used
    // instead.
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x != nullptr && x[0] == '/') {
        base = x;
    } else {
        const std::string home = directorioPersonal();
        if (home.empty()) {
            return std::nullopt;
        }
        base = unirRuta(home, ".cache");
    }
    std::string dir = unirRuta(base, "tessary");
    // No cache is kept inside the tree being indexed.
    if (!raizDeClaude.empty() && estaDentroDe(dir, raizDeClaude)) {
        return std::nullopt;
    }
    return dir;
}

std::optional<std::string> leerArchivo(const std::string& directorio, const std::string& nombre,
                                       std::size_t maximo) {
    const Fd dir(abrirDirectorioPropio(directorio));
    if (dir.get() < 0) {
        return std::nullopt;
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO before S_ISREG can reject it.
    const Fd fd(::openat(dir.get(), nombre.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > maximo) {
        return std::nullopt;
    }
    // The size is already within `maximo`, which bounds this allocation. A file that shrinks
    // before the read ends gives a short count and is refused.
    std::string s(static_cast<std::size_t>(st.st_size), '\0');
    auto n = archivos::leerCompletoEn(fd.get(), s.data(), s.size(), 0);
    if (!n || *n != s.size()) {
        return std::nullopt;
    }
    return s;
}

bool escribirArchivo(const std::string& directorio, const std::string& nombre,
                     std::string_view bytes) {
    const Fd dir(abrirOCrear(directorio));
    if (dir.get() < 0) {
        return false;
    }
    static std::atomic<unsigned> contador{0};
    // The process id and counter keep concurrent writers apart, as in ".x.4321.0.tmp" then
    // ".x.4321.1.tmp". Being in the same directory, the file can replace `nombre` in one rename,
    // so a reader finds the old content or the new, not a mixture.
    const std::string temporal = "." + nombre + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(contador.fetch_add(1)) + ".tmp";
    const Fd fd(::openat(dir.get(), temporal.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return false;
    }
    bool bien = true;
    for (std::size_t hecho = 0; bien && hecho < bytes.size();) {
        const ssize_t n = ::write(fd.get(), bytes.data() + hecho, bytes.size() - hecho);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write may take only part: of 10 bytes with 6 taken, the next pass starts at 6.
        bien = n > 0;
        hecho += bien ? static_cast<std::size_t>(n) : 0;
    }
    // No fsync: a file cut short by a crash fails its own check and is rebuilt.
    if (!bien || ::renameat(dir.get(), temporal.c_str(), dir.get(), nombre.c_str()) != 0) {
        ::unlinkat(dir.get(), temporal.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace tessary::cache
