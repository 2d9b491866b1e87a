// The panel model's three figures: the cost of one keystroke with 10,000
// sessions loaded (filtering and the selection correction), the longest stall
// of the main thread's event loop while a refresh reads a large state, and
// what the idle model costs (CPU time and event-loop wake-ups).

#include "Comun.hpp"
#include "Sintetico.hpp"

#include "app/idioma/PreferenciaDeIdioma.hpp"
#include "app/panel/ModeloDeVista.hpp"
#include "core/index/SessionIndex.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessary::bench {
namespace {

// Sessions of a heavy user: a title, a directory and a last prompt of the
// generator's words, accented ones among them.
IndexResult sesiones(std::size_t n) {
    const Reserva reserva(11);
    Azar azar(11, 3);
    IndexResult r;
    r.sesiones.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Session s;
        s.titulo = reserva.titulo(azar, 2 + azar.hasta(7));
        s.cwd = "/home/dev/src/" + std::string(reserva.palabra(azar)) + "/" +
                std::string(reserva.palabra(azar));
        std::string prompt;
        reserva.plano(prompt, azar, azar.lognormal(100, 1.1, 1, 8000));
        s.ultimoPrompt = std::move(prompt);
        s.conteoPrompts = static_cast<std::int64_t>(1 + azar.hasta(60));
        s.sessionId = azar.uuid();
        r.sesiones.push_back(std::move(s));
    }
    return r;
}

app::EntornoDelPanel entorno(std::function<IndexResult()> construir,
                             app::PreferenciaDeIdioma& idioma) {
    app::EntornoDelPanel e;
    e.construirIndice = [construir = std::move(construir)](const AvanceDelIndice&) {
        return construir();
    };
    e.idioma = &idioma;
    e.directorioDeSesiones.clear(); // the synthetic sessions have no live files
    return e;
}

// Runs the event loop until the model has published its refresh.
void esperarRefresco(app::ModeloDeVista& m) {
    QEventLoop bucle;
    QObject::connect(&m, &app::ModeloDeVista::refrescandoCambiado, &bucle, [&] {
        if (!m.refrescando()) {
            bucle.quit();
        }
    });
    if (m.refrescando()) {
        bucle.exec();
    }
}

void medirTeclas(int repeticiones, app::PreferenciaDeIdioma& idioma) {
    const IndexResult diez = sesiones(10000);
    app::ModeloDeVista m(entorno([diez] { return diez; }, idioma));
    auto t0 = Reloj::now();
    m.refrescar();
    esperarRefresco(m);
    const double refresco = msDesde(t0);

    const std::vector<std::string> consultas{"café menú", "straße naïve", "déjà año",
                                             "Zürich données", "crème brûlée"};
    std::vector<double> tiempos;
    std::size_t coincidencias = 0;
    for (int i = -1; i < repeticiones; ++i) {
        for (const std::string& consulta : consultas) {
            for (std::size_t k = 1; k <= consulta.size(); ++k) {
                if (k < consulta.size() &&
                    (static_cast<unsigned char>(consulta[k]) & 0xC0) == 0x80) {
                    continue; // in the middle of a character
                }
                t0 = Reloj::now();
                m.setConsulta(consulta.substr(0, k));
                const double ms = msDesde(t0);
                if (i >= 0) {
                    tiempos.push_back(ms);
                }
            }
            coincidencias += m.cuantasVisibles();
            m.setConsulta("");
        }
    }
    std::printf("keystroke with 10,000 sessions loaded (setConsulta, filtering and selection "
                "correction; one character at a time of %zu two-word accented queries)\n",
                consultas.size());
    std::printf("  keystrokes %zu   median %.3f ms   worst %.3f ms   (refresh of 10,000 in-memory "
                "sessions: %.1f ms; %zu matches for the full queries)\n",
                tiempos.size(), mediana(tiempos), maximo(tiempos), refresco,
                coincidencias / static_cast<std::size_t>(repeticiones + 1));
}

struct Refresco {
    double total = 0;     // from refrescar() to the result published
    double peorHueco = 0; // the longest gap between two event-loop turns
    std::size_t vueltas = 0;
    std::size_t sesiones = 0;
};

