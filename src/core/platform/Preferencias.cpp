#include "core/platform/Preferencias.hpp"

#include "core/platform/Archivos.hpp"
#include "core/platform/Hogar.hpp"
#include "core/platform/Posix.hpp"
#include "core/platform/Reemplazo.hpp"

#include "core/json/Json.hpp"

#include <algorithm>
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

std::optional<ListaDeTextos> AlmacenDePreferencias::lista(std::string_view clave) const {
    auto valor = leer(clave);
    if (!valor) {
        return std::nullopt;
    }
    if (auto* l = std::get_if<ListaDeTextos>(&*valor)) {
        return std::move(*l);
    }
    return std::nullopt;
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

// The words for each step of a replacement that failed.
std::string mensaje(const archivos::FalloDeReemplazo& f) {
    using Paso = archivos::FalloDeReemplazo::Paso;
    const char* que = "";
    switch (f.paso) {
    case Paso::crearTemporal:
        que = "cannot create the temporary file";
        break;
    case Paso::fijarModo:
        que = "cannot set the mode of";
        break;
    case Paso::escribir:
        que = "cannot write";
        break;
    case Paso::sincronizar:
        que = "cannot sync";
        break;
    case Paso::cerrar:
        que = "cannot close";
        break;
    case Paso::renombrar:
        que = "cannot replace the preferences file";
        break;
    case Paso::abrirDirectorio:
        que = "cannot open the directory";
        break;
    case Paso::sincronizarDirectorio:
        que = "cannot sync the directory";
        break;
    }
    return errorDeSistema(que, f.ruta, f.numero);
}

std::expected<void, std::string> enTexto(const std::expected<void, archivos::FalloDeReemplazo>& r) {
    if (!r) {
        return std::unexpected(mensaje(r.error()));
    }
    return {};
}

fs::path directorioDe(const fs::path& archivo) {
    fs::path dir = archivo.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

fs::path rutaDelCerrojo(const fs::path& archivo) {
    return directorioDe(archivo) / ("." + archivo.filename().string() + ".lock");
}

// Makes a rename or a new directory entry durable.
std::expected<void, std::string> sincronizarDirectorio(const fs::path& dir) {
    return enTexto(archivos::sincronizarDirectorio(dir.string()));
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

// Held for the whole read-change-write of one change; released on
// destruction, when its descriptor is closed.
class Cerrojo {
public:
    static std::expected<Cerrojo, std::string> tomar(const fs::path& ruta) {
        archivos::Descriptor fd(::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            return std::unexpected(errorDeSistema("cannot open the lock file", ruta, errno));
        }
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                return std::unexpected(errorDeSistema("cannot lock", ruta, errno));
            }
        }
        return Cerrojo(std::move(fd));
    }

private:
    explicit Cerrojo(archivos::Descriptor fd) : fd_(std::move(fd)) {}
    archivos::Descriptor fd_;
};

enum class Estado { ausente, valido, corrupto };

struct Lectura {
    Estado estado = Estado::ausente;
    std::string texto;
    Miembros miembros;
};

bool esBlancoJson(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Each top-level member's value, as written but without white space outside
// strings, in order, from a text the decoder accepted as one object.
std::vector<std::string> valoresEscritos(std::string_view t) {
    std::vector<std::string> valores;
    std::size_t i = 0;
    const auto saltarBlancos = [&] {
        while (i < t.size() && esBlancoJson(t[i])) {
            ++i;
        }
    };
    saltarBlancos();
    ++i; // {
    for (;;) {
        saltarBlancos();
        if (i >= t.size() || t[i] == '}') {
            return valores;
        }
        i = json::finDeTexto(t, i); // the key
        saltarBlancos();
        ++i; // :
        saltarBlancos();
        std::string valor;
        int profundidad = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '"') {
                const std::size_t fin = json::finDeTexto(t, i);
                valor.append(t.substr(i, fin - i));
                i = fin;
                if (profundidad == 0) {
                    break;
                }
                continue;
            }
            if (profundidad == 0 && (c == ',' || c == '}' || esBlancoJson(c))) {
                break;
            }
            ++i;
            if (esBlancoJson(c)) {
                continue;
            }
            valor += c;
            if (c == '{' || c == '[') {
                ++profundidad;
            } else if ((c == '}' || c == ']') && --profundidad == 0) {
                break;
            }
        }
        valores.push_back(std::move(valor));
        saltarBlancos();
        if (i < t.size() && t[i] == ',') {
            ++i;
        }
    }
}

