// Claude Code's state at its worst: huge lines, huge sparse transcripts,
// tens of thousands of files, files that change under the reader, link loops,
// names that are not UTF-8, and directories full of things that are not what
// their names say. The index must finish, read what it promises to read and
// no more, and report the rest.

#include "core/index/SessionIndex.hpp"
#include "core/json/Json.hpp"
#include "core/platform/Archivos.hpp"
#include "core/text/Utf8.hpp"

#include "support/Registros.hpp"
#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using prueba::conCwd;
using prueba::DirectorioTemporal;
using prueba::titulo;

// Builds damaged, oversized or changing state on disk and checks what HistoryStore,
// TranscriptScanner, LiveProbe and the SessionIndex that joins them return, error messages
// included. While an Espiar lives, the core's opens and positioned reads pass through wrappers
// that note them in the global registro, so a test can count them or alter a file just before it
// is opened. The notes outlast the Espiar and are cleared by the next one. Escritor and
// crearSocket supply things that are not regular files. Expected offsets and read counts are
// worked out from V, the size of one window.
constexpr std::size_t V = TranscriptScanner::ventanaBytes;
constexpr std::string_view idA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr std::string_view idB = "bbbbbbbb-0000-4000-8000-000000000002";
constexpr std::string_view idC = "cccccccc-0000-4000-8000-000000000003";

std::string transcript(std::string_view id) {
    return std::string(id) + ".jsonl";
}

// The calls the core makes through the Archivos seam, from whichever thread:
// the paths opened and the positioned reads. `alAbrir` runs before each open,
// to change the file under the reader.
struct Registro {
    // Guards the two lists while the core is running; the tests read them without it, after the
    // call under test has returned.
    std::mutex m;
    std::vector<std::string> abiertos;
    // Offset and length as requested, not the number of bytes that arrived.
    std::vector<std::pair<off_t, std::size_t>> lecturas;
    std::function<void(const std::string&)> alAbrir;
};
// Global because the wrappers installed by Espiar capture nothing and have no other way to reach
// it.
Registro registro;

// Use one at a time: the constructor clears the shared record, and the destructor puts back the
// system's calls, not whatever was installed before.
class Espiar {
public:
    explicit Espiar(std::function<void(const std::string&)> alAbrir = {}) {
        registro.abiertos.clear();
        registro.lecturas.clear();
        registro.alAbrir = std::move(alAbrir);
        // Starts from the system's calls, so those not replaced below keep working as usual.
        auto l = archivos::llamadasDelSistema();
        l.abrir = [](const char* ruta, int banderas) {
            {
                // The lock is held while alAbrir runs, so alAbrir must not open anything through
                // the seam itself: it would wait for its own lock. The inner block ends before the
                // real open, which may therefore block without holding up other threads.
                std::lock_guard g(registro.m);
                registro.abiertos.emplace_back(ruta);
                if (registro.alAbrir) {
                    registro.alAbrir(ruta);
                }
            }
            return archivos::llamadasDelSistema().abrir(ruta, banderas);
        };
        l.leerEn = [](int fd, void* b, std::size_t n, off_t pos) {
            {
                // Noted before the read takes place, so failed and short reads count too.
                std::lock_guard g(registro.m);
                registro.lecturas.emplace_back(pos, n);
            }
            return archivos::llamadasDelSistema().leerEn(fd, b, n, pos);
        };
        archivos::llamadas() = l;
    }
    // The record is left as it is, which lets a test end the spying first and look at the lists
    // afterwards.
    ~Espiar() { archivos::llamadas() = archivos::llamadasDelSistema(); }
};

// Includes the descriptor that the listing itself opens. That one is there each time, so two
// counts can be compared even though neither is exact.
std::size_t descriptoresAbiertos() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// Peak resident memory of this process so far, in bytes.
std::size_t picoDeMemoria() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark that does not fall when memory
    // is freed, so only its growth between two calls says anything.
    return static_cast<std::size_t>(u.ru_maxrss) * 1024;
}

