// The index cache changes what is read, never what is found: over every shape
// of state the benchmark's generator writes, after every kind of change to
// the history and the transcripts, a build through the cache (in this process,
// from memory; in tessary-cli, from the file) gives what a full build gives,
// byte for byte in `tessary-cli list --json`; and so do searches over every
// prompt, which the cache keeps folded (`tessary-cli list WORDS --json`).

#include "core/index/SessionIndex.hpp"
#include "core/index/cache/CacheDelIndice.hpp"
#include "core/index/cache/Escritora.hpp"
#include "core/platform/Archivos.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using prueba::DirectorioTemporal;
using prueba::leerArchivo;

void escribir(const fs::path& p, std::string_view bytes,
              std::ios::openmode modo = std::ios::trunc) {
    std::ofstream f(p, std::ios::binary | modo);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void fijarMtime(const fs::path& p, std::int64_t segundos, long nanos = 0) {
    const timespec ts[2] = {{segundos, nanos}, {segundos, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0) << p;
}

// Bytes read through the positioned reads the index makes.
std::atomic<std::size_t> leidos{0};

class ContarLecturas {
public:
    ContarLecturas() {
        leidos = 0;
        auto l = archivos::llamadasDelSistema();
        l.leerEn = [](int fd, void* b, std::size_t n, off_t pos) -> ssize_t {
            const ssize_t r = ::pread(fd, b, n, pos);
            if (r > 0) {
                leidos += static_cast<std::size_t>(r);
            }
            return r;
        };
        l.leer = [](int fd, void* b, std::size_t n) -> ssize_t {
            const ssize_t r = ::read(fd, b, n);
            if (r > 0) {
                leidos += static_cast<std::size_t>(r);
            }
            return r;
        };
        archivos::llamadas() = l;
    }
    ~ContarLecturas() { archivos::llamadas() = archivos::llamadasDelSistema(); }
};

// One generated state, built with and without the cache.
class Estado {
public:
    Estado(const std::string& preset, const std::vector<std::string>& opciones) {
        std::vector<std::string> args{"--preset",      preset,      "--out",
                                      raiz().string(), "--threads", "2"};
        args.insert(args.end(), opciones.begin(), opciones.end());
        const auto r = EjecutorDeProcesos{}.correr(TESSARY_GENERADOR, args);
        EXPECT_TRUE(r && r->codigo == 0) << preset << (r ? r->salida : "");
        ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        cache::CacheDelIndice::olvidarMemoria();
    }
    ~Estado() { cache::CacheDelIndice::olvidarMemoria(); }

    // The pair writes one state per size; the first is used.
    fs::path raiz() const {
        const fs::path r = dir_.ruta() + "/estado";
        return fs::exists(r / "t300kb") ? r / "t300kb" : r;
    }
    fs::path history() const { return raiz() / "history.jsonl"; }
    fs::path projects() const { return raiz() / "projects"; }

    IndexResult construir(UsoDeCache uso) const {
        return SessionIndex::construir(history(), projects(), raiz() / "sessions", raiz(), uso);
    }

    // With every prompt made searchable, as the panel builds it.
    IndexResult construirConPrompts(UsoDeCache uso) const {
        IndexResult r = SessionIndex::construir(history(), projects(), raiz() / "sessions", raiz(),
                                                uso, {}, true);
        SessionIndex::plegarPrompts(r);
        return r;
    }

    std::string listar(bool sinCache, const std::string& palabras = {}) const {
        // The file as this process's builds left it.
        cache::esperarEscrituras();
        std::vector<std::string> args{"CLAUDE_CONFIG_DIR=" + raiz().string(),
                                      "XDG_CACHE_HOME=" + (dir_ / "cache"), TESSARY_CLI, "list",
                                      "--json"};
        if (sinCache) {
            args.push_back("--no-cache");
        }
        if (!palabras.empty()) {
            args.push_back(palabras);
        }
        const auto r = EjecutorDeProcesos{}.correr("/usr/bin/env", args);
        EXPECT_TRUE(r && r->codigo == 0);
        return r ? r->salida : "";
    }

    // The transcripts, in a fixed order.
    std::vector<fs::path> transcripciones() const {
        std::vector<fs::path> ts;
        for (const auto& e : fs::recursive_directory_iterator(projects())) {
            if (e.is_regular_file() && e.path().extension() == ".jsonl") {
                ts.push_back(e.path());
            }
        }
        std::sort(ts.begin(), ts.end());
        return ts;
    }

    const DirectorioTemporal& dir() const { return dir_; }

    // The history's time, set back after it grew: a file changed just now is
    // read again whole when found the same size, and the builds after one
    // that went on from the cache should take what it left.
    void historyDeAntes() const {
        const timespec ts[2] = {{1700000000 + comparaciones, 0}, {1700000000 + comparaciones, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, history().c_str(), ts, 0), 0);
    }

    mutable int comparaciones = 0;

private:
    DirectorioTemporal dir_;
};

// Where two results first differ, briefly.
std::string diferencia(const IndexResult& a, const IndexResult& b) {
    if (a.errores != b.errores) {
        return "errors differ: " + std::to_string(a.errores.size()) + " vs " +
               std::to_string(b.errores.size());
    }
    for (std::size_t i = 0; i < a.sesiones.size() && i < b.sesiones.size(); ++i) {
        if (!(a.sesiones[i] == b.sesiones[i])) {
            const auto& x = a.sesiones[i];
            const auto& y = b.sesiones[i];
            return "session " + std::to_string(i) + ": " + x.id() + " '" + x.titulo + "' (" +
                   std::string(rawValue(x.tituloOrigen)) + ") cwd " + x.cwd + " vs " + y.id() +
                   " '" + y.titulo + "' (" + std::string(rawValue(y.tituloOrigen)) + ") cwd " +
                   y.cwd;
        }
    }
    return "sessions: " + std::to_string(a.sesiones.size()) + " vs " +
           std::to_string(b.sesiones.size());
}

std::string diferencia(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    const std::size_t desde = i > 150 ? i - 150 : 0;
    return "at byte " + std::to_string(i) + ": ..." + a.substr(desde, 300) + "\nvs ..." +
           b.substr(desde, 300);
}

// A word only in a prompt appended earlier in time than every other (so an
// older prompt, whatever its session's), and one the generator's prompts use
// again and again.
constexpr const char* soloEnUnPromptAnterior = "zorrolejano";
constexpr const char* enMuchosPrompts = "se\u00F1al";

// Where the prompts of two results first differ, briefly.
std::string diferenciaDePrompts(const PromptsDelIndice& a, const PromptsDelIndice& b) {
    std::string r;
    a.paraCada([&](std::string_view id, const PromptsDeSesion& p) {
        const PromptsDeSesion* q = b.de(id);
        if (!r.empty() || (q != nullptr && *q == p)) {
            return;
        }
        r = std::string(id) + (q == nullptr ? ": only in the first"
                                            : ": " + std::to_string(p.lineas.size()) +
                                                  " prompts, words '" + p.palabras.substr(0, 80) +
                                                  "' vs " + std::to_string(q->lineas.size()) +
                                                  ", '" + q->palabras.substr(0, 80) + "'");
    });
    if (!r.empty()) {
        return r;
    }
    return "sessions with prompts: " + std::to_string(a.cuantas()) + " vs " +
           std::to_string(b.cuantas());
}

// The cached builds, from memory and from the file, give the full build. Each
// time the other kind of build (keeping prompts or not) comes first after
// the change, and each goes on from what the other left.
void comparar(const Estado& e, const std::string& paso) {
    SCOPED_TRACE(paso);
    const IndexResult completo = e.construir(UsoDeCache::ninguno);
    const IndexResult conPrompts = e.construirConPrompts(UsoDeCache::ninguno);
    const auto sinPrompts = [&] {
        const IndexResult cacheado = e.construir(UsoDeCache::usar);
        EXPECT_TRUE(cacheado == completo) << diferencia(cacheado, completo);
    };
    const auto buscando = [&] {
        const IndexResult cacheado = e.construirConPrompts(UsoDeCache::usar);
        EXPECT_TRUE(cacheado == conPrompts)
            << diferencia(cacheado, conPrompts) << "; "
            << diferenciaDePrompts(cacheado.prompts, conPrompts.prompts);
    };
    if (e.comparaciones++ % 2 == 0) {
        sinPrompts();
        buscando();
    } else {
        buscando();
        sinPrompts();
    }
    buscando();
    for (const char* palabras : {soloEnUnPromptAnterior, enMuchosPrompts}) {
        const std::string json = e.listar(true, palabras);
        const std::string conCache = e.listar(false, palabras);
        EXPECT_TRUE(conCache == json) << palabras << ": " << diferencia(conCache, json);
    }
    const std::string json = e.listar(true);
    const std::string conCache = e.listar(false);
    EXPECT_TRUE(conCache == json) << diferencia(conCache, json);
    ASSERT_NE(json.find("\"sesiones\":[{"), std::string::npos) << json.substr(0, 300);
}

std::string registroDeUsuario(const std::string& cwd, int i) {
    return "{\"type\":\"user\",\"cwd\":\"" + cwd +
           "\",\"message\":{\"role\":\"user\",\"content\":\"more " + std::to_string(i) + "\"}}\n";
}

std::string lineaDeHistory(const std::string& id, const std::string& display, std::int64_t ms) {
    return "{\"display\":\"" + display +
           "\",\"pastedContents\":{},\"timestamp\":" + std::to_string(ms) +
           ",\"project\":\"/home/u/new\",\"sessionId\":\"" + id + "\"}\n";
}

struct Forma {
    std::string preset;
    std::vector<std::string> opciones;
};

class CacheInvariante : public ::testing::TestWithParam<Forma> {};

TEST_P(CacheInvariante, CachedBuildsAreFullBuildsAfterEveryChange) {
    const Estado e(GetParam().preset, GetParam().opciones);
    comparar(e, "empty cache");

    // Unchanged: nothing of the transcripts is read again.
    {
        const ContarLecturas contar;
        const IndexResult r = e.construir(UsoDeCache::usar);
        const IndexResult completo = e.construir(UsoDeCache::ninguno);
        EXPECT_TRUE(r == completo) << diferencia(r, completo);
    }
    {
        const ContarLecturas contar;
        e.construir(UsoDeCache::usar);
        EXPECT_LT(leidos.load(), std::size_t{200} << 10) << "bytes read by an unchanged build";
    }
    {
        e.construirConPrompts(UsoDeCache::usar);
        const ContarLecturas contar;
        e.construirConPrompts(UsoDeCache::usar);
        EXPECT_LT(leidos.load(), std::size_t{200} << 10)
            << "bytes read by an unchanged build that keeps prompts";
    }
    comparar(e, "unchanged");

    auto ts = e.transcripciones();
    ASSERT_GE(ts.size(), 2u);
    const std::string id0 = ts[0].stem().string();

    // One transcript grows (its time well past): the build after the one
    // that read the growth reads nothing again, the others' states kept.
    {
        escribir(ts[0], registroDeUsuario("/home/u/grown", -1), std::ios::app);
        fijarMtime(ts[0], 1600000000);
        e.construir(UsoDeCache::usar);
        const ContarLecturas contar;
        e.construir(UsoDeCache::usar);
        EXPECT_LT(leidos.load(), std::size_t{200} << 10)
            << "bytes read by the build after one transcript grew";
    }
    // A listed session with prompts already, so that new ones join them.
    std::string conPrompts;
    {
        const std::string h = leerArchivo(e.history());
        for (const auto& t : ts) {
            if (h.find("\"sessionId\":\"" + t.stem().string() + "\"") != std::string::npos) {
                conPrompts = t.stem().string();
                break;
            }
        }
    }
    if (conPrompts.empty()) {
        conPrompts = id0;
    }

    // The history grows, by whole lines and by a line not yet ended, which is
    // then ended. The first two lines' times are before every other prompt's,
    // so that their session's prompts are ranked anew; the second's word is
    // then in neither its first prompt (its title may come from there) nor its last.
    const std::string nueva = lineaDeHistory(id0, "appended", 1900000000000);
    escribir(
        e.history(),
        lineaDeHistory(conPrompts, "first of all", 999000000) +
            lineaDeHistory(conPrompts, std::string("un ") + soloEnUnPromptAnterior, 1000000000) +
            nueva + lineaDeHistory("new-session", "x", 1900000000001),
        std::ios::app);
    e.historyDeAntes();
    comparar(e, "history appended");
    EXPECT_NE(e.listar(false, soloEnUnPromptAnterior).find("\"promptCoincidente\":\"un "),
              std::string::npos);
    escribir(e.history(), nueva.substr(0, 40), std::ios::app);
    e.historyDeAntes();
    comparar(e, "history with an unfinished line");
    escribir(e.history(), nueva.substr(40), std::ios::app);
    e.historyDeAntes();
    comparar(e, "that line ended");
    escribir(e.history(), lineaDeHistory(conPrompts, "one more", 1900000000005), std::ios::app);
    e.historyDeAntes();
    comparar(e, "history appended again");
    const std::string sinFin = lineaDeHistory(conPrompts, "no line feed yet", 1000000001);
    escribir(e.history(), sinFin.substr(0, sinFin.size() - 1), std::ios::app);
    e.historyDeAntes();
    comparar(e, "a whole last line without its line feed");
    escribir(e.history(), "\n", std::ios::app);
    e.historyDeAntes();
    comparar(e, "its line feed");

    // Up to ten transcripts grow: ordinary records, names, AI titles.
    for (std::size_t i = 0; i < ts.size() && i < 10; ++i) {
        std::string mas = registroDeUsuario("/home/u/grown", static_cast<int>(i));
        if (i % 3 == 0) {
            mas += "{\"type\":\"custom-title\",\"customTitle\":\"Renamed " + std::to_string(i) +
                   "\",\"sessionId\":\"" + ts[i].stem().string() + "\"}\n";
        }
        if (i % 3 == 1) {
            mas += "{\"type\":\"ai-title\",\"aiTitle\":\"Retitled\"}\n";
        }
        escribir(ts[i], mas, std::ios::app);
    }
    comparar(e, "transcripts appended");

    // One shrinks, cut inside a line.
    const auto tamano = fs::file_size(ts[0]);
    fs::resize_file(ts[0], tamano / 2 + 7);
    comparar(e, "a transcript truncated");

    // One is replaced by another of the same size: a new file renamed over it.
    {
        const std::string original = leerArchivo(ts[1]);
        std::string otro = "{\"type\":\"custom-title\",\"customTitle\":\"Replaced\"}\n";
        otro += std::string(
            original.size() > otro.size() + 1 ? original.size() - otro.size() - 1 : 0, ' ');
        otro += '\n';
        otro.resize(original.size(), ' ');
        const fs::path temporal = ts[1].string() + ".tmp";
        escribir(temporal, otro);
        fs::rename(temporal, ts[1]);
        ASSERT_EQ(fs::file_size(ts[1]), original.size());
        comparar(e, "a transcript replaced by another of the same size");
    }
    // Another changes in place without growing, its time set to the past.
    {
        std::string t = leerArchivo(ts.back());
        const std::string nombre = "{\"type\":\"custom-title\",\"customTitle\":\"In place\"}\n";
        ASSERT_GT(t.size(), nombre.size());
        t.replace(0, nombre.size(), nombre);
        escribir(ts.back(), t);
        fijarMtime(ts.back(), 1600000000);
        comparar(e, "a transcript rewritten in place");
        // Changed just now, read, and changed again within the same tick of
        // the file system's clock: the same size and the same time.
        t.replace(0, nombre.size(), "{\"type\":\"custom-title\",\"customTitle\":\"In plac2\"}\n");
        escribir(ts.back(), t);
        struct stat st {};
        ASSERT_EQ(::stat(ts.back().c_str(), &st), 0);
        comparar(e, "a transcript rewritten just now");
        t.replace(0, nombre.size(), "{\"type\":\"custom-title\",\"customTitle\":\"In plac3\"}\n");
        escribir(ts.back(), t);
        fijarMtime(ts.back(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        const IndexResult r = e.construir(UsoDeCache::usar);
        const IndexResult completo = e.construir(UsoDeCache::ninguno);
        EXPECT_TRUE(r == completo) << diferencia(r, completo);
    }
    // Moved to another project, and given another session's name.
    {
        const fs::path destino = e.projects() / "-moved" / ts[2].filename();
        fs::create_directories(destino.parent_path());
        fs::rename(ts[2], destino);
        comparar(e, "a transcript moved to another project");
        const fs::path renombrado =
            destino.parent_path() / "eeeeeeee-0000-4000-8000-000000000001.jsonl";
        fs::rename(destino, renombrado);
        comparar(e, "a transcript renamed");
    }
    // Touched: a new time, the same bytes.
    fijarMtime(ts[3 % ts.size()], 1950000000, 5);
    comparar(e, "a transcript touched");
    // Gone.
    fs::remove(ts[4 % ts.size()]);
    comparar(e, "a transcript removed");

    // The history shrinks, then is rewritten in place with the same size.
    fs::resize_file(e.history(), fs::file_size(e.history()) * 2 / 3);
    comparar(e, "history truncated");
    {
        std::string h = leerArchivo(e.history());
        const auto at = h.find("\"display\":\"");
        ASSERT_NE(at, std::string::npos);
        h[at + 11] = h[at + 11] == 'Q' ? 'R' : 'Q';
        escribir(e.history(), h);
        fijarMtime(e.history(), 1600000000);
        comparar(e, "history rewritten in place");
    }
    // Rewritten in place, the same file, longer and changed near its end.
    {
        std::string h = leerArchivo(e.history());
        // In the last whole line, which the last build folded.
        const auto at = h.rfind("\"display\":\"", h.rfind('\n'));
        ASSERT_NE(at, std::string::npos);
        h[at + 11] = h[at + 11] == 'Q' ? 'R' : 'Q';
        h += "\n" + lineaDeHistory(id0, "rewritten", 1900000000009);
        escribir(e.history(), h);
        comparar(e, "history rewritten in place, longer");
    }
    // Replaced by another file, shorter.
    {
        const fs::path temporal = e.history().string() + ".new";
        escribir(temporal, lineaDeHistory(id0, "only line", 1800000000000));
        fs::rename(temporal, e.history());
        comparar(e, "history replaced");
    }
    fs::remove(e.history());
    comparar(e, "history gone");
}

// Every shape, scaled down to a few megabytes; the large files still span
// several of the whole-file reader's chunks and both windows.
INSTANTIATE_TEST_SUITE_P(
    CadaForma, CacheInvariante,
    ::testing::Values(
        Forma{"heavy",
              {"--projects", "8", "--transcripts", "60", "--history", "1500", "--live", "6",
               "--huge", "2500000,1200000"}},
        Forma{"small", {"--transcripts", "40", "--history", "400"}},
        Forma{"interleaved",
              {"--projects", "6", "--transcripts", "40", "--history", "1500", "--huge", "1500000"}},
        Forma{"runs",
              {"--projects", "6", "--transcripts", "40", "--history", "1500", "--huge", "1500000"}},
        Forma{"tiny", {"--projects", "10", "--transcripts", "300", "--history", "900"}},
        Forma{"windows", {"--projects", "4", "--transcripts", "8", "--history", "300"}},
        Forma{"pair", {"--huge", "2500000,300000"}}),
    [](const ::testing::TestParamInfo<Forma>& i) { return i.param.preset; });

} // namespace
} // namespace tessary
