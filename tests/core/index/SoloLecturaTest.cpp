// Indexing only reads Claude Code's state: afterwards every file, directory
// and link under it is as it was (contents, sizes, times, modes, the set of
// names), and everything was opened for reading only. The kernel's own
// account (inotify) covers what the index opens without the Archivos seam,
// such as directory listings, and what tessary-cli does in its own process.

#include "core/index/SessionIndex.hpp"
#include "core/platform/Archivos.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using prueba::DirectorioTemporal;

// What can be seen of one entry without changing it.
struct Huella {
    mode_t modo = 0;
    off_t tamano = 0;
    std::int64_t mtime = 0; // nanoseconds
    std::int64_t ctime = 0; // nanoseconds: any change to the inode moves it
    nlink_t enlaces = 0;
    std::string contenido; // a regular file's bytes, a link's target
    bool operator==(const Huella&) const = default;
};

std::int64_t ns(const timespec& t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::map<std::string, Huella> huella(const std::string& raiz) {
    std::map<std::string, Huella> r;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        struct stat st {};
        EXPECT_EQ(::lstat(e.path().c_str(), &st), 0) << e.path();
        Huella h{st.st_mode, st.st_size, ns(st.st_mtim), ns(st.st_ctim), st.st_nlink, {}};
        if (S_ISREG(st.st_mode)) {
            std::ifstream f(e.path(), std::ios::binary);
            h.contenido.assign(std::istreambuf_iterator<char>(f), {});
        } else if (S_ISLNK(st.st_mode)) {
            h.contenido = fs::read_symlink(e.path()).string();
        }
        r[e.path().lexically_relative(raiz).string()] = h;
    }
    struct stat st {};
    ::lstat(raiz.c_str(), &st);
    r["."] = Huella{st.st_mode, 0, ns(st.st_mtim), ns(st.st_ctim), st.st_nlink, {}};
    return r;
}

// The kernel's record of what is done to every directory under a root and to
// the entries in them.
class Vigia {
public:
    explicit Vigia(const std::string& raiz) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        vigilar(raiz, ".");
        for (const auto& e : fs::recursive_directory_iterator(raiz)) {
            if (e.is_directory() && !e.is_symlink()) {
                vigilar(e.path().string(), e.path().lexically_relative(raiz).string());
            }
        }
    }
    ~Vigia() { ::close(fd_); }

    struct Suceso {
        std::string donde; // the entry, relative to the root
        std::uint32_t mascara;
    };

    std::vector<Suceso> sucesos() {
        std::vector<Suceso> r;
        alignas(inotify_event) char buf[65536];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                std::string donde = directorios_[e->wd];
                if (e->len > 0) {
                    donde = donde == "." ? e->name : donde + "/" + e->name;
                }
                r.push_back({donde, e->mask});
                p += sizeof(inotify_event) + e->len;
            }
        }
        return r;
    }

private:
    static constexpr std::uint32_t mascara =
        IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
        IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

    void vigilar(const std::string& ruta, const std::string& relativa) {
        const int wd = ::inotify_add_watch(fd_, ruta.c_str(), mascara);
        EXPECT_GE(wd, 0) << ruta;
        directorios_[wd] = relativa;
    }

    int fd_;
    std::map<int, std::string> directorios_;
};

constexpr std::uint32_t cambios = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_Q_OVERFLOW;

// Every abrir call the core makes, from whichever thread, with its flags.
std::mutex aperturasM;
std::vector<std::pair<std::string, int>> aperturas;

class ContarAperturas {
public:
    ContarAperturas() {
        aperturas.clear();
        auto l = archivos::llamadasDelSistema();
        l.abrir = [](const char* ruta, int banderas) {
            {
                std::lock_guard g(aperturasM);
                aperturas.emplace_back(ruta, banderas);
            }
            return archivos::llamadasDelSistema().abrir(ruta, banderas);
        };
        archivos::llamadas() = l;
    }
    ~ContarAperturas() { archivos::llamadas() = archivos::llamadasDelSistema(); }
};

constexpr std::string_view idGrande = "55555555-5555-4555-8555-555555555555";
constexpr std::string_view idEnlazado = "66666666-6666-4666-8666-666666666666";

class SoloLectura : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(std::string(TESSARY_TEST_DATA) + "/estado-basico", dir.ruta(),
                 fs::copy_options::recursive);
        // Larger than one window, so both windows are read.
        std::string grande = "{\"type\":\"user\",\"cwd\":\"/home/dev/big\"}\n";
        while (grande.size() < 3 * TranscriptScanner::ventanaBytes) {
            grande += "{\"type\":\"progress\",\"data\":\"" + std::string(1000, 'x') + "\"}\n";
        }
        dir.escribir("projects/-home-dev-big/" + std::string(idGrande) + ".jsonl", grande);
        fs::create_symlink("../-home-dev-big/" + std::string(idGrande) + ".jsonl",
                           dir / ("projects/-home-dev-api/" + std::string(idEnlazado) + ".jsonl"));
        // With this process's start time, as Claude Code writes it on Linux.
        const auto inicio = LiveProbe::inicioDelProceso(::getpid());
        ASSERT_TRUE(inicio);
        dir.escribir("sessions/live.json",
                     "{\"pid\":" + std::to_string(::getpid()) + ",\"sessionId\":\"" +
                         std::string(idGrande) +
                         "\",\"cwd\":\"/home/dev/big\",\"status\":\"busy\",\"procStart\":\"" +
                         std::to_string(*inicio) + "\"}");
        dir.escribir("sessions/ide.key", "not a session");
        // Times well in the past: a file rewritten now would show it even
        // within the same second.
        for (const auto& e : fs::recursive_directory_iterator(dir.ruta())) {
            if (!e.is_symlink()) {
                prueba::fijarMtime(e.path().string(), 1600000000);
            }
        }
    }

    IndexResult indexar() const {
        return SessionIndex::construir(dir / "history.jsonl", dir / "projects", dir / "sessions",
                                       dir.ruta());
    }

    DirectorioTemporal dir;
};