// A missing file, or a missing directory, is an empty store. Errors are only
// the failures to read a file that is there.
std::expected<Lectura, std::string> cargar(const fs::path& archivo) {
    Lectura lectura;
    auto d = archivos::abrirRegular(archivo.string());
    if (!d) {
        const int error = d.error();
        if (error == ENOENT || error == ENOTDIR) {
            return lectura;
        }
        // Neither empty nor corrupt: it is not ours to move or replace.
        if (error == EISDIR || error < 0) {
            return std::unexpected("the preferences file " + archivo.string() +
                                   " is not a regular file");
        }
        return std::unexpected(errorDeSistema("cannot open the preferences file", archivo, error));
    }
    char bloque[8192];
    for (;;) {
        auto n = archivos::leerCompleto(d->get(), bloque, sizeof bloque);
        if (!n) {
            return std::unexpected(
                errorDeSistema("cannot read the preferences file", archivo, n.error()));
        }
        lectura.texto.append(bloque, *n);
        if (*n < sizeof bloque) {
            break;
        }
    }
    // A byte order mark is not part of a JSON text.
    if (lectura.texto.starts_with("\xEF\xBB\xBF")) {
        lectura.estado = Estado::corrupto;
        return lectura;
    }
    json::Decodificador decodificador;
    auto miembros = decodificador.miembros(lectura.texto);
    if (!miembros) {
        lectura.estado = Estado::corrupto;
        return lectura;
    }
    // Values the store does not interpret are kept as written: 1.50 stays
    // 1.50, and a number of any size stays that number.
    std::vector<std::string> escritos = valoresEscritos(lectura.texto);
    if (escritos.size() != miembros->size()) {
        lectura.estado = Estado::corrupto;
        return lectura;
    }
    for (std::size_t i = 0; i < escritos.size(); ++i) {
        if (auto* crudo = std::get_if<json::Crudo>(&(*miembros)[i].second)) {
            crudo->json = std::move(escritos[i]);
        }
    }
    lectura.estado = Estado::valido;
    lectura.miembros = std::move(*miembros);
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

json::ValorLibre comoLibre(const ValorDePreferencia& valor) {
    if (const auto* s = std::get_if<std::string>(&valor)) {
        return *s;
    }
    if (const auto* b = std::get_if<bool>(&valor)) {
        return *b;
    }
    const auto& l = std::get<ListaDeTextos>(valor);
    json::Crudo c{"["};
    for (std::size_t i = 0; i < l.size(); ++i) {
        c.json += i == 0 ? "" : ",";
        json::escribirTexto(c.json, l[i]);
    }
    c.json += ']';
    return c;
}

// What a member of the file is as a preference: none for what is not a
// string, a boolean or an array of strings.
std::optional<ValorDePreferencia> comoPreferencia(const json::ValorLibre& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b;
    }
    const std::string& crudo = std::get<json::Crudo>(v).json;
    if (!crudo.starts_with('[')) {
        return std::nullopt;
    }
    json::Decodificador d;
    const auto elementos = d.lista(crudo);
    if (!elementos) {
        return std::nullopt;
    }
    ListaDeTextos l;
    for (const auto& e : *elementos) {
        const auto* s = std::get_if<std::string>(&e);
        if (s == nullptr) {
            return std::nullopt;
        }
        l.push_back(*s);
    }
    return l;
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
            json::ValorLibre nuevo = comoLibre(*valor);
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
        miembros.emplace_back(std::string(clave), comoLibre(*valor));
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

// The file a write replaces. A symbolic link (a dotfiles manager's) is
// followed to the file it names, which is then replaced in its own directory,
// so that the link stays a link.
std::expected<fs::path, std::string> destinoDeEscritura(const fs::path& archivo) {
    fs::path p = archivo;
    for (int saltos = 0; saltos < 40; ++saltos) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            return p; // the file itself, or nothing yet: created there
        }
        const fs::path siguiente = fs::read_symlink(p, ec);
        if (ec) {
            return std::unexpected(errorDeSistema("cannot read the link", p, ec.value()));
        }
        p = siguiente.is_absolute() ? siguiente : directorioDe(p) / siguiente;
    }
    return std::unexpected(errorDeSistema("cannot follow the link", archivo, ELOOP));
}

