#include "core/index/HistoryStore.hpp"

#include "core/index/Paralelo.hpp"
#include "core/index/history/Limites.hpp"
#include "core/index/history/Total.hpp"
#include "core/index/history/Trozo.hpp"
#include "core/index/history/Tuberia.hpp"
#include "core/platform/Archivos.hpp"

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tessary {

using namespace history;

namespace {

constexpr std::size_t hilosMaximos = 16;

// Drops the bytes of the line being read up to its line feed, block by block;
// what follows that line feed is left in `t`. False when the file ends first;
// the error is the errno of a failed read.
std::expected<bool, int> saltarLinea(int fd, Trozo& t, std::int64_t& leidos) {
    for (;;) {
        auto n = archivos::leerCompleto(fd, t.datos.datos(), HistoryStore::bloqueBytes);
        if (!n) {
            return std::unexpected(n.error());
        }
        leidos += static_cast<std::int64_t>(*n);
        if (*n == 0) {
            return false;
        }
        const char* p = t.datos.datos();
        if (const auto* lf = static_cast<const char*>(std::memchr(p, '\n', *n))) {
            t.inicio = t.sinLF = static_cast<std::size_t>(lf - p) + 1;
            t.fin = *n;
            return true;
        }
    }
}

} // namespace

Instante instanteDesdeMilisegundos(double ms) {
    using Rep = Instante::duration::rep;
    // Instante ticks per millisecond.
    constexpr Rep porMs = Instante::duration::period::den / Instante::duration::period::num / 1000;
    constexpr double tope = 9.2e18 / static_cast<double>(porMs); // inside the tick counter's range
    if (!(ms > -tope)) {
        return Instante(Instante::duration(std::numeric_limits<Rep>::min()));
    }
    if (!(ms < tope)) {
        return Instante(Instante::duration(std::numeric_limits<Rep>::max()));
    }
    // The whole milliseconds in integers, so that each is exact (a product
    // such as 1760000000002 × 10^6 is not a double); only the fraction is
    // floating point.
    const double entero = std::floor(ms);
    const auto fraccion = static_cast<Rep>(std::floor((ms - entero) * static_cast<double>(porMs)));
    return Instante(Instante::duration(static_cast<Rep>(entero) * porMs + fraccion));
}

namespace {

// What a reading that can be gone on with later needs besides the file.
struct Continuacion {
    const PlegadoDeHistory* desde = nullptr;
    const HistoryStore::Vigencia* vigente = nullptr;
    const std::function<void(int, std::int64_t)>* sellar = nullptr;
    LecturaDeHistory* lectura = nullptr; // null: a plain reading
    PromptsCrudos* prompts = nullptr;    // where every prompt goes, when kept
    bool compartir = false;              // HistoryStore::continuar's
};

std::expected<HistoryResult, IndexError> leerHistory(const std::string& ruta, unsigned hilos,
                                                     std::size_t trozo, const Continuacion& c);

} // namespace

std::expected<HistoryResult, IndexError> HistoryStore::cargar(const std::string& ruta) {
    return cargar(ruta, 0, trozoBytes);
}

std::expected<HistoryResult, IndexError> HistoryStore::cargar(const std::string& ruta,
                                                              unsigned hilos, std::size_t trozo,
                                                              PromptsCrudos* prompts) {
    Continuacion c;
    c.prompts = prompts;
    return leerHistory(ruta, hilos, trozo, c);
}

std::expected<HistoryResult, IndexError>
HistoryStore::continuar(const std::string& ruta, const PlegadoDeHistory* desde,
                        const Vigencia& vigente,
                        const std::function<void(int fd, std::int64_t hasta)>& sellar,
                        LecturaDeHistory& lectura, PromptsCrudos* prompts, bool compartir) {
    lectura = LecturaDeHistory{};
    return leerHistory(ruta, 0, trozoBytes,
                       Continuacion{desde, &vigente, &sellar, &lectura, prompts, compartir});
}

HistoryResult HistoryStore::resultadoDe(std::shared_ptr<const PlegadoDeHistory> plegado,
                                        const std::string& ruta) {
    // The fold's counts and examples make the result's errors; its entries stay where they are.
    Total total;
    total.ejemplos = plegado->ejemplos;
    total.ilegibles = plegado->ilegibles;
    total.lineas = plegado->lineas;
    HistoryResult r = std::move(total).terminar(ruta);
    r.compartidas = std::move(plegado);
    return r;
}

bool HistoryResult::operator==(const HistoryResult& o) const {
    const auto todas = [](const HistoryResult& r) {
        if (!r.compartidas) {
            return r.entradas;
        }
        std::unordered_map<std::string, HistoryEntry> m;
        for (const HistoryEntry& e : r.compartidas->entradas) {
            m.emplace(e.sessionId, e);
        }
        return m;
    };
    return lineasIlegibles == o.lineasIlegibles && errores == o.errores && todas(*this) == todas(o);
}

namespace {

std::expected<HistoryResult, IndexError> leerHistory(const std::string& ruta, unsigned hilos,
                                                     std::size_t trozo, const Continuacion& c) {
    constexpr std::size_t bloqueBytes = HistoryStore::bloqueBytes;
    if (archivos::falta(ruta)) {
        return std::unexpected(IndexError{
            IndexSource::history,
            ruta + " does not exist. Without that file there is no reliable way to know the "
                   "cwd of Claude Code sessions."});
    }
    auto archivo = archivos::abrirRegular(ruta);
    if (!archivo) {
        return std::unexpected(
            IndexError{IndexSource::history,
                       "Could not open " + ruta + ": " + archivos::descripcion(archivo.error())});
    }
    trozo = std::max<std::size_t>(trozo, 1);
    // No more threads than runs the file makes, as it stands now (one that
    // grows meanwhile is still read whole). Left to choose, one per 16 runs,
    // at most 16: the threads read most of the file themselves, so the
    // reader, which joins in file order, no longer holds them back
    // (bench/RESULTS.md).
    const bool elegir = hilos == 0;
    if (elegir) {
        hilos = std::min<unsigned>(detalle::hilosDisponibles(), hilosMaximos);
    }
    struct stat st {};
    const bool conEstado = ::fstat(archivo->get(), &st) == 0 && st.st_size >= 0;
    Total total;
    std::int64_t inicio = 0; // where this reading starts in the file
    if (c.lectura != nullptr) {
        c.lectura->dispositivo = conEstado ? static_cast<std::uint64_t>(st.st_dev) : 0;
        c.lectura->inodo = conEstado ? static_cast<std::uint64_t>(st.st_ino) : 0;
        if (conEstado && c.desde != nullptr && c.desde->hasta > 0 && c.desde->hasta <= st.st_size &&
            (*c.vigente)(archivo->get(), c.lectura->dispositivo, c.lectura->inodo, st.st_size) &&
            ::lseek(archivo->get(), static_cast<off_t>(c.desde->hasta), SEEK_SET) ==
                static_cast<off_t>(c.desde->hasta)) {
            total.desde(*c.desde);
            inicio = c.desde->hasta;
        }
        c.lectura->inicio = inicio;
    }
    if (conEstado) {
        const auto runs = static_cast<std::size_t>(st.st_size - inicio) / trozo + 1;
        hilos = static_cast<unsigned>(std::min<std::size_t>(hilos, elegir ? runs / 16 + 1 : runs));
    }
    std::int64_t leidosEnTotal = 0;
    total.destino = c.prompts;
    Tuberia tuberia(hilos, trozo, c.prompts != nullptr);
    std::unique_ptr<Trozo> actual = tuberia.libre();
    actual->desplazamiento = static_cast<std::uint64_t>(inicio);
    const auto fallo = [&](std::int64_t lineas, int error) {
        return std::unexpected(IndexError{IndexSource::history, "Failed to read " + ruta +
                                                                    " after line " +
                                                                    std::to_string(lineas) + ": " +
                                                                    archivos::descripcion(error)});
    };
    // Most of a large file is read by the threads that fold it, each its own
    // runs, where one reader copying every byte kept them waiting; the rest,
    // from where their lines end, one block after another below (its last
    // run at least, so that an unfinished last line and a file that grows are
    // dealt with there alone). On fewer than four threads one reader keeps
    // up, and reading so was measured slower on two (bench/RESULTS.md).
    if (conEstado && hilos >= 4) {
        const std::size_t paso = std::max<std::size_t>(trozo, pagina);
        const auto quedan = static_cast<std::uint64_t>(st.st_size - inicio);
        if (quedan / paso >= 3) {
            const auto desde = static_cast<std::uint64_t>(inicio);
            const std::uint64_t hasta = desde + (quedan / paso - 1) * paso;
            const std::uint64_t fin =
                tuberia.plegarEnParalelo(archivo->get(), desde, hasta, paso, total);
            if (fin > desde) {
                // The blocks go on from the start of the one that holds `fin`,
                // as if every block had been read one after another, so that
                // a failed read counts the lines it would have counted then.
                const std::uint64_t bloque = desde + (fin - desde) / bloqueBytes * bloqueBytes;
                const auto yaLeidos = static_cast<std::size_t>(fin - bloque);
                const int fd = archivo->get();
                if (::lseek(fd, static_cast<off_t>(bloque), SEEK_SET) !=
                    static_cast<off_t>(bloque)) {
                    return fallo(total.lineas, errno);
                }
                leidosEnTotal = static_cast<std::int64_t>(bloque - desde);
                actual->reservar(bloqueBytes);
                auto leidos = archivos::leerCompleto(fd, actual->datos.datos(), bloqueBytes);
                if (!leidos) {
                    // Then the lines that end in this block before `fin` were
                    // not yet counted.
                    std::int64_t antes = 0;
                    if (auto n = archivos::leerCompletoEn(fd, actual->datos.datos(), yaLeidos,
                                                          static_cast<off_t>(bloque))) {
                        antes = std::count(actual->datos.datos(), actual->datos.datos() + *n, '\n');
                    }
                    return fallo(total.lineas - antes, leidos.error());
                }
                leidosEnTotal += static_cast<std::int64_t>(*leidos);
                actual->fin = *leidos;
                actual->inicio = actual->sinLF = std::min(yaLeidos, *leidos);
                actual->desplazamiento = fin;
            }
        }
    }
    for (;;) {
        actual->reservar(bloqueBytes);
        auto leidos = archivos::leerCompleto(archivo->get(), actual->datos.datos() + actual->fin,
                                             bloqueBytes);
        if (!leidos) {
            // The lines counted are those that ended before the failed read,
            // as if each had been processed as soon as it was read.
            tuberia.terminar(total);
            const char* p = actual->datos.datos() + actual->inicio;
            const std::int64_t aqui = std::count(p, p + (actual->fin - actual->inicio), '\n');
            return fallo(total.lineas + aqui, leidos.error());
        }
        if (*leidos == 0) {
            break;
        }
        leidosEnTotal += static_cast<std::int64_t>(*leidos);
        actual->fin += *leidos;
        if (actual->fin - actual->inicio < tuberia.trozoBytes()) {
            continue;
        }
        std::unique_ptr<Trozo> resto = tuberia.libre();
        if (actual->cortar(*resto)) {
            tuberia.despachar(std::move(actual), total);
            actual = std::move(resto);
        } else {
            tuberia.reciclar(std::move(resto));
        }
        if (!actual->sinLineaEntera() || actual->fin - actual->inicio <= lineaMaxima) {
            continue;
        }
        // A line too long to decode: it is counted after every line before it,
        // and its bytes are dropped as they come, up to its line feed.
        tuberia.terminar(total);
        tuberia.reciclar(std::move(actual));
        actual = tuberia.libre();
        auto seguida = saltarLinea(archivo->get(), *actual, leidosEnTotal);
        if (!seguida) {
            return fallo(total.lineas, seguida.error());
        }
        // The block read last holds what follows the dropped line.
        actual->desplazamiento =
            static_cast<std::uint64_t>(inicio + leidosEnTotal) - actual->fin + actual->inicio;
        total.unirLineaLarga();
        if (!*seguida) {
            if (c.lectura != nullptr) {
                // Where that line began is not kept: a later reading starts over.
                c.lectura->plegado = PlegadoDeHistory{};
                c.lectura->tamano = inicio + leidosEnTotal;
                if (*c.sellar) {
                    (*c.sellar)(archivo->get(), 0);
                }
            }
            return std::move(total).terminar(ruta);
        }
    }
    if (c.lectura == nullptr) {
        actual->conFinal = true;
        actual->ultimo = true;
        tuberia.despachar(std::move(actual), total);
        tuberia.terminar(total);
        return std::move(total).terminar(ruta);
    }
    // The fold to go on from ends with the last line feed; an unfinished last
    // line is folded after it is taken, for this result only.
    const char* p = actual->datos.datos();
    std::size_t i = actual->fin;
    while (i > actual->inicio && p[i - 1] != '\n') {
        --i;
    }
    const std::size_t sinFin = actual->fin - i;
    std::unique_ptr<Trozo> cola;
    if (sinFin > 0) {
        cola = tuberia.libre();
        cola->reservar(sinFin);
        std::memcpy(cola->datos.datos(), p + i, sinFin);
        cola->fin = sinFin;
        cola->desplazamiento = actual->desplazamiento + (i - actual->inicio);
        cola->conFinal = true;
        cola->ultimo = true;
        actual->fin = i;
    }
    actual->ultimo = true;
    tuberia.despachar(std::move(actual), total);
    tuberia.terminar(total);
    const std::int64_t hasta = inicio + leidosEnTotal - static_cast<std::int64_t>(sinFin);
    // With nothing after the fold's end, the result's entries are the fold's:
    // moved there, not copied, when the caller shares them.
    const bool compartir = c.compartir && !cola;
    if (!compartir) {
        c.lectura->plegado = total.plegado(hasta);
    }
    c.lectura->tamano = inicio + leidosEnTotal;
    if (c.prompts != nullptr) {
        // The prompts up to the fold's end are the fold's; the unfinished
        // line's, this result's only.
        c.lectura->prompts = total.prompts.terminarAqui(total.entradas);
    }
    if (*c.sellar) {
        (*c.sellar)(archivo->get(), hasta);
    }
    if (cola) {
        tuberia.despachar(std::move(cola), total);
        tuberia.terminar(total);
    }
    if (compartir) {
        total.cortarPrimeros();
        // The result's prompts (none past the end) are taken before the entries leave.
        if (total.destino != nullptr) {
            *total.destino = total.prompts.terminarAqui(total.entradas);
            total.destino = nullptr;
        }
        c.lectura->plegado = PlegadoDeHistory{hasta, total.lineas, total.ilegibles, total.ejemplos,
                                              std::move(total.entradas)};
        total.entradas.clear();
        c.lectura->compartida = true;
    }
    return std::move(total).terminar(ruta);
}

} // namespace

} // namespace tessary
