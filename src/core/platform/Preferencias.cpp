#include "core/platform/Preferencias.hpp"

#include "core/platform/Hogar.hpp"
#include "core/platform/Posix.hpp"

#include "core/json/Json.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary {

std::optional<std::string> AlmacenDePreferencias::texto(std::string_view clave) const {
    auto valor = leer(clave);
    if (!valor) {
        return std::nullopt;
    }
    if (auto* s = std::get_if<std::string>(&*valor)) {
        return std::move(*s);
    }
    return std::nullopt;
}

bool AlmacenDePreferencias::booleano(std::string_view clave) const {
    auto valor = leer(clave);
    return valor && std::holds_alternative<bool>(*valor) && std::get<bool>(*valor);
}

std::optional<ValorDePreferencia> PreferenciasEnMemoria::leer(std::string_view clave) const {
    if (auto it = valores_.find(clave); it != valores_.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::expected<void, std::string> PreferenciasEnMemoria::escribir(std::string_view clave,
                                                                 ValorDePreferencia valor) {
    if (auto it = valores_.find(clave); it != valores_.end()) {
        it->second = std::move(valor);
    } else {
        valores_.emplace(std::string(clave), std::move(valor));
    }
    return {};
}

std::expected<void, std::string> PreferenciasEnMemoria::borrar(std::string_view clave) {
    if (auto it = valores_.find(clave); it != valores_.end()) {
        valores_.erase(it);
    }
    return {};
}

namespace {

namespace fs = std::filesystem;
using Miembros = std::vector<std::pair<std::string, json::ValorLibre>>;

std::string errorDeSistema(std::string_view que, const fs::path& ruta, int error) {
    std::string texto(que);
    texto += ' ';
    texto += ruta.string();
    texto += ": ";
    texto += std::strerror(error);
    return texto;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }
    // Closing reports the errors of delayed writes, so a write checks it.
    int cerrar() {
        int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

fs::path directorioDe(const fs::path& archivo) {
    fs::path dir = archivo.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

fs::path rutaDelCerrojo(const fs::path& archivo) {
    return directorioDe(archivo) / ("." + archivo.filename().string() + ".lock");
}

// Makes a rename or a new directory entry durable.
std::expected<void, std::string> sincronizarDirectorio(const fs::path& dir) {
    Descriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd() < 0) {
        return std::unexpected(errorDeSistema("cannot open the directory", dir, errno));
    }
    // Some file systems cannot sync a directory; there is nothing more to do there.
    if (::fsync(d.fd()) != 0 && errno != EINVAL) {
        return std::unexpected(errorDeSistema("cannot sync the directory", dir, errno));
    }
    return {};
}

std::expected<void, std::string> crearDirectorio(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0) {
        return sincronizarDirectorio(directorioDe(dir));
    }
    int error = errno;
    if (error == ENOENT && dir.has_relative_path() && dir.parent_path() != dir) {
        if (auto r = crearDirectorio(dir.parent_path()); !r) {
            return r;
        }
        if (::mkdir(dir.c_str(), 0700) == 0) {
            return sincronizarDirectorio(directorioDe(dir));
        }
        error = errno;
    }
    if (error == EEXIST) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return {};
        }
        error = ENOTDIR;
    }
    return std::unexpected(errorDeSistema("cannot create the directory", dir, error));
}

// Held for the whole read-change-write of one change; released on destruction.
class Cerrojo {
public:
    static std::expected<Cerrojo, std::string> tomar(const fs::path& ruta) {
        int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return std::unexpected(errorDeSistema("cannot open the lock file", ruta, errno));
        }
        Cerrojo cerrojo(fd);
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                return std::unexpected(errorDeSistema("cannot lock", ruta, errno));
            }
        }
        return cerrojo;
    }
    Cerrojo(Cerrojo&& otro) noexcept : fd_(std::exchange(otro.fd_, -1)) {}
    Cerrojo& operator=(Cerrojo&&) = delete;
    ~Cerrojo() {
        if (fd_ >= 0) {
            ::close(fd_); // releases the lock
        }
    }

private:
    explicit Cerrojo(int fd) : fd_(fd) {}
    int fd_;
};

enum class Estado { ausente, valido, corrupto };

struct Lectura {
    Estado estado = Estado::ausente;
    std::string texto;
    Miembros miembros;
};

