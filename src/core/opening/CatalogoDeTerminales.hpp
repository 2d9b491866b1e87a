#pragma once
// The supported terminals, which of them are installed, the user's stored
// choice, and which one to use, with the reason. Resolution never guesses
// between several installed terminals: it says how to choose.

#include "core/i18n/Textos.hpp"
#include "core/index/Modelo.hpp"
#include "core/opening/Terminal.hpp"
#include "core/platform/Preferencias.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

enum class OrigenDeLaTerminal { eleccionDeLaPersona, manejadorDelSistema, unicaInstalada };

template <>
struct CasosDe<OrigenDeLaTerminal> {
    static constexpr std::array<std::pair<OrigenDeLaTerminal, std::string_view>, 3> lista{
        {{OrigenDeLaTerminal::eleccionDeLaPersona, "eleccionDeLaPersona"},
         {OrigenDeLaTerminal::manejadorDelSistema, "manejadorDelSistema"},
         {OrigenDeLaTerminal::unicaInstalada, "unicaInstalada"}}};
};

struct TerminalResuelta {
    TerminalCompartida terminal;
    OrigenDeLaTerminal origen;
};

class CatalogoDeTerminales {
public:
    using Consulta = std::function<std::optional<std::string>()>;

    static constexpr std::string_view clavePreferencia = claveTerminalElegida;
    static constexpr std::string_view tipoDeGuionDeShell = "com.apple.terminal.shell-script";

    // The platform's terminals, in catalogue order; a new list on every call.
    static ListaDeTerminales todas();

    // The stored choice: a string under clavePreferencia, else none.
    static std::optional<std::string> eleccionGuardada(const AlmacenDePreferencias& defaults);
    // The same from the user's preferences file; none when it cannot be located.
    static std::optional<std::string> eleccionGuardada();

    // Stores `identificador` unchecked, or removes the key for none.
    static std::expected<void, std::string> elegir(AlmacenDePreferencias& defaults,
                                                   const std::optional<std::string>& identificador);
    static std::expected<void, std::string> elegir(const std::optional<std::string>& identificador);

    // The member of `lista` that `nombre` names: its identificador (letter case
    // ignored), else its name as shown, else a program of it ("xterm",
    // "gnome-terminal"); nullptr for none.
    static TerminalCompartida buscarPorNombre(std::string_view nombre,
                                              const ListaDeTerminales& lista);

    // The identifier of the system's own terminal, or none.
    static std::optional<std::string> manejadorRegistrado();

    // The command line that stores `identificador` as the choice, as the user
    // would type it on this system.
    static std::string comandoParaElegir(std::string_view identificador);

    explicit CatalogoDeTerminales(
        ListaDeTerminales conocidas, Consulta manejadorDelSistema = &manejadorRegistrado,
        Consulta leerEleccion = [] { return eleccionGuardada(); });

    const ListaDeTerminales& conocidas() const { return conocidas_; }

    // The members of `conocidas` that are installed, in order; asks every time.
    ListaDeTerminales instaladas() const;

    // Fails with an IndexError from the launcher whose message is ready to
    // show, in the language of `textos`.
    std::expected<TerminalResuelta, IndexError>
    resolver(const Textos& textos = Textos(Idioma::en)) const;

private:
    ListaDeTerminales conocidas_;
    Consulta manejadorDelSistema_;
    Consulta leerEleccion_;
};

} // namespace tessary
