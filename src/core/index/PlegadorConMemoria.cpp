#include "core/index/PlegadorConMemoria.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tessary::detalle {

namespace {

// Longer words (a paragraph of Chinese, say) seldom come again: folded run
// by run, not kept.
constexpr std::size_t tramoGuardado = 64;
// What is remembered stays small enough to sit in the CPU's cache; past it,
// it starts over.
constexpr std::size_t ranurasMaximas = std::size_t{1} << 15;
constexpr std::size_t bytesMaximos = std::size_t{1} << 20;

// A run of at most tramoGuardado bytes, hashed without a call: runs are a
// few bytes long, and one is hashed at every accented word.
std::uint64_t hashDeTramo(const char* p, std::size_t n) {
    const auto mezclar = [](std::uint64_t h) {
        h *= 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    };
    std::uint64_t h = mezclar(n + 0x632BE59BD9B4E019ull);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        h = mezclar(h ^ v);
    }
    if (i < n) {
        std::uint64_t v = 0;
        if (n >= 8) {
            std::memcpy(&v, p + n - 8, 8);
        } else if (n >= 4) {
            std::uint32_t a;
            std::uint32_t b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            v = (std::uint64_t{a} << 32) | b;
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                v = (v << 8) | static_cast<unsigned char>(p[k]);
            }
        }
        h = mezclar(h ^ v);
    }
    return h;
}

constexpr std::uint64_t unos = 0x0101010101010101ull;
constexpr std::uint64_t altos = 0x8080808080808080ull;

