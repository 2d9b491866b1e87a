#pragma once
// Whether an application is present, by bundle identifier. The standard lookup
// asks the macOS workspace (and finds nothing where there is none); tests put
// their own lookup in its place.

#include <functional>
#include <string_view>
#include <utility>

namespace tessary {

struct AplicacionesInstaladas {
    using Consulta = std::function<bool(std::string_view identificador)>;

    // Asks the lookup in use on every call; nothing is cached.
    static bool hay(std::string_view identificador);

    // Puts `consulta` in place of the lookup (an empty one restores the
    // standard lookup) and returns the one it replaced.
    static Consulta reemplazar(Consulta consulta);

    AplicacionesInstaladas() = delete;
};

// Keeps a lookup in place for its lifetime, then restores the previous one.
class ConsultaDeAplicaciones {
public:
    explicit ConsultaDeAplicaciones(AplicacionesInstaladas::Consulta consulta)
        : anterior_(AplicacionesInstaladas::reemplazar(std::move(consulta))) {}
    ~ConsultaDeAplicaciones() { AplicacionesInstaladas::reemplazar(std::move(anterior_)); }
    ConsultaDeAplicaciones(const ConsultaDeAplicaciones&) = delete;
    ConsultaDeAplicaciones& operator=(const ConsultaDeAplicaciones&) = delete;

private:
    AplicacionesInstaladas::Consulta anterior_;
};

} // namespace tessary