// A missing file, or a missing directory, is an empty store. Errors are only
// the failures to read a file that is there.
std::expected<Lectura, std::string> cargar(const fs::path& archivo) {
    Lectura lectura;
    // Non-blocking, so that a FIFO put there cannot hang a read.
    Descriptor d(::open(archivo.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (d.fd() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return lectura;
        }
        return std::unexpected(errorDeSistema("cannot open the preferences file", archivo, errno));
    }
    struct stat st {};
    if (::fstat(d.fd(), &st) != 0) {
        return std::unexpected(errorDeSistema("cannot read the preferences file", archivo, errno));
    }
    // Neither empty nor corrupt: it is not ours to move or replace.
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected("the preferences file " + archivo.string() +
                               " is not a regular file");
    }
    char bloque[8192];
    for (;;) {
        ssize_t n = ::read(d.fd(), bloque, sizeof bloque);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(
                errorDeSistema("cannot read the preferences file", archivo, errno));
        }
        if (n == 0) {
            break;
        }
        lectura.texto.append(bloque, static_cast<std::size_t>(n));
    }
    // A byte order mark is not part of a JSON text.
    if (lectura.texto.starts_with("\xEF\xBB\xBF")) {
        lectura.estado = Estado::corrupto;
        return lectura;
    }
    json::Decodificador decodificador;
    if (auto miembros = decodificador.miembros(lectura.texto)) {
        lectura.estado = Estado::valido;
        lectura.miembros = std::move(*miembros);
    } else {
        lectura.estado = Estado::corrupto;
    }
    return lectura;
}

std::string marcaUtc() {
    std::time_t ahora = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&ahora, &tm);
    char texto[32];
    std::size_t n = std::strftime(texto, sizeof texto, "%Y%m%dT%H%M%SZ", &tm);
    return std::string(texto, n);
}

// Only under the lock: no other writer can then create the chosen name.
std::expected<void, std::string> apartar(const fs::path& archivo) {
    const std::string base = archivo.string() + ".corrupt-" + marcaUtc();
    for (int n = 1;; ++n) {
        const std::string destino = n == 1 ? base : base + "-" + std::to_string(n);
        int r = posix::renombrarSinReemplazar(archivo.c_str(), destino.c_str());
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without no-replace renames: check first, the lock
            // keeps other writers away.
            struct stat st {};
            if (::lstat(destino.c_str(), &st) == 0) {
                continue;
            }
            r = ::rename(archivo.c_str(), destino.c_str());
        }
        if (r == 0) {
            return sincronizarDirectorio(directorioDe(archivo));
        }
        if (errno == EEXIST) {
            continue;
        }
        return std::unexpected(errorDeSistema("cannot move aside the corrupt preferences file " +
                                                  archivo.string() + " to",
                                              destino, errno));
    }
}

// The first member with the key takes the value and later duplicates go, so
// the file ends with one member per key.
bool aplicar(Miembros& miembros, std::string_view clave,
             const std::optional<ValorDePreferencia>& valor) {
    bool cambia = false;
    bool puesto = false;
    for (auto it = miembros.begin(); it != miembros.end();) {
        if (it->first != clave) {
            ++it;
            continue;
        }
        if (valor && !puesto) {
            json::ValorLibre nuevo =
                std::visit([](const auto& v) { return json::ValorLibre(v); }, *valor);
            cambia = cambia || it->second != nuevo;
            it->second = std::move(nuevo);
            puesto = true;
            ++it;
        } else {
            it = miembros.erase(it);
            cambia = true;
        }
    }
    if (valor && !puesto) {
        miembros.emplace_back(
            std::string(clave),
            std::visit([](const auto& v) { return json::ValorLibre(v); }, *valor));
        cambia = true;
    }
    return cambia;
}

std::string serializar(const Miembros& miembros) {
    std::string salida = "{";
    bool primero = true;
    for (const auto& [clave, valor] : miembros) {
        salida += primero ? "\n  " : ",\n  ";
        primero = false;
        json::escribirTexto(salida, clave);
        salida += ": ";
        if (auto* s = std::get_if<std::string>(&valor)) {
            json::escribirTexto(salida, *s);
        } else if (auto* b = std::get_if<bool>(&valor)) {
            salida += *b ? "true" : "false";
        } else {
            salida += std::get<json::Crudo>(valor).json;
        }
    }
    salida += primero ? "}\n" : "\n}\n";
    return salida;
}

