/*
 * Builds a settings model and its window controller over fakes that a test can steer and inspect.
 * Both constructors pick the list of terminals and hand it to one builder, which wires the model's
 * sources and creates the model before the controller that refers to it. The sources capture
 * `this` or point at members, so the environment must stay at its address while the model lives.
 * Tests then change the members directly and look up widgets by name in the controller's window.
 */
#pragma once
// A settings window over fakes: terminals from a set, a login item in memory,
// the language and the terminal choice in one in-memory store.

#include "app/idioma/PreferenciaDeIdioma.hpp"
#include "app/settings/ControladorDeAjustes.hpp"
#include "app/settings/ModeloDeAjustes.hpp"
#include "app/settings/VentanaAjustes.hpp"
#include "app/settings/VistaAjustes.hpp"
#include "support/ApoyoDeApertura.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessary::app::prueba {

class ArranqueFalso final : public ArranqueAlIniciarSesion {
public:
    EstadoDeArranque estado() const override {
        // Counts every query, which is why the counter is mutable; comparing it before and after
        // an action tells whether the state was read again.
        ++lecturas;
        return activo ? EstadoDeArranque::activado : EstadoDeArranque::noRegistrado;
    }
    std::expected<void, std::string> registrar() override {
        // The message is copied, not consumed, so each attempt fails until the test clears
        // `fallo`, and `activo` keeps its value meanwhile.
        if (fallo) {
            return std::unexpected(*fallo);
        }
        activo = true;
        return {};
    }
    std::expected<void, std::string> desregistrar() override {
        // Ignores `fallo`: switching off succeeds even when registering is set to fail or nothing
        // was on.
        activo = false;
        return {};
    }

    bool activo = false;
    std::optional<std::string> fallo;
    mutable int lecturas = 0;
};

// Ghostty-like terminals: "a" and "b" can focus, "g" cannot.
struct EntornoDeAjustes {
    explicit EntornoDeAjustes(std::set<std::string> instaladas = {"a", "g"},
                              std::optional<std::string> manejador = std::nullopt)
        : instaladas(std::move(instaladas)), manejador(std::move(manejador)) {
        // `this->` is needed here: the plain name is the parameter, already moved from and gone
        // after construction, while the fakes take the address of the member.
        construir({std::make_shared<tessary::prueba::TerminalFalsa>("a", "Alacritty", true,
                                                                    &this->instaladas),
                   std::make_shared<tessary::prueba::TerminalFalsa>("b", "Blackbox", true,
                                                                    &this->instaladas),
                   std::make_shared<tessary::prueba::TerminalFalsa>("g", "Ghostty", false,
                                                                    &this->instaladas)},
                  "1.2.3");
    }

    // What a user sees: the real catalogue's terminals (identifiers, names and
    // whether they can focus), installed as `instaladas` says, and the build's version.
    struct ComoElReal {};
    EntornoDeAjustes(ComoElReal, std::set<std::string> instaladas,
                     std::optional<std::string> manejador)
        : instaladas(std::move(instaladas)), manejador(std::move(manejador)) {
        ListaDeTerminales conocidas;
        for (const auto& t : CatalogoDeTerminales::todas()) {
            conocidas.push_back(std::make_shared<tessary::prueba::TerminalFalsa>(
                t->identificador(), t->nombre(), t->puedeEnfocar(), &this->instaladas));
        }
        construir(std::move(conocidas), FuentesDeAjustes::versionEmpaquetada());
    }

    VentanaAjustes& mostrar() {
        controlador->mostrar();
        return *controlador->ventana();
    }

    template <typename W>
    W& hijo(const char* nombre) {
        QWidget* v = controlador->ventana();
        // Shows the window only if none exists yet; one that exists is searched as it is. The
        // search covers nested children and needs both the type `W` and the object name to match.
        auto* w = (v != nullptr ? v : &mostrar())->findChild<W*>(QString::fromLatin1(nombre));
        if (w == nullptr) {
            throw std::runtime_error(std::string("no widget named ") + nombre);
        }
        return *w;
    }

    void construir(ListaDeTerminales conocidas, std::optional<std::string> version) {
        FuentesDeAjustes f;
        f.catalogo = CatalogoDeTerminales(
            std::move(conocidas), [this] { return this->manejador; },
            [this] { return CatalogoDeTerminales::eleccionGuardada(*almacen); });
        f.leerEleccion = [this] { return CatalogoDeTerminales::eleccionGuardada(*almacen); };
        f.arranque = arranque;
        f.idioma = &idioma;
        f.versionDelPaquete = std::move(version);
        // The controller takes the model by reference, so the model is created first and, being
        // declared first, is destroyed last.
        modelo = std::make_unique<ModeloDeAjustes>(std::move(f));
        controlador = std::make_unique<ControladorDeAjustes>(*modelo, idioma);
    }

    std::set<std::string> instaladas;
    std::optional<std::string> manejador;
    // Must stay above `idioma`, whose initializer uses it; the language and the terminal choice
    // then share one store.
    std::shared_ptr<PreferenciasEnMemoria> almacen = std::make_shared<PreferenciasEnMemoria>();
    PreferenciaDeIdioma idioma{almacen};
    std::shared_ptr<ArranqueFalso> arranque = std::make_shared<ArranqueFalso>();
    std::unique_ptr<ModeloDeAjustes> modelo;
    std::unique_ptr<ControladorDeAjustes> controlador;
};

} // namespace tessary::app::prueba
