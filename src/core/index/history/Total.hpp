#pragma once
// Internal to the history reader: the fold of the whole file.

#include "core/index/HistoryStore.hpp"
#include "core/index/PromptsPlegados.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/index/history/Limites.hpp"
#include "core/index/history/Parcial.hpp"
#include "core/index/history/Tabla.hpp"
#include "core/json/Json.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::history {

// A string keeps the capacity of the longest text it ever held: one long
// paste would make every later prompt of its session cost that much.
inline void asignar(std::string& s, std::string_view v) {
    if (s.capacity() > 2 * v.size() + 64) {
        s = std::string(v);
    } else {
        s.assign(v);
    }
}

// The fold of the file so far.
struct Total {
    std::vector<HistoryEntry> entradas;
    Tabla tabla;
    std::vector<std::string> ejemplos;
    std::int64_t ilegibles = 0;
    std::int64_t lineas = 0;
    RecolectorDePrompts prompts;
    PromptsCrudos* destino = nullptr; // where the prompts go, when they are kept

    // Goes on from an earlier fold.
    void desde(const PlegadoDeHistory& p) {
        entradas = p.entradas;
        marcados_.assign(entradas.size(), 0);
        porCortar_.clear();
        for (std::size_t i = 0; i < entradas.size(); ++i) {
            tabla.buscar(hashDe(entradas[i].sessionId), i, [](std::size_t) { return false; });
        }
        ejemplos = p.ejemplos;
        ilegibles = p.ilegibles;
        lineas = p.lineas;
    }

    PlegadoDeHistory plegado(std::int64_t hasta) {
        cortarPrimeros();
        return PlegadoDeHistory{hasta, lineas, ilegibles, ejemplos, entradas};
    }

    // Of each first prompt taken since the last time, only the start its
    // title is made from is kept: the fold is kept as long as the
    // application runs, and the rest of a long first prompt is never shown.
    // Once per session, when the runs are joined: a session's first prompt
    // may be replaced in run after run, and cutting is the costly part.
    void cortarPrimeros() {
        for (const std::uint32_t i : porCortar_) {
            std::string& s = entradas[i].primerPrompt;
            if (const std::string_view parte = SessionIndex::parteDelTitulo(s);
                parte.size() < s.size()) {
                s = std::string(parte);
            }
            marcados_[i] = 0;
        }
        porCortar_.clear();
    }

    // Adds the next run: the earlier prompt wins ties for the first prompt,
    // the later one for the last prompt and the cwd, as line by line.
    void unir(Parcial& p) {
        std::vector<std::uint32_t> suyas;
        suyas.reserve(p.entradas.size());
        for (const EntradaParcial& e : p.entradas) {
            const std::string_view clave = p.texto(e.clave);
            const auto [i, nueva] = tabla.buscar(e.hash, entradas.size(), [&](std::size_t k) {
                return entradas[k].sessionId == clave;
            });
            suyas.push_back(static_cast<std::uint32_t>(i));
            if (nueva) {
                HistoryEntry h;
                h.sessionId = clave;
                h.conteo = e.conteo;
                h.primerTimestamp = e.primerTimestamp;
                h.ultimoTimestamp = e.ultimoTimestamp;
                tomar(h.primerPrompt, p, e.primerPrompt,
                      !mismoGrande(e.primerPrompt, e.ultimoPrompt));
                tomar(h.ultimoPrompt, p, e.ultimoPrompt, true);
                tomar(h.cwd, p, e.cwd, true);
                entradas.push_back(std::move(h));
                marcados_.push_back(0);
                porCortar(i);
                continue;
            }
            HistoryEntry& g = entradas[i];
            g.conteo += e.conteo;
            const bool ultimo = e.ultimoTimestamp >= g.ultimoTimestamp;
            if (e.primerTimestamp < g.primerTimestamp) {
                g.primerTimestamp = e.primerTimestamp;
                tomar(g.primerPrompt, p, e.primerPrompt,
                      !(ultimo && mismoGrande(e.primerPrompt, e.ultimoPrompt)));
                porCortar(i);
            }
            if (ultimo) {
                g.ultimoTimestamp = e.ultimoTimestamp;
                tomar(g.ultimoPrompt, p, e.ultimoPrompt, true);
                tomar(g.cwd, p, e.cwd, true);
            }
        }
        for (auto& [numero, porque] : p.ejemplos) {
            ejemplo(lineas + numero, porque);
        }
        ilegibles += p.ilegibles;
        lineas += p.lineas;
        prompts.unir(std::move(p.prompts), std::move(suyas));
    }

    // One line too long to be decoded, the next after those joined.
    void unirLineaLarga() {
        lineas += 1;
        ilegibles += 1;
        ejemplo(lineas, "longer than 64 MiB");
    }

    HistoryResult terminar(const std::string& ruta) && {
        cortarPrimeros();
        HistoryResult r;
        if (destino != nullptr) {
            *destino = prompts.terminarAqui(entradas);
        }
        r.entradas.reserve(entradas.size());
        for (HistoryEntry& e : entradas) {
            std::string clave = e.sessionId;
            r.entradas.emplace(std::move(clave), std::move(e));
        }
        r.lineasIlegibles = ilegibles;
        if (ilegibles > 0) {
            std::string m = std::to_string(ilegibles) + " of " + std::to_string(lineas) +
                            " lines are unreadable in " + ruta + ". ";
            for (std::size_t i = 0; i < ejemplos.size(); ++i) {
                if (i > 0) {
                    m += " \u00B7 ";
                }
                m += ejemplos[i];
            }
            r.errores.push_back(IndexError{IndexSource::history, std::move(m)});
        }
        return r;
    }

private:
    // Per entry, whether it is in porCortar_: those whose first prompt was
    // taken whole since the last cut.
    std::vector<char> marcados_;
    std::vector<std::uint32_t> porCortar_;

    void ejemplo(std::int64_t numero, std::string_view porque) {
        if (ejemplos.size() < maxEjemplos) {
            ejemplos.push_back("line " + std::to_string(numero) + ": " + std::string(porque));
        }
    }

    void porCortar(std::size_t i) {
        if (marcados_[i] == 0) {
            marcados_[i] = 1;
            porCortar_.push_back(static_cast<std::uint32_t>(i));
        }
    }

    static bool mismoGrande(const Texto& a, const Texto& b) {
        return a.grande >= 0 && a.grande == b.grande;
    }

    // A large text is moved out of the fold when this is its last use.
    static void tomar(std::string& s, Parcial& p, const Texto& t, bool ultimoUso) {
        if (t.grande >= 0 && ultimoUso) {
            s = std::move(p.grandes[static_cast<std::size_t>(t.grande)]);
            return;
        }
        if (t.escapado) {
            if (s.capacity() > 2 * t.largo + 64) {
                s = std::string();
            }
            s.clear();
            json::desescapar(json::TextoJson{p.texto(t)}, s);
            return;
        }
        asignar(s, p.texto(t));
    }
};

} // namespace tessary::history
