#include "core/index/TituloPropio.hpp"

#include "core/index/Aguja.hpp"
#include "core/platform/Archivos.hpp"
#include "core/text/Blancos.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

namespace tessary::detalle {

namespace {

// "mT" is a rare pair in transcripts.
constexpr Aguja agujaCustomTitle{"customTitle", 5, 6};
constexpr std::size_t pagina = 4096;
constexpr std::size_t lineaMaxima = TranscriptScanner::lineaMaximaDeNombre;

// The bytes: the longest line kept whole, a chunk, a page to align the chunk
// as it sits in the file, and the decoder's padding.
constexpr std::size_t bufferBytes =
    lineaMaxima + LectorDeNombres::trozoBytes + pagina + json::relleno;

// Where the next bytes that are not a hole start, at or after `pos`; `pos`
// itself when that cannot be told.
std::int64_t siguientesDatos(int fd, std::int64_t pos, std::int64_t tamano) {
#ifdef SEEK_DATA
    const off_t d = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
    if (d >= 0) {
        return std::min<std::int64_t>(d, tamano);
    }
    if (errno == ENXIO) {
        return tamano; // a hole up to the end
    }
#else
    (void)fd;
    (void)tamano;
#endif
    return pos;
}

} // namespace

std::optional<std::string> ultimoTituloPropio(std::string_view lineas, bool conRelleno,
                                              json::Decodificador& dec, std::size_t& mayor) {
    static constexpr std::array<json::Pedido, 2> pedidos{{
        {"type", json::Clase::texto},
        {"customTitle", json::Clase::texto},
    }};
    const char* inicio = lineas.data();
    const char* fin = inicio + lineas.size();
    const char* hasta = fin; // no needle ends past this
    // Sought from the end: the first name met backwards is the last one forwards.
    for (;;) {
        const char* hallada = buscarAgujaAtras(inicio, hasta, agujaCustomTitle);
        if (hallada == nullptr) {
            return std::nullopt;
        }
        const std::string_view pieza = lineaQueContiene(inicio, fin, hallada);
        const char* desde = pieza.data();
        if (pieza.size() <= lineaMaxima) {
            mayor = std::max(mayor, pieza.size());
            auto r = dec.leer(pieza, conRelleno, pedidos);
            if (r && std::get<std::string_view>((*r)[0]) == "custom-title") {
                const auto nombre = std::get<std::string_view>((*r)[1]);
                if (!texto::recortarBlancos(nombre).empty()) {
                    return std::string(nombre);
                }
            }
        }
        if (desde == inicio) {
            return std::nullopt;
        }
        hasta = desde - 1; // the line feed before this piece
    }
}

NombreLeido nombreEnMemoria(std::string_view todo, json::Decodificador& dec, std::size_t& mayor) {
    NombreLeido r;
    const auto ultimoLF = todo.rfind('\n');
    const std::size_t enteras = ultimoLF == std::string_view::npos ? 0 : ultimoLF + 1;
    r.lectura.hasta = static_cast<std::int64_t>(enteras);
    r.lectura.customTitle = ultimoTituloPropio(todo.substr(0, enteras), true, dec, mayor);
    r.customTitle = ultimoTituloPropio(todo.substr(enteras), true, dec, mayor);
    if (!r.customTitle) {
        r.customTitle = r.lectura.customTitle;
    }
    return r;
}

void LectorDeNombres::Liberar::operator()(char* p) const {
    ::operator delete[](p, std::align_val_t{pagina});
}

LectorDeNombres::LectorDeNombres()
    : base_(static_cast<char*>(::operator new[](bufferBytes, std::align_val_t{pagina}))) {}

LectorDeNombres::~LectorDeNombres() = default;

std::expected<NombreLeido, int> LectorDeNombres::continuar(int fd, std::int64_t tamano,
                                                           const LecturaCompleta& desde,
                                                           json::Decodificador& dec,
                                                           std::size_t& mayor, const AlLeer& alLeer,
                                                           std::size_t colaEntera) {
    NombreLeido r;
    r.lectura = desde;
    char* const buf = base_.get();
    std::int64_t pos = desde.hasta;
    // [linea, linea + arrastre): the start of a line not ended yet.
    char* linea = buf;
    std::size_t arrastre = 0;
    bool saltando = false; // inside a line too long to be a name, until its line feed
    while (pos < tamano) {
        // A hole of a sparse file holds only zeros, so no line feed: one
        // longer than a name's line is passed over without reading it.
        if (const std::int64_t datos = siguientesDatos(fd, pos, tamano);
            datos - pos > static_cast<std::int64_t>(lineaMaxima)) {
            saltando = true;
            arrastre = 0;
            pos = datos;
            continue;
        }
        // The line carried over goes where the next bytes, which land as they
        // sit within their page (the kernel copies faster so), continue it.
        const auto enPagina = static_cast<std::size_t>(pos) % pagina;
        const std::size_t destino = (enPagina + pagina - arrastre % pagina) % pagina;
        if (arrastre > 0 && linea != buf + destino) {
            std::memmove(buf + destino, linea, arrastre);
        }
        linea = buf + destino;
        const auto quedan = static_cast<std::size_t>(tamano - pos);
        std::size_t pedir = std::min<std::size_t>(trozoBytes - enPagina, quedan);
        if (quedan > pedir && quedan - pedir < colaEntera && quedan > colaEntera) {
            pedir = quedan - colaEntera; // the next read, the last, holds the whole tail
        }
        auto n = archivos::leerCompletoEn(fd, linea + arrastre, pedir, pos);
        if (!n) {
            return std::unexpected(n.error());
        }
        if (*n == 0) {
            break; // it shrank meanwhile: what was there is all there is
        }
        pos += static_cast<std::int64_t>(*n);
        const char* ini = linea;
        const char* fin = linea + arrastre + *n;
        const auto offsetDe = [&](const char* p) { return pos - (fin - p); };
        if (alLeer) {
            alLeer(std::string_view(ini, static_cast<std::size_t>(fin - ini)), offsetDe(ini));
        }
        if (saltando) {
            const auto* lf = static_cast<const char*>(std::memchr(ini, '\n', fin - ini));
            if (lf == nullptr) {
                arrastre = 0;
                continue;
            }
            ini = lf + 1;
            r.lectura.hasta = offsetDe(ini);
            saltando = false;
        }
        const auto* ultimo = static_cast<const char*>(::memrchr(ini, '\n', fin - ini));
        if (ultimo != nullptr) {
            const std::string_view enteras(ini, ultimo + 1 - ini);
            if (auto t = ultimoTituloPropio(enteras, true, dec, mayor)) {
                r.lectura.customTitle = std::move(t);
            }
            ini = ultimo + 1;
            r.lectura.hasta = offsetDe(ini);
        }
        arrastre = static_cast<std::size_t>(fin - ini);
        linea = const_cast<char*>(ini);
        if (arrastre > lineaMaxima) {
            saltando = true;
            arrastre = 0;
        }
    }
    if (!saltando && arrastre > 0) {
        r.customTitle = ultimoTituloPropio(std::string_view(linea, arrastre), true, dec, mayor);
    }
    if (!r.customTitle) {
        r.customTitle = r.lectura.customTitle;
    }
    return r;
}

} // namespace tessary::detalle
