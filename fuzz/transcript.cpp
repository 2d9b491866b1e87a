// Transcript windows: a file of any size (up to terabytes, never allocated)
// with the input laid at its start, at its end and across the tail window's
// edge, read with a listed size that may be wrong (the file changed since).
// leerCabecera, which decodes in place with the window's bytes as padding,
// must agree with a plain reading of the windows the rules name; and the two
// scanning functions must keep their own promises on any bytes.
//
// Input: byte 0 picks the file's size class, bytes 1-4 refine it; byte 5 the
// filler byte; byte 6 where the edge piece starts before the edge; byte 7 how
// the listed size differs; bytes 8-11 that difference. The rest: three pieces
// separated by 0xFF bytes (head, edge, tail).

#include "Soporte.hpp"

#include "core/index/TranscriptScanner.hpp"
#include "core/text/Blancos.hpp"
#include "core/text/Utf8.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace tessary;

constexpr std::uint64_t V = TranscriptScanner::ventanaBytes;

// The windows as the rules describe them, read plainly from the virtual file.
Cabecera modelo(const fuzz::ArchivoVirtual& f, std::int64_t listado) {
    const std::uint64_t inicio =
        listado > static_cast<std::int64_t>(V) ? static_cast<std::uint64_t>(listado) - V : 0;
    std::string cola = f.leer(inicio, V);
    // A tail that starts inside a line holds only a fragment of it: dropped.
    if (inicio > 0 && inicio <= f.tamano && f.en(inicio - 1) != '\n' && !cola.empty()) {
        const auto lf = cola.find('\n');
        cola.erase(0, lf == std::string::npos ? cola.size() : lf + 1);
    }
    Cabecera c{TranscriptScanner::ultimoAITitle(cola), TranscriptScanner::primerCwd(cola)};
    if (inicio > 0 && (!c.aiTitle || !c.cwd)) {
        const std::string cabeza = f.leer(0, V);
        if (!c.aiTitle) {
            c.aiTitle = TranscriptScanner::ultimoAITitle(cabeza);
        }
        if (!c.cwd) {
            c.cwd = TranscriptScanner::primerCwd(cabeza);
        }
    }
    return c;
}

void comprobarCwd(const std::optional<std::string>& cwd) {
    if (cwd) {
        fuzz::exigir(!cwd->empty() && cwd->front() == '/', "a cwd is absolute");
        fuzz::exigir(texto::recortarBlancos(*cwd) == *cwd, "a cwd is trimmed");
        fuzz::exigir(texto::esUtf8Valido(*cwd), "a cwd is UTF-8");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    fuzz::Entrada e(datos, n);
    const std::uint8_t clase = e.byte();
    const std::uint32_t ajuste = e.u32();
    // A filler of line feeds makes every window a quarter of a million empty
    // lines, slow to walk: it gets one chance in eight.
    static constexpr char rellenos[] = {'\n', 'x', ' ', '\0', 'x', 'x', ' ', '{'};
    const char relleno = rellenos[e.byte() % 8];
    const std::uint8_t antesDelBorde = e.byte();
    const std::uint8_t claseListado = e.byte();
    const std::uint32_t diferencia = e.u32();
    const std::string cabeza(e.hasta('\xFF'));
    const std::string borde(e.hasta('\xFF'));
    const std::string cola(e.resto());

    // Both scanning functions on the raw bytes.
    for (const std::string* bloque : {&cabeza, &borde, &cola}) {
        comprobarCwd(TranscriptScanner::primerCwd(*bloque));
        if (auto t = TranscriptScanner::ultimoAITitle(*bloque)) {
            fuzz::exigir(texto::esUtf8Valido(*t), "a title is UTF-8");
        }
    }

    fuzz::ArchivoVirtual f;
    const std::uint64_t minimo = cabeza.size() + cola.size();
    switch (clase % 6) {
    case 0: // just the pieces
        f.tamano = minimo;
        break;
    case 1: // about one window
        f.tamano = V - 512 + ajuste % 1024;
        break;
    case 2: // about two windows, where head and tail meet
        f.tamano = 2 * V - 512 + ajuste % 1024;
        break;
    case 3: // anything up to a few windows
        f.tamano = ajuste % (4 * V);
        break;
    case 4: // beyond 2 and 4 GiB, where offsets stop fitting in 32 bits
        f.tamano = (std::uint64_t{1} << (31 + clase % 2)) + ajuste % (2 * V);
        break;
    default: // a terabyte
        f.tamano = (std::uint64_t{1} << 40) + ajuste;
        break;
    }
    f.tamano = std::max(f.tamano, minimo);
    f.relleno = relleno;
    f.piezas.push_back({0, cabeza});
    if (f.tamano > V && !borde.empty()) {
        const std::uint64_t desde =
            f.tamano - V - std::min<std::uint64_t>(antesDelBorde, f.tamano - V);
        f.piezas.push_back({desde, borde});
    }
    f.piezas.push_back({f.tamano - cola.size(), cola});

    // The size as listed: usually right, sometimes stale in either direction.
    std::int64_t listado = static_cast<std::int64_t>(f.tamano);
    switch (claseListado % 5) {
    case 1:
        listado -= diferencia % (2 * V);
        break;
    case 2:
        listado += diferencia % (2 * V);
        break;
    case 3:
        listado = static_cast<std::int32_t>(diferencia); // any, negative too
        break;
    default:
        break;
    }

    std::expected<Cabecera, int> c;
    {
        fuzz::SeamEnMemoria seam(f, 1);
        c = TranscriptScanner::leerCabecera("/fuzz/t.jsonl", listado);
    }
    fuzz::exigir(c.has_value(), "a readable file always gives a result");
    fuzz::exigir(*c == modelo(f, listado), "in-place window reading matches the plain reading");
    comprobarCwd(c->cwd);
    return 0;
}
