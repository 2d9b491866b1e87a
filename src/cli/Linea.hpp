#pragma once
// One line of `list`, fitted to the terminal's width: the title is cut first,
// then the prompt count goes, then the directory loses its start; a line is
// never left to wrap.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::cli {

struct Pieza {
    std::string texto; // terminal-safe
    std::string color; // an SGR sequence, used only with colours
};

struct PartesDeLinea {
    std::vector<Pieza> cabeza; // never cut, one blank apart
    Pieza titulo;
    Pieza directorio;
    std::optional<Pieza> cola;
};

// The line, without its line feed; `ancho` none: as long as it is.
std::string componerLinea(const PartesDeLinea& partes, std::optional<std::size_t> ancho,
                          bool colores);

// The text when it fits in `ancho` columns; else "…" and its longest end of
// whole clusters that fits after it.
std::string cortarPorDelante(const std::string& texto, std::size_t ancho);

// Each line of `texto` broken at blanks so that it fits in `ancho` columns,
// the lines it continues on indented by two; a word longer than that keeps
// its line. None: the text unchanged.
std::string envolver(std::string_view texto, std::optional<std::size_t> ancho);

} // namespace tessary::cli
