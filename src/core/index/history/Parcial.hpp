#pragma once
// Internal to the history reader: what one run of lines folds into.

#include "core/index/HistoryStore.hpp"
#include "core/index/PromptsPlegados.hpp"
#include "core/index/history/Tabla.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::history {

// Texts this long are kept apart in a fold and moved, not copied, into the result.
inline constexpr std::size_t textoGrande = std::size_t{1} << 20;

// A text a fold keeps: a place in its arena, one of its large texts, or the
// bytes of a line of the run being folded (`enLinea`), which stays until the
// fold is joined; those may be a string's JSON text still to be decoded.
struct Texto {
    std::size_t desde = 0;
    std::size_t largo = 0;
    std::int32_t grande = -1;
    const char* enLinea = nullptr;
    bool escapado = false;
};

// A string read from a line: its bytes, and whether they are its JSON text.
struct Pieza {
    std::string_view bytes;
    bool escapado = false;
};

struct EntradaParcial {
    std::uint64_t hash = 0;
    Texto clave;
    std::int64_t conteo = 0;
    Instante primerTimestamp{};
    Instante ultimoTimestamp{};
    Texto primerPrompt;
    Texto ultimoPrompt;
    Texto cwd;
};

// What one run of whole lines folds into, with nothing allocated per line:
// texts go end to end into an arena, entries into a vector, both reused run
// after run by the thread that owns the fold. Runs fold into the whole in
// file order, which gives what folding every line in turn gives.
struct Parcial {
    std::string arena;
    std::vector<std::string> grandes;
    std::vector<EntradaParcial> entradas;
    Tabla tabla;
    std::int64_t lineas = 0;
    std::int64_t ilegibles = 0;
    // The first unreadable lines: number within the run, and why.
    std::vector<std::pair<std::int64_t, std::string>> ejemplos;
    PromptsDeTrozo prompts;
    // Joined, so its owner may fold into it again.
    std::atomic<bool> libre{true};

    // The bytes of a text: its JSON text when it is `escapado`.
    std::string_view texto(const Texto& t) const {
        if (t.enLinea != nullptr) {
            return std::string_view(t.enLinea, t.largo);
        }
        if (t.grande >= 0) {
            return grandes[static_cast<std::size_t>(t.grande)];
        }
        return std::string_view(arena).substr(t.desde, t.largo);
    }

    // A string of `linea` is kept where it lies, undecoded: most are
    // replaced by a later prompt of their session before the run is joined.
    // Any other (the parser's, which it reuses) is copied.
    Texto guardar(Pieza v, std::string_view linea) {
        if (v.bytes.data() >= linea.data() &&
            v.bytes.data() + v.bytes.size() <= linea.data() + linea.size()) {
            return Texto{0, v.bytes.size(), -1, v.bytes.data(), v.escapado};
        }
        return guardar(v.bytes);
    }

    Texto guardar(std::string_view v) {
        if (v.size() >= textoGrande) {
            grandes.emplace_back(v);
            return Texto{0, v.size(), static_cast<std::int32_t>(grandes.size() - 1)};
        }
        const Texto t{arena.size(), v.size(), -1};
        arena.append(v);
        return t;
    }

    void vaciar() {
        // An arena that grew around a run of long prompts is not kept.
        if (arena.capacity() > 4 * HistoryStore::trozoBytes) {
            std::string().swap(arena);
        }
        arena.clear();
        grandes.clear();
        entradas.clear();
        tabla.vaciar();
        lineas = 0;
        ilegibles = 0;
        ejemplos.clear();
        prompts = PromptsDeTrozo{};
    }
};

} // namespace tessary::history
