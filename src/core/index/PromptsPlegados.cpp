#include "core/index/PromptsPlegados.hpp"

#include "core/index/Aguja.hpp"
#include "core/index/Paralelo.hpp"
#include "core/index/PlegadorConMemoria.hpp"
#include "core/json/Json.hpp"
#include "core/platform/Archivos.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>

namespace tessary {

namespace {

// A line read back longer than this is not the prompt's (the fold never decodes one).
constexpr std::size_t lineaMaxima = std::size_t{64} << 20;
constexpr std::size_t bloque = 65536;

// The length of the White_Space character at p (before fin), or 0. Besides
// ASCII's, only U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F,
// U+205F and U+3000.
std::size_t blanco(const unsigned char* p, const unsigned char* fin) {
    const unsigned char c = *p;
    if (c < 0x80) {
        return c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
    }
    const auto quedan = fin - p;
    if (c == 0xC2) {
        return quedan >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
    }
    if (quedan < 3) {
        return 0;
    }
    if (c == 0xE1) {
        return p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
    }
    if (c == 0xE2) {
        if (p[1] == 0x80) {
            return p[2] <= 0x8A || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF ? 3 : 0;
        }
        return p[1] == 0x81 && p[2] == 0x9F ? 3 : 0;
    }
    if (c == 0xE3) {
        return p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;
    }
    return 0;
}

// Calls f(word) for each piece of `texto` between White_Space characters.
template <typename F>
void porPalabra(std::string_view texto, F&& f) {
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data());
    const auto* fin = p + texto.size();
    const unsigned char* desde = p;
    while (p < fin) {
        // Most bytes are letters, skipped eight at a time: the lowest byte
        // of the mask is the first below '!' or above 0x7F (a borrow can only
        // mark bytes above a true one).
        if (fin - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            const std::uint64_t m = ((v - 0x2121212121212121ull) | v) & 0x8080808080808080ull;
            if (m == 0) {
                p += 8;
                continue;
            }
            p += std::countr_zero(m) / 8;
        }
        if (*p > ' ' && *p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t n = blanco(p, fin);
        if (n == 0) {
            ++p;
            continue;
        }
        if (p > desde) {
            f(std::string_view(reinterpret_cast<const char*>(desde),
                               static_cast<std::size_t>(p - desde)));
        }
        p += n;
        desde = p;
    }
    if (p > desde) {
        f(std::string_view(reinterpret_cast<const char*>(desde),
                           static_cast<std::size_t>(p - desde)));
    }
}

// Loads without a copy of a variable size: a word's bytes in at most two
// overlapping reads, all within the word.
std::uint64_t cargar8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
std::uint64_t cargar4(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t mezclar(std::uint64_t a, std::uint64_t b) {
    // GCC's 128-bit product, under a name -Wpedantic accepts.
    __extension__ using U128 = unsigned __int128;
    const U128 r = static_cast<U128>(a ^ 0xA0761D6478BD642Full) * (b ^ 0xE7037ED1A0B428DBull);
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

std::uint64_t hashDe(std::string_view w) {
    const char* p = w.data();
    const std::size_t n = w.size();
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
        std::uint64_t h = n;
        std::size_t i = 0;
        for (; i + 8 < n; i += 8) {
            h = mezclar(h, cargar8(p + i));
        }
        a = h;
        b = cargar8(p + n - 8);
    } else if (n >= 4) {
        a = cargar4(p);
        b = cargar4(p + n - 4);
    } else if (n > 0) {
        a = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16) |
            (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
            static_cast<unsigned char>(p[n - 1]);
    }
    return mezclar(a ^ (n << 56), b ^ 0x8EBC6AF09C88C6E3ull);
}

// Distinct words with the latest prompt of each, by open addressing over
// views that stay valid while the table is used; reused session after session.
// Words are told apart by a 64-bit hash alone: comparing the bytes would
// reach back into the whole history at random, and two of one session's
// words share a hash about once in 10^13 sessions.
class Distintas {
public:
    void empezar(std::size_t esperadas) {
        palabras_.clear();
        ultimo_.clear();
        std::size_t n = 64;
        while (n < 2 * esperadas) {
            n *= 2;
        }
        // Most sessions are small: only the slots the last one took are
        // cleared, and the table never shrinks.
        if (ranuras_.size() < n) {
            ranuras_.assign(n, Ranura{});
        } else {
            for (const std::uint32_t i : ocupadas_) {
                ranuras_[i] = Ranura{};
            }
        }
        ocupadas_.clear();
    }

    void anadir(std::string_view w, std::uint32_t prompt) {
        if ((palabras_.size() + 1) * 2 > ranuras_.size()) {
            crecer();
        }
        const std::uint64_t h = hashDe(w);
        const std::size_t mascara = ranuras_.size() - 1;
        for (std::size_t i = h & mascara;; i = (i + 1) & mascara) {
            Ranura& r = ranuras_[i];
            if (r.indice == 0) {
                r = Ranura{h, static_cast<std::uint32_t>(palabras_.size() + 1)};
                ocupadas_.push_back(static_cast<std::uint32_t>(i));
                palabras_.push_back(w);
                ultimo_.push_back(prompt);
                return;
            }
            if (r.hash == h) {
                ultimo_[r.indice - 1] = std::max(ultimo_[r.indice - 1], prompt);
                return;
            }
        }
    }

    // The index of `w` among the words added, or none.
    std::optional<std::size_t> buscar(std::string_view w) const {
        const std::uint64_t h = hashDe(w);
        const std::size_t mascara = ranuras_.size() - 1;
        for (std::size_t i = h & mascara;; i = (i + 1) & mascara) {
            const Ranura& r = ranuras_[i];
            if (r.indice == 0) {
                return std::nullopt;
            }
            if (r.hash == h) {
                return r.indice - 1;
            }
        }
    }

    const std::vector<std::string_view>& palabras() const { return palabras_; }
    const std::vector<std::uint32_t>& ultimos() const { return ultimo_; }

private:
    struct Ranura {
        std::uint64_t hash = 0;
        std::uint32_t indice = 0; // the word's index + 1; 0 is free
    };

    void crecer() {
        std::vector<Ranura> viejas(ranuras_.size() * 2);
        viejas.swap(ranuras_);
        ocupadas_.clear();
        const std::size_t mascara = ranuras_.size() - 1;
        for (const Ranura& r : viejas) {
            if (r.indice != 0) {
                std::size_t i = r.hash & mascara;
                while (ranuras_[i].indice != 0) {
                    i = (i + 1) & mascara;
                }
                ranuras_[i] = r;
                ocupadas_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }

    std::vector<std::string_view> palabras_;
    std::vector<std::uint32_t> ultimo_;
    std::vector<Ranura> ranuras_;
    std::vector<std::uint32_t> ocupadas_;
};

// Appends the folded `palabra` to `salida`: ASCII here, the rest by the folder.
void plegarPalabra(std::string_view palabra, texto::Plegador& plegador, std::string& uno,
                   std::string& salida) {
    const bool turca = plegador.reglaTurca();
    bool simple = true;
    for (const char c : palabra) {
        if (static_cast<unsigned char>(c) >= 0x80 || (turca && c == 'I')) {
            simple = false;
            break;
        }
    }
    if (!simple) {
        plegador.plegar(palabra, uno);
        salida += uno;
        return;
    }
    for (const char c : palabra) {
        salida += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

// What one thread reuses from session to session.
struct Taller {
    Distintas crudas;
    Distintas plegadas;
    std::string plegado;              // the folded words end to end
    std::vector<std::size_t> finales; // where each ends in `plegado`
    std::string uno;
    std::vector<std::uint32_t> porTiempo;
    std::vector<std::uint32_t> rango;
    // A session's numbers as they are made, before they are kept compact.
    std::vector<std::uint64_t> lineas;
    std::vector<std::int64_t> tiempos;
    std::vector<std::uint32_t> usos;
    std::vector<std::int64_t> tiemposDeA;
    std::vector<std::uint64_t> lineasDeA;
    std::vector<std::int64_t> tiemposDeB;
    std::vector<std::uint64_t> lineasDeB;
    std::vector<bool> tambienEnA;
    std::string decodificados; // a session's escaped prompts, decoded
    std::vector<std::pair<std::size_t, std::size_t>> dondeDecodificado;
    std::optional<texto::Plegador> plegador;
};

} // namespace

void PromptsDeTrozo::anadir(std::size_t entrada, std::string_view display, bool escapado,
                            std::chrono::system_clock::time_point t, std::uint64_t linea,
                            ArenaDePrompts& arena) {
    if (prompts_.empty()) {
        prompts_.reserve(1024);
    }
    // As read: decoding the escapes (every line break of a prompt is one)
    // waits until the prompt is searched, off the build's path.
    const char* datos = arena.guardar(display, bloques_);
    prompts_.push_back(Prompt{static_cast<std::uint32_t>(entrada),
                              static_cast<std::uint32_t>(display.size()) |
                                  (escapado ? PromptsDeTrozo::escapado : 0u),
                              datos, t.time_since_epoch().count(), linea});
}

std::string_view PromptsDeTrozo::texto(const Prompt& p, std::string& desescapado) const {
    const std::string_view crudo(p.datos, p.largo & ~PromptsDeTrozo::escapado);
    if ((p.largo & PromptsDeTrozo::escapado) == 0) {
        return crudo;
    }
    desescapado.clear();
    json::desescapar(json::TextoJson{crudo}, desescapado);
    return desescapado;
}

void RecolectorDePrompts::unir(PromptsDeTrozo&& trozo, std::vector<std::uint32_t> entradas) {
    if (trozo.vacio()) {
        return;
    }
    trozos_.push_back(std::move(trozo));
    entradas_.push_back(std::move(entradas));
}

PromptsCrudos RecolectorDePrompts::terminar(const std::vector<std::string_view>& sessionIds) && {
    // Each session's prompts in file order: (run, prompt) pairs bucketed by session.
    const std::size_t sesiones = sessionIds.size();
    std::vector<std::size_t> inicio(sesiones + 1, 0);
    for (std::size_t k = 0; k < trozos_.size(); ++k) {
        for (const auto& p : trozos_[k].prompts_) {
            ++inicio[entradas_[k][p.entrada] + 1];
        }
    }
    std::partial_sum(inicio.begin(), inicio.end(), inicio.begin());
    PromptsCrudos r;
    r.orden_.resize(inicio.back());
    std::vector<std::size_t> siguiente(inicio.begin(), inicio.end() - 1);
    for (std::size_t k = 0; k < trozos_.size(); ++k) {
        const auto& ps = trozos_[k].prompts_;
        for (std::size_t j = 0; j < ps.size(); ++j) {
            r.orden_[siguiente[entradas_[k][ps[j].entrada]]++] =
                PromptsCrudos::Donde{static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(j)};
        }
    }
    r.porSesion_.reserve(sesiones);
    for (std::size_t s = 0; s < sesiones; ++s) {
        if (inicio[s + 1] > inicio[s]) {
            r.porSesion_.emplace(std::string(sessionIds[s]), std::pair(inicio[s], inicio[s + 1]));
        }
    }
    r.trozos_ = std::move(trozos_);
    return r;
}

namespace {

// One session's prompts, `n` of them at `d` in file order, folded into
// `salida`; `tiempos`, when given, gets each ranked prompt's time.
void plegarSesion(const std::vector<PromptsDeTrozo>& trozos, const PromptsCrudos::Donde* d,
                  std::size_t n, Taller& w, PromptsDeSesion& salida,
                  SerieCompacta<std::int64_t>* tiempos) {
    const auto prompt = [&](std::size_t i) -> const PromptsDeTrozo::Prompt& {
        return trozos[d[i].trozo].prompts()[d[i].prompt];
    };
    // Ranked by time; among equal times in file order, as the fold
    // ranks the first and last prompt.
    w.porTiempo.resize(n);
    std::iota(w.porTiempo.begin(), w.porTiempo.end(), 0u);
    std::stable_sort(w.porTiempo.begin(), w.porTiempo.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return prompt(a).t < prompt(b).t; });
    w.rango.resize(n);
    w.lineas.resize(n);
    w.tiempos.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        w.rango[w.porTiempo[k]] = static_cast<std::uint32_t>(k);
        w.lineas[k] = prompt(w.porTiempo[k]).linea;
        w.tiempos[k] = prompt(w.porTiempo[k]).t;
    }
    salida.lineas = w.lineas;
    if (tiempos != nullptr) {
        *tiempos = w.tiempos;
    }
    // The distinct words as typed, then each folded once: a word is
    // typed again and again, and folding is the costly part.
    // Sized for the words a session tends to have, so that the table stays
    // in the cache; it grows when a session has more.
    w.crudas.empezar(std::min<std::size_t>(n * 50, 1024));
    // The escaped ones decoded first, end to end: the words are views, and
    // stay valid only once that text has stopped growing.
    w.decodificados.clear();
    w.dondeDecodificado.assign(n, std::pair<std::size_t, std::size_t>{0, 0});
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = prompt(i);
        if ((p.largo & PromptsDeTrozo::escapado) != 0) {
            const std::string_view t = trozos[d[i].trozo].texto(p, w.uno);
            w.dondeDecodificado[i] = {w.decodificados.size(), t.size()};
            w.decodificados += t;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = prompt(i);
        const std::string_view texto =
            (p.largo & PromptsDeTrozo::escapado) != 0
                ? std::string_view(w.decodificados)
                      .substr(w.dondeDecodificado[i].first, w.dondeDecodificado[i].second)
                : trozos[d[i].trozo].texto(p, w.uno);
        porPalabra(texto, [&](std::string_view palabra) { w.crudas.anadir(palabra, w.rango[i]); });
    }
    const auto& crudas = w.crudas.palabras();
    w.plegado.clear();
    w.finales.clear();
    for (std::string_view c : crudas) {
        plegarPalabra(c, *w.plegador, w.uno, w.plegado);
        w.finales.push_back(w.plegado.size());
    }
    // Views into `plegado` only once it has stopped growing.
    w.plegadas.empezar(crudas.size());
    for (std::size_t k = 0, desde = 0; k < crudas.size(); desde = w.finales[k++]) {
        if (w.finales[k] > desde) {
            w.plegadas.anadir(std::string_view(w.plegado).substr(desde, w.finales[k] - desde),
                              w.crudas.ultimos()[k]);
        }
    }
    std::size_t bytes = 0;
    for (std::string_view p : w.plegadas.palabras()) {
        bytes += p.size() + 1;
    }
    salida.palabras.reserve(bytes);
    for (std::string_view p : w.plegadas.palabras()) {
        salida.palabras.append(p);
        salida.palabras += '\n';
    }
    salida.ultimoUso = w.plegadas.ultimos();
}

// Sessions in pieces, so that threads do not take turns at every one.
constexpr std::size_t porPieza = 64;

// One session's folded prompts, `a`, followed by the later `b`: the prompts
// ranked together by time (ties in file order, as every line of `b` follows
// those of `a`), `a`'s words first, then those only `b` uses, in `b`'s order,
// as folding them all at once orders them. Words are told apart by their
// hash, as when they are folded.
PromptsGuardadosDeSesion unirSesion(const PromptsGuardadosDeSesion& a,
                                    const PromptsGuardadosDeSesion& b, Taller& w) {
    const std::size_t na = a.tiempos.size();
    const std::size_t nb = b.tiempos.size();
    PromptsGuardadosDeSesion r;
    const auto desplegar = [](const auto& compacta, auto& v) {
        v.assign(compacta.begin(), compacta.end());
    };
    desplegar(a.tiempos, w.tiemposDeA);
    desplegar(a.plegados.lineas, w.lineasDeA);
    desplegar(b.tiempos, w.tiemposDeB);
    desplegar(b.plegados.lineas, w.lineasDeB);
    w.tiempos.clear();
    w.lineas.clear();
    std::vector<std::uint32_t>& rangoA = w.porTiempo;
    std::vector<std::uint32_t>& rangoB = w.rango;
    rangoA.resize(na);
    rangoB.resize(nb);
    for (std::size_t i = 0, j = 0; i < na || j < nb;) {
        const auto k = static_cast<std::uint32_t>(w.tiempos.size());
        if (j == nb || (i < na && w.tiemposDeA[i] <= w.tiemposDeB[j])) {
            rangoA[i] = k;
            w.tiempos.push_back(w.tiemposDeA[i]);
            w.lineas.push_back(w.lineasDeA[i++]);
        } else {
            rangoB[j] = k;
            w.tiempos.push_back(w.tiemposDeB[j]);
            w.lineas.push_back(w.lineasDeB[j++]);
        }
    }
    r.tiempos = w.tiempos;
    r.plegados.lineas = w.lineas;
    // `b`'s words in a table, with their last uses ranked anew.
    w.plegadas.empezar(b.plegados.ultimoUso.size());
    std::string_view resto = b.plegados.palabras;
    for (std::size_t k = 0; k < b.plegados.ultimoUso.size(); ++k) {
        const std::size_t lf = resto.find('\n');
        w.plegadas.anadir(resto.substr(0, lf), rangoB[b.plegados.ultimoUso[k]]);
        resto.remove_prefix(lf + 1);
    }
    const std::size_t enB = w.plegadas.palabras().size();
    std::vector<bool>& tambienEnA = w.tambienEnA;
    tambienEnA.assign(enB, false);
    std::size_t soloEnB = 0;
    std::vector<std::uint32_t>& usos = w.usos;
    usos.clear();
    resto = a.plegados.palabras;
    for (std::size_t k = 0; k < a.plegados.ultimoUso.size(); ++k) {
        const std::size_t lf = resto.find('\n');
        std::uint32_t uso = rangoA[a.plegados.ultimoUso[k]];
        if (const auto i = w.plegadas.buscar(resto.substr(0, lf))) {
            tambienEnA[*i] = true;
            uso = std::max(uso, w.plegadas.ultimos()[*i]);
        }
        usos.push_back(uso);
        resto.remove_prefix(lf + 1);
    }
    for (std::size_t i = 0; i < enB; ++i) {
        if (!tambienEnA[i]) {
            soloEnB += w.plegadas.palabras()[i].size() + 1;
        }
    }
    // Kept for as long as the session gets no new prompt: exactly its size.
    r.plegados.palabras.reserve(a.plegados.palabras.size() + soloEnB);
    r.plegados.palabras = a.plegados.palabras;
    for (std::size_t i = 0; i < enB; ++i) {
        if (!tambienEnA[i]) {
            r.plegados.palabras.append(w.plegadas.palabras()[i]);
            r.plegados.palabras += '\n';
            usos.push_back(w.plegadas.ultimos()[i]);
        }
    }
    r.plegados.ultimoUso = usos;
    return r;
}

} // namespace

PromptsDelIndice PromptsCrudos::plegarPara(const std::vector<std::string_view>& sessionIds,
                                           std::string history, unsigned hilos) const {
    PromptsDelIndice r;
    r.history = std::move(history);
    if (const auto guardados = guardados_ ? guardados_ : plegadosEn_ ? plegadosEn_() : nullptr) {
        r.guardados = guardados;
        std::string id;
        for (const std::string_view v : sessionIds) {
            id.assign(v);
            if (const auto it = guardados->porSesion.find(id); it != guardados->porSesion.end()) {
                r.listadas.push_back(&*it);
            }
        }
        // A session listed twice is one entry.
        std::sort(r.listadas.begin(), r.listadas.end());
        r.listadas.erase(std::unique(r.listadas.begin(), r.listadas.end()), r.listadas.end());
        return r;
    }
    if (porSesion_.empty()) {
        return r;
    }
    std::vector<PromptsDeSesion> hechos(sessionIds.size());
    std::vector<bool> tiene(sessionIds.size(), false);
    std::vector<Taller> talleres(std::max(1u, hilos));
    const bool turca = texto::Plegador::reglaTurcaDelEntorno();
    const std::size_t piezas = (sessionIds.size() + porPieza - 1) / porPieza;
    detalle::enParalelo(
        piezas, static_cast<unsigned>(talleres.size()), [&](std::size_t pieza, unsigned hilo) {
            Taller& w = talleres[hilo];
            if (!w.plegador) {
                w.plegador.emplace(turca);
            }
            const std::size_t fin = std::min(sessionIds.size(), (pieza + 1) * porPieza);
            for (std::size_t s = pieza * porPieza; s < fin; ++s) {
                const auto it = porSesion_.find(std::string(sessionIds[s]));
                if (it == porSesion_.end()) {
                    continue;
                }
                tiene[s] = true;
                plegarSesion(trozos_, orden_.data() + it->second.first,
                             it->second.second - it->second.first, w, hechos[s], nullptr);
            }
        });
    r.porSesion.reserve(sessionIds.size());
    for (std::size_t s = 0; s < sessionIds.size(); ++s) {
        if (tiene[s]) {
            r.porSesion.insert_or_assign(
                std::string(sessionIds[s]),
                std::make_shared<const PromptsDeSesion>(std::move(hechos[s])));
        }
    }
    return r;
}

PromptsCrudos PromptsCrudos::desde(std::shared_ptr<const PromptsGuardados> guardados) {
    PromptsCrudos r;
    r.guardados_ = std::move(guardados);
    return r;
}

PromptsGuardados PromptsCrudos::guardar(bool reglaTurca, unsigned hilos) const {
    PromptsGuardados r;
    r.reglaTurca = reglaTurca;
    if (guardados_) {
        r = *guardados_;
        return r;
    }
    std::vector<const std::pair<const std::string, std::pair<std::size_t, std::size_t>>*> sesiones;
    sesiones.reserve(porSesion_.size());
    for (const auto& s : porSesion_) {
        sesiones.push_back(&s);
    }
    std::vector<std::shared_ptr<PromptsGuardadosDeSesion>> hechos(sesiones.size());
    std::vector<Taller> talleres(std::max(1u, hilos));
    const std::size_t piezas = (sesiones.size() + porPieza - 1) / porPieza;
    detalle::enParalelo(
        piezas, static_cast<unsigned>(talleres.size()), [&](std::size_t pieza, unsigned hilo) {
            Taller& w = talleres[hilo];
            if (!w.plegador) {
                w.plegador.emplace(reglaTurca);
            }
            const std::size_t fin = std::min(sesiones.size(), (pieza + 1) * porPieza);
            for (std::size_t s = pieza * porPieza; s < fin; ++s) {
                const auto& [desde, hasta] = sesiones[s]->second;
                hechos[s] = std::make_shared<PromptsGuardadosDeSesion>();
                plegarSesion(trozos_, orden_.data() + desde, hasta - desde, w, hechos[s]->plegados,
                             &hechos[s]->tiempos);
            }
        });
    r.porSesion.reserve(sesiones.size());
    for (std::size_t s = 0; s < sesiones.size(); ++s) {
        r.porSesion.emplace(sesiones[s]->first, std::move(hechos[s]));
    }
    return r;
}

const PromptsDeSesion* PromptsDelIndice::de(std::string_view sessionId) const {
    const std::string id(sessionId);
    if (const auto it = porSesion.find(id); it != porSesion.end()) {
        return it->second.get();
    }
    if (guardados) {
        // Only a listed session's: guardados holds every session of the history.
        if (const auto it = guardados->porSesion.find(id);
            it != guardados->porSesion.end() &&
            std::binary_search(listadas.begin(), listadas.end(), &*it)) {
            return &it->second->plegados;
        }
    }
    return nullptr;
}

bool PromptsDelIndice::operator==(const PromptsDelIndice& o) const {
    if (history != o.history || cuantas() != o.cuantas()) {
        return false;
    }
    bool iguales = true;
    paraCada([&](std::string_view id, const PromptsDeSesion& p) {
        const PromptsDeSesion* q = iguales ? o.de(id) : nullptr;
        iguales = q != nullptr && (q == &p || *q == p);
    });
    return iguales;
}

bool PromptsGuardados::operator==(const PromptsGuardados& o) const {
    if (reglaTurca != o.reglaTurca || porSesion.size() != o.porSesion.size()) {
        return false;
    }
    for (const auto& [id, p] : porSesion) {
        const auto it = o.porSesion.find(id);
        if (it == o.porSesion.end() || (p != it->second && *p != *it->second)) {
            return false;
        }
    }
    return true;
}

PromptsGuardados PromptsGuardados::con(const PromptsCrudos& nuevos, unsigned hilos) const {
    PromptsGuardados r = *this;
    if (nuevos.vacio()) {
        return r;
    }
    PromptsGuardados suyos = nuevos.guardar(reglaTurca, hilos);
    // The sessions that had prompts already are joined on every thread.
    std::vector<std::pair<std::shared_ptr<const PromptsGuardadosDeSesion>*,
                          const PromptsGuardadosDeSesion*>>
        unir;
    for (auto& [id, p] : suyos.porSesion) {
        auto it = r.porSesion.find(id);
        if (it == r.porSesion.end()) {
            r.porSesion.emplace(id, std::move(p));
        } else {
            unir.emplace_back(&it->second, p.get());
        }
    }
    std::vector<Taller> talleres(std::max(1u, hilos));
    const std::size_t piezas = (unir.size() + porPieza - 1) / porPieza;
    detalle::enParalelo(piezas, static_cast<unsigned>(talleres.size()),
                        [&](std::size_t pieza, unsigned hilo) {
                            const std::size_t fin = std::min(unir.size(), (pieza + 1) * porPieza);
                            for (std::size_t k = pieza * porPieza; k < fin; ++k) {
                                auto& [donde, nuevo] = unir[k];
                                *donde = std::make_shared<const PromptsGuardadosDeSesion>(
                                    unirSesion(**donde, *nuevo, talleres[hilo]));
                            }
                        });
    return r;
}

std::optional<std::string> leerPromptCoincidente(std::string_view enPalabras,
                                                 const PromptsDeSesion& prompts,
                                                 const std::string& history,
                                                 std::string_view idPlegado,
                                                 const std::vector<std::string>& palabras) {
    // The latest prompt among those of every word that holds a query word.
    std::optional<std::uint32_t> ultimo;
    const char* base = enPalabras.data();
    const char* fin = base + enPalabras.size();
    for (const std::string& p : palabras) {
        if (p.empty()) {
            continue;
        }
        const detalle::Aguja aguja{p};
        const char* q = base;
        const char* anterior = base;
        std::size_t indice = 0;
        while (const char* h = detalle::buscarAguja(q, fin, aguja)) {
            indice += static_cast<std::size_t>(std::count(anterior, h, '\n'));
            const char* finDePalabra =
                static_cast<const char*>(std::memchr(h, '\n', static_cast<std::size_t>(fin - h)));
            if (indice < prompts.ultimoUso.size()) {
                ultimo = std::max(ultimo.value_or(0), prompts.ultimoUso[indice]);
            }
            if (finDePalabra == nullptr) {
                break;
            }
            anterior = h;
            q = finDePalabra + 1;
        }
    }
    if (!ultimo || *ultimo >= prompts.lineas.size()) {
        return std::nullopt;
    }
    auto archivo = archivos::abrirRegular(history);
    if (!archivo) {
        return std::nullopt;
    }
    return leerPromptEn(archivo->get(), prompts.lineas[*ultimo], idPlegado);
}

std::optional<std::string> leerPromptEn(int fd, std::uint64_t desde, std::string_view idPlegado) {
    std::string linea;
    auto posicion = static_cast<off_t>(desde);
    // Most lines are short: a first read of a page, then larger ones.
    std::size_t leer = 4096;
    for (;;) {
        const std::size_t antes = linea.size();
        linea.resize(antes + leer);
        auto n = archivos::leerCompletoEn(fd, linea.data() + antes, leer, posicion);
        if (!n) {
            return std::nullopt;
        }
        linea.resize(antes + *n);
        if (const auto lf = linea.find('\n', antes); lf != std::string::npos) {
            linea.resize(lf);
            break;
        }
        if (*n < leer) {
            break;
        }
        if (linea.size() > lineaMaxima) {
            return std::nullopt;
        }
        posicion += static_cast<off_t>(*n);
        leer = bloque;
    }
    static constexpr std::array<json::Pedido, 2> pedidos{{
        {"display", json::Clase::texto},
        {"sessionId", json::Clase::texto},
    }};
    json::Decodificador decodificador;
    auto valores = decodificador.leer(linea, false, pedidos);
    if (!valores ||
        texto::Plegador().plegar(std::get<std::string_view>((*valores)[1])) != idPlegado) {
        return std::nullopt;
    }
    return std::string(std::get<std::string_view>((*valores)[0]));
}

std::vector<HalladoEnPrompts>
PromptsCrudos::buscarEnSesiones(std::span<const std::string_view> sessionIds,
                                std::span<const std::uint64_t> cuales,
                                std::span<const std::string* const> ultimos,
                                std::span<const detalle::Aguja> agujas, unsigned hilos) const {
    std::vector<HalladoEnPrompts> r(sessionIds.size());
    hilos = std::max(1u, hilos);
    const std::size_t piezas = (sessionIds.size() + porPieza - 1) / porPieza;
    std::vector<std::string> claves(hilos);
    std::vector<std::string> desescapados(hilos);
    const auto porPiezas = [&](auto&& f) {
        detalle::enParalelo(piezas, hilos, [&](std::size_t pieza, unsigned hilo) {
            const std::size_t fin = std::min(sessionIds.size(), (pieza + 1) * porPieza);
            for (std::size_t i = pieza * porPieza; i < fin; ++i) {
                if (cuales[i] != 0) {
                    f(i, hilo);
                }
            }
        });
    };
    if (guardados_) {
        // Every session looked up first, its words fetched while the next
        // are looked up, then all searched: each lookup is a few reads far
        // apart, and they need not wait for one another.
        std::vector<const PromptsDeSesion*> de(sessionIds.size(), nullptr);
        detalle::enParalelo(piezas, hilos, [&](std::size_t pieza, unsigned hilo) {
            const std::size_t fin = std::min(sessionIds.size(), (pieza + 1) * porPieza);
            for (std::size_t i = pieza * porPieza; i < fin; ++i) {
                if (cuales[i] == 0) {
                    continue;
                }
                claves[hilo].assign(sessionIds[i]);
                if (const auto it = guardados_->porSesion.find(claves[hilo]);
                    it != guardados_->porSesion.end()) {
                    de[i] = &it->second->plegados;
                    __builtin_prefetch(de[i]->palabras.data());
                }
            }
        });
        porPiezas([&](std::size_t i, unsigned) {
            if (de[i] == nullptr) {
                return;
            }
            // As leerPromptCoincidente ranks them: the latest use among the
            // words that hold one of the query's.
            const PromptsDeSesion& p = *de[i];
            const char* base = p.palabras.data();
            const char* fin = base + p.palabras.size();
            std::optional<std::uint32_t> ultimo;
            for (std::uint64_t resto = cuales[i]; resto != 0; resto &= resto - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(resto));
                const char* q = base;
                const char* anterior = base;
                std::size_t indice = 0;
                while (const char* h = detalle::buscarAguja(q, fin, agujas[k])) {
                    r[i].palabras |= std::uint64_t{1} << k;
                    indice += static_cast<std::size_t>(std::count(anterior, h, '\n'));
                    if (indice < p.ultimoUso.size()) {
                        ultimo = std::max(ultimo.value_or(0), p.ultimoUso[indice]);
                    }
                    const char* finDePalabra = static_cast<const char*>(
                        std::memchr(h, '\n', static_cast<std::size_t>(fin - h)));
                    if (finDePalabra == nullptr) {
                        break;
                    }
                    anterior = h;
                    q = finDePalabra + 1;
                }
            }
            if (ultimo && *ultimo < p.lineas.size()) {
                r[i].linea = p.lineas[*ultimo];
            }
        });
        return r;
    }
    if (porSesion_.empty()) {
        return r;
    }
    // Each prompt by one number: its run's first, plus its place in the run.
    std::vector<std::size_t> primero(trozos_.size() + 1, 0);
    for (std::size_t k = 0; k < trozos_.size(); ++k) {
        primero[k + 1] = primero[k] + trozos_[k].prompts_.size();
    }
    // The words each prompt is searched for: those of the sessions it belongs to.
    std::vector<std::uint64_t> buscadas(primero.back(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> rangos(sessionIds.size(), {0, 0});
    porPiezas([&](std::size_t i, unsigned hilo) {
        claves[hilo].assign(sessionIds[i]);
        const auto it = porSesion_.find(claves[hilo]);
        if (it == porSesion_.end()) {
            return;
        }
        const auto [desde, hasta] = it->second;
        rangos[i] = it->second;
        const auto prompt = [&](std::size_t j) -> const PromptsDeTrozo::Prompt& {
            return trozos_[orden_[j].trozo].prompts_[orden_[j].prompt];
        };
        // The latest prompt is most often the last prompt its own texts
        // hold, which lacks every word sought: byte for byte the same
        // text, it is not folded again.
        std::size_t ultimo = hasta;
        if (ultimos[i] != nullptr) {
            ultimo = desde;
            for (std::size_t j = desde + 1; j < hasta; ++j) {
                if (prompt(j).t >= prompt(ultimo).t) {
                    ultimo = j;
                }
            }
            const PromptsDeTrozo::Prompt& p = prompt(ultimo);
            if (trozos_[orden_[ultimo].trozo].texto(p, desescapados[hilo]) != *ultimos[i]) {
                ultimo = hasta;
            }
        }
        for (std::size_t j = desde; j < hasta; ++j) {
            // Two listed sessions may share an id, and so its prompts.
            if (j != ultimo) {
                std::atomic_ref(buscadas[primero[orden_[j].trozo] + orden_[j].prompt])
                    .fetch_or(cuales[i], std::memory_order_relaxed);
            }
        }
    });
    // The prompts searched in file order, each run front to back: their
    // texts are read in the order they lie in memory. Each is folded whole:
    // no query word holds white space, and white space folds to white space
    // only, so a word occurs in the folded prompt exactly when it occurs in
    // one of its folded words.
    std::vector<std::uint64_t> halladas(primero.back(), 0);
    const bool turca = texto::Plegador::reglaTurcaDelEntorno();
    struct Plegado {
        explicit Plegado(bool turca) : plegador(turca) {}
        detalle::PlegadorConMemoria plegador;
        std::string texto;
        std::string desescapado;
    };
    std::vector<std::optional<Plegado>> plegados(hilos);
    detalle::enParalelo(trozos_.size(), hilos, [&](std::size_t k, unsigned hilo) {
        if (!plegados[hilo]) {
            plegados[hilo].emplace(turca);
        }
        Plegado& w = *plegados[hilo];
        const PromptsDeTrozo& t = trozos_[k];
        for (std::size_t j = 0; j < t.prompts_.size(); ++j) {
            const std::uint64_t m = buscadas[primero[k] + j];
            if (m == 0) {
                continue;
            }
            w.texto.clear();
            w.plegador.anadirPlegado(t.texto(t.prompts_[j], w.desescapado), w.texto);
            const char* base = w.texto.data();
            const char* fin = base + w.texto.size();
            std::uint64_t h = 0;
            for (std::uint64_t resto = m; resto != 0; resto &= resto - 1) {
                const auto b = static_cast<std::size_t>(std::countr_zero(resto));
                if (detalle::buscarAguja(base, fin, agujas[b]) != nullptr) {
                    h |= std::uint64_t{1} << b;
                }
            }
            halladas[primero[k] + j] = h;
        }
    });
    // Each session's words, and its latest prompt holding one, ranked as
    // plegarSesion ranks them: by time, then by place in the file.
    porPiezas([&](std::size_t i, unsigned) {
        std::optional<std::pair<std::int64_t, std::size_t>> ultimo;
        for (std::size_t j = rangos[i].first; j < rangos[i].second; ++j) {
            const Donde d = orden_[j];
            const std::uint64_t m = halladas[primero[d.trozo] + d.prompt] & cuales[i];
            if (m == 0) {
                continue;
            }
            r[i].palabras |= m;
            const PromptsDeTrozo::Prompt& p = trozos_[d.trozo].prompts_[d.prompt];
            if (const std::pair clave{p.t, j}; !ultimo || *ultimo < clave) {
                ultimo = clave;
                r[i].linea = p.linea;
            }
        }
    });
    return r;
}

} // namespace tessary
