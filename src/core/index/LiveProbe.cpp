#include "core/index/LiveProbe.hpp"

#include "core/index/EstadoDeClaude.hpp"
#include "core/json/Json.hpp"
#include "core/platform/Archivos.hpp"

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

namespace tessary {

namespace {

// The whole file, up to the size limit; the error is the errno met.
std::expected<std::string, int> leerEntero(const std::string& ruta) {
    auto fd = archivos::abrirParaLeer(ruta);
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

} // namespace

bool LiveProbe::procesoVivo(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::string LiveProbe::directorioPorOmision() {
    return unirRuta(raizDeClaude(), "sessions");
}

LiveState LiveProbe::estadoDe(const std::optional<std::string_view>& status) {
    if (status && (*status == "busy" || *status == "shell" || *status == "waiting")) {
        return LiveState::busy;
    }
    return LiveState::idle;
}

LiveProbeResult LiveProbe::sondear(const std::string& directorio, ProcesoVivo vivo) {
    LiveProbeResult r;
    if (!archivos::existe(directorio)) {
        return r;
    }
    DIR* d = ::opendir(directorio.c_str());
    if (d == nullptr) {
        const int err = errno;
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
        if (pid < 1 || !vivo(pid)) {
            continue;
        }
        const auto texto = [&](std::size_t i) -> std::optional<std::string_view> {
            if (const auto* s = std::get_if<std::string_view>(&(*v)[i])) {
                return *s;
            }
            return std::nullopt;
        };
        const auto nombreDado = texto(4);
        r.vivas[std::string(*texto(1))] =
            LiveInfo{pid, estadoDe(texto(3)), std::string(*texto(2)),
                     nombreDado ? std::optional<std::string>(*nombreDado) : std::nullopt};
    }
    return r;
}

} // namespace tessary
