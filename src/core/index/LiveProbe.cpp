#include "core/index/LiveProbe.hpp"

#include "core/index/EstadoDeClaude.hpp"
#include "core/json/Json.hpp"
#include "core/platform/Archivos.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace tessary {

namespace {

// The whole file, up to the size limit; the error is the errno met.
std::expected<std::string, int> leerEntero(const std::string& ruta) {
    auto fd = archivos::abrirRegular(ruta);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    std::string contenido;
    constexpr std::size_t bloque = 4096;
    for (;;) {
        const std::size_t antes = contenido.size();
        contenido.resize(antes + bloque);
        auto n = archivos::leerCompleto(fd->get(), contenido.data() + antes, bloque);
        if (!n) {
            return std::unexpected(n.error());
        }
        contenido.resize(antes + *n);
        // After the read, so that a file only a few bytes over the limit is refused too.
        if (contenido.size() > LiveProbe::tamanoMaximo) {
            return std::unexpected(EFBIG);
        }
        if (*n < bloque) {
            return contenido;
        }
    }
}

// The file's `procStart`, when it is a number or a string of digits; with
// duplicate keys the last one counts, as for every other member.
std::optional<std::uint64_t> procStartDe(json::Decodificador& dec, std::string_view contenido) {
    auto miembros = dec.miembros(contenido);
    if (!miembros) {
        return std::nullopt;
    }
    for (auto it = miembros->rbegin(); it != miembros->rend(); ++it) {
        if (it->first != "procStart") {
            continue;
        }
        if (const auto* s = std::get_if<std::string>(&it->second)) {
            return LiveProbe::inicioEscrito(*s);
        }
        if (const auto* c = std::get_if<json::Crudo>(&it->second)) {
            return LiveProbe::inicioEscrito(c->json); // a number's text
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

bool LiveProbe::procesoVivo(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::optional<std::uint64_t> LiveProbe::inicioEscrito(std::string_view digitos) {
    // Digits only: from_chars takes no sign, no white space and nothing after them.
    std::uint64_t n = 0;
    const auto [fin, ec] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), n);
    if (ec != std::errc{} || fin != digitos.data() + digitos.size()) {
        return std::nullopt;
    }
    return n;
}

std::optional<std::uint64_t> LiveProbe::inicioDelProceso(pid_t pid) {
#if defined(__linux__)
    // Read directly, not through the file seam: this is the system's account,
    // not Claude Code's state.
    const std::string ruta = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // pid (comm) state ppid ...: comm may hold spaces and parentheses, so the
    // fields are counted from its last ')'. A line is well under this size.
    char buf[4096];
    std::size_t n = 0;
    for (ssize_t r; n < sizeof buf && (r = ::read(fd, buf + n, sizeof buf - n)) != 0;) {
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        n += static_cast<std::size_t>(r);
    }
    ::close(fd);
    std::string_view linea(buf, n);
    const auto cierre = linea.rfind(')');
    if (cierre == std::string_view::npos) {
        return std::nullopt;
    }
    linea.remove_prefix(cierre + 1);
    // After ')' come fields 3, 4, ...: the start time is field 22.
    for (int campo = 3; campo <= 22; ++campo) {
        const auto inicio = linea.find_first_not_of(' ');
        if (inicio == std::string_view::npos) {
            return std::nullopt;
        }
        linea.remove_prefix(inicio);
        const auto fin = std::min(linea.find_first_of(" \n"), linea.size());
        if (campo == 22) {
            return inicioEscrito(linea.substr(0, fin));
        }
        linea.remove_prefix(fin);
    }
    return std::nullopt;
#else
    (void)pid;
    return std::nullopt;
#endif
}

std::string LiveProbe::directorioPorOmision() {
    return unirRuta(raizDeClaude(), "sessions");
}

LiveState LiveProbe::estadoDe(const std::optional<std::string_view>& status) {
    if (status && *status == "waiting") {
        return LiveState::waiting;
    }
    if (status && (*status == "busy" || *status == "shell")) {
        return LiveState::busy;
    }
    return LiveState::idle;
}

LiveProbeResult LiveProbe::sondear(const std::string& directorio) {
    return sondear(directorio, Procesos{});
}

LiveProbeResult LiveProbe::sondear(const std::string& directorio, Procesos procesos) {
    LiveProbeResult r;
    DIR* d = ::opendir(directorio.c_str());
    if (d == nullptr) {
        const int err = errno;
        // Having no live-session directory is normal; one that cannot be
        // reached (a directory on the way not searchable) is not.
        if (archivos::falta(directorio)) {
            return r;
        }
        r.errores.push_back(
            IndexError{IndexSource::sessions,
                       "Could not list " + directorio + ": " + archivos::descripcion(err)});
        return r;
    }
    std::vector<std::string> nombres;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") {
            nombres.emplace_back(n);
        }
    }
    ::closedir(d);
    std::sort(nombres.begin(), nombres.end());

    static constexpr std::array<json::Pedido, 5> pedidos{{
        {"pid", json::Clase::entero32},
        {"sessionId", json::Clase::texto},
        {"cwd", json::Clase::texto},
        {"status", json::Clase::texto, true},
        {"name", json::Clase::texto, true},
    }};
    json::Decodificador dec;
    for (const std::string& nombre : nombres) {
        constexpr std::string_view ext = ".json";
        if (nombre.size() <= ext.size() || !std::string_view(nombre).ends_with(ext)) {
            continue;
        }
        auto contenido = leerEntero(unirRuta(directorio, nombre));
        if (!contenido) {
            r.errores.push_back(
                IndexError{IndexSource::sessions, "Could not read " + nombre + ": " +
                                                      archivos::descripcion(contenido.error())});
            continue;
        }
        auto v = dec.leer(*contenido, false, pedidos);
        if (!v) {
            r.errores.push_back(IndexError{
                IndexSource::sessions, "Invalid JSON in " + nombre + ": " + v.error().descripcion});
            continue;
        }
        const auto pid = std::get<std::int32_t>((*v)[0]);
        if (pid < 1 || !procesos.vivo(pid)) {
            continue;
        }
        const auto texto = [&](std::size_t i) -> std::optional<std::string_view> {
            if (const auto* s = std::get_if<std::string_view>(&(*v)[i])) {
                return *s;
            }
            return std::nullopt;
        };
        const auto nombreDado = texto(4);
        std::string sessionId(*texto(1));
        LiveInfo info{pid, estadoDe(texto(3)), std::string(*texto(2)),
                      nombreDado ? std::optional<std::string>(*nombreDado) : std::nullopt};
        // Texts from the decoder end here: the next call reuses its memory.
        if (procesos.inicio) {
            if (const auto escrito = procStartDe(dec, *contenido)) {
                const auto real = procesos.inicio(pid);
                if (real && *real != *escrito) {
                    continue; // the pid now belongs to another process
                }
            }
        }
        r.vivas[std::move(sessionId)] = std::move(info);
    }
    return r;
}

} // namespace tessary
