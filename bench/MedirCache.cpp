// The index cache by shape of state: what a refresh costs when nothing
// changed, and after 1 MB is appended to the history and to each of ten
// transcripts, against the I/O floor (the windows and the history read as the
// index read them before names were sought in whole files); the first build,
// which reads every transcript whole, against reading every byte once, warm
// and with the state's pages dropped from the page cache; and the cache's
// size. The generated states are never written: each is mirrored with hard
// links, and the files that grow are copies.

#include "Comun.hpp"
#include "PlanDeVentanas.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/index/cache/CacheDelIndice.hpp"
#include "core/index/cache/Escritora.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tessary::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t ventana = TranscriptScanner::ventanaBytes;
constexpr std::size_t bloque = HistoryStore::bloqueBytes;
constexpr std::size_t trozo = std::size_t{1} << 20;
constexpr std::size_t crecidas = 10;       // transcripts that grow
constexpr std::size_t megabyte = 1u << 20; // appended to each of them and to the history

using Archivo = Ventanas;

// Plain reads into one page-aligned buffer, each at its offset's place in a page.
class Lector {
public:
    Lector() : datos_(static_cast<char*>(std::aligned_alloc(4096, trozo + 4096))) {}
    ~Lector() { std::free(datos_); }
    Lector(const Lector&) = delete;
    Lector& operator=(const Lector&) = delete;

    std::uint64_t secuencial(const std::string& ruta, std::size_t n) {
        std::uint64_t bytes = 0;
        if (const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            for (ssize_t r; (r = ::read(fd, datos_, n)) > 0;) {
                bytes += static_cast<std::uint64_t>(r);
            }
            ::close(fd);
        }
        return bytes;
    }
    std::uint64_t en(int fd, std::uint64_t desde, std::size_t n) {
        const ssize_t r = ::pread(fd, datos_ + desde % 4096, n, static_cast<off_t>(desde));
        return r > 0 ? static_cast<std::uint64_t>(r) : 0;
    }

private:
    char* datos_;
};

std::vector<std::string> vivas(const Estado& e) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(e.vivas(), ec)) {
        v.push_back(f.path().string());
    }
    return v;
}

