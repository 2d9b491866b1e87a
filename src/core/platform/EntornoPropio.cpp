/*
 * Remembers what each overridden variable held before, and rebuilds the children's environment
 * from that record. fijarSoloParaTessary records and then sets; paraLosHijos drops the recorded
 * names from `environ` and adds the earlier values. Both hold the one mutex throughout, as buscar
 * and propias do not lock.
 */
#include "core/platform/EntornoPropio.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

extern char** environ;

namespace tessary::entorno {

namespace {

struct Propia {
    std::string nombre;
    // "NOMBRE=valor" as the user had it, kept whole for the children's
    // environment to point into; none when it was unset.
    std::optional<std::string> anterior;
};

std::mutex& cerrojo() {
    static std::mutex m;
    return m;
}

std::vector<Propia>& propias() {
    static std::vector<Propia> v;
    return v;
}

const Propia* buscar(std::string_view nombre) {
    for (const Propia& p : propias()) {
        if (p.nombre == nombre) {
            return &p;
        }
    }
    return nullptr;
}

} // namespace

void fijarSoloParaTessary(const std::string& nombre, const std::string& valor) {
    const std::lock_guard bloqueo(cerrojo());
    // Only the first call for a name records it: at a second one getenv would give our own value,
    // not the user's.
    if (buscar(nombre) == nullptr) {
        const char* antes = std::getenv(nombre.c_str());
        propias().push_back({nombre, antes ? std::optional(nombre + "=" + antes) : std::nullopt});
    }
    ::setenv(nombre.c_str(), valor.c_str(), 1);
}

std::vector<char*> paraLosHijos() {
    const std::lock_guard bloqueo(cerrojo());
    std::vector<char*> e;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string_view entrada(*v);
        if (buscar(entrada.substr(0, entrada.find('='))) == nullptr) {
            e.push_back(*v);
        }
    }
    for (Propia& p : propias()) {
        if (p.anterior) {
            e.push_back(p.anterior->data());
        }
    }
    // The null pointer marks the end of the array, as in `environ` itself.
    e.push_back(nullptr);
    return e;
}

} // namespace tessary::entorno
