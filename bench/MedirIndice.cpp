// tessary-bench: SessionIndex::construir on generated states against the I/O
// floor measured in the same run on the same files, the cost of one transcript
// by its size, and the search of 10,000 sessions per keystroke. Warm cache:
// every measurement is repeated after a first, unmeasured run, and the median
// is reported. It only reads the state directories it is given.

#include "Comun.hpp"
#include "PlanDeVentanas.hpp"
#include "Sintetico.hpp"

#include "core/index/Filtro.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/platform/Archivos.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// POSIX leaves this variable to the program to declare. medirMemoria hands it to the probe, which
// so inherits this process's environment; correrCli and picoDelCli build a small environment of
// their own instead.
extern char** environ;

namespace tessary::bench {
namespace {

using Reloj = std::chrono::steady_clock;

// Both sizes come from the index's own classes, so the floor and the check of the reads follow any
// change made there.
constexpr std::size_t ventana = TranscriptScanner::ventanaBytes;
constexpr std::size_t bloque = HistoryStore::bloqueBytes;

// The clock is steady, so a change of the system time during a run cannot distort a measurement.
// The result keeps fractions of a millisecond.
double msDesde(Reloj::time_point t0) {
    return std::chrono::duration<double, std::milli>(Reloj::now() - t0).count();
}

// Takes its own copy because it sorts. An empty list gives 0, which the tables then print. With
// {4, 1, 3, 2} the sorted middle is m = 2 and the result (2 + 3) / 2 = 2.5; with {5, 1, 9} it is
// v[1] = 5.
double mediana(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The I/O floor: exactly the bytes the index must read, with plain reads and
// nothing else, one file after the other.
class Suelo {
public:
    // Only a reference to the state is kept, so the Estado must outlive this object. The plan is
    // taken over, and its sizes are those noted when it was made, not asked again at each read.
    Suelo(const Estado& e, std::vector<Ventanas> plan) : e_(e), plan_(std::move(plan)) {
        namespace fs = std::filesystem;
        // With an error code, a directory that cannot be opened gives no entries instead of an
        // exception, and the live part of the floor is then empty.
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(e.vivas(), ec)) {
            if (f.path().extension() == ".json") {
                vivas_.push_back(f.path().string());
            }
        }
        // The order of a directory listing is unspecified; sorted, the files are read in the same
        // order in each run.
        std::sort(vivas_.begin(), vivas_.end());
    }

    // Kept apart so that each part of the floor can be set beside the part of the index that reads
    // the same files.
    struct Partes {
        double history = 0, transcripciones = 0, vivas = 0;
        double total() const { return history + transcripciones + vivas; }
    };

    // The buffer is allocated before the clock starts and serves all three parts, so its
    // allocation is not in their times. `bytes` is set anew at each call, not added to: it holds
    // the bytes really read, and a file that cannot be opened adds none.
    Partes medir(std::uint64_t& bytes) {
        Buffer buf;
        bytes = 0;
        Partes p;
        auto t0 = Reloj::now();
        bytes += leerHistory(buf.datos);
        p.history = msDesde(t0);
        t0 = Reloj::now();
        for (const Ventanas& v : plan_) {
            bytes += leerTranscripcion(v, buf.datos);
        }
        p.transcripciones = msDesde(t0);
        t0 = Reloj::now();
        bytes += leerVivas(buf.datos);
        p.vivas = msDesde(t0);
        return p;
    }

    // The same reads spread over `hilos` threads: the history and the live
    // files on one, the transcripts shared by all. Only for comparison: the
    // floor is the one above.
    double medirEnParalelo(unsigned hilos) {
        // Hands out the transcripts: the atomic increment gives each thread an index no other has,
        // so none is read twice. With 3 transcripts and 2 threads, 0, 1 and 2 are given out, and
        // the 3 and 4 that follow end the two loops.
        std::atomic<std::size_t> siguiente{0};
        const auto trabajar = [&](bool primero) {
            // Each thread needs a buffer of its own, since the reads overwrite it. Unlike in
            // `medir`, allocating them falls inside the measured time, as does starting the
            // threads.
            Buffer buf;
            if (primero) {
                leerHistory(buf.datos);
                leerVivas(buf.datos);
            }
            for (std::size_t i; (i = siguiente++) < plan_.size();) {
                leerTranscripcion(plan_[i], buf.datos);
            }
        };
        const auto t0 = Reloj::now();
        std::vector<std::thread> otros;
        // Counts from 1 because the calling thread works too: 4 threads mean 3 started here, and 1
        // means none. All must be joined before the return, as they use this call's locals by
        // reference.
        for (unsigned h = 1; h < hilos; ++h) {
            otros.emplace_back(trabajar, false);
        }
        trabajar(true);
        for (auto& t : otros) {
            t.join();
        }
        return msDesde(t0);
    }

    // The same, but every transcript read whole, as the index now reads it
    // for the names it may hold anywhere: what a build costs in reading
    // alone, for comparison (the floor is the one above).
    double medirEnteras(std::uint64_t& bytes) {
        Buffer buf;
        bytes = 0;
        const auto t0 = Reloj::now();
        bytes += leerHistory(buf.datos);
        for (const Ventanas& v : plan_) {
            if (const int fd = ::open(v.ruta.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
                // A read may return less than asked, so the position moves by what arrived. The
                // break covers a read error and a file now shorter than the plan says, where a
                // read of 0 bytes would otherwise repeat for ever.
                for (std::uint64_t pos = 0; pos < v.bytes;) {
                    const ssize_t n = ::pread(fd, buf.datos, ventana, static_cast<off_t>(pos));
                    if (n <= 0) {
                        break;
                    }
                    pos += static_cast<std::uint64_t>(n);
                    bytes += static_cast<std::uint64_t>(n);
                }
                ::close(fd);
            }
        }
        bytes += leerVivas(buf.datos);
        return msDesde(t0);
    }

    const std::vector<Ventanas>& plan() const { return plan_; }

private:
    static constexpr std::size_t pagina = 4096;

    // Page-aligned, and each read lands at the file offset's place within a
    // page: a copy whose destination sits a few bytes after its source's
    // alignment runs several times slower on some CPUs (AMD Zen among them),
    // and the floor is the fastest plain read.
    struct Buffer {
        // The extra page leaves room for a full window placed up to 4095 bytes into the buffer, as
        // leerEn does. The destructor frees the memory, which is why copying is forbidden: two
        // owners would free it twice.
        char* datos = static_cast<char*>(std::aligned_alloc(pagina, ventana + pagina));
        Buffer() = default;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() { std::free(datos); }
    };

    // Reads to the end of the file in blocks of the size HistoryStore uses. Each block overwrites
    // the one before, since only the cost of reading matters. A history that cannot be opened
    // counts as 0 bytes.
    std::uint64_t leerHistory(char* buf) const {
        std::uint64_t bytes = 0;
        if (const int fd = ::open(e_.history().c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            for (ssize_t n; (n = ::read(fd, buf, bloque)) > 0;) {
                bytes += static_cast<std::uint64_t>(n);
            }
            ::close(fd);
        }
        return bytes;
    }

    static std::uint64_t leerTranscripcion(const Ventanas& v, char* buf) {
        const int fd = ::open(v.ruta.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return 0;
        }
        // The tail window starts one window before the end, or at 0 when the file fits in one: a
        // file 10 bytes longer than the window is read from offset 10. The test also keeps the
        // unsigned subtraction from wrapping on short files. The head is read after it, only where
        // the plan asks for it.
        const std::uint64_t cola = v.bytes > ventana ? v.bytes - ventana : 0;
        std::uint64_t bytes = leerEn(fd, cola, buf);
        if (v.cabeza) {
            bytes += leerEn(fd, 0, buf);
        }
        ::close(fd);
        return bytes;
    }

    std::uint64_t leerVivas(char* buf) const {
        std::uint64_t bytes = 0;
        for (const std::string& ruta : vivas_) {
            if (const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
                for (ssize_t n; (n = ::read(fd, buf, 4096)) > 0;) {
                    bytes += static_cast<std::uint64_t>(n);
                }
                ::close(fd);
            }
        }
        return bytes;
    }

    // The remainder is the offset's place within its page: offset 10000 lies 1808 bytes into the
    // page that starts at 8192, so the data lands at buf + 1808. A failed read counts as 0 bytes.
    static std::uint64_t leerEn(int fd, std::uint64_t desde, char* buf) {
        const ssize_t n = ::pread(fd, buf + desde % pagina, ventana, static_cast<off_t>(desde));
        return n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }

    const Estado& e_;
    std::vector<Ventanas> plan_;
    std::vector<std::string> vivas_;
};

// Records every read the index makes through the file layer, to check that it
// reads what the floor reads and no more.
struct Lecturas {
    // Guards every container below, since the hooks may be called from several of the index's
    // threads at once.
    std::mutex m;
    // By thread and descriptor: the index's threads may each have a table of their own.
    std::map<std::pair<std::thread::id, int>, std::string> abiertos;
    // By path, the offset and the size asked for in each read. It is the requested size, not what
    // came back, so a last read may reach past the end of the file.
    std::map<std::string, std::vector<std::pair<off_t, std::size_t>>> posicionadas;
    std::map<std::string, std::size_t> secuenciales; // reads of up to `bloque` bytes
    std::size_t mayorSecuencial = 0;
};
// The hooks installed by Espia capture nothing, so they find their record through this pointer. It
// is set only while an Espia lives, hence no more than one may exist at a time.
Lecturas* lecturas = nullptr;

// Replaces the file layer's calls for as long as it lives and puts the system's back at the end,
// also when an exception leaves the scope. Create it before the index starts and let it end only
// after the index has finished, since the hooks write into its `datos`.
class Espia {
public:
    Espia() {
        lecturas = &datos;
        // Starts from the system's own calls and replaces just the three that matter here, so the
        // rest of the layer works as usual.
        auto l = archivos::llamadasDelSistema();
        l.abrir = [](const char* ruta, int banderas) {
            // Only a successful open is recorded. Closing is not watched: when the same thread
            // gets the same descriptor number again, the new path replaces the old one here.
            const int fd = ::open(ruta, banderas);
            if (fd >= 0) {
                std::lock_guard g(lecturas->m);
                lecturas->abiertos[{std::this_thread::get_id(), fd}] = ruta;
            }
            return fd;
        };
        l.leer = [](int fd, void* b, std::size_t n) {
            {
                std::lock_guard g(lecturas->m);
                // The path is looked up by the reading thread and the descriptor, so a file must
                // be read by the thread that opened it; otherwise the read is booked under an
                // empty path. The lock ends with the inner block, before the real read, so the
                // index's threads still read side by side.
                lecturas->secuenciales[lecturas->abiertos[{std::this_thread::get_id(), fd}]] += 1;
                lecturas->mayorSecuencial = std::max(lecturas->mayorSecuencial, n);
            }
            return ::read(fd, b, n);
        };
        l.leerEn = [](int fd, void* b, std::size_t n, off_t pos) {
            {
                std::lock_guard g(lecturas->m);
                // Recorded before the read is made, so a request that then fails or returns less
                // is in the list at its full size.
                lecturas->posicionadas[lecturas->abiertos[{std::this_thread::get_id(), fd}]]
                    .emplace_back(pos, n);
            }
            return ::pread(fd, b, n, pos);
        };
        archivos::llamadas() = l;
    }
    ~Espia() {
        // The calls go back first and the pointer is cleared after, so no hook still in place can
        // find it null.
        archivos::llamadas() = archivos::llamadasDelSistema();
        lecturas = nullptr;
    }
    Lecturas datos;
};

// Empty when the index read every transcript whole, for the names it may
// hold anywhere, in reads of at most a megabyte, and the history in blocks;
// else what differs. `cabezas`: the transcripts whose head window was read
// apart, as before the whole files were read.
std::string comprobarLecturas(const Estado& e, const std::vector<Ventanas>& plan,
                              std::size_t& cabezas) {
    constexpr std::size_t trozo = std::size_t{1} << 20;
    Espia espia;
    // The result is dropped; only the reads it caused are of interest. medirEstado calls this
    // apart from its timed runs, whose times the hooks' locks and maps would inflate.
    SessionIndex::construir(e.history(), e.proyectos(), e.vivas(), e.raiz());
    cabezas = 0;
    for (const Ventanas& v : plan) {
        const auto it = espia.datos.posicionadas.find(v.ruta);
        std::vector<std::pair<off_t, std::size_t>> leidas;
        // A transcript with no recorded reads keeps an empty list, so its coverage stays 0 and it
        // is reported below, unless the file itself is empty.
        if (it != espia.datos.posicionadas.end()) {
            leidas = it->second;
        }
        // Sorted by offset, whatever thread made which read first, so that one pass is enough to
        // find how far the file is covered without a gap.
        std::sort(leidas.begin(), leidas.end());
        std::uint64_t cubierto = 0;
        bool grande = false;
        bool cabeza = false;
        for (const auto& [pos, pedido] : leidas) {
            // The limit is the larger of a megabyte and one byte more than the window, so a
            // request of a window plus one byte passes even if the window itself is a megabyte or
            // more.
            grande = grande || pedido > std::max(trozo, ventana + 1);
            cabeza = cabeza || (pos == 0 && pedido == ventana && v.bytes > ventana);
            // A read extends the coverage only when it starts at or before the covered end; after
            // a gap nothing more counts. Reads (0, 100), (100, 50) and (200, 50) give 100, then
            // 150, and stay at 150 because 200 lies beyond it.
            if (static_cast<std::uint64_t>(pos) <= cubierto) {
                cubierto = std::max(cubierto, static_cast<std::uint64_t>(pos) + pedido);
            }
        }
        cabezas += cabeza ? 1 : 0;
        // Stops at the first transcript that differs, so `cabezas` then counts only those looked
        // at up to it.
        if (cubierto < v.bytes || grande) {
            return v.ruta + ": " + std::to_string(leidas.size()) + " reads cover " +
                   std::to_string(cubierto) + " of " + std::to_string(v.bytes) + " bytes" +
                   (grande ? ", one larger than a megabyte" : "");
        }
    }
    if (espia.datos.mayorSecuencial > bloque) {
        return "a sequential read of " + std::to_string(espia.datos.mayorSecuencial) + " bytes";
    }
    return {};
}

// One run of `tessary-cli list --json` as a user runs it: a process of its
// own, over the state, its output written to a file. Wall time, and the CPU
// time (user + system) of the whole process.
struct Corrida {
    double ms = 0;
    // May exceed `ms`, since the time of all the process's threads is added up: two threads busy
    // for 10 ms each make 20 ms of CPU in 10 ms of wall time.
    double cpuMs = 0;
    double rssMb = 0; // the peak resident set, where measured (picoDelCli)
};

// This round's CLI against the last round's on one state, run one after the
// other in turn so that a drift of the machine touches both alike; and
// whether both wrote the same bytes, on standard output and on standard error.
struct Comparacion {
    int cpus = 0;
    Corrida anterior, actual;
    // Judged on the first, unmeasured pair of runs alone; see compararConAnterior.
    bool iguales = true;
};

struct Escala {
    int cpus = 0;
    double indice = 0;
    Corrida cli;
};

// One row of the tables for one state. The times are medians over the repetitions, and what was
// not measured stays at zero or empty; an empty `lecturas` means the reads were as expected.
struct Fila {
    std::string estado;
    std::size_t transcripciones = 0, sesiones = 0, errores = 0, cabezas = 0;
    std::uint64_t bytesSuelo = 0;
    Suelo::Partes suelo;
    // The median of the runs' totals, not the sum of the three medians in `suelo`, so the two may
    // differ slightly. This is the one the ratios are taken to.
    double sueloTotal = 0;
    double sueloParalelo = 0;
    double sueloEntero = 0; // every transcript read whole
    std::uint64_t bytesEnteros = 0;
    double indice = 0, history = 0, escaneo = 0, vivas = 0;
    std::string lecturas;
    // In the order the probe prints them: heap peak, heap held by the result, growth of the
    // resident set, and the result's size by walking it. Empty when the probe could not run or
    // failed.
    std::optional<std::array<std::size_t, 4>> memoria;
    Corrida cli;
    std::vector<Escala> escala;              // on 1, 2, 4 and every CPU
    std::vector<Comparacion> contraAnterior; // on every CPU and on 2
};

// Lets the probe be found beside this executable whatever the current directory is. The link is
// Linux's name for the running program.
std::string carpetaDelPrograma() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// The memory probe runs in a process of its own, so that the peaks are the index's.
std::optional<std::array<std::size_t, 4>> medirMemoria(const Estado& e, int cpus = 0) {
    const std::string programa = carpetaDelPrograma() + "/tessary-bench-memory";
    int tubo[2];
    if (::pipe(tubo) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // The probe's standard output becomes the pipe's write end, and the read end, of no use to it,
    // is closed in the child.
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    std::string dir = e.dir;
    std::string n = std::to_string(cpus);
    // The list ends at the first null, so with `cpus` at 0 the probe is given the directory alone
    // and no CPU count.
    char* args[] = {const_cast<char*>(programa.c_str()), dir.data(), cpus > 0 ? n.data() : nullptr,
                    nullptr};
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, programa.c_str(), &acciones, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (r != 0) {
        ::close(tubo[0]);
        return std::nullopt;
    }
    std::string salida;
    char b[256];
    // Ends only when no write end is left open, which is why this process closed its own copy
    // above; with it open, the read would wait for ever after the probe's exit. Reading everything
    // before waiting also keeps the probe from blocking on a full pipe.
    for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) > 0;) {
        salida.append(b, static_cast<std::size_t>(n));
    }
    ::close(tubo[0]);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    std::array<std::size_t, 4> v{};
    std::istringstream in(salida);
    // All four numbers and a clean exit are required: a probe that died halfway gives no figures
    // rather than partial ones.
    if (!(in >> v[0] >> v[1] >> v[2] >> v[3]) || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        return std::nullopt;
    }
    return v;
}

std::string cli;     // the tessary-cli to run; empty: not measured
bool escalar = true; // also on 1, 2, 4 and every CPU

// `programa`: the CLI to run (this round's unless said); `salida`: where its
// output goes, without the extension.
Corrida correrCli(const Estado& e, const std::string& programa, const std::string& salida) {
    // The CLI sees these variables and nothing else of the caller's environment, so the user's own
    // configuration does not enter the measurement. Its home lies beside the state directory, not
    // in it.
    std::vector<std::string> entorno{"CLAUDE_CONFIG_DIR=" + e.dir, "HOME=" + e.dir + "/../home",
                                     "XDG_CONFIG_HOME=" + e.dir + "/../home/.config",
                                     "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    // Holds pointers into the strings of `entorno`, which must therefore outlive the spawn and not
    // change once the pointers are taken.
    std::vector<char*> env;
    for (auto& v : entorno) {
        env.push_back(v.data());
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // Truncated at each run, so the two files hold the output of the latest run only.
    // compararConAnterior counts on that when it compares them.
    posix_spawn_file_actions_addopen(&acciones, 1, (salida + ".json").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&acciones, 2, (salida + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string ejecutable = programa;
    // Arrays and not literals, because the argument list takes pointers to non-const characters.
    char lista[] = "list";
    char json[] = "--json";
    // A full build each time: with its cache the CLI would only read what changed.
    char sinCache[] = "--no-cache";
    char* args[] = {ejecutable.data(), lista, json, sinCache, nullptr};
    const auto t0 = Reloj::now();
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, ejecutable.c_str(), &acciones, nullptr, args, env.data());
    posix_spawn_file_actions_destroy(&acciones);
    // posix_spawn returns the error number itself instead of setting errno, hence strerror(r).
    if (r != 0) {
        throw std::runtime_error("cannot run " + programa + ": " + std::strerror(r));
    }
    int estado = 0;
    // Filled by wait4, which reports the use of this one child; the totals for all children would
    // mix in the earlier runs.
    rusage uso{};
    ::wait4(pid, &estado, 0, &uso);
    Corrida c;
    // Taken once the child has been waited for, so the time covers starting the process, its work
    // and its exit.
    c.ms = msDesde(t0);
    const auto ms = [](const timeval& t) {
        // Seconds and microseconds to milliseconds: 1 s and 250,000 µs give 1000 + 250 = 1250.
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    c.cpuMs = ms(uso.ru_utime) + ms(uso.ru_stime);
    // A run that failed early would look fast, so it ends the benchmark instead of entering the
    // medians.
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        throw std::runtime_error(programa + " list --json failed on " + e.dir);
    }
    return c;
}

std::string salidaDelCli(const Estado& e) {
    return e.dir + "/../cli-out";
}

Corrida correrCli(const Estado& e) {
    return correrCli(e, cli, salidaDelCli(e));
}

Corrida medirCli(const Estado& e, int repeticiones) {
    correrCli(e); // unmeasured
    std::vector<double> ms, cpu;
    for (int i = 0; i < repeticiones; ++i) {
        const Corrida c = correrCli(e);
        ms.push_back(c.ms);
        cpu.push_back(c.cpuMs);
    }
    // The two medians are taken apart and may come from different runs. The third field, the
    // resident set, is not measured here and stays 0.
    return Corrida{mediana(ms), mediana(cpu)};
}

std::string cliAnterior; // the last round's tessary-cli; empty: no comparison

std::string contenido(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Both rounds' CLIs on one state, measured by compararConAnterior.
Comparacion compararConAnterior(const Estado& e, int cpus, int repeticiones) {
    Comparacion c;
    c.cpus = cpus;
    // The last round's CLI writes to files of its own, so that the run of this round's that
    // follows does not overwrite them before they are compared.
    const std::string suya = salidaDelCli(e) + "-last";
    std::vector<double> ms[2], cpu[2];
    // The pair at -1 warms both programs and is the one whose output is compared; reading the
    // files back there keeps that work out of the measured pairs.
    for (int i = -1; i < repeticiones; ++i) {
        const Corrida a = correrCli(e, cliAnterior, suya);
        const Corrida b = correrCli(e);
        if (i < 0) {
            for (const char* ext : {".json", ".err"}) {
                c.iguales = c.iguales && contenido(suya + ext) == contenido(salidaDelCli(e) + ext);
            }
            continue;
        }
        ms[0].push_back(a.ms);
        cpu[0].push_back(a.cpuMs);
        ms[1].push_back(b.ms);
        cpu[1].push_back(b.cpuMs);
    }
    c.anterior = Corrida{mediana(ms[0]), mediana(cpu[0])};
    c.actual = Corrida{mediana(ms[1]), mediana(cpu[1])};
    return c;
}

// The CPUs this process started with, to give back after a run on fewer.
class Cpus {
public:
    // Must be made before limitarCpus is called, since it keeps the mask in force at this moment.
    // After a start with --cpus that is the reduced set, so restoring never goes beyond it.
    Cpus() { ::sched_getaffinity(0, sizeof original_, &original_); }
    // Gives the CPUs back also when a measurement throws between limiting and restoring.
    ~Cpus() { restaurar(); }
    void restaurar() { ::sched_setaffinity(0, sizeof original_, &original_); }

private:
    cpu_set_t original_{};
};

Fila medirEstado(const std::string& nombre, const std::string& dir, int repeticiones) {
    const Estado e{dir};
    // `e` is declared first, and so destroyed last, because the floor holds a reference to it.
    Suelo suelo(e, leerPlan(dir));
    Fila f;
    f.estado = nombre;
    f.transcripciones = suelo.plan().size();
    f.lecturas = comprobarLecturas(e, suelo.plan(), f.cabezas);

    // Unmeasured first runs bring every byte into the page cache.
    std::uint64_t bytes = 0;
    suelo.medir(bytes);
    // The reference result: every timed run below, and the first run on each number of CPUs, must
    // equal it.
    IndexResult r = SessionIndex::construir(e.history(), e.proyectos(), e.vivas(), e.raiz());
    f.sesiones = r.sesiones.size();
    f.errores = r.errores.size();

    std::vector<double> s, sh, st, sv, sp, se, ix, h, t, v;
    for (int i = 0; i < repeticiones; ++i) {
        // Alternated, so that a drift of the machine touches both alike.
        const Suelo::Partes p = suelo.medir(f.bytesSuelo);
        s.push_back(p.total());
        sh.push_back(p.history);
        st.push_back(p.transcripciones);
        sv.push_back(p.vivas);
        // As many threads as CPUs in use, so the comparison follows --cpus.
        sp.push_back(suelo.medirEnParalelo(static_cast<unsigned>(cpusDisponibles())));
        se.push_back(suelo.medirEnteras(f.bytesEnteros));
        auto t0 = Reloj::now();
        IndexResult otro = SessionIndex::construir(e.history(), e.proyectos(), e.vivas(), e.raiz());
        ix.push_back(msDesde(t0));
        // Compared once the time has been taken, so the check costs the measurement nothing. A
        // difference between runs would mean a result that depends on the order of the threads,
        // and stops the benchmark.
        if (!(otro == r)) {
            throw std::runtime_error("two runs of the index on " + dir + " differ");
        }
        // The parts alone, to show where the time goes.
        t0 = Reloj::now();
        // Each part's result stays alive until the end of the pass, past the clock's reading, so
        // freeing it is not part of its time.
        auto hr = HistoryStore::cargar(e.history());
        h.push_back(msDesde(t0));
        t0 = Reloj::now();
        auto sr = TranscriptScanner::escanear(e.proyectos());
        t.push_back(msDesde(t0));
        t0 = Reloj::now();
        auto vr = LiveProbe::sondear(e.vivas());
        v.push_back(msDesde(t0));
    }
    f.suelo = {mediana(sh), mediana(st), mediana(sv)};
    f.sueloTotal = mediana(s);
    f.sueloParalelo = mediana(sp);
    f.sueloEntero = mediana(se);
    f.indice = mediana(ix);
    f.history = mediana(h);
    f.escaneo = mediana(t);
    f.vivas = mediana(v);
    f.memoria = medirMemoria(e);
    const int todas = cpusDisponibles();
    if (!cli.empty()) {
        // Half the repetitions but no fewer than 5, as each one starts a process: 9 repetitions
        // give max(5, 4) = 5, and 20 give 10.
        f.cli = medirCli(e, std::max(5, repeticiones / 2));
    }
    if (escalar) {
        Cpus cpus;
        for (const int n : {1, 2, 4, todas}) {
            // Skips counts the machine does not have and a last one already done. On 4 CPUs it
            // runs 1, 2, 4 and drops the second 4; on 2 it runs 1 and 2; on 3 it runs 1, 2, 3.
            if (n > todas || (!f.escala.empty() && f.escala.back().cpus == n)) {
                continue;
            }
            limitarCpus(n);
            Escala x;
            x.cpus = n;
            std::vector<double> ms;
            // Serves as the unmeasured first run on this number of CPUs as well as the check of
            // the result.
            if (!(SessionIndex::construir(e.history(), e.proyectos(), e.vivas(), e.raiz()) == r)) {
                throw std::runtime_error("the index on " + std::to_string(n) + " CPUs differs on " +
                                         dir + " from the one on every CPU");
            }
            for (int i = 0; i < std::max(5, repeticiones / 2); ++i) {
                const auto t0 = Reloj::now();
                SessionIndex::construir(e.history(), e.proyectos(), e.vivas(), e.raiz());
                ms.push_back(msDesde(t0));
            }
            x.indice = mediana(ms);
            if (!cli.empty()) {
                // The CLI is held to the same CPUs without being told, since a child process
                // inherits the affinity of the thread that starts it.
                x.cli = medirCli(e, std::max(5, repeticiones / 2));
            }
            // Restored after each count so that the next one, usually larger, is chosen from the
            // full set and not from the CPUs left by this one.
            cpus.restaurar();
            f.escala.push_back(x);
        }
    }
    if (!cli.empty() && !cliAnterior.empty()) {
        Cpus cpus;
        for (const int n : {todas, 2}) {
            // With 2 CPUs in use the second entry repeats the first, and with 1 it asks for too
            // many; either way one comparison is made.
            if (n > todas || (!f.contraAnterior.empty() && f.contraAnterior.back().cpus == n)) {
                continue;
            }
            limitarCpus(n);
            f.contraAnterior.push_back(compararConAnterior(e, n, std::max(5, repeticiones / 2)));
            cpus.restaurar();
        }
    }
    return f;
}

// Milliseconds per transcript for the large and the small file, scanned and read plainly, with the
// size of each and the number of names they were divided by.
struct Par {
    double grande = 0, chico = 0, sueloGrande = 0, sueloChico = 0;
    std::uint64_t bytesGrande = 0, bytesChico = 0;
    std::size_t nombres = 0;
};

// One transcript's cost by its size: a scan, on one thread, of a projects
// directory that holds the same transcript under 64 names, divided by 64, and
// the plain reads of the same windows.
Par medirPar(const std::string& dir, int repeticiones) {
    const Estado grande{dir + "/t500mb"};
    const Estado chico{dir + "/t300kb"};
    const auto pg = leerPlan(grande.dir);
    const auto pc = leerPlan(chico.dir);
    // Both directories must hold the same number of names, because one divisor `n` serves both and
    // the results are compared index by index.
    if (pg.empty() || pg.size() != pc.size()) {
        throw std::runtime_error(dir + " does not hold the pair preset");
    }
    Par p;
    // One entry stands for all, as every name in a directory holds the same transcript.
    p.bytesGrande = pg[0].bytes;
    p.bytesChico = pc[0].bytes;
    p.nombres = pg.size();
    const auto n = static_cast<double>(pg.size());
    const auto escaneo = [&](const Estado& e, std::vector<double>& ms) {
        const auto t0 = Reloj::now();
        auto r = TranscriptScanner::escanear(e.proyectos(), 1);
        ms.push_back(msDesde(t0) / n);
        // A scan that lost files or met errors would be too cheap, so it is refused rather than
        // averaged in.
        if (r.transcripciones.size() != pg.size() || !r.errores.empty()) {
            throw std::runtime_error("the pair preset did not scan");
        }
        return r;
    };
    const auto suelo = [&](const std::vector<Ventanas>& plan, std::vector<double>& ms) {
        // Allocated once, at the first call and before the clock starts, then kept for the whole
        // program, so every round and both sizes read into the same memory.
        static char* buf = static_cast<char*>(std::aligned_alloc(4096, ventana + 4096));
        const auto t0 = Reloj::now();
        for (const Ventanas& v : plan) {
            const int fd = ::open(v.ruta.c_str(), O_RDONLY | O_CLOEXEC);
            // The same windows and the same placement within a page as in Suelo, so these reads
            // compare with the floor's.
            const std::uint64_t cola = v.bytes > ventana ? v.bytes - ventana : 0;
            (void)::pread(fd, buf + cola % 4096, ventana, static_cast<off_t>(cola));
            if (v.cabeza) {
                (void)::pread(fd, buf, ventana, 0);
            }
            ::close(fd);
        }
        ms.push_back(msDesde(t0) / n);
    };
    std::vector<double> g, c, sg, sc;
    for (int i = -1; i < repeticiones; ++i) {
        // Each one first in every other round, so that what runs first does not
        // favour one size.
        ResultadoDeEscaneo a, b;
        // In the unmeasured round -1 the remainder is -1, so the small size goes first; then round
        // 0 starts with the large one, round 1 with the small one, and so on.
        if (i % 2 == 0) {
            a = escaneo(grande, g);
            b = escaneo(chico, c);
            suelo(pg, sg);
            suelo(pc, sc);
        } else {
            b = escaneo(chico, c);
            a = escaneo(grande, g);
            suelo(pc, sc);
            suelo(pg, sg);
        }
        for (std::size_t k = 0; k < a.transcripciones.size(); ++k) {
            const Transcript& x = a.transcripciones[k];
            const Transcript& y = b.transcripciones[k];
            // Both sizes must yield the same title and directory, and must yield them at all: if
            // one scan found less, the two times would not be for the same work.
            if (x.aiTitle != y.aiTitle || x.cwd != y.cwd || !x.aiTitle || !x.cwd) {
                throw std::runtime_error("the pair preset did not scan alike");
            }
        }
        // The lambdas store every time they take, so those of the warming round are thrown away
        // here.
        if (i < 0) {
            g.clear();
            c.clear();
            sg.clear();
            sc.clear();
        }
    }
    p.grande = mediana(g);
    p.chico = mediana(c);
    p.sueloGrande = mediana(sg);
    p.sueloChico = mediana(sc);
    return p;
}

// 10,000 sessions like those of a heavy user: titles, directories and last
// prompts made of the generator's words, accents and all.
std::vector<Session> sesionesSinteticas(std::size_t n) {
    const Reserva reserva(7);
    // Fixed seeds give the same sessions in every run, which makes runs comparable. Each draw
    // advances the generator, so adding, removing or reordering one below changes all the sessions
    // after it.
    Azar azar(7, 5);
    std::vector<Session> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Session s;
        if (azar.moneda(0.7)) {
            s.titulo = reserva.titulo(azar, 3 + azar.hasta(6));
            s.tituloOrigen = TitleSource::aiTitle;
        } else {
            std::string prompt;
            reserva.plano(prompt, azar, azar.lognormal(120, 1.0, 5, 4000));
            // Cut by the index's own function, so these titles have the form of those derived from
            // a real first prompt.
            s.titulo = SessionIndex::recortar(prompt);
            s.tituloOrigen = TitleSource::derivedFromFirstPrompt;
        }
        s.cwd = "/Users/dev/code/" + std::string(reserva.palabra(azar)) + "-" +
                std::to_string(azar.hasta(300));
        std::string ultimo;
        // One draw chooses the length of the last prompt: below 0.8 short ones around 80, from
        // there to 0.95 long ones of up to 20000, and the rest around 60. A draw of 0.9 takes the
        // long branch.
        const double u = azar.uniforme();
        reserva.plano(ultimo, azar,
                      u < 0.8    ? azar.lognormal(80, 1.0, 1, 2000)
                      : u < 0.95 ? azar.lognormal(1500, 0.8, 200, 20000)
                                 : azar.lognormal(60, 0.5, 1, 400));
        s.ultimoPrompt = std::move(ultimo);
        s.conteoPrompts = static_cast<std::int64_t>(1 + azar.hasta(80));
        s.sessionId = azar.uuid();
        v.push_back(std::move(s));
    }
    return v;
}

// The caller fills in the class and the queries; medirBusqueda adds the figures.
struct Busqueda {
    std::string clase;
    std::vector<std::string> consultas;
    double mediana = 0, peor = 0;
    std::size_t teclas = 0;
    std::string laPeor{}; // what was typed at the worst keystroke
};

// Types each query one character at a time, as in the panel, and times each keystroke.
void medirBusqueda(const BuscadorDeSesiones& b, Busqueda& q, int repeticiones,
                   std::size_t tope = 10000) {
    std::vector<double> tiempos;
    // The pass at -1 types every query without recording a time.
    for (int i = -1; i < repeticiones; ++i) {
        for (const std::string& consulta : q.consultas) {
            for (std::size_t k = 1; k <= consulta.size(); ++k) {
                // In UTF-8 the later bytes of a character have the form 10xxxxxx. "café" has 5
                // bytes, the last two being é: the prefix of 4 bytes is skipped because byte 4 is
                // such a one, leaving prefixes of 1, 2, 3 and 5 bytes, four keystrokes for four
                // letters.
                if (k < consulta.size() &&
                    (static_cast<unsigned char>(consulta[k]) & 0xC0) == 0x80) {
                    continue; // in the middle of a character
                }
                const auto t0 = Reloj::now();
                const auto r = b.buscar(std::string_view(consulta).substr(0, k));
                const double ms = msDesde(t0);
                if (i >= 0) {
                    tiempos.push_back(ms);
                    // Starting from 0 and with >=, the first recorded keystroke always sets
                    // `laPeor`; between equal times the later one stays.
                    if (ms >= q.peor) {
                        q.peor = ms;
                        q.laPeor = consulta.substr(0, k);
                    }
                }
                // A search cannot find more rows than there are sessions, so `tope` must be at
                // least the number the searcher was made with.
                if (r.posiciones.size() > tope) {
                    throw std::runtime_error("impossible");
                }
            }
        }
    }
    q.teclas = tiempos.size();
    q.mediana = mediana(tiempos);
}

// Decimal megabytes: 2,500,000 bytes print as "2.5 MB". Takes a double so that a difference may be
// negative.
std::string mb(double bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1e6);
    return b;
}

std::string cpuModelo() {
    std::ifstream f("/proc/cpuinfo");
    std::string l;
    while (std::getline(f, l)) {
        if (l.starts_with("model name")) {
            // Skips the colon and the space after it. The first line found is enough, since each
            // CPU repeats it; where the system gives no such line, the fallback below is printed.
            return l.substr(l.find(':') + 2);
        }
    }
    return "unknown CPU";
}

void uso() {
    std::fprintf(
        stderr,
        "usage: tessary-bench [--data DIR] [--reps N] [--cpus N] [--cli PATH] [--last PATH]\n"
        "         [--no-scaling] [--only "
        "heavy,small,interleaved,runs,tiny,windows,pair,filter,prompts]\n"
        "DIR holds the states written by tessary-bench-state (default build/bench-data),\n"
        "one directory per state. --cpus N runs everything on N CPUs only; --cli PATH\n"
        "also times PATH list --json as a process of its own on each state; --last PATH\n"
        "runs the last round's tessary-cli in turn with it, on every CPU and on 2, and\n"
        "says whether both wrote the same output.\n");
}

// `tessary-cli list --json` run by tessary-bench-memory, which reports its
// peak resident set (see there why not from here); the wall time includes it.
Corrida picoDelCli(const Estado& e) {
    const std::string programa = carpetaDelPrograma() + "/tessary-bench-memory";
    std::vector<std::string> entorno{"CLAUDE_CONFIG_DIR=" + e.dir, "HOME=" + e.dir + "/../home",
                                     "XDG_CONFIG_HOME=" + e.dir + "/../home/.config",
                                     "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    std::vector<char*> env;
    for (auto& v : entorno) {
        env.push_back(v.data());
    }
    env.push_back(nullptr);
    int tubo[2];
    if (::pipe(tubo) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    std::string yo = programa;
    std::string pico = "--peak";
    std::string programaCli = cli;
    std::string lista = "list";
    std::string json = "--json";
    // The probe takes everything after --peak as the command to run, starting with the path of the
    // CLI.
    char* args[] = {yo.data(), pico.data(), programaCli.data(), lista.data(), json.data(), nullptr};
    const auto t0 = Reloj::now();
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, programa.c_str(), &acciones, nullptr, args, env.data());
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (r != 0) {
        ::close(tubo[0]);
        throw std::runtime_error("cannot run " + programa);
    }
    std::string salida;
    char b[64];
    // Reads until the probe closes its output, which again needs this process's write end closed
    // first.
    for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) > 0;) {
        salida.append(b, static_cast<std::size_t>(n));
    }
    ::close(tubo[0]);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    Corrida c;
    c.ms = msDesde(t0);
    // The probe prints bytes. Text that is no number would give 0. The CPU time is not measured on
    // this path and stays 0.
    c.rssMb = std::atof(salida.c_str()) / 1e6;
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        throw std::runtime_error(cli + " list --json failed on " + e.dir);
    }
    return c;
}

// Hostile lines: the peak memory of the index and of the CLI on 1, 2, 4 and
// every CPU, against 256 MB plus three times the longest history line.
void medirHostil(const std::string& dir) {
    const Estado e{dir};
    std::size_t largo = 0;
    {
        std::FILE* f = std::fopen(e.history().c_str(), "rb");
        if (f == nullptr) {
            throw std::runtime_error("cannot read " + e.history());
        }
        std::size_t actual = 0;
        // `c` is an int because fgetc returns EOF outside the range of a byte; in a char, the byte
        // 0xFF could be taken for the end of the file.
        for (int c; (c = std::fgetc(f)) != EOF;) {
            // The count starts again at each newline, which is not counted itself. "ab", a newline
            // and "abcd" give 1, 2, 0, 1, 2, 3, 4, so the longest is 4; a last line without a
            // newline counts too.
            actual = c == '\n' ? 0 : actual + 1;
            largo = std::max(largo, actual);
        }
        std::fclose(f);
    }
    // In megabytes: a longest line of 20,000,000 bytes gives 256 + 3 x 20 = 316. It is printed
    // above the peaks for the reader to compare; the run does not stop on it.
    const double tope = 256 + 3 * static_cast<double>(largo) / 1e6;
    std::printf("hostile lines (MB; longest history line %.1f MB, bound 256 + 3 x that = %.0f; "
                "index: tessary-bench-memory, CLI: tessary-cli list --json)\n",
                static_cast<double>(largo) / 1e6, tope);
    std::printf("%-6s %12s %16s %12s %10s\n", "CPUs", "heap peak", "index RSS growth",
                "CLI max RSS", "CLI ms");
    const int todas = cpusDisponibles();
    Cpus cpus;
    int hecho = 0;
    for (const int n : {1, 2, 4, todas}) {
        // `hecho` is the count done last, so the final entry is not repeated when the machine has
        // exactly 1, 2 or 4 CPUs.
        if (n > todas || n == hecho) {
            continue;
        }
        hecho = n;
        // The probe is told the number of CPUs and starts while all are still available; the CLI
        // has no such argument and gets its limit by inheriting the affinity set next.
        const auto m = medirMemoria(e, n);
        limitarCpus(n);
        Corrida c;
        if (!cli.empty()) {
            c = picoDelCli(e);
        }
        cpus.restaurar();
        // The strings made within the call live until it ends, so their c_str() pointers hold
        // while printing. Elements 0 and 2 of the probe's figures are the heap peak and the
        // resident set's growth.
        std::printf(
            "%-6d %12s %16s %12s %10.1f\n", n, m ? mb(static_cast<double>((*m)[0])).c_str() : "n/a",
            m ? mb(static_cast<double>((*m)[2])).c_str() : "n/a",
            cli.empty() ? "n/a" : (std::to_string(static_cast<int>(c.rssMb)) + " MB").c_str(),
            c.ms);
    }
    std::printf("\n");
}

// Each name is both a directory under the data directory and a word for --only; the rows come out
// in this order. The states "hostile" and "pair" are not here because they have measurements of
// their own.
constexpr const char* estados[] = {"heavy", "small",   "interleaved", "runs",
                                   "tiny",  "windows", "history"};

int principal(int argc, char** argv) {
    std::string datos = "build/bench-data";
    int repeticiones = 9;
    int cpus = 0;
    std::string solo =
        "heavy,small,interleaved,runs,tiny,windows,history,hostile,pair,filter,prompts";
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--no-scaling") {
            escalar = false;
            continue;
        }
        // Every option from here on takes a value, so one that ends the line is an error.
        // --no-scaling, which takes none, has to be handled before this test.
        if (i + 1 >= argc) {
            uso();
            return 2;
        }
        if (a == "--data") {
            datos = argv[++i];
        } else if (a == "--reps") {
            // At least one repetition: atoi gives 0 for text that is no number, and with none the
            // medians would all be 0.
            repeticiones = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--cpus") {
            cpus = std::atoi(argv[++i]);
        } else if (a == "--only") {
            solo = argv[++i];
        } else if (a == "--cli") {
            cli = argv[++i];
        } else if (a == "--last") {
            cliAnterior = argv[++i];
        } else {
            uso();
            return 2;
        }
    }
    const auto quiere = [&](std::string_view que) {
        // Commas around both the list and the name make only whole words match, so "run" is not
        // found in ",heavy,runs,". Spaces are not removed: in "heavy, pair" the second word does
        // not match.
        return ("," + solo + ",").find("," + std::string(que) + ",") != std::string::npos;
    };
    // Done before anything is measured or counted, so that cpusDisponibles and the masks kept by
    // Cpus already see the reduced set.
    if (cpus > 0 && !limitarCpus(cpus)) {
        std::fprintf(stderr, "tessary-bench: cannot restrict to %d CPUs\n", cpus);
        return 1;
    }
    // Stays at zero if the system cannot give the load. It is printed because other work on the
    // machine at the start makes the times less reliable.
    double carga[3] = {0, 0, 0};
    ::getloadavg(carga, 3);
    std::printf("Tessary index benchmark: %s, %d CPUs in use, warm cache, median of %d runs "
                "(load average %.1f at the start)\n\n",
                cpuModelo().c_str(), cpusDisponibles(), repeticiones, carga[0]);

