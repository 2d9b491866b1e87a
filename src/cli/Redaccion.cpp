/*
 * Rewords messages written for the panel so that they suit the command line, by swapping a known
 * ending or adding a hint; a text that does not match passes through unchanged.
 */
#include "Redaccion.hpp"

namespace tessary::cli {

namespace {

std::string cambiarFinal(std::string_view texto, std::string_view final, std::string_view nuevo) {
    // Every text ends with an empty one, so without this test an empty `final` would append
    // `nuevo` to any message.
    if (final.empty() || !texto.ends_with(final)) {
        return std::string(texto);
    }
    std::string r(texto.substr(0, texto.size() - final.size()));
    r += nuevo;
    return r;
}

// The last sentence of a text: what follows its last ". ".
std::string_view ultimaFrase(std::string_view texto) {
    // No ". " gives an empty result, which cambiarFinal takes as nothing to replace.
    const std::size_t punto = texto.rfind(". ");
    return punto == std::string_view::npos ? std::string_view{} : texto.substr(punto + 2);
}

} // namespace

std::string problemaParaLaCli(std::string_view mensaje) {
    // Matched letter by letter: if the original sentence is reworded, this replacement silently
    // stops applying.
    return cambiarFinal(mensaje, "Tessary will list it here.",
                        "`tessary-cli list` will show it then.");
}

std::string resolucionParaLaCli(std::string_view mensaje) {
    std::string r(mensaje);
    if (mensaje.starts_with("The chosen terminal (") &&
        mensaje.find(") is not installed. ") != std::string_view::npos) {
        r += " 'tessary-cli defaults write tessary.terminalElegida TERMINAL' chooses another; "
             "'tessary-cli defaults delete tessary.terminalElegida' lets Tessary choose.";
    }
    return r;
}

std::string avisoParaLaCli(std::string_view aviso, const Textos& textos, const Session& sesion) {
    // The sessionId is preferred; id() stands in when there is none.
    const std::string id = sesion.sessionId ? *sesion.sessionId : sesion.id();
    return cambiarFinal(aviso, ultimaFrase(textos.vivaSinTty), "Its id is " + id + ".");
}

} // namespace tessary::cli
