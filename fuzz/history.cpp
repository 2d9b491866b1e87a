// The prompt history: the input is history.jsonl, optionally preceded by a
// blank line that puts it across the first 65,536-byte read, served in reads
// of arbitrary sizes and decoded by up to four threads in runs of arbitrary
// sizes. The streamed, in-place, parallel reading must give what decoding
// each line on its own gives.
//
// Input: byte 0 — bit 0: no leading blank line; bits 1-7 with byte 1: how far
// before the read boundary the input starts. Bytes 2-3: the largest read the
// file system returns, less 64. Byte 4: the threads, less one (modulo 4).
// Bytes 5-6: the size of the runs of lines, less one. The rest: the file.

#include "Soporte.hpp"

#include "core/index/HistoryStore.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/json/Json.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace tessary;

bool esBlanca(std::string_view linea) {
    return linea.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Each line decoded from a copy of its own, folded as the history's rules say.
HistoryResult modelo(std::string_view contenido, const std::string& ruta) {
    static constexpr std::array<json::Pedido, 4> pedidos{{
        {"display", json::Clase::texto},
        {"timestamp", json::Clase::numero},
        {"project", json::Clase::texto},
        {"sessionId", json::Clase::texto, false, true},
    }};
    json::Decodificador dec;
    HistoryResult r;
    std::vector<std::string> ejemplos;
    std::int64_t numero = 0;
    const auto ilegible = [&](std::string porque) {
        ++r.lineasIlegibles;
        if (ejemplos.size() < 3) {
            ejemplos.push_back("line " + std::to_string(numero) + ": " + porque);
        }
    };
    while (!contenido.empty()) {
        const auto lf = contenido.find('\n');
        const std::string linea(contenido.substr(0, lf));
        contenido.remove_prefix(lf == std::string_view::npos ? contenido.size() : lf + 1);
        ++numero;
        if (esBlanca(linea)) {
            continue;
        }
        auto v = dec.leer(linea, false, pedidos);
        if (!v) {
            ilegible(v.error().descripcion);
            continue;
        }
        const std::string display(std::get<std::string_view>((*v)[0]));
        const Instante t = instanteDesdeMilisegundos(std::get<double>((*v)[1]));
        const std::string project(std::get<std::string_view>((*v)[2]));
        // A line without sessionId (older versions wrote them) belongs to no session.
        const bool sinId = std::holds_alternative<std::monostate>((*v)[3]);
        const std::string id(sinId ? std::string_view{} : std::get<std::string_view>((*v)[3]));
        if ((!sinId && id.empty()) || project.empty()) {
            ilegible("empty sessionId or project");
            continue;
        }
        if (sinId) {
            continue;
        }
        auto it = r.entradas.find(id);
        if (it == r.entradas.end()) {
            r.entradas.emplace(id, HistoryEntry{id, project,
                                                std::string(SessionIndex::parteDelTitulo(display)),
                                                display, 1, t, t});
            continue;
        }
        HistoryEntry& e = it->second;
        ++e.conteo;
        if (t < e.primerTimestamp) {
            e.primerTimestamp = t;
            e.primerPrompt = SessionIndex::parteDelTitulo(display);
        }
        if (t >= e.ultimoTimestamp) {
            e.ultimoTimestamp = t;
            e.ultimoPrompt = display;
            e.cwd = project;
        }
    }
    if (r.lineasIlegibles > 0) {
        std::string m = std::to_string(r.lineasIlegibles) + " of " + std::to_string(numero) +
                        " lines are unreadable in " + ruta + ". ";
        for (std::size_t i = 0; i < ejemplos.size(); ++i) {
            m += (i > 0 ? " \u00B7 " : "") + ejemplos[i];
        }
        r.errores.push_back(IndexError{IndexSource::history, m});
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    fuzz::Entrada e(datos, n);
    const std::uint8_t b0 = e.byte();
    const std::uint8_t b1 = e.byte();
    // At least 64 bytes a read, so that a long line costs few calls.
    const std::size_t lecturaMaxima = (static_cast<std::size_t>(e.byte()) << 8 | e.byte()) + 64;
    const unsigned hilos = 1 + e.byte() % 4;
    const std::size_t trozo = (static_cast<std::size_t>(e.byte()) << 8 | e.byte()) + 1;

    fuzz::ArchivoVirtual archivo;
    std::string contenido;
    if ((b0 & 1) == 0) {
        // A blank line that ends `antes` bytes before the first read's end.
        const std::size_t antes = (static_cast<std::size_t>(b0 >> 1) << 8 | b1) % 4096;
        contenido.assign(HistoryStore::bloqueBytes - antes - 1, ' ');
        contenido += '\n';
    }
    contenido += e.resto();
    archivo.tamano = contenido.size();
    archivo.piezas.push_back({0, contenido});

    // The file must exist for the store to open it; its bytes come from memory.
    const fuzz::DirectorioDeTrabajo dir;
    const std::string ruta = dir.ruta() + "/history.jsonl";
    fuzz::escribirArchivo(ruta, "");

    std::expected<HistoryResult, IndexError> r;
    {
        // With its size, so that on four threads most runs are read by the
        // threads that fold them.
        fuzz::SeamEnMemoria seam(archivo, lecturaMaxima, true);
        r = HistoryStore::cargar(ruta, hilos, trozo);
    }
    fuzz::exigir(r.has_value(), "a readable history always loads");
    const HistoryResult esperado = modelo(contenido, ruta);
    fuzz::exigir(r->lineasIlegibles == esperado.lineasIlegibles, "the same unreadable lines");
    fuzz::exigir(r->errores == esperado.errores, "the same summary error");
    fuzz::exigir(r->entradas == esperado.entradas, "the same entries");
    for (const auto& [id, entrada] : r->entradas) {
        fuzz::exigir(entrada.conteo >= 1 && entrada.primerTimestamp <= entrada.ultimoTimestamp,
                     "an entry spans its prompts in time");
    }
    return 0;
}