std::uint64_t cargar(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void guardar(char* p, std::uint64_t v) {
    std::memcpy(p, &v, 8);
}

// Whether n bytes at a and b are the same; short ones without a call.
bool iguales(const char* a, const char* b, std::size_t n) {
    const auto cargar = [](const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    if (n >= 8 && n <= 16) {
        return cargar(a) == cargar(b) && cargar(a + n - 8) == cargar(b + n - 8);
    }
    return std::memcmp(a, b, n) == 0;
}

} // namespace

PlegadorConMemoria::PlegadorConMemoria(bool reglaTurca) : plegador_(reglaTurca), ranuras_(1024) {}

std::string_view PlegadorConMemoria::plegarTramo(std::string_view tramo) {
    if (tramo.size() > tramoGuardado) {
        plegador_.plegar(tramo, uno_);
        return uno_;
    }
    const std::uint64_t h = hashDeTramo(tramo.data(), tramo.size());
    std::size_t mascara = ranuras_.size() - 1;
    std::size_t i = h & mascara;
    for (;; i = (i + 1) & mascara) {
        const Ranura& r = ranuras_[i];
        if (!r.usada) {
            break;
        }
        if (r.hash == h && r.largo == tramo.size() &&
            iguales(guardado_.data() + r.desde, tramo.data(), tramo.size())) {
            return std::string_view(guardado_).substr(r.desde + r.largo, r.largoPlegado);
        }
    }
    plegador_.plegar(tramo, uno_);
    if (guardado_.size() + tramo.size() + uno_.size() > bytesMaximos ||
        (usadas_ + 1) * 2 > ranurasMaximas) {
        // Starts over rather than grow without end.
        guardado_.clear();
        ranuras_.assign(ranuras_.size(), Ranura{});
        usadas_ = 0;
        i = h & mascara;
    } else if ((usadas_ + 1) * 2 > ranuras_.size()) {
        std::vector<Ranura> viejas(ranuras_.size() * 2);
        viejas.swap(ranuras_);
        mascara = ranuras_.size() - 1;
        for (const Ranura& r : viejas) {
            if (r.usada) {
                std::size_t j = r.hash & mascara;
                while (ranuras_[j].usada) {
                    j = (j + 1) & mascara;
                }
                ranuras_[j] = r;
            }
        }
        i = h & mascara;
        while (ranuras_[i].usada) {
            i = (i + 1) & mascara;
        }
    }
    ranuras_[i] = Ranura{h, static_cast<std::uint32_t>(guardado_.size()),
                         static_cast<std::uint32_t>(tramo.size()),
                         static_cast<std::uint32_t>(uno_.size()), true};
    ++usadas_;
    guardado_ += tramo;
    guardado_ += uno_;
    return uno_;
}

void PlegadorConMemoria::anadirPlegado(std::string_view texto, std::string& salida) {
    const bool turca = plegador_.reglaTurca();
    const auto general = [turca](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || (turca && c == 'I');
    };
    // Per byte of v, its top bit: taking the general path; at most ' '. Both
    // exact for every byte: no carry crosses from one byte into the next.
    const auto generales = [turca](std::uint64_t v) {
        std::uint64_t g = v & altos;
        if (turca) {
            const std::uint64_t x = v ^ (unos * 'I');
            g |= ~(((x & ~altos) + ~altos) | x) & altos;
        }
        return g;
    };
    const auto blancos = [](std::uint64_t v) {
        return ~((v & ~altos) + unos * (0x80 - 0x21)) & ~v & altos;
    };
    // Room for the text as it stands, and for eight bytes stored at once:
    // folded ASCII is as long; a word's fold may be longer, and then the
    // room grows.
    const std::size_t antes = salida.size();
    std::size_t hasta = antes + texto.size() + 8;
    salida.resize(hasta);
    char* o = salida.data() + antes;
    const char* p = texto.data();
    const char* const fin = p + texto.size();
    // From here the output is the input lowered byte for byte.
    const char* asciiDesde = p;
    const auto escribir = [&](std::string_view plegado, const char* resto) {
        const auto escrito = static_cast<std::size_t>(o - salida.data());
        const std::size_t falta =
            escrito + plegado.size() + static_cast<std::size_t>(fin - resto) + 8;
        if (falta > hasta) {
            hasta = std::max(falta, hasta + hasta / 2);
            salida.resize(hasta);
        }
        o = salida.data() + escrito;
        std::memcpy(o, plegado.data(), plegado.size());
        o += plegado.size();
    };
    for (;;) {
        // ASCII, lowered eight bytes at a time: 0x20 added to each of A-Z.
        const char* otro = fin; // the next byte for the general path
        while (fin - p >= 8) {
            const std::uint64_t v = cargar(p);
            const std::uint64_t bajos = v & ~altos;
            const std::uint64_t az =
                ((bajos + unos * (0x80 - 'A')) ^ (bajos + unos * (0x80 - 'Z' - 1))) & ~v & altos;
            guardar(o, v | (az >> 2));
            if (const std::uint64_t g = generales(v); g != 0) {
                const auto j = static_cast<std::size_t>(std::countr_zero(g) / 8);
                otro = p + j;
                o += j;
                p = otro;
                break;
            }
            p += 8;
            o += 8;
        }
        if (otro == fin) {
            while (p < fin && !general(*p)) {
                const char c = *p++;
                *o++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
            if (p == fin) {
                break;
            }
            otro = p;
        }
        // The whole word around it, between ASCII spaces or controls, is
        // what is remembered: a word repeats more often than any of its runs.
        const char* palabra = otro;
        for (;;) {
            if (palabra - asciiDesde >= 8) {
                if (const std::uint64_t b = blancos(cargar(palabra - 8)); b != 0) {
                    palabra -= 8 - static_cast<std::size_t>((63 - std::countl_zero(b)) / 8) - 1;
                    break;
                }
                palabra -= 8;
                continue;
            }
            while (palabra > asciiDesde && static_cast<unsigned char>(palabra[-1]) > ' ') {
                --palabra;
            }
            break;
        }
        o -= otro - palabra;
        const char* finDePalabra = otro + 1;
        for (;;) {
            if (fin - finDePalabra >= 8) {
                if (const std::uint64_t b = blancos(cargar(finDePalabra)); b != 0) {
                    finDePalabra += std::countr_zero(b) / 8;
                    break;
                }
                finDePalabra += 8;
                continue;
            }
            while (finDePalabra<fin&& static_cast<unsigned char>(*finDePalabra)> ' ') {
                ++finDePalabra;
            }
            break;
        }
        if (static_cast<std::size_t>(finDePalabra - palabra) <= tramoGuardado) {
            escribir(plegarTramo({palabra, static_cast<std::size_t>(finDePalabra - palabra)}),
                     finDePalabra);
        } else {
            // A long word, run by run: only the runs between ASCII bytes
            // take the general path.
            for (const char* q = palabra; q < finDePalabra;) {
                while (q < finDePalabra && !general(*q)) {
                    const char c = *q++;
                    *o++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                }
                const char* tramo = q;
                while (q < finDePalabra && general(*q)) {
                    ++q;
                }
                if (q > tramo) {
                    escribir(plegarTramo({tramo, static_cast<std::size_t>(q - tramo)}), q);
                }
            }
        }
        p = asciiDesde = finDePalabra;
    }
    salida.resize(static_cast<std::size_t>(o - salida.data()));
}

} // namespace tessary::detalle