// The permission bits of the file a write replaces, kept by its replacement.
std::optional<mode_t> modoDe(const fs::path& archivo) {
    struct stat st {};
    if (::stat(archivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return st.st_mode & 07777;
}

// A reader sees the old file or the new one, never a part of either. A new
// file is for its user only; a replaced one keeps its mode.
std::expected<void, std::string> reemplazar(const fs::path& archivo, std::string_view texto,
                                            std::optional<mode_t> modo) {
    return enTexto(archivos::reemplazarArchivo(archivo.string(), texto, modo));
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

std::expected<std::filesystem::path, std::string> PreferenciasEnArchivo::archivoReal() const {
    return destinoDeEscritura(archivo_);
}

std::optional<ValorDePreferencia> PreferenciasEnArchivo::leer(std::string_view clave) const {
    auto lectura = cargar(archivo_);
    if (!lectura) {
        return std::nullopt;
    }
    // A corrupt file reads as empty and stays where it is: it is moved aside
    // only when a write is about to replace it.
    if (lectura->estado == Estado::corrupto) {
        return std::nullopt;
    }
    // With duplicate keys the last one counts, as for every other reader.
    for (auto it = lectura->miembros.rbegin(); it != lectura->miembros.rend(); ++it) {
        if (it->first != clave) {
            continue;
        }
        return comoPreferencia(it->second);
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
    auto destino = archivoReal();
    if (!destino) {
        return std::unexpected(std::move(destino.error()));
    }
    const std::optional<mode_t> modo = modoDe(*destino);
    if (lectura->estado == Estado::corrupto) {
        if (auto r = apartar(*destino); !r) {
            return r;
        }
    }
    if (!aplicar(lectura->miembros, clave, valor)) {
        return {};
    }
    return reemplazar(*destino, serializar(lectura->miembros), modo);
}

std::expected<PreferenciasEnArchivo::Contenido, std::string>
PreferenciasEnArchivo::examinar() const {
    auto lectura = cargar(archivo_);
    if (!lectura) {
        return std::unexpected(std::move(lectura.error()));
    }
    Contenido c;
    c.corrupto = lectura->estado == Estado::corrupto;
    // A write moves a corrupt file aside next to the file it replaces: through a link, its target.
    auto real = archivoReal();
    c.destinoDelCorrupto = (real ? *real : archivo_).string() + ".corrupt-<UTC time>";
    for (auto& [clave, valor] : lectura->miembros) {
        Contenido::Miembro m{clave, comoPreferencia(valor), {}};
        if (auto* s = std::get_if<std::string>(&valor)) {
            json::escribirTexto(m.json, *s);
        } else if (auto* b = std::get_if<bool>(&valor)) {
            m.json = *b ? "true" : "false";
        } else {
            m.json = std::get<json::Crudo>(valor).json;
        }
        auto igual =
            std::find_if(c.miembros.begin(), c.miembros.end(),
                         [&](const Contenido::Miembro& otro) { return otro.clave == clave; });
        if (igual != c.miembros.end()) {
            *igual = std::move(m);
        } else {
            c.miembros.push_back(std::move(m));
        }
    }
    return c;
}

bool BanderasDeUsuario::bandera(std::string_view clave) const {
    return defaults.booleano(clave);
}

void BanderasDeUsuario::marcar(std::string_view clave) {
    (void)defaults.escribir(clave, true);
}

} // namespace tessary
