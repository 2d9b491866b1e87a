#pragma once
// Internal to the history reader: the decoding and folding of lines.

#include "core/index/HistoryStore.hpp"
#include "core/index/history/Limites.hpp"
#include "core/index/history/Parcial.hpp"
#include "core/json/Json.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessary::history {

// The longest line after which a decoder is kept as it is.
inline constexpr std::size_t retenidoBytes = 64 * 1024;

inline bool esBlanca(std::string_view linea) {
    for (char c : linea) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') {
            return false;
        }
    }
    return true;
}

// Folds lines; one per thread, its decoder and folds reused for every run.
class Lector {
public:
    // `conPrompts`: every prompt's display is kept, for search.
    explicit Lector(bool conPrompts = false) : conPrompts_(conPrompts) {}

    // A fold to fold into, taken from those of this thread that were joined.
    Parcial& tomar() {
        for (auto& p : propios_) {
            if (p->libre.load(std::memory_order_acquire)) {
                p->libre.store(false, std::memory_order_relaxed);
                p->vaciar();
                return *p;
            }
        }
        propios_.push_back(std::make_unique<Parcial>());
        propios_.back()->libre.store(false, std::memory_order_relaxed);
        return *propios_.back();
    }

    // The lines of [p, p + n), each ended by a line feed; when `conFinal`, the
    // bytes after the last line feed are the file's last line. `relleno` bytes
    // are readable after p + n, which lies at `desplazamiento` in the file.
    void plegar(const char* p, std::size_t n, bool conFinal, std::uint64_t desplazamiento,
                Parcial& r) {
        const char* const inicio = p;
        const char* fin = p + n;
        const auto donde = [&](const char* q) {
            return desplazamiento + static_cast<std::uint64_t>(q - inicio);
        };
        while (p < fin) {
            const auto* lf = static_cast<const char*>(std::memchr(p, '\n', fin - p));
            if (lf == nullptr) {
                break;
            }
            ++r.lineas;
            procesar(std::string_view(p, lf - p), donde(p), r);
            p = lf + 1;
        }
        if (conFinal && p < fin) {
            ++r.lineas;
            procesar(std::string_view(p, fin - p), donde(p), r);
        }
    }

private:
    void procesar(std::string_view linea, std::uint64_t desde, Parcial& r) {
        // The reader drops the bytes of a longer line that has not ended yet;
        // one that ended within the block that took it past the limit is here.
        if (linea.size() > lineaMaxima) {
            ilegible(r, "longer than 64 MiB");
            return;
        }
        if (esBlanca(linea)) {
            return;
        }
        plegarLinea(linea, desde, r);
        // The decoder keeps the memory its longest line needed, some 14 times
        // that line's size: after a long line, a fresh one, so that no thread
        // keeps its share of the longest lines for the rest of the file.
        if (linea.size() > retenidoBytes) {
            decodificador_.emplace();
        }
    }

    void plegarLinea(std::string_view linea, std::uint64_t desde, Parcial& r) {
        // Lines that older versions wrote carry no sessionId: they belong to no session.
        static constexpr std::array<json::Pedido, 4> pedidos{{
            {"display", json::Clase::texto, false, false, true},
            {"timestamp", json::Clase::numero},
            {"project", json::Clase::texto, false, false, true},
            {"sessionId", json::Clase::texto, false, true},
        }};
        // Only the first unreadable lines are described.
        const auto errores =
            r.ejemplos.size() < maxEjemplos ? json::Errores::conTexto : json::Errores::sinTexto;
        auto valores = decodificador_->leer(linea, true, pedidos, errores);
        if (!valores) {
            ilegible(r, valores.error().descripcion);
            return;
        }
        const Pieza display = pieza((*valores)[0]);
        const double timestamp = std::get<double>((*valores)[1]);
        const Pieza project = pieza((*valores)[2]);
        const auto* id = std::get_if<std::string_view>(&(*valores)[3]);
        if ((id != nullptr && id->empty()) || project.bytes.empty()) {
            ilegible(r, "empty sessionId or project");
            return;
        }
        if (id == nullptr) {
            return;
        }
        const std::string_view sessionId = *id;
        const Instante t = instanteDesdeMilisegundos(timestamp);
        const std::uint64_t hash = hashDe(sessionId);
        const auto [i, nueva] = r.tabla.buscar(hash, r.entradas.size(), [&](std::size_t k) {
            return r.texto(r.entradas[k].clave) == sessionId;
        });
        if (conPrompts_) {
            r.prompts.anadir(i, display.bytes, display.escapado, t, desde, arena_);
        }
        if (nueva) {
            EntradaParcial e;
            e.hash = hash;
            e.clave = r.guardar(sessionId);
            e.conteo = 1;
            e.primerTimestamp = e.ultimoTimestamp = t;
            e.primerPrompt = e.ultimoPrompt = r.guardar(display, linea);
            e.cwd = r.guardar(project, linea);
            r.entradas.push_back(e);
            return;
        }
        EntradaParcial& e = r.entradas[i];
        e.conteo += 1;
        if (t < e.primerTimestamp) {
            e.primerTimestamp = t;
            e.primerPrompt = r.guardar(display, linea);
        }
        if (t >= e.ultimoTimestamp) {
            e.ultimoTimestamp = t;
            e.ultimoPrompt = r.guardar(display, linea);
            e.cwd = r.guardar(project, linea);
        }
    }

    static Pieza pieza(const json::Valor& v) {
        if (const auto* t = std::get_if<json::TextoJson>(&v)) {
            return Pieza{t->json, true};
        }
        return Pieza{std::get<std::string_view>(v), false};
    }

    static void ilegible(Parcial& r, std::string_view porque) {
        r.ilegibles += 1;
        if (r.ejemplos.size() < maxEjemplos) {
            r.ejemplos.emplace_back(r.lineas, std::string(porque));
        }
    }

    std::optional<json::Decodificador> decodificador_{std::in_place};
    bool conPrompts_;
    ArenaDePrompts arena_;
    std::vector<std::unique_ptr<Parcial>> propios_;
};

} // namespace tessary::history