TEST_F(SoloLectura, IndexingChangesNothingAndOpensForReadingOnly) {
    const auto antes = huella(dir.ruta());
    Vigia vigia(dir.ruta());
    IndexResult r;
    {
        ContarAperturas contar;
        r = indexar();
    }
    const auto sucesos = vigia.sucesos();
    const auto despues = huella(dir.ruta());

    // It did read the state: the sessions are there, live one included.
    ASSERT_EQ(r.sesiones.size(), 5u);
    const auto grande = std::find_if(r.sesiones.begin(), r.sesiones.end(),
                                     [](const Session& s) { return s.sessionId == idGrande; });
    ASSERT_NE(grande, r.sesiones.end());
    EXPECT_EQ(grande->liveState, LiveState::busy);
    EXPECT_EQ(grande->cwd, "/home/dev/big");

    // Every file the core opened, opened read-only; the .key file never.
    std::set<std::string> abiertos;
    for (const auto& [ruta, banderas] : aperturas) {
        EXPECT_EQ(banderas & O_ACCMODE, O_RDONLY) << ruta;
        EXPECT_EQ(banderas & (O_CREAT | O_TRUNC | O_APPEND), 0) << ruta;
        EXPECT_TRUE(ruta.starts_with(dir.ruta() + "/")) << ruta;
        if (fs::is_regular_file(ruta)) { // directories may be opened too, read-only as well
            abiertos.insert(fs::path(ruta).lexically_relative(dir.ruta()).string());
        }
    }
    const std::set<std::string> esperados{
        "history.jsonl",
        "projects/-home-dev-api/11111111-1111-4111-8111-111111111111.jsonl",
        "projects/-home-dev-api/" + std::string(idEnlazado) + ".jsonl",
        "projects/-home-dev-cafe/22222222-2222-4222-8222-222222222222.jsonl",
        "projects/-home-dev-web/33333333-3333-4333-8333-333333333333.jsonl",
        "projects/-home-dev-web/44444444-4444-4444-8444-444444444444.jsonl",
        "projects/-home-dev-big/" + std::string(idGrande) + ".jsonl",
        "sessions/broken.json",
        "sessions/live.json",
    };
    EXPECT_EQ(abiertos, esperados);

    // The kernel saw opens, of directories too, each closed without writing,
    // and nothing that changes a file or a directory.
    int abiertas = 0;
    int cerradas = 0;
    std::set<std::string> listados;
    for (const auto& s : sucesos) {
        EXPECT_EQ(s.mascara & cambios, 0u) << s.donde << " mask " << std::hex << s.mascara;
        abiertas += (s.mascara & IN_OPEN) != 0;
        cerradas += (s.mascara & IN_CLOSE_NOWRITE) != 0;
        if ((s.mascara & IN_OPEN) && (s.mascara & IN_ISDIR)) {
            listados.insert(s.donde);
        }
    }
    EXPECT_GT(abiertas, 0);
    EXPECT_EQ(abiertas, cerradas);
    for (const std::string d :
         {"projects", "projects/-home-dev-api", "projects/-home-dev-big", "sessions"}) {
        EXPECT_TRUE(listados.contains(d)) << d;
    }

    EXPECT_EQ(antes, despues);
}

TEST_F(SoloLectura, TheCommandLineToolChangesNothingEither) {
    const auto antes = huella(dir.ruta());
    Vigia vigia(dir.ruta());
    ::setenv("CLAUDE_CONFIG_DIR", dir.ruta().c_str(), 1);
    const std::string salida = dir.ruta() + ".out";
    const int codigo =
        std::system(("'" TESSARY_CLI "' list --json > '" + salida + "' 2>&1").c_str());
    ::unsetenv("CLAUDE_CONFIG_DIR");
    const auto sucesos = vigia.sucesos();
    const auto despues = huella(dir.ruta());
    fs::remove(salida);

    EXPECT_EQ(codigo, 0);
    int abiertas = 0;
    for (const auto& s : sucesos) {
        EXPECT_EQ(s.mascara & cambios, 0u) << s.donde << " mask " << std::hex << s.mascara;
        abiertas += (s.mascara & IN_OPEN) != 0;
    }
    EXPECT_GE(abiertas, 9); // the nine files, at least
    EXPECT_EQ(antes, despues);
}

} // namespace
} // namespace tessary