// The floor of a refresh before the cache: the history, each transcript's
// windows, the live files.
double sueloDeVentanas(const Estado& e, const std::vector<Archivo>& plan) {
    Lector l;
    const auto t0 = Reloj::now();
    l.secuencial(e.history(), bloque);
    for (const Archivo& a : plan) {
        if (const int fd = ::open(a.ruta.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            l.en(fd, a.bytes > ventana ? a.bytes - ventana : 0, ventana);
            if (a.cabeza) {
                l.en(fd, 0, ventana);
            }
            ::close(fd);
        }
    }
    for (const auto& v : vivas(e)) {
        l.secuencial(v, 4096);
    }
    return msDesde(t0);
}

// Every byte read once: the history, every transcript whole, the live files.
double sueloCompleto(const Estado& e, const std::vector<Archivo>& plan) {
    Lector l;
    const auto t0 = Reloj::now();
    l.secuencial(e.history(), bloque);
    for (const Archivo& a : plan) {
        l.secuencial(a.ruta, trozo);
    }
    for (const auto& v : vivas(e)) {
        l.secuencial(v, 4096);
    }
    return msDesde(t0);
}

// Drops the state's pages from the page cache, file by file (not the whole
// machine's: others share it).
void enfriar(const Estado& e, const std::vector<Archivo>& plan) {
    const auto soltar = [](const std::string& ruta) {
        if (const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    };
    soltar(e.history());
    for (const Archivo& a : plan) {
        soltar(a.ruta);
    }
}

// The state mirrored under `destino`: hard links, but copies of the history
// and of the files in `copiar`, which will grow.
void reflejar(const std::string& origen, const std::string& destino,
              const std::vector<std::string>& copiar) {
    fs::remove_all(destino);
    for (const auto& e : fs::recursive_directory_iterator(origen)) {
        const fs::path rel = fs::relative(e.path(), origen);
        const fs::path d = fs::path(destino) / rel;
        if (e.is_directory()) {
            fs::create_directories(d);
        } else if (e.is_regular_file()) {
            fs::create_directories(d.parent_path());
            const bool copia =
                rel == "history.jsonl" ||
                std::find(copiar.begin(), copiar.end(), e.path().string()) != copiar.end();
            if (copia) {
                // With the original's time: a file modified within the last
                // two seconds is doubted, and read again, by every build
                // until then, which an unchanged state is not.
                fs::copy_file(e.path(), d);
                fs::last_write_time(d, fs::last_write_time(e.path()));
            } else {
                fs::create_hard_link(e.path(), d);
            }
        }
    }
}

void anadir(const std::string& ruta, const std::string& bytes) {
    std::ofstream f(ruta, std::ios::binary | std::ios::app);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 1 MB of history lines of existing sessions, and of transcript records.
std::string masHistory(const std::vector<std::string>& ids, std::int64_t& ms) {
    std::string s;
    for (std::size_t i = 0; s.size() < megabyte; ++i) {
        s += "{\"display\":\"one more prompt, number " + std::to_string(i) +
             ", long enough to look like what people type into Claude Code every day\","
             "\"pastedContents\":{},\"timestamp\":" +
             std::to_string(ms++) + ",\"project\":\"/Users/dev/code/grown\",\"sessionId\":\"" +
             ids[i % ids.size()] + "\"}\n";
    }
    return s;
}

std::string masTranscripcion(const std::string& id) {
    std::string s;
    const std::string texto(900, 'x');
    while (s.size() < megabyte) {
        s += "{\"parentUuid\":null,\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"/"
             "Users/dev/code/grown\",\"sessionId\":\"" +
             id + "\",\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"" + texto +
             "\"}}\n";
    }
    return s;
}

std::string cli;
// Builds keep every prompt and make them searchable, as the panel's do, and
// the CLI searches them (`list --json WORD`); empty: neither.
std::string palabra;

double correrCli(const Estado& e, const std::string& cacheHome) {
    std::vector<std::string> entorno{"CLAUDE_CONFIG_DIR=" + e.dir,
                                     "HOME=" + cacheHome,
                                     "XDG_CACHE_HOME=" + cacheHome,
                                     "XDG_CONFIG_HOME=" + cacheHome + "/.config",
                                     "LANG=C.UTF-8",
                                     "PATH=/usr/bin:/bin"};
    std::vector<char*> env;
    for (auto& v : entorno) {
        env.push_back(v.data());
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, (cacheHome + "/out.json").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    std::string programa = cli;
    char lista[] = "list";
    char json[] = "--json";
    std::string buscada = palabra;
    char* args[] = {programa.data(), lista, json, palabra.empty() ? nullptr : buscada.data(),
                    nullptr};
    const auto t0 = Reloj::now();
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, programa.c_str(), &acciones, nullptr, args, env.data());
    posix_spawn_file_actions_destroy(&acciones);
    if (r != 0) {
        throw std::runtime_error("cannot run " + cli + ": " + std::strerror(r));
    }
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    const double ms = msDesde(t0);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        throw std::runtime_error(cli + " list --json failed on " + e.dir);
    }
    return ms;
}

struct Fila {
    std::string estado;
    std::size_t transcripciones = 0;
    std::uint64_t bytesTranscripciones = 0, bytesHistory = 0, bytesCache = 0;
    double suelo = 0, sueloCompleto = 0, sueloFrio = 0;
    double primera = 0, primeraFria = 0;
    double igual = 0, igualCli = 0, crecido = 0, crecidoCli = 0;
};

Fila medir(const std::string& nombre, const std::string& datos, const std::string& trabajo,
           int repeticiones) {
    const Estado original{datos + "/" + nombre};
    const auto planOriginal = leerPlan(original.dir);
    // The ten largest transcripts grow: the worst for the windows read again.
    std::vector<Archivo> porTamano = planOriginal;
    std::sort(porTamano.begin(), porTamano.end(),
              [](const Archivo& a, const Archivo& b) { return a.bytes > b.bytes; });
    std::vector<std::string> copiar;
    for (std::size_t i = 0; i < porTamano.size() && i < crecidas; ++i) {
        copiar.push_back(porTamano[i].ruta);
    }
    const std::string espejo = trabajo + "/" + nombre;
    const std::string cacheHome = trabajo + "/" + nombre + "-cache";
    reflejar(original.dir, espejo, copiar);
    fs::remove_all(cacheHome);
    fs::create_directories(cacheHome);
    ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    cache::CacheDelIndice::olvidarMemoria();
    const Estado e{espejo};
    std::vector<Archivo> plan = leerPlan(original.dir);
    for (Archivo& a : plan) {
        a.ruta = espejo + a.ruta.substr(original.dir.size());
    }
    std::vector<std::string> ids, crecen;
    for (const Archivo& a : plan) {
        ids.push_back(fs::path(a.ruta).stem().string());
    }
    for (const std::string& c : copiar) {
        crecen.push_back(espejo + c.substr(original.dir.size()));
    }

    Fila f;
    f.estado = nombre;
    f.transcripciones = plan.size();
    for (const Archivo& a : plan) {
        f.bytesTranscripciones += a.bytes;
    }
    const auto construir = [&](UsoDeCache uso) {
        IndexResult r = SessionIndex::construir(e.history(), e.proyectos(), e.vivas(), e.raiz(),
                                                uso, {}, !palabra.empty());
        SessionIndex::plegarPrompts(r);
        return r;
    };
    // The cache file is written after a build returns: waited for outside
    // the time measured, as refreshes are seconds apart.
    const auto medido = [&](UsoDeCache uso) {
        const auto t0 = Reloj::now();
        construir(uso);
        const double ms = msDesde(t0);
        cache::esperarEscrituras();
        return ms;
    };
    // Warm: a first, unmeasured run of each.
    sueloCompleto(e, plan);
    construir(UsoDeCache::ninguno);
    std::vector<double> s, sc, p;
    for (int i = 0; i < repeticiones; ++i) {
        s.push_back(sueloDeVentanas(e, plan));
        sc.push_back(sueloCompleto(e, plan));
        const auto t0 = Reloj::now();
        construir(UsoDeCache::ninguno);
        p.push_back(msDesde(t0));
    }
    f.suelo = mediana(s);
    f.sueloCompleto = mediana(sc);
    f.primera = mediana(p);
    // Cold: the state's pages dropped before each.
    std::vector<double> sf, pf;
    for (int i = 0; i < std::max(3, repeticiones / 3); ++i) {
        enfriar(e, plan);
        sf.push_back(sueloCompleto(e, plan));
        enfriar(e, plan);
        const auto t0 = Reloj::now();
        construir(UsoDeCache::ninguno);
        pf.push_back(msDesde(t0));
    }
    f.sueloFrio = mediana(sf);
    f.primeraFria = mediana(pf);

    // Unchanged: from memory in this process, from the file in tessary-cli.
    const IndexResult completo = construir(UsoDeCache::ninguno);
    if (!(construir(UsoDeCache::usar) == completo)) {
        throw std::runtime_error("the cached build differs on " + nombre);
    }
    cache::esperarEscrituras();
    std::vector<double> ig, igc;
    for (int i = 0; i < repeticiones; ++i) {
        ig.push_back(medido(UsoDeCache::usar));
    }
    if (!cli.empty()) {
        correrCli(e, cacheHome);
        for (int i = 0; i < repeticiones; ++i) {
            igc.push_back(correrCli(e, cacheHome));
        }
    }
    f.igual = mediana(ig);
    f.igualCli = mediana(igc);

    // Grown: 1 MB more in the history and in each of ten transcripts before each run.
    std::int64_t ms = 1900000000000;
    const auto crecer = [&] {
        anadir(e.history(), masHistory(ids, ms));
        for (const std::string& c : crecen) {
            anadir(c, masTranscripcion(fs::path(c).stem().string()));
        }
    };
    std::vector<double> cr, crc;
    for (int i = 0; i < repeticiones; ++i) {
        crecer();
        cr.push_back(medido(UsoDeCache::usar));
    }
    if (!cli.empty()) {
        for (int i = 0; i < repeticiones; ++i) {
            crecer();
            crc.push_back(correrCli(e, cacheHome));
        }
    }
    f.crecido = mediana(cr);
    f.crecidoCli = mediana(crc);
    if (!(construir(UsoDeCache::usar) == construir(UsoDeCache::ninguno))) {
        throw std::runtime_error("the cached build differs on " + nombre + " after growing");
    }
    cache::esperarEscrituras();
    f.bytesHistory = fs::file_size(e.history());
    for (const auto& x : fs::directory_iterator(cacheHome + "/tessary")) {
        f.bytesCache += fs::file_size(x.path());
    }
    cache::CacheDelIndice::olvidarMemoria();
    fs::remove_all(espejo);
    fs::remove_all(cacheHome);
    return f;
}

void uso() {
    std::fprintf(stderr,
                 "usage: tessary-bench-cache [--data DIR] [--work DIR] [--reps N] [--cpus N]\n"
                 "         [--cli PATH] [--only heavy,small,interleaved,runs,tiny,windows]\n"
                 "         [--prompts WORD]\n"
                 "DIR holds the states written by tessary-bench-state; they are only read.\n"
                 "WORK (default DIR/../bench-cache) gets a mirror of each in turn.\n"
                 "--prompts: builds keep every prompt, searchable, as the panel's do, and\n"
                 "the CLI runs list --json WORD.\n");
}

int principal(int argc, char** argv) {
    std::string datos = "build/bench-data";
    std::string trabajo;
    int repeticiones = 7;
    int cpus = 0;
    std::string solo = "heavy,small,interleaved,runs,tiny,windows";
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (i + 1 >= argc) {
            uso();
            return 2;
        }
        if (a == "--data") {
            datos = argv[++i];
        } else if (a == "--work") {
            trabajo = argv[++i];
        } else if (a == "--reps") {
            repeticiones = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--cpus") {
            cpus = std::atoi(argv[++i]);
        } else if (a == "--only") {
            solo = argv[++i];
        } else if (a == "--cli") {
            cli = argv[++i];
        } else if (a == "--prompts") {
            palabra = argv[++i];
        } else {
            uso();
            return 2;
        }
    }
    if (trabajo.empty()) {
        trabajo = datos + "/../bench-cache";
    }
    // Absolute, as XDG_CACHE_HOME must be; and no cache of the user's is touched.
    datos = fs::absolute(datos).lexically_normal().string();
    trabajo = fs::absolute(trabajo).lexically_normal().string();
    fs::create_directories(trabajo + "/home");
    ::setenv("HOME", (trabajo + "/home").c_str(), 1);
    if (cpus > 0 && !limitarCpus(cpus)) {
        std::fprintf(stderr, "tessary-bench-cache: cannot restrict to %d CPUs\n", cpus);
        return 1;
    }
    double carga[3] = {0, 0, 0};
    ::getloadavg(carga, 3);
    std::printf(
        "Tessary index cache: %d CPUs in use, median of %d runs (load average %.1f)%s%s\n\n",
        cpusDisponibles(), repeticiones, carga[0],
        palabra.empty() ? "" : "; every prompt kept and searchable, the CLI searching ",
        palabra.c_str());
    std::printf("%-11s %6s %9s %8s | %8s %8s %6s %8s %6s | %8s %8s %6s %8s %6s | %9s %9s %5s "
                "%9s %9s %5s | %8s %8s\n",
                "state", "files", "MB", "floor", "same", "same/f", "CLI", "CLI/f", "", "grown",
                "grown/f", "CLI", "CLI/f", "", "all warm", "1st warm", "x", "all cold", "1st cold",
                "x", "cache", "budget");
    std::istringstream lista(solo);
    for (std::string nombre; std::getline(lista, nombre, ',');) {
        const Fila f = medir(nombre, datos, trabajo, repeticiones);
        const double presupuesto = static_cast<double>(f.bytesHistory) * 0.10 +
                                   300.0 * static_cast<double>(f.transcripciones);
        std::printf("%-11s %6zu %9.1f %8.1f | %8.2f %8.3f %6.1f %8.3f %6s | %8.2f %8.3f %6.1f "
                    "%8.3f %6s | %9.1f %9.1f %5.2f %9.1f %9.1f %5.2f | %7.2fM %7.2fM\n",
                    f.estado.c_str(), f.transcripciones,
                    static_cast<double>(f.bytesTranscripciones) / 1e6, f.suelo, f.igual,
                    f.igual / f.suelo, f.igualCli, f.igualCli / f.suelo, "", f.crecido,
                    f.crecido / f.suelo, f.crecidoCli, f.crecidoCli / f.suelo, "", f.sueloCompleto,
                    f.primera, f.primera / f.sueloCompleto, f.sueloFrio, f.primeraFria,
                    f.primeraFria / f.sueloFrio, static_cast<double>(f.bytesCache) / 1e6,
                    presupuesto / 1e6);
        std::fflush(stdout);
    }
    std::printf("\n(ms. floor: the history, each transcript's windows and the live files read "
                "plainly, one after the other: what a refresh read before the cache. same: a "
                "refresh with nothing changed, in this process (the cache in memory); CLI: "
                "tessary-cli list --json as a process (the cache from its file). grown: after "
                "1 MB appended to the history and to each of the ten largest transcripts. all: "
                "every byte of the state read once, plainly; 1st: the build with no cache, "
                "which reads every transcript whole; cold: the state's pages dropped first. "
                "cache: the cache file; budget: 10%% of the history plus 300 bytes a "
                "transcript.)\n");
    return 0;
}

} // namespace
} // namespace tessary::bench

int main(int argc, char** argv) {
    return tessary::bench::correrPrincipal("tessary-bench-cache", &tessary::bench::principal, argc,
                                           argv);
}
