#pragma once
// Everything the settings window shows and changes: the section, the installed
// terminals, the stored choice and what resolution picks today, opening at
// login, the version, and the last failure of a settings operation.

#include "app/idioma/PreferenciaDeIdioma.hpp"
#include "app/platform/ArranqueAlIniciarSesion.hpp"
#include "core/i18n/Textos.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace tessary::app {

enum class SeccionDeAjustes { general, terminal, maquinas, acercaDe };

struct FalloDeAjustes {
    enum class Caso {
        deNucleo,            // terminal resolution failed; the core's message, shown unchanged
        terminalDesconocida, // terminal resolution failed otherwise; a description of it
        arranque,            // the login item could not be changed; the system's description
    };
    Caso caso = Caso::deNucleo;
    std::string texto;

    bool operator==(const FalloDeAjustes&) const = default;
};

// The band's text for a failure, in the language of `textos`.
std::string textoDelFallo(const FalloDeAjustes& fallo, const Textos& textos);
// The section the failure belongs to: General for the login item, else Terminal.
SeccionDeAjustes seccionDelFallo(const FalloDeAjustes& fallo);

// What the model reads from the system; the defaults (and null members) are the real ones.
struct FuentesDeAjustes {
    CatalogoDeTerminales catalogo{CatalogoDeTerminales::todas()};
    // The stored choice of terminal, read now from the preferences file.
    CatalogoDeTerminales::Consulta leerEleccion = [] {
        return CatalogoDeTerminales::eleccionGuardada();
    };
    std::shared_ptr<ArranqueAlIniciarSesion> arranque; // null: arranqueDelSistema()
    PreferenciaDeIdioma* idioma = nullptr;             // null: PreferenciaDeIdioma::compartida()
    // The packaged version; none runs as an unpackaged build (sinEmpaquetar).
    std::optional<std::string> versionDelPaquete = versionEmpaquetada();

    // The build's version on Linux; on macOS the bundle's short version string.
    static std::optional<std::string> versionEmpaquetada();
};

class ModeloDeAjustes : public QObject {
    Q_OBJECT

public:
    // Reads nothing: the values stay at their initial ones until cargar().
    explicit ModeloDeAjustes(QObject* parent = nullptr);
    explicit ModeloDeAjustes(FuentesDeAjustes fuentes, QObject* parent = nullptr);

    SeccionDeAjustes seccion() const { return seccion_; }
    void setSeccion(SeccionDeAjustes seccion);

    // In catalogue order.
    const ListaDeTerminales& instaladas() const { return instaladas_; }
    const std::optional<std::string>& eleccion() const { return eleccion_; }
    const std::optional<TerminalResuelta>& resuelta() const { return resuelta_; }
    bool arranqueActivo() const { return arranqueActivo_; }
    const std::optional<FalloDeAjustes>& fallo() const { return fallo_; }
    const CatalogoDeTerminales& catalogo() const { return fuentes_.catalogo; }
    PreferenciaDeIdioma& idioma() const { return *fuentes_.idioma; }

    // The packaged version, else sinEmpaquetar in the current language.
    std::string version() const;

    // Reloads the installed terminals, the stored choice, the login item's state,
    // the resolved terminal and the failure, all read now.
    void cargar();
    // Turns opening at login on when the model has it off, off when on; then reads
    // the state again.
    void alternarArranque();

signals:
    void seccionCambiada();
    void instaladasCambiadas();
    void eleccionCambiada();
    void resueltaCambiada();
    void arranqueActivoCambiado();
    void falloCambiado();

private:
    void setInstaladas(ListaDeTerminales instaladas);
    void setEleccion(std::optional<std::string> eleccion);
    void setResuelta(std::optional<TerminalResuelta> resuelta);
    void setArranqueActivo(bool activo);
    void setFallo(std::optional<FalloDeAjustes> fallo);

    FuentesDeAjustes fuentes_;
    SeccionDeAjustes seccion_ = SeccionDeAjustes::general;
    ListaDeTerminales instaladas_;
    std::optional<std::string> eleccion_;
    std::optional<TerminalResuelta> resuelta_;
    bool arranqueActivo_ = false;
    std::optional<FalloDeAjustes> fallo_;
};

} // namespace tessary::app
