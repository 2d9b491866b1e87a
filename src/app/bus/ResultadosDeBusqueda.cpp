/*
 * Picks and describes the sessions shown by the desktop searches. buscar lets the model do the
 * matching, then splits its hits by whether the title alone holds every word, and puts that group
 * first.
 */
#include "app/bus/ResultadosDeBusqueda.hpp"

#include "app/Espera.hpp"
#include "app/panel/ModeloDeLista.hpp"
#include "core/platform/Hogar.hpp"
#include "core/text/Plegado.hpp"

namespace tessary::app {

std::vector<const Session*> ResultadosDeBusqueda::buscar(const QStringList& palabras) const {
    std::string consulta;
    for (const QString& p : palabras) {
        consulta += p.toStdString();
        consulta += ' ';
    }
    const auto pliegues = palabrasDeConsulta(consulta);
    if (pliegues.empty()) {
        return {};
    }
    // The pointers returned point into this list, so callers must use them before the model
    // changes it.
    const auto& sesiones = modelo_.resultado().sesiones;
    std::vector<const Session*> enElTitulo;
    std::vector<const Session*> otras;
    texto::Plegador plegador;
    std::string titulo;
    for (const std::size_t i : modelo_.buscar(consulta)) {
        const Session& s = sesiones[i];
        plegador.plegar(s.titulo, titulo);
        const bool todas = std::all_of(pliegues.begin(), pliegues.end(), [&](const std::string& p) {
            return titulo.find(p) != std::string::npos;
        });
        (todas ? enElTitulo : otras).push_back(&s);
        // Only title matches can end the loop early, since one found later still goes before the
        // others. Two title matches and seven others make nine, cut to the two and the first three
        // others.
        if (enElTitulo.size() == maximo) {
            break;
        }
    }
    enElTitulo.insert(enElTitulo.end(), otras.begin(), otras.end());
    if (enElTitulo.size() > maximo) {
        enElTitulo.resize(maximo);
    }
    return enElTitulo;
}

QString ResultadosDeBusqueda::nombre(const Session& s) {
    return tituloCorto(s, 80);
}

QString ResultadosDeBusqueda::descripcion(const Session& s) const {
    // Read once, on the first call, and kept for the life of the process.
    static const std::string home = directorioPersonal();
    return lineaDeRuta(s, modelo_.idioma().textos(), home);
}

} // namespace tessary::app
