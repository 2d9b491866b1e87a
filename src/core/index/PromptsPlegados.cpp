#include "core/index/PromptsPlegados.hpp"

#include "core/index/Aguja.hpp"
#include "core/index/Paralelo.hpp"
#include "core/json/Json.hpp"
#include "core/platform/Archivos.hpp"
#include "core/text/Blancos.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>

namespace tessary {

namespace {

// A line read back longer than this is not the prompt's (the fold never decodes one).
constexpr std::size_t lineaMaxima = std::size_t{64} << 20;
constexpr std::size_t bloque = 65536;

bool esAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool blancoAscii(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Calls f(word) for each piece of `texto` between White_Space characters.
template <typename F>
void porPalabra(std::string_view texto, F&& f) {
    if (!esAscii(texto)) {
        for (std::string_view w : texto::dividirEnBlancos(texto)) {
            f(w);
        }
        return;
    }
    std::size_t i = 0;
    while (i < texto.size()) {
        while (i < texto.size() && blancoAscii(texto[i])) {
            ++i;
        }
        const std::size_t desde = i;
        while (i < texto.size() && !blancoAscii(texto[i])) {
            ++i;
        }
        if (i > desde) {
            f(texto.substr(desde, i - desde));
        }
    }
}

// The distinct words of one session, with the latest prompt of each: open
// addressing over the words already written out, reused session after session.
class Palabras {
public:
    void empezar(std::size_t esperadas) {
        salida_.clear();
        desde_.clear();
        ultimo_.clear();
        std::size_t n = 64;
        while (n < 2 * esperadas) {
            n *= 2;
        }
        ranuras_.assign(n, 0);
    }

    void anadir(std::string_view w, std::uint32_t prompt) {
        if ((desde_.size() + 1) * 2 > ranuras_.size()) {
            crecer();
        }
        const std::size_t h = std::hash<std::string_view>{}(w);
        const std::size_t mascara = ranuras_.size() - 1;
        for (std::size_t i = h & mascara;; i = (i + 1) & mascara) {
            const std::uint32_t r = ranuras_[i];
            if (r == 0) {
                ranuras_[i] = static_cast<std::uint32_t>(desde_.size() + 1);
                desde_.push_back(salida_.size());
                salida_.append(w);
                salida_ += '\n';
                ultimo_.push_back(prompt);
                return;
            }
            if (palabra(r - 1) == w) {
                ultimo_[r - 1] = std::max(ultimo_[r - 1], prompt);
                return;
            }
        }
    }

    void entregar(PromptsDeSesion& s) {
        s.palabras.assign(salida_);
        s.ultimoUso.assign(ultimo_.begin(), ultimo_.end());
    }

private:
    std::string_view palabra(std::size_t k) const {
        const std::size_t fin = k + 1 < desde_.size() ? desde_[k + 1] : salida_.size();
        return std::string_view(salida_).substr(desde_[k], fin - desde_[k] - 1);
    }

    void crecer() {
        ranuras_.assign(ranuras_.size() * 2, 0);
        const std::size_t mascara = ranuras_.size() - 1;
        for (std::size_t k = 0; k < desde_.size(); ++k) {
            std::size_t i = std::hash<std::string_view>{}(palabra(k)) & mascara;
            while (ranuras_[i] != 0) {
                i = (i + 1) & mascara;
            }
            ranuras_[i] = static_cast<std::uint32_t>(k + 1);
        }
    }

    std::string salida_;
    std::vector<std::size_t> desde_;
    std::vector<std::uint32_t> ultimo_;
    std::vector<std::uint32_t> ranuras_;
};

} // namespace

void PromptsDeTrozo::anadir(std::size_t entrada, std::string_view display,
                            std::chrono::system_clock::time_point t, std::uint64_t linea,
                            texto::Plegador& plegador) {
    plegador.plegar(display, uno_);
    prompts_.push_back(Prompt{static_cast<std::uint32_t>(entrada),
                              static_cast<std::uint32_t>(uno_.size()), texto_.size(),
                              t.time_since_epoch().count(), linea});
    texto_ += uno_;
}

void RecolectorDePrompts::unir(PromptsDeTrozo&& trozo, std::vector<std::uint32_t> entradas) {
    if (trozo.vacio()) {
        return;
    }
    trozos_.push_back(std::move(trozo));
    entradas_.push_back(std::move(entradas));
}

std::vector<PromptsDeSesion> RecolectorDePrompts::terminar(std::size_t sesiones,
                                                           unsigned hilos) && {
    // Each session's prompts in file order: (run, prompt) pairs bucketed by session.
    std::vector<std::size_t> inicio(sesiones + 1, 0);
    for (std::size_t k = 0; k < trozos_.size(); ++k) {
        for (const auto& p : trozos_[k].prompts_) {
            ++inicio[entradas_[k][p.entrada] + 1];
        }
    }
    std::partial_sum(inicio.begin(), inicio.end(), inicio.begin());
    struct Donde {
        std::uint32_t trozo;
        std::uint32_t prompt;
    };
    std::vector<Donde> orden(inicio.back());
    {
        std::vector<std::size_t> siguiente(inicio.begin(), inicio.end() - 1);
        for (std::size_t k = 0; k < trozos_.size(); ++k) {
            const auto& ps = trozos_[k].prompts_;
            for (std::size_t j = 0; j < ps.size(); ++j) {
                orden[siguiente[entradas_[k][ps[j].entrada]]++] =
                    Donde{static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(j)};
            }
        }
    }
    std::vector<PromptsDeSesion> r(sesiones);
    std::vector<Palabras> palabras(std::max(1u, hilos));
    std::vector<std::vector<std::uint32_t>> rangos(palabras.size());
    detalle::enParalelo(
        sesiones, static_cast<unsigned>(palabras.size()), [&](std::size_t s, unsigned hilo) {
            const std::size_t n = inicio[s + 1] - inicio[s];
            if (n == 0) {
                return;
            }
            const Donde* d = orden.data() + inicio[s];
            const auto prompt = [&](std::size_t i) -> const PromptsDeTrozo::Prompt& {
                return trozos_[d[i].trozo].prompts_[d[i].prompt];
            };
            // Rank by time; among equal times the file's order, as the fold ranks
            // the first and last prompt.
            std::vector<std::uint32_t> porTiempo(n);
            std::iota(porTiempo.begin(), porTiempo.end(), 0u);
            std::stable_sort(
                porTiempo.begin(), porTiempo.end(),
                [&](std::uint32_t a, std::uint32_t b) { return prompt(a).t < prompt(b).t; });
            auto& rango = rangos[hilo];
            rango.resize(n);
            PromptsDeSesion& salida = r[s];
            salida.lineas.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                rango[porTiempo[k]] = static_cast<std::uint32_t>(k);
                salida.lineas[k] = prompt(porTiempo[k]).linea;
            }
            Palabras& w = palabras[hilo];
            w.empezar(n * 8);
            for (std::size_t i = 0; i < n; ++i) {
                const auto& p = prompt(i);
                const std::string_view texto =
                    std::string_view(trozos_[d[i].trozo].texto_).substr(p.desde, p.largo);
                porPalabra(texto, [&](std::string_view palabra) { w.anadir(palabra, rango[i]); });
            }
            w.entregar(salida);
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
    std::string linea;
    auto posicion = static_cast<off_t>(prompts.lineas[*ultimo]);
    for (;;) {
        const std::size_t antes = linea.size();
        linea.resize(antes + bloque);
        auto n = archivos::leerCompletoEn(archivo->get(), linea.data() + antes, bloque, posicion);
        if (!n) {
            return std::nullopt;
        }
        linea.resize(antes + *n);
        if (const auto lf = linea.find('\n', antes); lf != std::string::npos) {
            linea.resize(lf);
            break;
        }
        if (*n < bloque) {
            break;
        }
        if (linea.size() > lineaMaxima) {
            return std::nullopt;
        }
        posicion += static_cast<off_t>(*n);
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

} // namespace tessary