TEST(EstadoHostil, AHistoryOfOneFiftyMegabyteLine) {
    constexpr std::size_t mb50 = 50u << 20;
    const std::string prompt(mb50, 'a');
    const std::string linea =
        "{\"display\":\"" + prompt +
        "\",\"timestamp\":1700000000000,\"project\":\"/p\",\"sessionId\":\"s\"}";
    struct Caso {
        std::string nombre;
        std::string contenido;
        std::size_t entradas;
        std::int64_t ilegibles;
    };
    const Caso casos[] = {
        {"whole", linea, 1, 0},
        // Cut short by a crash, then a good line: the long one is unreadable
        // and its report does not quote it.
        {"cut",
         linea.substr(0, mb50) + "\n" +
             "{\"display\":\"x\",\"timestamp\":1,\"project\":\"/q\",\"sessionId\":\"t\"}\n",
         1, 1},
    };
    for (const auto& c : casos) {
        DirectorioTemporal dir;
        const auto ruta = dir.escribir("history.jsonl", c.contenido);
        [[maybe_unused]] const std::size_t antes = picoDeMemoria();
        auto r = HistoryStore::cargar(ruta);
        ASSERT_TRUE(r) << c.nombre;
        EXPECT_EQ(r->entradas.size(), c.entradas) << c.nombre;
        EXPECT_EQ(r->lineasIlegibles, c.ilegibles) << c.nombre;
        if (c.ilegibles == 0) {
            EXPECT_EQ(r->entradas.at("s").ultimoPrompt.size(), mb50);
        } else {
            ASSERT_EQ(r->errores.size(), 1u);
            EXPECT_LT(r->errores[0].mensaje.size(), 1000u) << c.nombre;
            EXPECT_EQ(r->entradas.at("t").cwd, "/q");
        }
#if !defined(__SANITIZE_ADDRESS__)
        // The line's size a few times over (the read buffer, the decoder, the
        // entry's first and last prompt), and nothing that grows with the
        // number of reads.
        EXPECT_LT(picoDeMemoria() - antes, 6 * mb50) << c.nombre;
#endif
    }
}

TEST(EstadoHostil, ASparseTranscriptOfGigabytesCostsItsDataOnly) {
    // Read whole for the name it may hold, its holes (zeros, no line feed) are passed over.
    struct Caso {
        std::int64_t tamano;
        bool cwdEnLaCola;
        Cabecera esperada;
    };
    const Caso casos[] = {
        {std::int64_t{2} << 30, false, {"tail", "/head"}},
        {std::int64_t{2} << 30, true, {"tail", "/tail"}},
        {(std::int64_t{1} << 32) + 12345, false, {"tail", "/head"}}, // past 32-bit offsets
    };
    for (const auto& c : casos) {
        DirectorioTemporal dir;
        const auto ruta = dir.escribir(
            "p/" + transcript(idA),
            conCwd("/head") + "{\"type\":\"custom-title\",\"customTitle\":\"named\"}\n");
        // The hole reads as zeros; the tail's record starts a line of its own.
        const std::string cola = "\n" + (c.cwdEnLaCola ? conCwd("/tail") : "") + titulo("tail");
        ASSERT_EQ(::truncate(ruta.c_str(), c.tamano), 0);
        {
            std::fstream f(ruta, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(c.tamano - static_cast<std::int64_t>(cola.size()));
            f.write(cola.data(), static_cast<std::streamsize>(cola.size()));
        }
        ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(ruta)), c.tamano);

        Espiar espiar;
        const auto r = TranscriptScanner::escanear(dir.ruta());
        EXPECT_TRUE(r.errores.empty());
        ASSERT_EQ(r.transcripciones.size(), 1u);
        EXPECT_EQ(r.transcripciones[0].tamanoBytes, c.tamano);
        EXPECT_EQ((Cabecera{r.transcripciones[0].aiTitle, r.transcripciones[0].cwd}), c.esperada);
        EXPECT_EQ(r.transcripciones[0].customTitle, "named");
        std::size_t leidos = 0;
        for (const auto& [pos, n] : registro.lecturas) {
            leidos += n;
        }
        EXPECT_LT(leidos, std::size_t{8} << 20);
    }
}

