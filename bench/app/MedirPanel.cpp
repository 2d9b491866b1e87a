// The panel's figures, on the platform this process gets (X11 when $DISPLAY
// is set, else offscreen): showing the panel with 10,000 sessions loaded until
// its first frame is painted, and one keystroke in the search field until the
// list is repainted, two-word accented queries included.

#include "Comun.hpp"

#include "app/idioma/PreferenciaDeIdioma.hpp"
#include "app/panel/ListaDeSesiones.hpp"
#include "app/panel/PanelView.hpp"
#include "core/index/SessionIndex.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tessary::bench {
namespace {

// A heavy user's sessions: titles, directories and prompts from a vocabulary
// with accented words, so that folding has work to do.
IndexResult sesiones(std::size_t n) {
    static const char* const palabras[] = {
        "café",   "niño",    "réunion", "déjà",  "über",  "fix",     "login",  "redirect",
        "parser", "migrate", "ci",      "tests", "index", "session", "señal",  "año",
        "crème",  "brûlée",  "façade",  "naïve", "api",   "billing", "worker", "async"};
    const std::size_t k = std::size(palabras);
    IndexResult r;
    r.sesiones.reserve(n);
    const auto ahora = std::chrono::system_clock::now();
    for (std::size_t i = 0; i < n; ++i) {
        Session s;
        s.titulo = std::string(palabras[i % k]) + " " + palabras[(i / k) % k] + " " +
                   palabras[(i * 7 + 3) % k] + " " + std::to_string(i);
        s.cwd =
            "/home/dev/code/" + std::string(palabras[(i * 3) % k]) + "/" + palabras[(i * 5) % k];
        s.ultimaActividad = ahora - std::chrono::minutes(i);
        s.conteoPrompts = std::int64_t(i % 90);
        s.ultimoPrompt = std::string("please ") + palabras[(i * 11) % k] + " the " +
                         palabras[(i * 13) % k] + " and " + palabras[(i * 17) % k];
        s.sessionId = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
        s.liveState = i % 50 == 0 ? LiveState::idle : LiveState::dead;
        r.sesiones.push_back(std::move(s));
    }
    return r;
}

// Counts paints, so that a measurement ends when a frame is done: Qt paints
// every dirty widget of a window in one pass, and the event loop call that
// delivered one paint returns only after the whole pass.
class ContadorDePintadas : public QObject {
public:
    int pintadas = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++pintadas;
        }
        return false;
    }
};

// When the window's last paint pass (every dirty widget painted, then
// flushed) ended: the pass is run here, as the window would run it, so that
// what the event loop does after it is not counted.
class FinDePasada : public QObject {
public:
    explicit FinDePasada(const ContadorDePintadas& campo) : campo_(campo) {}
    Reloj::time_point fin;
    Reloj::time_point finConElCampo; // of the last pass that painted the search field

protected:
    bool eventFilter(QObject* objeto, QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest || dentro_) {
            return false;
        }
        dentro_ = true;
        const int antes = campo_.pintadas;
        objeto->event(e);
        dentro_ = false;
        fin = Reloj::now();
        if (campo_.pintadas != antes) {
            finConElCampo = fin;
        }
        return true;
    }

private:
    const ContadorDePintadas& campo_;
    bool dentro_ = false;
};

// Runs the event loop until the list has painted once more than `antes`.
void hastaPintar(const ContadorDePintadas& c, int antes) {
    const auto limite = Reloj::now() + std::chrono::seconds(10);
    while (c.pintadas <= antes && Reloj::now() < limite) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// This process's resident size (VmRSS), in MB.
double residenteMB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return 0;
    }
    char linea[256];
    double kb = 0;
    while (std::fgets(linea, sizeof linea, f) != nullptr) {
        if (std::strncmp(linea, "VmRSS:", 6) == 0) {
            kb = std::atof(linea + 6);
        }
    }
    std::fclose(f);
    return kb / 1024.0;
}

