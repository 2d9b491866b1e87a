#pragma once
// Fakes for the panel model: a scripted index, a clipboard and an application
// that remember what they were asked, and an opening runner safe across threads.

#include "app/panel/ModeloDeVista.hpp"

#include "support/ApoyoDeApertura.hpp"

#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace tessary::prueba {

inline Session sesion(std::string titulo, std::string cwd, std::optional<std::string> id,
                      std::optional<std::string> ultimoPrompt = std::nullopt) {
    Session s;
    s.titulo = std::move(titulo);
    s.cwd = std::move(cwd);
    s.sessionId = std::move(id);
    if (ultimoPrompt) {
        s.conteoPrompts = 1;
        s.ultimoPrompt = std::move(ultimoPrompt);
    }
    return s;
}

// Holds whoever passes through it while closed, until it is opened again.
class Compuerta {
public:
    void cerrar() {
        std::lock_guard cerrojo(mutex_);
        abrir_ = std::promise<void>();
        espera_ = abrir_.get_future().share();
    }
    void abrir() {
        std::lock_guard cerrojo(mutex_);
        abrir_.set_value();
        espera_ = {};
    }
    void pasar() const {
        std::shared_future<void> espera;
        {
            std::lock_guard cerrojo(mutex_);
            espera = espera_;
        }
        if (espera.valid()) {
            espera.wait();
        }
    }

private:
    mutable std::mutex mutex_;
    std::promise<void> abrir_;
    std::shared_future<void> espera_;
};

class PortapapelesFalso final : public app::Portapapeles {
public:
    void ponerTexto(const std::string& texto) override { textos.push_back(texto); }
    std::vector<std::string> textos;
};

class AplicacionFalsa final : public app::ControlDeAplicacion {
public:
    void ocultar() override { ++ocultada; }
    void salir() override { ++salidas; }
    int ocultada = 0;
    int salidas = 0;
};

// Answers every command with `respuesta`, from any thread; remembers the calls.
// While `compuerta` is closed the answer waits for it.
class EjecutorDeAperturaFalso final : public Ejecutor {
public:
    std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>
    correr(const std::string& ejecutable, const std::vector<std::string>& args) const override {
        std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento> r;
        {
            std::lock_guard cerrojo(mutex_);
            llamadas_.emplace_back(ejecutable, args);
            hilos_.push_back(std::this_thread::get_id());
            r = respuesta_;
        }
        compuerta.pasar();
        return r;
    }

    void responder(std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento> r) {
        std::lock_guard cerrojo(mutex_);
        respuesta_ = std::move(r);
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> llamadas() const {
        std::lock_guard cerrojo(mutex_);
        return llamadas_;
    }
    // The thread of each call.
    std::vector<std::thread::id> hilos() const {
        std::lock_guard cerrojo(mutex_);
        return hilos_;
    }

    Compuerta compuerta;

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<std::string, std::vector<std::string>>> llamadas_;
    mutable std::vector<std::thread::id> hilos_;
    std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento> respuesta_ = ResultadoDeEjecucion{};
};

// The index a refresh builds, set by the test; while `compuerta` is closed a
// refresh waits for it.
class IndiceFalso {
public:
    void poner(IndexResult r) {
        std::lock_guard cerrojo(mutex_);
        resultado_ = std::move(r);
    }
    int construcciones() const { return construcciones_; }

    std::function<IndexResult(const AvanceDelIndice&)> funcion() {
        return [this](const AvanceDelIndice&) {
            ++construcciones_;
            compuerta.pasar();
            std::lock_guard cerrojo(mutex_);
            return resultado_;
        };
    }

    Compuerta compuerta;

private:
    std::mutex mutex_;
    IndexResult resultado_;
    std::atomic<int> construcciones_ = 0;
};

// Two terminals "One" (a.one) and "Two" (b.two, cannot focus); which are
// installed, the system's handler and the stored choice are set by the test.
struct Escenario {
    std::set<std::string> instaladas{"a.one"};
    std::optional<std::string> manejador;
    std::optional<std::string> eleccion;
    IndiceFalso indice;
    std::shared_ptr<EjecutorGuionado> ps = std::make_shared<EjecutorGuionado>();
    std::shared_ptr<EjecutorDeAperturaFalso> apertura = std::make_shared<EjecutorDeAperturaFalso>();
    std::shared_ptr<PortapapelesFalso> portapapeles = std::make_shared<PortapapelesFalso>();
    std::shared_ptr<AplicacionFalsa> aplicacion = std::make_shared<AplicacionFalsa>();
    app::PreferenciaDeIdioma idioma{std::make_shared<PreferenciasEnMemoria>()};
    // Watched by the model when set; by default nothing is.
    std::string directorioDeSesiones;

    app::EntornoDelPanel entorno() {
        app::EntornoDelPanel e;
        e.construirIndice = indice.funcion();
        e.catalogo = CatalogoDeTerminales(
            {std::make_shared<TerminalFalsa>("a.one", "One", true, &instaladas),
             std::make_shared<TerminalFalsa>("b.two", "Two", false, &instaladas)},
            [this] { return manejador; }, [this] { return eleccion; });
        e.ejecutorDePs = ps;
        e.buscador = nullptr; // the walk with `ps`
        e.ejecutorDeApertura = apertura;
        e.portapapeles = portapapeles;
        e.aplicacion = aplicacion;
        e.idioma = &idioma;
        e.directorioDeSesiones = directorioDeSesiones;
        return e;
    }
};

// Refreshes and waits until the result is published.
inline void refrescarYEsperar(app::ModeloDeVista& m) {
    m.refrescar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.refrescando(); }, 10000));
}

// A model over the scenario, refreshed once with `r`.
struct PanelCargado {
    PanelCargado(Escenario& e, IndexResult r) : modelo(e.entorno()) {
        e.indice.poner(std::move(r));
        refrescarYEsperar(modelo);
    }
    app::ModeloDeVista modelo;
};

} // namespace tessary::prueba