TEST(EstadoHostil, TwentyThousandTranscriptsInOneDirectory) {
    constexpr int cuantos = 20000;
    DirectorioTemporal dir;
    const std::string proyecto = dir.crearDirectorio("projects/-home-dev-many");
    dir.escribir("history.jsonl", "");
    for (int i = 0; i < cuantos; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i);
        const std::string ruta = proyecto + "/" + id + ".jsonl";
        const std::string contenido = conCwd("/w/" + std::to_string(i));
        // Uses a plain descriptor so that the time can be set on it after the write; a later write
        // would move the time again.
        const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, contenido.data(), contenido.size()),
                  static_cast<ssize_t>(contenido.size()));
        // A few distinct times, many equal ones.
        const timespec ts[2]{{1600000000 + i % 7, 0}, {1600000000 + i % 7, 0}};
        ::futimens(fd, ts);
        ::close(fd);
    }
    // Counted before the index is built and compared afterwards: with 20000 files, even a rare
    // leak would show.
    const std::size_t fdAntes = descriptoresAbiertos();
    Espiar espiar;
    const IndexResult r = SessionIndex::construir(dir / "history.jsonl", dir / "projects",
                                                  dir / "sessions", dir.ruta());
    EXPECT_EQ(descriptoresAbiertos(), fdAntes); // every transcript closed again
    EXPECT_TRUE(r.errores.empty());
    ASSERT_EQ(r.sesiones.size(), static_cast<std::size_t>(cuantos));
    // One open and one window each, and nothing else.
    EXPECT_EQ(std::count_if(registro.abiertos.begin(), registro.abiertos.end(),
                            [](const std::string& r) { return r.ends_with(".jsonl"); }),
              cuantos + 1); // and the history
    // Each transcript is far smaller than a window, so a single read covers both its head and its
    // tail.
    EXPECT_EQ(registro.lecturas.size(), static_cast<std::size_t>(cuantos));
    // With a strict comparison, equal times may stand side by side; only an older session ahead of
    // a newer one fails.
    EXPECT_TRUE(std::is_sorted(
        r.sesiones.begin(), r.sesiones.end(),
        [](const Session& a, const Session& b) { return a.ultimaActividad > b.ultimaActividad; }));
    // The newest time, 1600000006, belongs to i = 6, 13, 20 and so on. The tie goes to the lowest
    // id, i = 6, whose title is taken from its cwd, /w/6.
    EXPECT_EQ(r.sesiones.front().titulo, "6");
}

TEST(EstadoHostil, ATranscriptThatChangesBetweenListingAndReading) {
    // cwd in the head window, title at the very end, more than one window apart.
    const std::string cabeza = conCwd("/head");
    std::string relleno;
    // At least two windows of records with neither cwd nor title, so the head and tail windows
    // cannot overlap and neither finds the other's value.
    while (relleno.size() < 2 * V) {
        relleno += "{\"type\":\"progress\",\"data\":\"" + std::string(500, 'x') + "\"}\n";
    }
    const std::string completo = cabeza + relleno + titulo("tail");
    const auto largo = static_cast<off_t>(completo.size());
    struct Caso {
        std::string nombre;
        std::string contenido;
        off_t nuevoTamano; // what the file is cut to once listed; -1: grown instead
        Cabecera esperada;
    };
    // Cutting 10 bytes leaves the title record incomplete, so it is ignored, while losing only the
    // final line feed leaves it whole. In the small case just 5 bytes of the title record remain.
    // None of these counts as an error.
    const Caso casos[] = {
        {"emptied", completo, 0, {}},
        {"cut to half a window", completo, static_cast<off_t>(V / 2), {std::nullopt, "/head"}},
        {"cut inside the title", completo, largo - 10, {std::nullopt, "/head"}},
        {"cut by one byte", completo, largo - 1, {"tail", "/head"}}, // only the line feed
        {"small, cut in half",
         cabeza + titulo("t"),
         static_cast<off_t>(cabeza.size()) + 5,
         {std::nullopt, "/head"}},
        {"grown by two windows", completo, -1, {"tail", "/head"}}, // what was added is not read
    };
    for (const auto& c : casos) {
        DirectorioTemporal dir;
        const auto ruta = dir.escribir("p/" + transcript(idA), c.contenido);
        // Runs when the size has already been listed but the file is not yet open, the moment at
        // which another process could change it. The captured variables are declared before espiar
        // and so outlive it.
        Espiar espiar([&](const std::string& abierto) {
            if (abierto != ruta) {
                return;
            }
            if (c.nuevoTamano >= 0) {
                ASSERT_EQ(::truncate(ruta.c_str(), c.nuevoTamano), 0);
            } else {
                // The addition is at least two windows long, so a tail worked out from the new
                // size would miss the title. Finding it shows that the listed size is the one
                // used.
                std::ofstream(ruta, std::ios::binary | std::ios::app) << relleno;
            }
        });
        const auto r = TranscriptScanner::escanear(dir.ruta());
        EXPECT_TRUE(r.errores.empty()) << c.nombre;
        ASSERT_EQ(r.transcripciones.size(), 1u) << c.nombre;
        const Transcript& t = r.transcripciones[0];
        // The size reported is the one seen when listing, even if the file was changed afterwards.
        EXPECT_EQ(t.tamanoBytes, static_cast<std::int64_t>(c.contenido.size())) << c.nombre;
        EXPECT_EQ((Cabecera{t.aiTitle, t.cwd}), c.esperada) << c.nombre;
        // A file that has changed is not read again: the limit of one tail and one head still
        // holds.
        EXPECT_LE(registro.lecturas.size(), 2u) << c.nombre;
    }
}

