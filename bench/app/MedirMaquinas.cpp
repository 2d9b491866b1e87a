// Other machines in the panel model, against a real sshd on loopback ports:
// three machines, one of which never answers. How long this machine's list
// takes to be published (it must not wait on the network), how long after
// its own ssh round trip each live machine's sessions join the list, and
// whether any ssh is left running once every query has ended.

#include "Comun.hpp"

#include "app/idioma/PreferenciaDeIdioma.hpp"
#include "app/panel/ModeloDeVista.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/remote/LineaDeSsh.hpp"
#include "support/ServidorSsh.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tessary::bench {
namespace {

// A state of `n` sessions, each with a transcript and two prompts.
void escribirEstado(const std::filesystem::path& dir, int n) {
    // The folder name is the project path used below with each slash turned into a dash: /srv/app
    // becomes -srv-app.
    std::filesystem::create_directories(dir / "projects" / "-srv-app");
    std::ofstream history(dir / "history.jsonl");
    for (int i = 0; i < n; ++i) {
        char id[40];
        // For i = 255 this gives 000000ff-1111-4222-8333-000000000255: 36 characters and the
        // terminator, within the 40 of the buffer. The name of the transcript and the sessionId in
        // both files must be this same text.
        std::snprintf(id, sizeof id, "%08x-1111-4222-8333-%012d", i, i);
        for (int k = 0; k < 2; ++k) {
            // Sessions lie one second apart and the two prompts of a session one millisecond, so
            // no two timestamps are equal: session 3, prompt 1 gets 1767000003001.
            history << R"({"display":"prompt )" << k << " of session " << i << R"(","timestamp":)"
                    << (1767000000000 + i * 1000 + k) << R"(,"project":"/srv/app","sessionId":")"
                    << id << "\"}\n";
        }
        std::ofstream(dir / "projects" / "-srv-app" / (std::string(id) + ".jsonl"))
            << R"({"type":"user","cwd":"/srv/app","sessionId":")" << id
            << R"(","message":{"role":"user","content":"hello"}})"
            << "\n";
    }
}

// ssh processes whose parent is this process: a connection still held open.
int sshVivos() {
    int n = 0;
    DIR* d = ::opendir("/proc");
    if (d == nullptr) {
        return -1;
    }
    while (dirent* e = ::readdir(d)) {
        const std::string pid = e->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process may end between readdir and this open. The line then stays empty and the entry
        // is skipped below.
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string linea;
        std::getline(stat, linea);
        // The command name stands in parentheses and may itself hold spaces or a parenthesis, so
        // the fields are read from after the last one. "4242 (ssh) S 4200" gives state S and
        // parent 4200; "(sshd)" does not match.
        const auto cierre = linea.rfind(')');
        if (cierre == std::string::npos || linea.find("(ssh)") == std::string::npos) {
            continue;
        }
        int padre = 0;
        char estado = 0;
        std::sscanf(linea.c_str() + cierre + 1, " %c %d", &estado, &padre);
        // Direct children only. One that has exited but was not waited for still has its entry
        // here, so it counts too.
        n += padre == ::getpid() ? 1 : 0;
    }
    ::closedir(d);
    return n;
}

