#include "core/text/Plegado.hpp"

#include "core/text/PuntoDeCodigo.hpp"

#include <utf8proc.h>

#include <cstdlib>
#include <type_traits>

namespace tessary::texto {

namespace {

static_assert(std::is_same_v<utf8proc_int32_t, std::int32_t>);

constexpr auto opciones =
    static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK);
constexpr std::int32_t reemplazo = 0xFFFD;
constexpr std::int32_t puntoArriba = 0x0307;
constexpr std::int32_t iMayusculaConPunto = 0x0130;
constexpr std::int32_t iSinPunto = 0x0131;

// The library calls the custom function once per code point, in order, with
// nothing but the code point; this cursor walks the same text alongside so
// that the Turkish rule can look at what follows an 'I'.
struct Cursor {
    std::string_view texto;
    std::size_t pos = 0;
};

// 'I' followed by U+0307 (past any marks that are neither starters nor above)
// is the decomposed form of 'İ' and must fold like it.
bool antesDePuntoArriba(std::string_view texto, std::size_t pos) {
    while (pos < texto.size()) {
        const auto p = detalle::leerPunto(texto, pos);
        if (!p.valido) {
            return false;
        }
        const auto c = static_cast<utf8proc_int32_t>(p.valor);
        if (c == puntoArriba) {
            return true;
        }
        const auto clase = utf8proc_get_property(c)->combining_class;
        if (clase == 0 || clase == 230) {
            return false;
        }
        pos += p.bytes;
    }
    return false;
}

utf8proc_int32_t aplicarReglaTurca(utf8proc_int32_t c, void* datos) {
    auto& cursor = *static_cast<Cursor*>(datos);
    if (cursor.pos < cursor.texto.size()) {
        cursor.pos += detalle::leerPunto(cursor.texto, cursor.pos).bytes;
    }
    if (c == iMayusculaConPunto) {
        return 'i';
    }
    if (c == 'I') {
        return antesDePuntoArriba(cursor.texto, cursor.pos) ? 'i' : iSinPunto;
    }
    return c;
}

bool esLocaleTurco(std::string_view locale) {
    for (const std::string_view idioma : {"tr", "az"}) {
        if (locale.starts_with(idioma)) {
            // "tr_TR.UTF-8", "tr.UTF-8", "az_AZ@latin", "tr": the language
            // part, not merely the first letters of another language's code.
            const auto resto = locale.substr(idioma.size());
            if (resto.empty() || resto[0] == '_' || resto[0] == '.' || resto[0] == '@' ||
                resto[0] == '-') {
                return true;
            }
        }
    }
    return false;
}

} // namespace

Plegador::Plegador() : Plegador(reglaTurcaDelEntorno()) {}

Plegador::Plegador(bool reglaTurca) : reglaTurca_(reglaTurca) {}

bool Plegador::reglaTurcaDelEntorno() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* valor = std::getenv(variable); valor != nullptr && *valor != '\0') {
            return esLocaleTurco(valor);
        }
    }
    return false;
}

void Plegador::anadirTramoValido(std::string_view tramo) {
    for (;;) {
        // At least one entry per input byte covers most texts in one call,
        // and keeps the pointer handed to the library inside the buffer.
        if (puntos_.size() - usados_ < tramo.size()) {
            puntos_.resize(usados_ + tramo.size());
        }
        const auto disponibles = static_cast<utf8proc_ssize_t>(puntos_.size() - usados_);
        Cursor cursor{tramo};
        const auto escritos = utf8proc_decompose_custom(
            reinterpret_cast<const utf8proc_uint8_t*>(tramo.data()),
            static_cast<utf8proc_ssize_t>(tramo.size()), puntos_.data() + usados_, disponibles,
            opciones, reglaTurca_ ? aplicarReglaTurca : nullptr, reglaTurca_ ? &cursor : nullptr);
        if (escritos < 0) {
            // Only reachable on sizes far beyond any real text: the run is
            // valid UTF-8 and unassigned code points are not rejected.
            puntos_[usados_++] = reemplazo;
            return;
        }
        if (escritos <= disponibles) {
            usados_ += static_cast<std::size_t>(escritos);
            return;
        }
        puntos_.resize(usados_ + static_cast<std::size_t>(escritos));
    }
}

bool Plegador::plegarAscii(std::string_view entrada, std::string& salida) const {
    for (const char c : entrada) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    // ASCII has no marks and no decompositions: folding it is lowering A-Z,
    // with the Turkish rule's dotless i for I. Most texts are ASCII, and this
    // is many times faster than the general path.
    std::string r;
    r.reserve(entrada.size());
    for (const char c : entrada) {
        if (c == 'I' && reglaTurca_) {
            r += "\u0131";
        } else if (c >= 'A' && c <= 'Z') {
            r += static_cast<char>(c - 'A' + 'a');
        } else {
            r += c;
        }
    }
    salida = std::move(r);
    return true;
}

void Plegador::plegar(std::string_view entrada, std::string& salida) {
    if (plegarAscii(entrada, salida)) {
        return;
    }
    usados_ = 0;
    // The library rejects a whole string on the first invalid byte, so it
    // gets the valid runs and each invalid byte becomes U+FFFD here.
    std::size_t pos = 0;
    while (pos < entrada.size()) {
        std::size_t fin = pos;
        detalle::PuntoDeCodigo p{};
        while (fin < entrada.size() && (p = detalle::leerPunto(entrada, fin)).valido) {
            fin += p.bytes;
        }
        if (fin > pos) {
            anadirTramoValido(entrada.substr(pos, fin - pos));
        }
        if (fin < entrada.size()) {
            if (puntos_.size() == usados_) {
                puntos_.resize(usados_ + 1 + (entrada.size() - fin));
            }
            puntos_[usados_++] = reemplazo;
            ++fin;
        }
        pos = fin;
    }

    // entrada has been read in full: only now may salida, which it may view,
    // change.
    salida.clear();
    salida.reserve(usados_);
    for (std::size_t i = 0; i < usados_; ++i) {
        utf8proc_uint8_t bytes[4];
        const auto n = utf8proc_encode_char(puntos_[i], bytes);
        salida.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    }
}

std::string Plegador::plegar(std::string_view entrada) {
    std::string salida;
    plegar(entrada, salida);
    return salida;
}

} // namespace tessary::texto