    std::vector<Fila> filas;
    for (const char* nombre : estados) {
        if (quiere(nombre)) {
            filas.push_back(medirEstado(nombre, datos + "/" + nombre, repeticiones));
        }
    }
    if (!filas.empty()) {
        std::printf("%-11s %11s %8s %10s %8s %8s %6s %8s %6s %8s %6s %10s %10s %8s  %s\n", "state",
                    "transcripts", "sessions", "floor read", "floor ms", "index ms", "ratio",
                    "CLI ms", "ratio", "CLI CPU", "ratio", "RSS-result", "heap-result", "result",
                    "reads");
        for (const Fila& f : filas) {
            std::string rss = "n/a", heap = "n/a", res = "n/a";
            if (f.memoria) {
                const auto [pico, resultado, crecido, caminado] = *f.memoria;
                (void)caminado;
                // Converted before subtracting, since the unsigned values would wrap if the result
                // were larger than the growth. The difference is what building took beyond what it
                // returned: growth of 50 MB for a result of 30 MB prints 20.0 MB.
                rss = mb(static_cast<double>(crecido) - static_cast<double>(resultado));
                heap = mb(static_cast<double>(pico) - static_cast<double>(resultado));
                res = mb(static_cast<double>(resultado));
            }
            const std::string lecturas =
                f.lecturas.empty() ? "as expected, " + std::to_string(f.cabezas) + " head windows"
                                   : "DIFFER: " + f.lecturas;
            // Each ratio divides by the same floor, read on one thread, so one below 1 is possible
            // when several threads share the work. Without --cli the CLI columns show 0.
            std::printf("%-11s %11zu %8zu %10s %8.1f %8.1f %6.2f %8.1f %6.2f %8.1f %6.2f %10s "
                        "%10s %8s  %s\n",
                        f.estado.c_str(), f.transcripciones, f.sesiones,
                        mb(static_cast<double>(f.bytesSuelo)).c_str(), f.sueloTotal, f.indice,
                        f.indice / f.sueloTotal, f.cli.ms, f.cli.ms / f.sueloTotal, f.cli.cpuMs,
                        f.cli.cpuMs / f.sueloTotal, rss.c_str(), heap.c_str(), res.c_str(),
                        lecturas.c_str());
        }
        std::printf("\n(ratio: to the floor; CLI: tessary-cli list --json as a process, output "
                    "written to a file; CLI CPU: its user + system time)\n");
        std::printf("\nwhere the time goes (ms; each part of the index run alone; the last "
                    "column, the floor's reads spread over %d threads, is for comparison)\n",
                    cpusDisponibles());
        std::printf("%-11s %14s %14s %18s %18s %11s %11s %15s %18s\n", "state", "history floor",
                    "history index", "transcripts floor", "transcripts index", "live floor",
                    "live index", "floor threaded", "whole files read");
        for (const Fila& f : filas) {
            const std::string enteras = mb(static_cast<double>(f.bytesEnteros));
            char b[48];
            std::snprintf(b, sizeof b, "%.1f (%s)", f.sueloEntero, enteras.c_str());
            std::printf("%-11s %14.1f %14.1f %18.1f %18.1f %11.2f %11.2f %15.1f %18s\n",
                        f.estado.c_str(), f.suelo.history, f.history, f.suelo.transcripciones,
                        f.escaneo, f.suelo.vivas, f.vivas, f.sueloParalelo, b);
        }
        std::printf("(whole files read: the floor's reads with every transcript read whole, "
                    "as the index reads them for the names they may hold; one thread)\n");
        if (escalar) {
            std::printf("\nby CPUs (ms; index: construir in this process; CLI: wall and CPU "
                        "time of the process)\n");
            std::printf("%-11s %5s %9s %9s %9s %7s %7s\n", "state", "CPUs", "index", "CLI",
                        "CLI CPU", "index/f", "CLI/f");
            for (const Fila& f : filas) {
                for (const Escala& x : f.escala) {
                    // The floor does not change with the number of CPUs, so the last two columns
                    // can be compared down the rows of one state.
                    std::printf("%-11s %5d %9.1f %9.1f %9.1f %7.2f %7.2f\n", f.estado.c_str(),
                                x.cpus, x.indice, x.cli.ms, x.cli.cpuMs, x.indice / f.sueloTotal,
                                x.cli.ms / f.sueloTotal);
                }
            }
        }
        if (!cliAnterior.empty()) {
            std::printf("\nthis round against the last (ms; tessary-cli list --json --no-cache, "
                        "the two run in turn; output: whether both wrote the same bytes)\n");
            std::printf("%-11s %5s %9s %9s %6s %9s %9s %6s  %s\n", "state", "CPUs", "last", "this",
                        "ratio", "last CPU", "this CPU", "ratio", "output");
            for (const Fila& f : filas) {
                for (const Comparacion& c : f.contraAnterior) {
                    // The ratios are this round over the last: 80 ms against 100 ms gives 0.80, so
                    // below 1 means this round is faster.
                    std::printf("%-11s %5d %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f  %s\n",
                                f.estado.c_str(), c.cpus, c.anterior.ms, c.actual.ms,
                                c.actual.ms / c.anterior.ms, c.anterior.cpuMs, c.actual.cpuMs,
                                c.actual.cpuMs / c.anterior.cpuMs,
                                c.iguales ? "identical" : "DIFFERS");
                }
            }
        }
        std::printf("\nmemory (bytes, from tessary-bench-memory in a process of its own; the "
                    "heap counts operator new only, the RSS growth everything)\n");
        std::printf("%-11s %14s %14s %14s %14s\n", "state", "heap peak", "result (heap)",
                    "result (walk)", "max RSS growth");
        for (const Fila& f : filas) {
            if (f.memoria) {
                // The probe's third figure is the resident set's growth and its fourth the walk;
                // the table prints them the other way round, to put the two sizes of the result
                // side by side.
                const auto [pico, resultado, rss, caminado] = *f.memoria;
                std::printf("%-11s %14zu %14zu %14zu %14zu\n", f.estado.c_str(), pico, resultado,
                            caminado, rss);
            }
        }
        std::printf("\n");
    }