TEST(EstadoHostil, SymbolicLinkLoopsInProjects) {
    DirectorioTemporal dir;
    const std::string p = dir.crearDirectorio("projects");
    const auto real = dir.escribir("projects/real/" + transcript(idA), conCwd("/a"));
    // This link points to itself, and the next two point to each other. "up" and "self" do lead to
    // real directories, but following them would come back to projects and could list the same
    // sessions again.
    fs::create_symlink("loop", p + "/loop");
    fs::create_symlink("b", p + "/a");
    fs::create_symlink("a", p + "/b");
    fs::create_symlink("..", p + "/up");
    fs::create_symlink(".", p + "/self");
    fs::create_symlink("real", p + "/alias"); // a link to a project is not one
    const std::string bucle = p + "/real/" + transcript(idB);
    // Its target is its own name, so asking for its size fails, and that is the one error expected
    // below.
    fs::create_symlink(transcript(idB), bucle);
    // Listed under the id in the link's name, with the contents of the target: both sessions end
    // up with cwd /a.
    fs::create_symlink(real, p + "/real/" + transcript(idC)); // a link to a transcript is one
    dir.escribir("history.jsonl", "");

    const auto r = TranscriptScanner::escanear(p);
    std::vector<std::string> ids;
    for (const auto& t : r.transcripciones) {
        ids.push_back(t.sessionId);
        EXPECT_EQ(t.cwd, "/a");
    }
    // Sorted so that the check does not depend on the order in which the transcripts are returned.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{std::string(idA), std::string(idC)}));
    EXPECT_EQ(r.errores,
              (std::vector<IndexError>{
                  {IndexSource::transcripts, "Could not read the size or date of " + bucle}}));
    // The same tree through the whole index, where the loops must not add or remove sessions
    // either.
    const IndexResult todo =
        SessionIndex::construir(dir / "history.jsonl", p, dir / "sessions", dir.ruta());
    EXPECT_EQ(todo.sesiones.size(), 2u);
}

// A Unix socket bound at the path; it stays after the descriptor is closed.
void crearSocket(const std::string& ruta) {
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // A fatal assertion only leaves this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less leaves room for the final zero, which is already there because addr starts
    // zeroed.
    ASSERT_LT(ruta.size(), sizeof addr.sun_path);
    std::copy(ruta.begin(), ruta.end(), addr.sun_path);
    // The result is kept and checked after the close, so a failed bind does not leave the
    // descriptor open.
    const int r = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(sock);
    ASSERT_EQ(r, 0) << ruta;
}

// Holds a FIFO's writing end open, so that a read finds a writer but no data.
class Escritor {
public:
    // Opening a FIFO for reading and writing succeeds on Linux without another process at the far
    // end; opening it only for writing would wait for a reader or fail.
    explicit Escritor(const std::string& fifo) : fd_(::open(fifo.c_str(), O_RDWR | O_NONBLOCK)) {
        EXPECT_GE(fd_, 0) << fifo;
    }
    ~Escritor() { ::close(fd_); }

private:
    int fd_;
};

