#include "Linea.hpp"

#include "core/text/Graficos.hpp"

#include <algorithm>

namespace tessary::cli {

namespace {

// A title keeps this many columns while the count goes; then it and the
// directory give way together, down to these least widths.
constexpr std::size_t tituloMinimo = 16;
constexpr std::size_t tituloMenor = 8;
constexpr std::size_t directorioMinimo = 12;
constexpr std::string_view separacion = "  ";

std::string pintar(const Pieza& p, bool colores) {
    if (!colores || p.color.empty()) {
        return p.texto;
    }
    return p.color + p.texto + "\x1b[0m";
}

} // namespace

std::string cortarPorDelante(const std::string& texto, std::size_t ancho) {
    if (texto::columnas(texto) <= ancho) {
        return texto;
    }
    if (ancho == 0) {
        return {};
    }
    for (std::size_t n = 1;; ++n) {
        const auto desde = texto::finDeGraficos(texto, n);
        if (!desde) {
            return "\u2026";
        }
        std::string_view resto = std::string_view(texto).substr(*desde);
        if (texto::columnas(resto) <= ancho - 1) {
            return "\u2026" + std::string(resto);
        }
    }
}

std::string envolver(std::string_view texto, std::optional<std::size_t> ancho) {
    if (!ancho) {
        return std::string(texto);
    }
    constexpr std::string_view sangria = "  ";
    std::string r;
    while (!texto.empty()) {
        const std::size_t finDeLinea = texto.find('\n');
        std::string_view linea = texto.substr(0, finDeLinea);
        texto.remove_prefix(finDeLinea == std::string_view::npos ? texto.size() : finDeLinea + 1);
        // The line's own indentation is kept, and deepened on its continuations.
        const std::size_t propia = std::min(linea.find_first_not_of(' '), linea.size());
        r.append(propia, ' ');
        linea.remove_prefix(propia);
        std::size_t usadas = propia;
        std::size_t separacionPendiente = 0;
        bool conPalabra = false;
        while (!linea.empty()) {
            // A word and the blanks after it; the blanks go where the line breaks.
            const std::size_t blanco = std::min(linea.find(' '), linea.size());
            const std::string_view palabra = linea.substr(0, blanco);
            linea.remove_prefix(blanco);
            const std::size_t siguiente = std::min(linea.find_first_not_of(' '), linea.size());
            const std::size_t w = texto::columnas(palabra);
            if (conPalabra && usadas + separacionPendiente + w > *ancho) {
                r += '\n';
                r.append(propia + sangria.size(), ' ');
                usadas = propia + sangria.size();
            } else {
                r.append(separacionPendiente, ' ');
                usadas += separacionPendiente;
            }
            r += palabra;
            usadas += w;
            conPalabra = true;
            separacionPendiente = siguiente;
            linea.remove_prefix(siguiente);
        }
        if (finDeLinea != std::string_view::npos) {
            r += '\n';
        }
    }
    return r;
}

std::string componerLinea(const PartesDeLinea& partes, std::optional<std::size_t> ancho,
                          bool colores) {
    Pieza titulo = partes.titulo;
    Pieza directorio = partes.directorio;
    std::optional<Pieza> cola = partes.cola;

    std::size_t cabeza = 0;
    for (const Pieza& p : partes.cabeza) {
        cabeza += texto::columnas(p.texto) + 1;
    }
    const std::size_t t = texto::columnas(titulo.texto);
    const std::size_t d = texto::columnas(directorio.texto);
    const std::size_t c = cola ? texto::columnas(cola->texto) + separacion.size() : 0;
    bool cabe = true;
    if (ancho && cabeza + 1 + t + separacion.size() + d + c > *ancho) {
        // Room for the title, the directory and the count after the head
        // and the separation before the directory.
        const std::size_t hay =
            *ancho > cabeza + 1 + separacion.size() ? *ancho - cabeza - 1 - separacion.size() : 0;
        const std::size_t minimo = std::min(t, tituloMinimo);
        const std::size_t menor = std::min(t, tituloMenor);
        const std::size_t directorioMenor = std::min(d, directorioMinimo);
        if (hay >= minimo + d + c) {
            titulo.texto = texto::cortarAColumnas(titulo.texto, hay - d - c);
        } else if (hay >= minimo + d) {
            cola.reset();
            titulo.texto = texto::cortarAColumnas(titulo.texto, hay - d);
        } else if (hay >= menor + directorioMenor) {
            // Both give way: the title down to its least, the directory from its start.
            // With room for two least titles the title keeps half of it, so that a
            // deep directory does not take a wide terminal's line from the title.
            cola.reset();
            const std::size_t mitad = hay / 2 >= tituloMinimo ? std::min(t, hay / 2) : 0;
            const std::size_t paraTitulo =
                std::min(hay - directorioMenor, std::max({menor, hay > d ? hay - d : 0, mitad}));
            titulo.texto = texto::cortarAColumnas(titulo.texto, paraTitulo);
            directorio.texto = cortarPorDelante(directorio.texto, hay - paraTitulo);
        } else {
            cabe = false;
        }
    }

    std::string linea;
    std::string plana;
    for (const Pieza& p : partes.cabeza) {
        linea += pintar(p, colores);
        linea += ' ';
        plana += p.texto;
        plana += ' ';
    }
    linea += ' ';
    plana += ' ';
    linea += pintar(titulo, colores);
    plana += titulo.texto;
    linea += separacion;
    plana += separacion;
    linea += pintar(directorio, colores);
    plana += directorio.texto;
    if (cola) {
        linea += separacion;
        linea += pintar(*cola, colores);
    }
    // Narrower than any useful line: the plain text, cut.
    return cabe ? linea : texto::cortarAColumnas(plana, *ancho);
}

} // namespace tessary::cli