    if (quiere("hostile")) {
        medirHostil(datos + "/hostile");
    }
    if (quiere("pair")) {
        // Five times the usual repetitions, 45 by default, because the times per transcript are
        // small and the difference between the two sizes smaller still.
        const Par p = medirPar(datos + "/pair", repeticiones * 5);
        std::printf("one transcript by its size (ms per transcript, median of %d scans of %zu "
                    "names on one thread; the same bytes in both files' windows; plain reads: "
                    "those windows read as the floor reads them)\n",
                    repeticiones * 5, p.nombres);
        std::printf("%-10s %12s %12s\n", "", "scan", "plain reads");
        std::printf("%-10s %12.4f %12.4f\n", mb(static_cast<double>(p.bytesGrande)).c_str(),
                    p.grande, p.sueloGrande);
        std::printf("%-10s %12.4f %12.4f\n", mb(static_cast<double>(p.bytesChico)).c_str(), p.chico,
                    p.sueloChico);
        // The extra cost of the large file: 1.05 ms against 1.00 ms gives 100 x (1.05 - 1) = 5.0%.
        // The second column shows how much of that plain reading has too.
        std::printf("%-10s %11.1f%% %11.1f%%\n\n", "difference", 100.0 * (p.grande / p.chico - 1),
                    100.0 * (p.sueloGrande / p.sueloChico - 1));
    }

