#include "core/index/Filtro.hpp"

#include "core/text/Blancos.hpp"
#include "core/text/Plegado.hpp"

namespace tessary {

namespace {

std::string textoDeBusqueda(const Session& s) {
    std::string t;
    t.reserve(s.titulo.size() + s.cwd.size() + (s.ultimoPrompt ? s.ultimoPrompt->size() : 0) + 2);
    t += s.titulo;
    t += ' ';
    t += s.cwd;
    t += ' ';
    if (s.ultimoPrompt) {
        t += *s.ultimoPrompt;
    }
    return t;
}

bool contieneTodas(std::string_view texto, const std::vector<std::string>& palabras) {
    for (const std::string& p : palabras) {
        if (texto.find(p) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::string> palabrasDeConsulta(std::string_view consulta) {
    texto::Plegador plegador;
    std::vector<std::string> palabras;
    for (std::string_view w : texto::dividirEnBlancos(consulta)) {
        std::string p = plegador.plegar(w);
        if (!p.empty()) {
            palabras.push_back(std::move(p));
        }
    }
    return palabras;
}

BuscadorDeSesiones::BuscadorDeSesiones(const std::vector<Session>& sesiones) {
    texto::Plegador plegador;
    textos_.reserve(sesiones.size());
    for (const Session& s : sesiones) {
        textos_.push_back(plegador.plegar(textoDeBusqueda(s)));
    }
}

std::vector<std::size_t> BuscadorDeSesiones::filtrar(std::string_view consulta) const {
    const auto palabras = palabrasDeConsulta(consulta);
    std::vector<std::size_t> r;
    for (std::size_t i = 0; i < textos_.size(); ++i) {
        if (palabras.empty() || contieneTodas(textos_[i], palabras)) {
            r.push_back(i);
        }
    }
    return r;
}

std::vector<Session> filtrar(const std::vector<Session>& sesiones, std::string_view consulta) {
    const auto palabras = palabrasDeConsulta(consulta);
    if (palabras.empty()) {
        return sesiones;
    }
    texto::Plegador plegador;
    std::vector<Session> r;
    for (const Session& s : sesiones) {
        if (contieneTodas(plegador.plegar(textoDeBusqueda(s)), palabras)) {
            r.push_back(s);
        }
    }
    return r;
}

} // namespace tessary