// Each round times a bare ssh to the live machines, then a fresh model's refresh against the same
// server, and keeps the differences. The maps are keyed by alias and outlive the server's block,
// because the figures are printed after it closes.
int principal(int argc, char** argv) {
    if (!prueba::haySshd()) {
        std::printf("machines: skipped (openssh-server and openssh-client are not installed)\n");
        return 0;
    }
    QCoreApplication aplicacion(argc, argv);
    const std::filesystem::path raiz =
        std::filesystem::temp_directory_path() / ("tessary-bench-ssh-" + std::to_string(getpid()));
    std::filesystem::remove_all(raiz);
    std::filesystem::create_directories(raiz);
    int rondas = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds") {
            rondas = std::atoi(argv[i + 1]);
        }
    }
    double peorLocal = 0;
    std::map<std::string, std::vector<double>> despues; // join minus round trip, per machine
    std::map<std::string, std::vector<double>> idaYVuelta;
    std::map<std::string, std::vector<double>> trasLaPropia; // join minus the model's own ssh
    std::vector<double> locales;
    int sesionesRemotas = 0;
    int restantes = -1;
    {
        // The inner block ends the server and the silent listener before their directory is
        // removed.
        prueba::ServidorSsh servidor(raiz);
        prueba::Mudo mudo;
        // Live machines only. This map decides whose arrival a round waits for, so adding the dead
        // one would make every round time out.
        std::map<std::string, int> tamanos{{"uno", 200}, {"dos", 2000}};
        for (const auto& [alias, n] : tamanos) {
            auto& m = servidor.maquina(alias);
            prueba::ServidorSsh::conTessary(m);
            escribirEstado(m.estado, n);
        }
        servidor.alias("muerta", mudo.puerto());
        if (!servidor.arrancar()) {
            throw std::runtime_error("sshd did not start: " + servidor.registro());
        }
        // The server's directory goes first, so an ssh looked up by name is found there before the
        // system's.
        const std::string path = servidor.path().string() + ":" + std::getenv("PATH");
        ::setenv("PATH", path.c_str(), 1);

        app::PreferenciaDeIdioma idioma{std::make_shared<PreferenciasEnMemoria>()};
        const EjecutorDeProcesos ejecutor(std::chrono::seconds(30));
        // Round -1 is the warm-up: with the default of 10 the body runs 11 times and 10 are kept.
        for (int ronda = -1; ronda < rondas; ++ronda) {
            // The bare round trip of each live machine, just before, all at
            // once as the model asks them.
            std::map<std::string, double> rt;
            std::map<std::string, bool> bien;
            {
                std::vector<std::jthread> hilos;
                std::mutex cerrojo;
                for (const auto& par : tamanos) {
                    const std::string alias = par.first;
                    // alias is captured by copy because the loop's own ends before the thread
                    // does.
                    hilos.emplace_back([&, alias] {
                        const auto t0 = Reloj::now();
                        const auto r = ejecutor.correr(servidor.ssh().string(),
                                                       remoto::argumentosDeListado(alias));
                        // Taken before the lock, so that waiting for the other thread is not
                        // counted as network time.
                        const double ms = msDesde(t0);
                        const std::lock_guard l(cerrojo);
                        rt[alias] = ms;
                        bien[alias] = r && r->codigo == 0;
                    });
                }
            }
            // The threads have been joined, so both live machines have an entry. The failure is
            // thrown here because an exception leaving a thread's function would end the program.
            for (const auto& [alias, ok] : bien) {
                if (!ok) {
                    throw std::runtime_error("ssh " + alias + " failed");
                }
            }
            app::EntornoDelPanel e;
            // An empty local index keeps indexing time out of the figures and leaves only remote
            // sessions in the result.
            e.construirIndice = [](const AvanceDelIndice&) { return IndexResult{}; };
            e.idioma = &idioma;
            e.directorioDeSesiones.clear();
            // The dead machine sits between the live ones: a model that asked them in turn would
            // hold up dos.
            e.maquinas = [] { return std::vector<std::string>{"uno", "muerta", "dos"}; };
            // The model's own ssh, timed where it runs. Shared: the dead
            // machine's query outlives the round that started it.
            struct Propios {
                std::mutex cerrojo;
                std::map<std::string, double> ms;
            };
            const auto propios = std::make_shared<Propios>();
            e.consultarMaquina = [propios](const std::string& d) {
                // The query runs outside the lock; otherwise the dead machine would keep the
                // others from recording their times.
                auto c = remoto::consultarMaquina(d);
                const std::lock_guard l(propios->cerrojo);
                // Stored before the answer is handed back, so the entry exists by the time the
                // machine's sessions can appear in the list.
                propios->ms[d] = std::chrono::duration<double, std::milli>(c.duracion).count();
                return c;
            };
            app::ModeloDeVista m(e);
            std::map<std::string, double> llegada;
            double local = -1;
            // Declared after llegada and local, so it is destroyed first and takes with it the
            // connections that write to them.
            QEventLoop bucle;
            const auto t0 = Reloj::now();
            QObject::connect(&m, &app::ModeloDeVista::resultadoCambiado, &bucle, [&] {
                for (const Session& s : m.resultado().sesiones) {
                    // Only the first sight of a machine counts; later changes of the result leave
                    // its time alone.
                    if (s.maquina && !llegada.contains(*s.maquina)) {
                        llegada[*s.maquina] = msDesde(t0);
                    }
                }
                if (llegada.size() == tamanos.size()) {
                    bucle.quit();
                }
            });
            QObject::connect(&m, &app::ModeloDeVista::refrescandoCambiado, &bucle, [&] {
                if (!m.refrescando() && local < 0) {
                    local = msDesde(t0);
                }
            });
            // Ends the wait if a live machine stays silent; the size check after exec tells that
            // from a normal finish.
            QTimer::singleShot(20000, &bucle, &QEventLoop::quit);
            // Called once the signals are connected and t0 is taken, so no change goes unseen.
            m.refrescar();
            bucle.exec();
            if (llegada.size() != tamanos.size()) {
                throw std::runtime_error("a live machine did not join within 20 s");
            }
            if (ronda < 0) {
                continue; // warm-up: the first connections pay for what later ones find cached
            }
            locales.push_back(local);
            peorLocal = std::max(peorLocal, local);
            for (const auto& [alias, n] : tamanos) {
                // The dead machine's query may still be running and will write to this map when it
                // ends.
                const std::lock_guard l(propios->cerrojo);
                // With an arrival at 180 ms, an own ssh of 150 and a bare one of 160, this stores
                // +30 and the next line +20. The bare trip is a separate run, so that second
                // difference can be negative.
                trasLaPropia[alias].push_back(llegada[alias] - propios->ms[alias]);
                despues[alias].push_back(llegada[alias] - rt[alias]);
                idaYVuelta[alias].push_back(rt[alias]);
            }
            sesionesRemotas = static_cast<int>(m.resultado().sesiones.size());
        }
        // The dead machine's queries end at their deadline; then nothing is left.
        app::ModeloDeVista::esperarTareasDeFondo(std::chrono::seconds(30));
        // Counted while the server is still up, so its shutdown cannot hide a connection left
        // open.
        restantes = sshVivos();
    }
    std::filesystem::remove_all(raiz);

    std::printf("other machines: 3 machines over a local sshd (uno: 200 sessions, dos: 2,000, "
                "muerta: a listener that never answers), %d rounds\n",
                rondas);
    std::printf("  this machine's list published after: median %.1f ms   worst %.1f ms\n",
                mediana(locales), peorLocal);
    for (const auto& [alias, v] : despues) {
        std::printf("  %-4s ssh round trip median %.1f ms; its sessions joined the list "
                    "that much later: median %+.1f ms   worst %+.1f ms\n",
                    alias.c_str(), mediana(idaYVuelta[alias]), mediana(v), maximo(v));
        std::printf(
            "       after the model's own ssh for it ended: median %+.1f ms   worst %+.1f ms\n",
            mediana(trasLaPropia[alias]), maximo(trasLaPropia[alias]));
    }
    std::printf("  sessions listed at the end of a round: %d; ssh processes left once every "
                "query ended: %d\n",
                sesionesRemotas, restantes);
    return 0;
}

} // namespace
} // namespace tessary::bench

int main(int argc, char** argv) {
    return tessary::bench::correrPrincipal("tessary-bench-app-machines", &tessary::bench::principal,
                                           argc, argv);
}