TEST(EstadoHostil, ALiveSessionDirectoryFullOfJunk) {
    DirectorioTemporal dir;
    const std::string s = dir.crearDirectorio("sessions");
    for (int i = 0; i < 2000; ++i) {
        dir.escribir("sessions/" + std::to_string(i) + ".key", "key material");
    }
    ASSERT_EQ(::mkfifo((s + "/fifo.json").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((s + "/fifo-held.json").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((s + "/pipe.key").c_str(), 0644), 0);
    Escritor escritor(s + "/fifo-held.json");
    fs::create_directory(s + "/d.json");
    fs::create_symlink("nowhere", s + "/gone.json");
    fs::create_symlink("loop.json", s + "/loop.json");
    fs::create_symlink("/dev/zero", s + "/zero.json"); // endless
    {
        std::ofstream f(s + "/big.json", std::ios::binary);
        f << std::string(LiveProbe::tamanoMaximo + 1, ' ');
    }
    ASSERT_NO_FATAL_FAILURE(crearSocket(s + "/sock.json"));
    dir.escribir("sessions/x.JSON", "{}");
    dir.escribir("sessions/y.json.key", "{}");
    dir.escribir("sessions/.json", "{}");
    dir.escribir("sessions/live.json", "{\"pid\":" + std::to_string(::getpid()) +
                                           ",\"sessionId\":\"" + std::string(idA) +
                                           "\",\"cwd\":\"/w\",\"status\":\"waiting\"}");

    LiveProbeResult r;
    {
        Espiar espiar;
        r = LiveProbe::sondear(s);
    }
    const auto leer = [](std::string_view nombre, int err) {
        return "Could not read " + std::string(nombre) + ": " + archivos::descripcion(err);
    };
    ASSERT_EQ(r.errores.size(), 8u);
    for (const auto& e : r.errores) {
        EXPECT_EQ(e.fuente, IndexSource::sessions);
    }
    const int fifo = archivos::noEsRegular(S_IFIFO);
    EXPECT_EQ(r.errores[0].mensaje, leer("big.json", EFBIG));
    EXPECT_EQ(r.errores[1].mensaje, leer("d.json", EISDIR));
    EXPECT_EQ(r.errores[2].mensaje, leer("fifo-held.json", fifo)); // a writer: not waited for
    EXPECT_EQ(r.errores[3].mensaje, leer("fifo.json", fifo));
    EXPECT_EQ(r.errores[4].mensaje, leer("gone.json", ENOENT));
    EXPECT_EQ(r.errores[5].mensaje, leer("loop.json", ELOOP));
    EXPECT_EQ(r.errores[6].mensaje, leer("sock.json", archivos::noEsRegular(S_IFSOCK)));
    EXPECT_EQ(r.errores[7].mensaje, leer("zero.json", archivos::noEsRegular(S_IFCHR)));
    EXPECT_EQ(r.vivas.size(), 1u);
    EXPECT_EQ(r.vivas.at(std::string(idA)).estado, LiveState::waiting);
    for (const auto& abierto : registro.abiertos) {
        EXPECT_TRUE(abierto.ends_with(".json")) << abierto;
    }
    EXPECT_EQ(registro.abiertos.size(), 9u); // the .json entries, the live one included
}

// Where a history, a transcript or a live-session file should be, something
// else: nothing is read from it (a device gives bytes without end, a FIFO
// blocks) and each says in one line what it is.
TEST(EstadoHostil, WhatIsNotARegularFileIsNeverRead) {
    struct Caso {
        std::string nombre;
        std::function<void(const std::string&)> crear;
        std::string descripcion;
        // Only the first FIFO case sets this. With a writer present, a read would wait for data;
        // without one, it is a blocking open that would wait.
        bool conEscritor = false;
    };
    const auto fifo = [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); };
    const std::string deFifo = archivos::descripcion(archivos::noEsRegular(S_IFIFO));
    const Caso casos[] = {
        {"a FIFO with a writer", fifo, deFifo, true},
        {"a FIFO without one", fifo, deFifo},
        {"a link to /dev/urandom",
         [](const std::string& f) { fs::create_symlink("/dev/urandom", f); },
         archivos::descripcion(archivos::noEsRegular(S_IFCHR))},
        {"a socket", [](const std::string& f) { ASSERT_NO_FATAL_FAILURE(crearSocket(f)); },
         archivos::descripcion(archivos::noEsRegular(S_IFSOCK))},
        {"a directory", [](const std::string& f) { fs::create_directory(f); },
         archivos::descripcion(EISDIR)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        DirectorioTemporal dir;
        const std::string historia = dir / "history.jsonl";
        const std::string t = dir.crearDirectorio("projects/p") + "/" + transcript(idA);
        const std::string s = dir.crearDirectorio("sessions") + "/s.json";
        // Held by pointer so that the vector can grow without copying an Escritor, whose copy
        // would close the same descriptor again.
        std::vector<std::unique_ptr<Escritor>> escritores;
        // The same obstacle stands in all three places at once, so no source may stop the others
        // from being read and reported.
        for (const auto& f : {historia, t, s}) {
            // Comes before the Escritor, which can only open a FIFO that already exists.
            ASSERT_NO_FATAL_FAILURE(c.crear(f));
            if (c.conEscritor) {
                escritores.push_back(std::make_unique<Escritor>(f));
            }
        }
        const IndexResult r =
            SessionIndex::construir(historia, dir / "projects", dir / "sessions", dir.ruta());
        // The fourth error follows from the second: the transcript was listed, but no cwd could be
        // read from it, so its session cannot be shown.
        EXPECT_EQ(r.errores,
                  (std::vector<IndexError>{
                      {IndexSource::history, "Could not open " + historia + ": " + c.descripcion},
                      {IndexSource::transcripts,
                       "Could not read the ai-title of " + t + ": " + c.descripcion},
                      {IndexSource::sessions, "Could not read s.json: " + c.descripcion},
                      {IndexSource::history,
                       "1 session(s) have a transcript but no prompts in history.jsonl; without a "
                       "cwd they cannot be reopened and were left out of the list: " +
                           std::string(idA)},
                  }));
    }
    // The expectations above are built with archivos::descripcion itself and would accept any
    // wording; this one fixes the text.
    EXPECT_EQ(deFifo, "Not a regular file (a FIFO)");
}

// Claude Code's state directory itself is not what it should be: one message
// says what is there, in place of one from every source that cannot be read
// under it. Root meets these too; a directory that cannot be searched, which
// root can search, comes through the seam.
TEST(EstadoHostil, AStateDirectoryThatCannotBeReadIsSaidSoOnce) {
    struct Caso {
        std::string nombre;
        std::function<void(const DirectorioTemporal&, const std::string&)> crear;
        // The text DIR in it is replaced below by the temporary directory, whose path is not known
        // when the table is written.
        std::string porque; // empty: it can be read
        bool sinBusqueda = false;
    };
    const auto directorio = [](const DirectorioTemporal&, const std::string& r) {
        fs::create_directory(r);
    };
    const Caso casos[] = {
        {"a regular file",
         [](const DirectorioTemporal&, const std::string& r) { std::ofstream(r) << "x"; },
         "Not a directory"},
        {"under a regular file",
         [](const DirectorioTemporal& d, const std::string&) { d.escribir("archivo", "x"); },
         "Not a directory"},
        {"a link to nothing",
         [](const DirectorioTemporal& d, const std::string& r) {
             fs::create_symlink(d / "gone", r);
         },
         "a symbolic link to DIR/gone, which does not exist"},
        {"a link loop",
         [](const DirectorioTemporal&, const std::string& r) { fs::create_symlink(r, r); },
         archivos::descripcion(ELOOP)},
        {"not searchable", directorio, "Permission denied", true},
        {"a link to a directory",
         [](const DirectorioTemporal& d, const std::string& r) {
             fs::create_directory(d / "real");
             d.escribir("real/history.jsonl", "");
             fs::create_symlink(d / "real", r);
         },
         ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        DirectorioTemporal dir;
        // Chosen by the name of the case: renaming that row without changing this line would build
        // the wrong path.
        const std::string raiz =
            c.nombre == "under a regular file" ? dir / "archivo/claude" : dir / "claude";
        c.crear(dir, raiz);
        archivos::Llamadas l = archivos::llamadasDelSistema();
        if (c.sinBusqueda) {
            // Static because the replacement captures nothing, and assigned again on each pass
            // because the directory changes.
            static std::string vedada;
            vedada = raiz;
            // Refuses only the state directory. errno has to be set as the real call would set it,
            // since the expected message is the one for EACCES.
            l.acceso = [](const char* ruta, int modo) {
                if (ruta == vedada) {
                    errno = EACCES;
                    return -1;
                }
                return archivos::llamadasDelSistema().acceso(ruta, modo);
            };
        }
        archivos::llamadas() = l;
        const IndexResult r = SessionIndex::construir(raiz + "/history.jsonl", raiz + "/projects",
                                                      raiz + "/sessions", raiz);
        // Restored before the checks, so an assertion that ends the test cannot leave the
        // replacement in place for the tests that follow.
        archivos::llamadas() = archivos::llamadasDelSistema();
        EXPECT_TRUE(r.sesiones.empty());
        if (c.porque.empty()) {
            // Readable, with nothing in it yet: only the missing projects say so.
            ASSERT_EQ(r.errores.size(), 1u);
            EXPECT_EQ(r.errores[0].mensaje,
                      "Could not list " + raiz + "/projects: No such file or directory");
            continue;
        }
        std::string porque = c.porque;
        if (const auto p = porque.find("DIR"); p != std::string::npos) {
            porque.replace(p, 3, dir.ruta());
        }
        // The whole list is compared: history and sessions lie under the same directory but must
        // not add errors of their own.
        EXPECT_EQ(r.errores,
                  (std::vector<IndexError>{
                      {IndexSource::transcripts,
                       "Could not read Claude Code's state directory " + raiz + ": " + porque}}));
    }
}

// A history whose directory is not one does not "not exist": it cannot be opened.
TEST(EstadoHostil, AHistoryThatCannotBeReachedIsNotMissing) {
    DirectorioTemporal dir;
    // The path runs through a regular file, so the system answers ENOTDIR rather than ENOENT, and
    // loading must fail instead of passing for an empty history.
    const std::string ruta = dir.escribir("archivo", "x") + "/history.jsonl";
    const auto r = HistoryStore::cargar(ruta);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensaje, "Could not open " + ruta + ": Not a directory");
}

TEST(EstadoHostil, NamesThatAreNotUtf8KeepTheJsonOutputValid) {
    DirectorioTemporal dir;
    dir.escribir("projects/caf\xE9/" + transcript(idA), conCwd("/home/dev/caf\u00E9"));
    // A directory with the name of a transcript: reading it fails, and the error has to quote a
    // path containing the two bad bytes.
    dir.crearDirectorio("projects/\xFF\xFE/" + transcript(idB)); // cannot be read
    dir.escribir("projects/p/aaaaaaaa-0000-4000-8000-00000000000\xFF.jsonl", conCwd("/no"));
    // The JSON is cut short on purpose, so that an error is reported that names a file whose name
    // is not UTF-8.
    dir.escribir("sessions/\xFF.json", "{\"pid\":");
    // A raw Latin-1 byte inside the string makes the only line of the history unreadable, which
    // gives the "1 of 1" checked below.
    dir.escribir("history.jsonl", "{\"display\":\"caf\xE9\",\"timestamp\":1,\"project\":\"/x\","
                                  "\"sessionId\":\"" +
                                      std::string(idA) + "\"}\n");

    ::setenv("CLAUDE_CONFIG_DIR", dir.ruta().c_str(), 1);
    // Beside the state directory and not inside it, so the output is not part of what is being
    // read. It has to be removed by hand for the same reason.
    const std::string salida = dir.ruta() + ".out";
    // The child takes CLAUDE_CONFIG_DIR from this process's environment. A result of 0 means that
    // the tool exited with 0, so the problems it reports do not make the command fail.
    const int codigo = std::system(("'" TESSARY_CLI "' list --json > '" + salida + "'").c_str());
    ::unsetenv("CLAUDE_CONFIG_DIR");
    std::ifstream f(salida, std::ios::binary);
    const std::string json((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fs::remove(salida);

    EXPECT_EQ(codigo, 0);
    // Checks the whole output, not just the strings looked for below, since one stray byte would
    // spoil it for a strict reader.
    EXPECT_TRUE(texto::esUtf8Valido(json)) << json;
    json::Decodificador dec;
    auto miembros = dec.miembros(json);
    ASSERT_TRUE(miembros) << json;
    // The two members are read by position, the sessions first and the errors second, so changing
    // their order in the output breaks the checks below.
    ASSERT_EQ(miembros->size(), 2u);
    // The session from the Latin-1-named project is listed; every problem is
    // reported with the bad bytes shown as U+FFFD.
    const std::string& sesiones = std::get<json::Crudo>((*miembros)[0].second).json;
    EXPECT_NE(sesiones.find("\"cwd\":\"/home/dev/caf\u00E9\""), std::string::npos) << sesiones;
    const std::string& errores = std::get<json::Crudo>((*miembros)[1].second).json;
    EXPECT_NE(errores.find("1 of 1 lines are unreadable"), std::string::npos) << errores;
    // One replacement character for each bad byte: \xFF\xFE becomes two of them, not one for the
    // pair.
    EXPECT_NE(errores.find("/projects/\uFFFD\uFFFD/" + transcript(idB) + ": "), std::string::npos)
        << errores;
    EXPECT_NE(errores.find("Invalid JSON in \uFFFD.json: "), std::string::npos) << errores;
}

} // namespace
} // namespace tessary
