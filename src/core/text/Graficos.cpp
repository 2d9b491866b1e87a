#include "core/text/Graficos.hpp"

#include "core/text/PuntoDeCodigo.hpp"

#include <utf8proc.h>

#include <algorithm>

namespace tessary::texto {

namespace {

using detalle::leerPunto;
using detalle::PuntoDeCodigo;

// Calls alCerrar(fin) with the byte offset where each cluster ends, in order,
// until it returns false. Only the stateful break is right: the stateless one
// splits emoji ZWJ sequences and pairs regional indicators wrongly.
template <class F>
void recorrerGraficos(std::string_view texto, F&& alCerrar) {
    if (texto.empty()) {
        return;
    }
    PuntoDeCodigo anterior = leerPunto(texto, 0);
    std::size_t pos = anterior.bytes;
    utf8proc_int32_t estado = 0;
    while (pos < texto.size()) {
        const PuntoDeCodigo actual = leerPunto(texto, pos);
        const bool corte =
            !anterior.valido || !actual.valido ||
            utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(anterior.valor),
                                             static_cast<utf8proc_int32_t>(actual.valor), &estado);
        if (corte) {
            // An invalid byte skips the library's calls around it; starting
            // afresh after every break keeps its state from going stale.
            estado = 0;
            if (!alCerrar(pos)) {
                return;
            }
        }
        anterior = actual;
        pos += actual.bytes;
    }
    alCerrar(texto.size());
}

// Where the code point at i ends when it is below U+0250 (ASCII and the Latin
// letters after it), or 0. No code point there joins another into one cluster
// but CR before LF: the first that can, a combining mark, is U+0300.
std::size_t finLatino(std::string_view t, std::size_t i) noexcept {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) {
        return b == '\r' ? 0 : i + 1;
    }
    if (b >= 0xC2 && b <= 0xC9 && i + 1 < t.size()) {
        const auto c = static_cast<unsigned char>(t[i + 1]);
        if ((c & 0xC0) == 0x80 && (b < 0xC9 || c <= 0x8F)) {
            return i + 2;
        }
    }
    return 0;
}

} // namespace

std::size_t contarGraficos(std::string_view texto) noexcept {
    std::size_t cuenta = 0;
    recorrerGraficos(texto, [&](std::size_t) {
        ++cuenta;
        return true;
    });
    return cuenta;
}

std::optional<std::size_t> finDeGraficos(std::string_view texto, std::size_t n) noexcept {
    if (n == 0) {
        return texto.empty() ? std::nullopt : std::optional<std::size_t>(0);
    }
    // Latin text, the common case, is one cluster per code point: counted
    // without the grapheme rules, as long as it lasts past the n-th.
    for (std::size_t pos = 0, cuenta = 0; pos < texto.size();) {
        const std::size_t fin = finLatino(texto, pos);
        if (fin == 0) {
            break;
        }
        if (++cuenta == n) {
            if (fin == texto.size()) {
                return std::nullopt;
            }
            if (finLatino(texto, fin) != 0) {
                return fin;
            }
            break;
        }
        pos = fin;
        if (pos == texto.size()) {
            return std::nullopt;
        }
    }
    std::optional<std::size_t> resultado;
    std::size_t cuenta = 0;
    recorrerGraficos(texto, [&](std::size_t fin) {
        if (++cuenta < n) {
            return true;
        }
        if (fin < texto.size()) {
            resultado = fin;
        }
        return false;
    });
    return resultado;
}

std::string truncarGraficos(std::string_view texto, std::size_t n) {
    std::string r;
    std::size_t desde = 0;
    std::size_t cuenta = 0;
    bool mas = false;
    recorrerGraficos(texto, [&](std::size_t fin) {
        if (cuenta == n) {
            mas = true;
            return false;
        }
        // A cluster may join any number of marks; past the cap the rest of it
        // is dropped, so that a text cut to n clusters stays small.
        std::size_t hasta = desde;
        for (std::size_t puntos = 0; hasta < fin && puntos < puntosPorGrafico; ++puntos) {
            hasta += leerPunto(texto, hasta).bytes;
        }
        r.append(texto, desde, hasta - desde);
        desde = fin;
        ++cuenta;
        return true;
    });
    if (mas) {
        r += "\u2026";
    }
    return r;
}

std::string limitarMarcas(std::string_view texto, std::size_t maximo) {
    std::string r;
    r.reserve(texto.size());
    std::size_t desde = 0;
    recorrerGraficos(texto, [&](std::size_t fin) {
        std::size_t marcas = 0;
        for (std::size_t pos = desde; pos < fin;) {
            const PuntoDeCodigo p = leerPunto(texto, pos);
            bool esMarca = false;
            if (p.valido) {
                const auto categoria = utf8proc_category(static_cast<utf8proc_int32_t>(p.valor));
                esMarca = categoria == UTF8PROC_CATEGORY_MN || categoria == UTF8PROC_CATEGORY_MC ||
                          categoria == UTF8PROC_CATEGORY_ME;
            }
            if (!esMarca || ++marcas <= maximo) {
                r.append(texto, pos, p.bytes);
            }
            pos += p.bytes;
        }
        desde = fin;
        return true;
    });
    return r;
}

namespace {

std::size_t columnasDeGrafico(std::string_view grafico) noexcept {
    std::size_t ancho = 0;
    for (std::size_t pos = 0; pos < grafico.size();) {
        const PuntoDeCodigo p = leerPunto(grafico, pos);
        pos += p.bytes;
        if (!p.valido) {
            ancho = std::max<std::size_t>(ancho, 1);
            continue;
        }
        // An emoji presentation selector makes the cluster wide.
        const int w =
            p.valor == 0xFE0F ? 2 : utf8proc_charwidth(static_cast<utf8proc_int32_t>(p.valor));
        ancho = std::max<std::size_t>(ancho, w > 0 ? static_cast<std::size_t>(w) : 0);
    }
    return ancho;
}

} // namespace

std::size_t columnas(std::string_view texto) noexcept {
    std::size_t total = 0;
    std::size_t inicio = 0;
    recorrerGraficos(texto, [&](std::size_t fin) {
        total += columnasDeGrafico(texto.substr(inicio, fin - inicio));
        inicio = fin;
        return true;
    });
    return total;
}

std::string cortarAColumnas(std::string_view texto, std::size_t ancho) {
    if (columnas(texto) <= ancho) {
        return std::string(texto);
    }
    if (ancho == 0) {
        return {};
    }
    std::size_t usadas = 0;
    std::size_t inicio = 0;
    std::size_t corte = 0;
    recorrerGraficos(texto, [&](std::size_t fin) {
        usadas += columnasDeGrafico(texto.substr(inicio, fin - inicio));
        if (usadas > ancho - 1) {
            return false;
        }
        corte = fin;
        inicio = fin;
        return true;
    });
    std::string r(texto.substr(0, corte));
    r += "\u2026";
    return r;
}

} // namespace tessary::texto