Refresco medirRefresco(const Estado& estado, app::PreferenciaDeIdioma& idioma) {
    app::ModeloDeVista m(entorno(
        [estado] {
            return SessionIndex::construir(estado.history(), estado.proyectos(), estado.vivas(),
                                           estado.raiz());
        },
        idioma));
    // A zero timer fires once per turn of the loop; the gaps between its ticks
    // are the loop's stalls, the publication of the result included.
    std::vector<Reloj::time_point> vueltas;
    vueltas.reserve(1 << 20);
    QTimer tic;
    tic.setInterval(0);
    QObject::connect(&tic, &QTimer::timeout, [&] { vueltas.push_back(Reloj::now()); });
    tic.start();
    const auto t0 = Reloj::now();
    vueltas.push_back(t0);
    m.refrescar();
    esperarRefresco(m);
    const auto fin = Reloj::now();
    vueltas.push_back(fin);
    tic.stop();

    Refresco r;
    r.total = std::chrono::duration<double, std::milli>(fin - t0).count();
    r.vueltas = vueltas.size();
    for (std::size_t i = 1; i < vueltas.size(); ++i) {
        r.peorHueco = std::max(
            r.peorHueco,
            std::chrono::duration<double, std::milli>(vueltas[i] - vueltas[i - 1]).count());
    }
    r.sesiones = m.resultado().sesiones.size();
    return r;
}

double cpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

void medirReposo(double segundos, app::PreferenciaDeIdioma& idioma) {
    const IndexResult diez = sesiones(10000);
    app::ModeloDeVista m(entorno([diez] { return diez; }, idioma));
    m.refrescar();
    esperarRefresco(m);
    m.setConsulta("café");
    // What the refresh left to do (its worker letting go of its inputs, the
    // watcher's deletion) is done before the clock starts.
    app::ModeloDeVista::esperarTareasDeFondo();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    int despertares = 0;
    auto* despachador = QAbstractEventDispatcher::instance();
    const auto c =
        QObject::connect(despachador, &QAbstractEventDispatcher::awake, [&] { ++despertares; });
    const double cpu0 = cpuMs();
    QEventLoop bucle;
    QTimer::singleShot(static_cast<int>(segundos * 1000), &bucle, &QEventLoop::quit);
    bucle.exec();
    const double cpu = cpuMs() - cpu0;
    QObject::disconnect(c);
    // The one wake-up that ends the wait is ours, not the model's.
    std::printf("idle model (10,000 sessions loaded, a query set) for %.1f s: CPU %.2f ms, "
                "event-loop wake-ups %d (besides the one that ends the wait)\n",
                segundos, cpu, std::max(0, despertares - 1));
}

int principal(int argc, char** argv) {
    QCoreApplication aplicacion(argc, argv);
    int repeticiones = 5;
    double reposo = 3;
    std::string estado;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc) {
            repeticiones = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--state" && i + 1 < argc) {
            estado = argv[++i];
        } else if (a == "--idle" && i + 1 < argc) {
            reposo = std::atof(argv[++i]);
        } else if (a == "--cpus" && i + 1 < argc) {
            if (!limitarCpus(std::atoi(argv[++i]))) {
                throw std::runtime_error("cannot restrict the process to those CPUs");
            }
        } else {
            std::fprintf(stderr,
                         "usage: tessary-bench-app-model [--state DIR] [--reps N] [--idle SECONDS] "
                         "[--cpus N]\n"
                         "  --state DIR   a generated state (the heavy preset) to refresh from\n");
            return 2;
        }
    }
    // Nothing of the user's: the language lives in memory.
    app::PreferenciaDeIdioma idioma(std::make_shared<PreferenciasEnMemoria>());

    medirTeclas(repeticiones, idioma);

    if (!estado.empty()) {
        if (!std::filesystem::is_directory(estado)) {
            throw std::runtime_error("no state at " + estado);
        }
        std::vector<double> huecos, totales;
        Refresco r;
        for (int i = 0; i < repeticiones; ++i) {
            r = medirRefresco(Estado{estado}, idioma);
            huecos.push_back(r.peorHueco);
            totales.push_back(r.total);
        }
        // Part of every publication, on the main thread: resolving the terminal.
        std::vector<double> resolver;
        const CatalogoDeTerminales catalogo(CatalogoDeTerminales::todas());
        for (int i = 0; i < repeticiones; ++i) {
            const auto t0 = Reloj::now();
            (void)catalogo.resolver();
            resolver.push_back(msDesde(t0));
        }
        std::printf("refresh from %s (%zu sessions), %d runs, each a new model, on %d CPUs\n",
                    estado.c_str(), r.sesiones, repeticiones, cpusDisponibles());
        std::printf("  longest event-loop stall: median %.2f ms, worst %.2f ms   (refresh: median "
                    "%.0f ms; %zu loop turns in the last; resolving the terminal alone: %.2f ms)\n",
                    mediana(huecos), maximo(huecos), mediana(totales), r.vueltas,
                    mediana(resolver));
    }

    medirReposo(reposo, idioma);
    return 0;
}

} // namespace
} // namespace tessary::bench

int main(int argc, char** argv) {
    return tessary::bench::correrPrincipal("tessary-bench-app-model", &tessary::bench::principal,
                                           argc, argv);
}