int principal(int argc, char** argv) {
    int repeticiones = 20;
    std::size_t cuantas = 10000;
    std::string estadoDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc) {
            repeticiones = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--sessions" && i + 1 < argc) {
            cuantas = std::size_t(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--state" && i + 1 < argc) {
            estadoDir = argv[++i];
        } else if (a == "--cpus" && i + 1 < argc) {
            if (!limitarCpus(std::atoi(argv[++i]))) {
                std::fprintf(stderr, "tessary-bench-app-panel: cannot limit the CPUs\n");
                return 1;
            }
        } else {
            std::fprintf(stderr, "usage: tessary-bench-app-panel [--sessions N | --state DIR] "
                                 "[--reps N] [--cpus N]\n"
                                 "--state DIR: the index of a generated state, every prompt of "
                                 "its sessions searched\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The offscreen platform's notes (it cannot raise windows) are not figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication aplicacion(argc, argv);
    const IndexResult resultado = [&] {
        if (estadoDir.empty()) {
            return sesiones(cuantas);
        }
        // As the application's refresh: every prompt kept, then made searchable.
        IndexResult r = SessionIndex::construir(
            estadoDir + "/history.jsonl", estadoDir + "/projects", estadoDir + "/sessions",
            estadoDir, UsoDeCache::ninguno, [](IndexResult) {}, true);
        SessionIndex::plegarPrompts(r);
        return r;
    }();
    cuantas = resultado.sesiones.size();

    app::PreferenciaDeIdioma idioma(std::make_shared<PreferenciasEnMemoria>());
    app::EstadoDelPanel estado;
    app::EntornoDelPanel entorno;
    entorno.construirIndice = [resultado](const AvanceDelIndice&) { return resultado; };
    entorno.idioma = &idioma;
    entorno.directorioDeSesiones.clear(); // the synthetic sessions have no live files
    app::PanelView panel(estado, std::move(entorno));
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    ContadorDePintadas contador;
    panel.lista().viewport()->installEventFilter(&contador);
    // The field repaints on every keystroke, also when the list stays the same.
    ContadorDePintadas delCampo;
    panel.campo().installEventFilter(&delCampo);
    FinDePasada pasada(delCampo);
    panel.installEventFilter(&pasada);
    // Load once, then hide: every showing measured below finds the sessions there.
    panel.show();
    panel.modelo().refrescar();
    while (panel.modelo().refrescando()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    panel.hide();
    QCoreApplication::processEvents();
    // Resident once loaded and shown, after the memory the refresh freed went back.
    app::ModeloDeVista::esperarTareasDeFondo();
    const double residente = residenteMB();

    std::vector<double> mostrar;
    for (int r = 0; r < repeticiones; ++r) {
        const int antes = contador.pintadas;
        const auto t0 = Reloj::now();
        panel.show();
        hastaPintar(contador, antes);
        mostrar.push_back(msDesde(t0));
        // Let the refresh each showing asks for finish, outside the measurement.
        while (panel.modelo().refrescando()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        panel.hide();
        QCoreApplication::processEvents();
    }

    panel.show();
    QCoreApplication::processEvents();
    // With a state, accented queries of one, two and three words too.
    std::vector<const char*> consultas = {"cafe nino", "réunion déjà", "brulee api", "zzz qqq",
                                          "fix"};
    if (!estadoDir.empty()) {
        consultas.insert(consultas.end(),
                         {"señal", "Übersicht", "déjà año crème", "straße naïve señal"});
    }
    std::vector<double> tecla;
    // Until the rows' matched prompts, read back off the main thread, are drawn too.
    std::vector<double> llenas;
    double peor = 0;
    std::string peorConsulta;
    for (int r = 0; r < std::max(1, repeticiones / 4); ++r) {
        for (const char* consulta : consultas) {
            panel.campo().clear();
            panel.modelo().setConsulta("");
            QCoreApplication::processEvents();
            for (const QChar c : QString::fromUtf8(consulta)) {
                const int antes = delCampo.pintadas;
                const auto t0 = Reloj::now();
                QKeyEvent pulsar(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent soltar(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(&panel.campo(), &pulsar);
                QCoreApplication::sendEvent(&panel.campo(), &soltar);
                hastaPintar(delCampo, antes);
                const double ms =
                    std::chrono::duration<double, std::milli>(pasada.finConElCampo - t0).count();
                tecla.push_back(ms);
                const auto limite = Reloj::now() + std::chrono::seconds(10);
                while (panel.modelo().leyendoPrompts() && Reloj::now() < limite) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                }
                // The rows it drew before their prompts came are drawn again.
                QCoreApplication::processEvents();
                llenas.push_back(
                    std::chrono::duration<double, std::milli>(pasada.fin - t0).count());
                if (ms > peor) {
                    peor = ms;
                    peorConsulta = consulta;
                }
            }
        }
    }

    std::printf("panel with %zu sessions%s, %s platform, %d CPUs, %d runs\n", cuantas,
                estadoDir.empty() ? "" : (" of " + estadoDir + " and their prompts").c_str(),
                qPrintable(QGuiApplication::platformName()), cpusDisponibles(), repeticiones);
    std::printf("  show -> first frame painted    median %7.2f ms   max %7.2f ms   (limit 50 ms)\n",
                mediana(mostrar), maximo(mostrar));
    std::printf("  resident after loading and showing once  %7.1f MB\n", residente);
    std::printf("  keystroke -> list repainted    median %7.2f ms   max %7.2f ms   (limit 16 ms;"
                " worst while typing \"%s\")\n",
                mediana(tecla), peor, peorConsulta.c_str());
    std::printf("  ... and its prompt lines filled median %7.2f ms   max %7.2f ms\n",
                mediana(llenas), maximo(llenas));
    return 0;
}

} // namespace
} // namespace tessary::bench

int main(int argc, char** argv) {
    return tessary::bench::principal(argc, argv);
}
