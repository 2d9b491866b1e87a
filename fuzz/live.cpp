// Live-session files: a directory holding one file made of the input, under
// a name picked from a few shapes, probed with a liveness test that needs no
// real process. The result must be what decoding that one file says.
//
// Input: byte 0 picks the file's name; the rest is the file.

#include "Soporte.hpp"

#include "core/index/LiveProbe.hpp"
#include "core/json/Json.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace {

using namespace tessary;

// Even process ids are alive, odd ones are gone.
bool vivoSiPar(pid_t pid) {
    return pid % 2 == 0;
}

LiveProbeResult modelo(const std::string& nombre, const std::string& contenido) {
    LiveProbeResult r;
    if (nombre.size() <= 5 || !nombre.ends_with(".json")) {
        return r;
    }
    static constexpr std::array<json::Pedido, 5> pedidos{{
        {"pid", json::Clase::entero32},
        {"sessionId", json::Clase::texto},
        {"cwd", json::Clase::texto},
        {"status", json::Clase::texto, true},
        {"name", json::Clase::texto, true},
    }};
    json::Decodificador dec;
    auto v = dec.leer(contenido, false, pedidos);
    if (!v) {
        r.errores.push_back(IndexError{IndexSource::sessions,
                                       "Invalid JSON in " + nombre + ": " + v.error().descripcion});
        return r;
    }
    const auto pid = std::get<std::int32_t>((*v)[0]);
    if (pid < 1 || !vivoSiPar(pid)) {
        return r;
    }
    const auto* status = std::get_if<std::string_view>(&(*v)[3]);
    const auto* name = std::get_if<std::string_view>(&(*v)[4]);
    LiveState estado = LiveState::idle;
    if (status != nullptr && *status == "waiting") {
        estado = LiveState::waiting;
    } else if (status != nullptr && (*status == "busy" || *status == "shell")) {
        estado = LiveState::busy;
    }
    r.vivas.emplace(std::string(std::get<std::string_view>((*v)[1])),
                    LiveInfo{pid, estado, std::string(std::get<std::string_view>((*v)[2])),
                             name ? std::optional<std::string>(*name) : std::nullopt});
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    fuzz::Entrada e(datos, n);
    static const std::array<std::string, 8> nombres{"0f6e1c2a.json", ".json",        "x.JSON",
                                                    "a.json.key",    "session.json", ".hidden.json",
                                                    "\xFF\xFE.json", "j.jsonl"};
    const std::string& nombre = nombres[e.byte() % nombres.size()];
    const std::string contenido(e.resto());

    const fuzz::DirectorioDeTrabajo trabajo;
    const std::string dir = trabajo.ruta();
    fuzz::escribirArchivo(dir + "/" + nombre, contenido);

    const LiveProbeResult r = LiveProbe::sondear(dir, &vivoSiPar);
    fuzz::exigir(r == modelo(nombre, contenido), "the probe decodes the file as it stands");
    for (const auto& [id, info] : r.vivas) {
        fuzz::exigir(info.pid >= 1 && info.estado != LiveState::dead, "a live session lives");
    }
    return 0;
}
