#pragma once
// The interface's languages and every text it shows, in English and Spanish,
// with the messages composed from parts. Plain data: no toolkit involved.

#include "core/CasosDe.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

enum class Idioma { en, es };

template <>
struct CasosDe<Idioma> {
    static constexpr std::array<std::pair<Idioma, std::string_view>, 2> lista{
        {{Idioma::en, "en"}, {Idioma::es, "es"}}};
};

// Each language under its own name, whatever the interface language is.
constexpr std::string_view nombreDelIdioma(Idioma i) {
    return i == Idioma::es ? std::string_view("Espa\u00F1ol") : std::string_view("English");
}

struct Textos {
    explicit Textos(Idioma idioma);

    Idioma idioma;

    std::string_view ayudaAjustes;
    std::string_view buscandoSesiones;
    std::string_view sinSesiones;
    std::string_view sinCoincidencias;
    std::string_view atajoMover;
    std::string_view atajoAbrir;
    std::string_view atajoRefrescar;
    std::string_view ajustes;
    std::string_view salir;
    std::string_view prompts;
    std::string_view tituloDerivado;
    std::string_view procesando;
    std::string_view activa;
    // What introduces an older prompt a session was found through, on its row.
    std::string_view enUnPromptAnterior;
    // The row's accessible text: where the query matched.
    std::string_view coincideEn;
    std::string_view enElTitulo;
    std::string_view enElDirectorio;
    std::string_view enElUltimoPrompt;
    std::string_view enElId;
    // A session whose Claude Code waits for an answer or a permission.
    std::string_view teNecesita;
    std::string_view esperaExplicada;
    std::string_view ahora;
    std::string_view sinTerminal;
    // After the terminal's name in the panel's footer: why it is the one.
    std::string_view delSistema;
    std::string_view laUnica;
    std::string_view menuAjustes;
    std::string_view menuSalirDeTessary;
    std::string_view seccionInicio;
    std::string_view seccionIdioma;
    // The settings window's sidebar.
    std::string_view seccionGeneral;
    std::string_view seccionTerminal;
    std::string_view seccionMaquinas;
    std::string_view seccionAcercaDe;
    // Names for assistive technology where the interface shows no text.
    std::string_view nombreDelCampo;
    std::string_view nombreDeLaLista;
    std::string_view nombreDeLosAvisos;
    std::string_view nombreDeTodosLosAvisos;
    std::string_view sinTerminalCompatible;
    std::string_view noPuedeEnfocar;
    std::string_view laQueDecidaTessary;
    std::string_view abrirAlIniciarSesion;
    std::string_view sinEmpaquetar;
    std::string_view vivaSinTty;
    std::string_view sinSalida;
    // The tray and the desktop: sessions that wait, and the notification's setting.
    std::string_view seccionAvisos;
    std::string_view avisarEspera;
    // The machines section: other machines reached over ssh.
    std::string_view maquinasExplicadas;
    std::string_view sinMaquinas;
    std::string_view nuevaMaquina;
    std::string_view anadirMaquina;
    std::string_view quitarMaquina;
    std::string_view deLaConfiguracionDeSsh;

    // The arguments are inserted unchanged.
    std::string noSePudoResolverLaTerminal(std::string_view detalle) const;
    std::string vivaSinEnfoque(std::string_view tty, std::string_view terminal) const;
    std::string noSePudoAbrir(std::string_view detalle) const;
    std::string comandoFallo(std::string_view ejecutable, std::int32_t codigo,
                             std::string_view salida) const;
    // "… was killed by signal 11 (SIGSEGV): …"
    std::string comandoMatado(std::string_view ejecutable, std::int32_t senal,
                              std::string_view salida) const;
    std::string noSePudoLanzar(std::string_view ejecutable, std::string_view descripcion) const;
    std::string hoyLaDelSistema(std::string_view terminal) const;
    std::string hoyLaUnica(std::string_view terminal) const;
    std::string noSePudoCambiarArranque(std::string_view descripcion) const;
    std::string noSePudoGuardarLaTerminal(std::string_view descripcion) const;
    std::string noSePudoGuardarElAjuste(std::string_view descripcion) const;
    // The terminal resolution's failures; `conocidas` and `instaladas` are
    // names joined by ", ", `comando` how to choose one.
    std::string ningunaTerminalInstalada(std::string_view conocidas) const;
    std::string terminalElegidaNoInstalada(std::string_view eleccion,
                                           std::string_view instaladas) const;
    std::string variasTerminales(std::string_view instaladas, std::string_view comando) const;
    // A problem met while reading Claude Code's files with the JSON decoder's
    // own words (keyNotFound "x", typeMismatch "x": expected a number, found
    // a string) put in the user's; the rest of the message is kept.
    std::string enPalabrasDelUsuario(std::string_view problema) const;
    // A session's directory that is gone, or is no directory (`noEsDirectorio`).
    std::string directorioQueFalta(std::string_view cwd, bool noEsDirectorio) const;
    // The panel's empty state before Claude Code has ever run: `raiz` is its
    // state directory and `programa` the command to run, both as the caller
    // sets them off.
    std::string sinEstadoDeClaude(std::string_view raiz, std::string_view programa) const;
    // "1 prompt", "12 prompts".
    std::string conteoDePrompts(std::int64_t cuantos) const;
    std::string copiado(std::string_view identificador) const;
    std::string noSePudoAbrirEnNavegador(std::string_view direccion) const;
    // A language chosen in the settings that could not be stored: why.
    std::string idiomaSinGuardar(std::string_view detalle) const;
    // The last line of a notice band that shows only some of its notices.
    std::string yMas(long long cuantas) const;
    // "<title> needs you": the notification's summary.
    std::string necesitaTitulo(std::string_view titulo) const;
    // "and 3 more": what follows the waiting sessions the tooltip names.
    std::string yOtrasMas(std::size_t cuantas) const;
};

} // namespace tessary