    if (quiere("filter")) {
        // The same number as the default limit in medirBusqueda; a larger one here needs that
        // limit passed along.
        const auto sesiones = sesionesSinteticas(10000);
        std::vector<double> preparar;
        for (int i = 0; i < repeticiones; ++i) {
            const auto t0 = Reloj::now();
            // Made anew in each pass, since the constructor is what is timed; it is destroyed only
            // after the clock has been read.
            BuscadorDeSesiones b(sesiones);
            preparar.push_back(msDesde(t0));
        }
        const BuscadorDeSesiones buscador(sesiones);
        std::vector<Busqueda> busquedas{
            {"one word", {"café", "Übersicht", "niño", "résumé", "zzz"}},
            {"two words", {"café menú", "straße naïve", "déjà año", "Zürich données"}},
        };
        std::printf("search of 10,000 sessions, typed one character at a time (ms per "
                    "keystroke; folding the texts once: %.1f ms)\n",
                    mediana(preparar));
        std::printf("%-10s %10s %10s %10s  %s\n", "query", "keystrokes", "median", "worst",
                    "queries");
        for (Busqueda& q : busquedas) {
            medirBusqueda(buscador, q, repeticiones);
            std::string lista;
            for (const auto& c : q.consultas) {
                lista += (lista.empty() ? "" : ", ") + ("\"" + c + "\"");
            }
            std::printf("%-10s %10zu %10.3f %10.3f  %s\n", q.clase.c_str(), q.teclas, q.mediana,
                        q.peor, lista.c_str());
        }
    }
    if (quiere("prompts")) {
        // The heavy state's index, every prompt of its sessions searched too.
        const Estado e{datos + "/heavy"};
        std::vector<double> preparar;
        // Made in the timing loop further down and kept from its last pass for the searches.
        std::unique_ptr<BuscadorDeSesiones> buscador;
        // The index alone, then with every listed session's prompts made searchable.
        std::vector<double> sinPrompts;
        std::vector<double> conPrompts;
        std::vector<double> plegar;
        IndexResult r;
        for (int k = 0; k < repeticiones; ++k) {
            auto t0 = Reloj::now();
            SessionIndex::construir(e.history(), e.proyectos(), e.vivas(), e.raiz());
            sinPrompts.push_back(msDesde(t0));
            t0 = Reloj::now();
            // The final `true` makes the index keep the prompts, which the plain run above does
            // not. The result goes into `r`, so each pass folds prompts fresh from a build, and
            // after the loop `r` holds the last pass's, already folded, for everything below.
            r = SessionIndex::construir(e.history(), e.proyectos(), e.vivas(), e.raiz(),
                                        UsoDeCache::ninguno, {}, true);
            conPrompts.push_back(msDesde(t0));
            t0 = Reloj::now();
            SessionIndex::plegarPrompts(r);
            plegar.push_back(msDesde(t0));
        }
        std::printf("the heavy state's index: %.1f ms; keeping every prompt as read: %.1f ms; "
                    "then making the listed sessions' prompts searchable: %.1f ms (medians of "
                    "%d, interleaved)\n",
                    mediana(sinPrompts), mediana(conPrompts), mediana(plegar), repeticiones);
        std::size_t palabras = 0;
        std::size_t lineas = 0;
        r.prompts.paraCada([&](std::string_view, const PromptsDeSesion& p) {
            palabras += p.palabras.size();
            lineas += p.lineas.size();
        });
        for (int i = 0; i < repeticiones; ++i) {
            const auto t0 = Reloj::now();
            // The searcher gets a copy of the prompts, so `r` keeps its own; the time of that copy
            // is included in the figure.
            buscador = std::make_unique<BuscadorDeSesiones>(
                r.sesiones, std::make_shared<const PromptsDelIndice>(r.prompts));
            preparar.push_back(msDesde(t0));
        }
        std::vector<Busqueda> busquedas{
            {"one word", {"café", "Übersicht", "niño", "résumé", "zzz"}},
            {"two words", {"café menú", "straße naïve", "déjà año", "Zürich données"}},
            {"three", {"café menú niño", "straße naïve señal", "déjà año crème"}},
        };
        std::printf("search of the heavy state's %zu sessions and their %zu prompts (%s of "
                    "distinct folded words), typed one character at a time (ms per keystroke; "
                    "the searcher made in %.1f ms)\n",
                    r.sesiones.size(), lineas, mb(static_cast<double>(palabras)).c_str(),
                    mediana(preparar));
        std::printf("%-10s %10s %10s %10s  %s\n", "query", "keystrokes", "median", "worst",
                    "queries");
        for (Busqueda& q : busquedas) {
            // The number of sessions is passed because this state's may exceed the default limit.
            medirBusqueda(*buscador, q, repeticiones, r.sesiones.size());
            std::string lista;
            for (const auto& c : q.consultas) {
                lista += (lista.empty() ? "" : ", ") + ("\"" + c + "\"");
            }
            std::printf("%-10s %10zu %10.3f %10.3f  %s (worst at \"%s\")\n", q.clase.c_str(),
                        q.teclas, q.mediana, q.peor, lista.c_str(), q.laPeor.c_str());
        }
        // Reading back the prompt a row shows, for every session found through one.
        const Coincidencias c = buscador->buscar("señal");
        std::vector<double> leer;
        for (std::size_t i : c.porPromptAnterior) {
            const auto t0 = Reloj::now();
            // The search said that this row has a matching prompt, so not finding it means the two
            // disagree, and the benchmark stops.
            if (!buscador->promptCoincidente(i, c.palabras)) {
                throw std::runtime_error("a matching prompt was not read back");
            }
            leer.push_back(msDesde(t0));
        }
        // With no such row the list is empty and both figures print as 0; max_element must not be
        // dereferenced then.
        std::printf("reading back the older prompt of each of %zu rows found through one "
                    "(\"señal\"): median %.3f ms, worst %.3f ms\n\n",
                    leer.size(), mediana(leer),
                    leer.empty() ? 0 : *std::max_element(leer.begin(), leer.end()));
    }
    return 0;
}

} // namespace
} // namespace tessary::bench

// `principal` returns 0 when done, 1 when the CPUs cannot be restricted and 2 on wrong options;
// failed checks leave it as exceptions.
int main(int argc, char** argv) {
    return tessary::bench::correrPrincipal("tessary-bench", &tessary::bench::principal, argc, argv);
}
