#include "core/index/HistoryStore.hpp"

#include "core/json/Json.hpp"
#include "core/platform/Archivos.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tessary {

namespace {

constexpr std::size_t maxEjemplos = 3;

bool esBlanca(std::string_view linea) {
    for (char c : linea) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') {
            return false;
        }
    }
    return true;
}

// The bytes read but not yet consumed, with room for one more block and the
// decoder's padding after them, so every line is decoded where it lies.
class Buffer {
public:
    char* datos() { return datos_.get(); }
    std::size_t inicio = 0;    // first byte of the unfinished line
    std::size_t fin = 0;       // end of the bytes read
    std::size_t escaneado = 0; // bytes before this hold no line feed

    // Makes room for `n` more bytes after `fin`.
    void reservar(std::size_t n) {
        if (capacidad_ - fin >= n) {
            return;
        }
        if (inicio > 0) {
            std::memmove(datos_.get(), datos_.get() + inicio, fin - inicio);
            fin -= inicio;
            escaneado -= inicio;
            inicio = 0;
            if (capacidad_ - fin >= n) {
                return;
            }
        }
        std::size_t nueva = capacidad_ == 0 ? 2 * n : capacidad_;
        while (nueva - fin < n) {
            nueva *= 2;
        }
        auto otro = std::make_unique_for_overwrite<char[]>(nueva + json::relleno);
        if (fin > 0) {
            std::memcpy(otro.get(), datos_.get(), fin);
        }
        datos_ = std::move(otro);
        capacidad_ = nueva;
    }

private:
    std::unique_ptr<char[]> datos_;
    std::size_t capacidad_ = 0;
};

class Lector {
public:
    explicit Lector(const std::string& ruta) : ruta_(ruta) {}

    void procesar(std::string_view linea, std::int64_t numero) {
        if (esBlanca(linea)) {
            return;
        }
        static constexpr std::array<json::Pedido, 4> pedidos{{
            {"display", json::Clase::texto},
            {"timestamp", json::Clase::numero},
            {"project", json::Clase::texto},
            {"sessionId", json::Clase::texto},
        }};
        auto valores = decodificador_.leer(linea, true, pedidos);
        if (!valores) {
            ilegible(numero, valores.error().descripcion);
            return;
        }
        const auto display = std::get<std::string_view>((*valores)[0]);
        const double timestamp = std::get<double>((*valores)[1]);
        const auto project = std::get<std::string_view>((*valores)[2]);
        const auto sessionId = std::get<std::string_view>((*valores)[3]);
        if (sessionId.empty() || project.empty()) {
            ilegible(numero, "empty sessionId or project");
            return;
        }
        const Instante t = instanteDesdeMilisegundos(timestamp);
        clave_.assign(sessionId);
        auto [it, nueva] = resultado_.entradas.try_emplace(clave_);
        HistoryEntry& e = it->second;
        if (nueva) {
            e.sessionId = clave_;
            e.cwd = project;
            e.primerPrompt = display;
            e.ultimoPrompt = display;
            e.conteo = 1;
            e.primerTimestamp = t;
            e.ultimoTimestamp = t;
            return;
        }
        e.conteo += 1;
        if (t < e.primerTimestamp) {
            e.primerTimestamp = t;
            e.primerPrompt = display;
        }
        if (t >= e.ultimoTimestamp) {
            e.ultimoTimestamp = t;
            e.ultimoPrompt = display;
            e.cwd = project;
        }
    }

    HistoryResult terminar(std::int64_t lineas) && {
        if (resultado_.lineasIlegibles > 0) {
            std::string m = std::to_string(resultado_.lineasIlegibles) + " of " +
                            std::to_string(lineas) + " lines are unreadable in " + ruta_ + ". ";
            for (std::size_t i = 0; i < ejemplos_.size(); ++i) {
                if (i > 0) {
                    m += " \u00B7 ";
                }
                m += ejemplos_[i];
            }
            resultado_.errores.push_back(IndexError{IndexSource::history, std::move(m)});
        }
        return std::move(resultado_);
    }

private:
    void ilegible(std::int64_t numero, std::string_view porque) {
        resultado_.lineasIlegibles += 1;
        if (ejemplos_.size() < maxEjemplos) {
            ejemplos_.push_back("line " + std::to_string(numero) + ": " + std::string(porque));
        }
    }

    const std::string& ruta_;
    json::Decodificador decodificador_;
    HistoryResult resultado_;
    std::vector<std::string> ejemplos_;
    std::string clave_;
};

} // namespace

Instante instanteDesdeMilisegundos(double ms) {
    using Rep = Instante::duration::rep;
    // Instante ticks per millisecond.
    constexpr double porMs = static_cast<double>(Instante::duration::period::den) /
                             static_cast<double>(Instante::duration::period::num) / 1000.0;
    const double ticks = ms * porMs;
    constexpr double tope = 9.2e18; // just inside the tick counter's range
    if (!(ticks > -tope)) {
        return Instante(Instante::duration(std::numeric_limits<Rep>::min()));
    }
    if (!(ticks < tope)) {
        return Instante(Instante::duration(std::numeric_limits<Rep>::max()));
    }
    return Instante(Instante::duration(static_cast<Rep>(std::floor(ticks))));
}

std::expected<HistoryResult, IndexError> HistoryStore::cargar(const std::string& ruta) {
    if (!archivos::existe(ruta)) {
        return std::unexpected(IndexError{
            IndexSource::history,
            ruta + " does not exist. Without that file there is no reliable way to know the "
                   "cwd of Claude Code sessions."});
    }
    auto archivo = archivos::abrirParaLeer(ruta);
    if (!archivo) {
        return std::unexpected(
            IndexError{IndexSource::history,
                       "Could not open " + ruta + ": " + archivos::descripcion(archivo.error())});
    }
    Lector lector(ruta);
    Buffer buf;
    std::int64_t lineas = 0;
    for (;;) {
        // Every complete line in the buffer.
        while (buf.escaneado < buf.fin) {
            const char* desde = buf.datos() + buf.escaneado;
            const auto* lf =
                static_cast<const char*>(std::memchr(desde, '\n', buf.fin - buf.escaneado));
            if (lf == nullptr) {
                buf.escaneado = buf.fin;
                break;
            }
            const auto finDeLinea = static_cast<std::size_t>(lf - buf.datos());
            ++lineas;
            lector.procesar(std::string_view(buf.datos() + buf.inicio, finDeLinea - buf.inicio),
                            lineas);
            buf.inicio = finDeLinea + 1;
            buf.escaneado = buf.inicio;
        }
        buf.reservar(bloqueBytes);
        auto leidos = archivos::leerCompleto(archivo->get(), buf.datos() + buf.fin, bloqueBytes);
        if (!leidos) {
            return std::unexpected(
                IndexError{IndexSource::history, "Failed to read " + ruta + " after line " +
                                                     std::to_string(lineas) + ": " +
                                                     archivos::descripcion(leidos.error())});
        }
        if (*leidos == 0) {
            break;
        }
        buf.fin += *leidos;
    }
    if (buf.fin > buf.inicio) {
        ++lineas;
        lector.procesar(std::string_view(buf.datos() + buf.inicio, buf.fin - buf.inicio), lineas);
    }
    return std::move(lector).terminar(lineas);
}

} // namespace tessary
