#include "core/text/Resaltado.hpp"

#include "core/text/Plegado.hpp"

#include <algorithm>

namespace tessary::texto {

namespace {

// The length of the code point that starts at s[i]; a byte that starts none counts alone.
std::size_t largoDelPunto(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (b >= 0xF0 && b < 0xF8) {
        n = 4;
    } else if (b >= 0xE0) {
        n = 3;
    } else if (b >= 0xC0) {
        n = 2;
    }
    if (b >= 0xF8 || i + n > s.size()) {
        return 1;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return n;
}

} // namespace

std::vector<std::pair<std::size_t, std::size_t>>
tramosCoincidentes(std::string_view texto, const std::vector<std::string>& palabras) {
    std::vector<std::pair<std::size_t, std::size_t>> tramos;
    if (texto.empty() || palabras.empty()) {
        return tramos;
    }
    // Folded code point by code point, each folded byte remembering the
    // code point it came from: folding keeps no context across code points
    // that a query word could meet.
    Plegador plegador;
    std::string plegado;
    std::vector<std::size_t> origen; // per folded byte: where its code point starts
    std::string uno;
    for (std::size_t i = 0; i < texto.size();) {
        const std::size_t n = largoDelPunto(texto, i);
        plegador.plegar(texto.substr(i, n), uno);
        plegado += uno;
        origen.insert(origen.end(), uno.size(), i);
        i += n;
    }
    // Where the text's part ends that folded into a run whose last byte is
    // `ultimo`: at the next code point that folds into something, so that the
    // marks folded away after it are covered, and a letter folded into two
    // ("ß" into "ss") is covered whole.
    const auto finTras = [&](std::size_t ultimo) {
        std::size_t g = ultimo + 1;
        while (g < origen.size() && origen[g] == origen[ultimo]) {
            ++g;
        }
        return g < origen.size() ? origen[g] : texto.size();
    };
    for (const std::string& p : palabras) {
        if (p.empty()) {
            continue;
        }
        for (std::size_t f = plegado.find(p); f != std::string::npos; f = plegado.find(p, f + 1)) {
            tramos.emplace_back(origen[f], finTras(f + p.size() - 1));
        }
    }
    std::sort(tramos.begin(), tramos.end());
    std::vector<std::pair<std::size_t, std::size_t>> unidos;
    for (const auto& t : tramos) {
        if (!unidos.empty() && t.first <= unidos.back().second) {
            unidos.back().second = std::max(unidos.back().second, t.second);
        } else {
            unidos.push_back(t);
        }
    }
    return unidos;
}

} // namespace tessary::texto