std::expected<void, std::string> escribirTodo(int fd, std::string_view texto,
                                              const fs::path& ruta) {
    while (!texto.empty()) {
        ssize_t n = ::write(fd, texto.data(), texto.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errorDeSistema("cannot write", ruta, errno));
        }
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// A reader sees the old file or the new one, never a part of either.
std::expected<void, std::string> reemplazar(const fs::path& archivo, std::string_view texto) {
    static std::atomic<unsigned> contador{0};
    const fs::path dir = directorioDe(archivo);
    fs::path temporal;
    int fd = -1;
    while (fd < 0) {
        temporal = dir / ("." + archivo.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                          "-" + std::to_string(contador++));
        fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return std::unexpected(
                errorDeSistema("cannot create the temporary file", temporal, errno));
        }
    }
    Descriptor d(fd);
    auto fallar = [&](std::string error) -> std::expected<void, std::string> {
        ::unlink(temporal.c_str());
        return std::unexpected(std::move(error));
    };
    if (auto r = escribirTodo(d.fd(), texto, temporal); !r) {
        return fallar(std::move(r.error()));
    }
    if (::fsync(d.fd()) != 0) {
        return fallar(errorDeSistema("cannot sync", temporal, errno));
    }
    if (d.cerrar() != 0) {
        return fallar(errorDeSistema("cannot close", temporal, errno));
    }
    if (::rename(temporal.c_str(), archivo.c_str()) != 0) {
        return fallar(errorDeSistema("cannot replace the preferences file", archivo, errno));
    }
    return sincronizarDirectorio(dir);
}

} // namespace

PreferenciasEnArchivo::PreferenciasEnArchivo(std::filesystem::path archivo)
    : archivo_(std::move(archivo)) {}

std::expected<std::filesystem::path, std::string> PreferenciasEnArchivo::rutaPorDefecto() {
    const fs::path relativa = fs::path("tessary") / nombreDelArchivo;
    // A relative directory would depend on the working directory, and the
    // tray app and the command-line tool must find the same file.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return fs::path(xdg) / relativa;
    }
    if (const std::string home = directorioPersonal(); !home.empty()) {
        return fs::path(home) / ".config" / relativa;
    }
    return std::unexpected("cannot find the home directory: HOME is not an absolute path and "
                           "user " +
                           std::to_string(::getuid()) +
                           " has no home directory in the user database");
}

std::optional<ValorDePreferencia> PreferenciasEnArchivo::leer(std::string_view clave) const {
    auto lectura = cargar(archivo_);
    if (!lectura) {
        return std::nullopt;
    }
    if (lectura->estado == Estado::corrupto) {
        // Moved aside under the lock, and only if a writer has not replaced it
        // meanwhile. A directory where the lock cannot be made leaves it there.
        if (auto cerrojo = Cerrojo::tomar(rutaDelCerrojo(archivo_))) {
            auto otra = cargar(archivo_);
            if (otra && otra->estado == Estado::corrupto) {
                (void)apartar(archivo_);
            }
        }
        return std::nullopt;
    }
    // With duplicate keys the last one counts, as for every other reader.
    for (auto it = lectura->miembros.rbegin(); it != lectura->miembros.rend(); ++it) {
        if (it->first != clave) {
            continue;
        }
        if (auto* s = std::get_if<std::string>(&it->second)) {
            return std::move(*s);
        }
        if (auto* b = std::get_if<bool>(&it->second)) {
            return *b;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::expected<void, std::string> PreferenciasEnArchivo::escribir(std::string_view clave,
                                                                 ValorDePreferencia valor) {
    return cambiar(clave, std::move(valor));
}

std::expected<void, std::string> PreferenciasEnArchivo::borrar(std::string_view clave) {
    return cambiar(clave, std::nullopt);
}

std::expected<void, std::string>
PreferenciasEnArchivo::cambiar(std::string_view clave, std::optional<ValorDePreferencia> valor) {
    if (auto r = crearDirectorio(directorioDe(archivo_)); !r) {
        return r;
    }
    auto cerrojo = Cerrojo::tomar(rutaDelCerrojo(archivo_));
    if (!cerrojo) {
        return std::unexpected(std::move(cerrojo.error()));
    }
    // Read again under the lock: another process may have written since.
    auto lectura = cargar(archivo_);
    if (!lectura) {
        // Writing now would drop whatever that file holds.
        return std::unexpected(std::move(lectura.error()));
    }
    if (lectura->estado == Estado::corrupto) {
        if (auto r = apartar(archivo_); !r) {
            return r;
        }
    }
    if (!aplicar(lectura->miembros, clave, valor)) {
        return {};
    }
    return reemplazar(archivo_, serializar(lectura->miembros));
}

bool BanderasDeUsuario::bandera(std::string_view clave) const {
    return defaults.booleano(clave);
}

void BanderasDeUsuario::marcar(std::string_view clave) {
    (void)defaults.escribir(clave, true);
}

} // namespace tessary
