#include "core/index/HistoryStore.hpp"
#include "core/index/Paralelo.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/platform/Archivos.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace tessary {
namespace {

using prueba::DirectorioTemporal;
using prueba::enMilisegundos;

std::string linea(std::string_view sesion, std::int64_t ms, std::string_view display,
                  std::string_view project = "/p") {
    return "{\"display\":\"" + std::string(display) + "\",\"timestamp\":" + std::to_string(ms) +
           ",\"project\":\"" + std::string(project) + "\",\"sessionId\":\"" + std::string(sesion) +
           "\"}";
}

HistoryResult cargar(const DirectorioTemporal& dir, std::string_view contenido) {
    auto r = HistoryStore::cargar(dir.escribir("history.jsonl", contenido));
    EXPECT_TRUE(r) << (r ? "" : r.error().mensaje);
    return r ? *r : HistoryResult{};
}

TEST(HistoryStore, FoldsLinesIntoOneEntryPerSession) {
    DirectorioTemporal dir;
    // Out of time order, with equal times, across two directories.
    const std::string contenido = linea("a", 3000, "third", "/p2") + "\n" +
                                  linea("a", 1000, "first") + "\n" +
                                  linea("a", 1000, "also first") + "\n" +
                                  linea("a", 3000, "last", "/p3") + "\n" + linea("b", 5, "", "/q");
    const HistoryResult r = cargar(dir, contenido);
    ASSERT_EQ(r.entradas.size(), 2u);
    const HistoryEntry& a = r.entradas.at("a");
    EXPECT_EQ(a, (HistoryEntry{"a", "/p3", "first", "last", 4, enMilisegundos(1000),
                               enMilisegundos(3000)}));
    EXPECT_EQ(r.entradas.at("b").primerPrompt, "");
    EXPECT_EQ(r.lineasIlegibles, 0);
    EXPECT_TRUE(r.errores.empty());
}

TEST(HistoryStore, CountsLinesTheWayTheSummaryTellsThem) {
    struct Caso {
        std::string contenido;
        std::int64_t ilegibles;
        std::string mensajeSinRuta; // after the path
    };
    const std::string ok = linea("s", 1, "x");
    const Caso casos[] = {
        {"", 0, ""},
        {ok + "\n", 0, ""},
        {ok, 0, ""},
        {ok + "\r\n\r\n\n  \t\n" + ok + "\r\n", 0, ""},
        // Line 3 is not JSON, line 7 has an empty project; blank lines count in the total.
        {ok + "\n\n{oops\n" + ok + "\n\r\n" + ok + "\n" + linea("s", 2, "y", "") + "\n" + ok +
             "\n" + ok + "\n" + ok,
         2,
         "line 3: invalid JSON at byte 1: missing a name for object member \xC2\xB7 line 7: empty "
         "sessionId or project"},
        {"{\"display\":\"x\",\"timestamp\":\"1\",\"project\":\"/p\",\"sessionId\":\"s\"}\n"
         "{\"timestamp\":1,\"project\":\"/p\",\"sessionId\":\"s\"}\n"
         "{\"display\":\"x\",\"timestamp\":1,\"project\":\"/p\",\"sessionId\":\"\"}\n"
         "[]\n\xFF\n",
         5,
         "line 1: typeMismatch \"timestamp\": expected a number, found a string \xC2\xB7 line 2: "
         "keyNotFound \"display\" \xC2\xB7 line 3: empty sessionId or project"},
        // Older versions wrote no sessionId: such a line is no session's and no
        // fault, but counts in the numbers; a sessionId that is there must be a
        // string that is not empty.
        {"{\"display\":\"old\",\"timestamp\":1,\"project\":\"/p\"}\n" + ok + "\n" +
             "{\"display\":\"x\",\"timestamp\":1,\"project\":\"/p\",\"sessionId\":null}\n"
             "{\"display\":\"x\",\"timestamp\":1,\"project\":\"/p\",\"sessionId\":7}\n"
             "{\"display\":\"old\",\"timestamp\":1,\"project\":\"\"}\n"
             "{\"display\":1,\"timestamp\":1,\"project\":\"/p\"}\n",
         4,
         "line 3: valueNotFound \"sessionId\": expected a string, found null \xC2\xB7 line 4: "
         "typeMismatch \"sessionId\": expected a string, found a number \xC2\xB7 line 5: empty "
         "sessionId or project"},
    };
    for (const auto& c : casos) {
        DirectorioTemporal dir;
        const HistoryResult r = cargar(dir, c.contenido);
        EXPECT_EQ(r.lineasIlegibles, c.ilegibles) << c.contenido;
        if (c.ilegibles == 0) {
            EXPECT_TRUE(r.errores.empty());
            continue;
        }
        ASSERT_EQ(r.errores.size(), 1u);
        EXPECT_EQ(r.errores[0].fuente, IndexSource::history);
        const std::size_t total = std::count(c.contenido.begin(), c.contenido.end(), '\n') +
                                  (c.contenido.ends_with('\n') ? 0 : 1);
        EXPECT_EQ(r.errores[0].mensaje, std::to_string(c.ilegibles) + " of " +
                                            std::to_string(total) + " lines are unreadable in " +
                                            (dir / "history.jsonl") + ". " + c.mensajeSinRuta);
    }
}

TEST(HistoryStore, DecodesLinesThatSpanReadsAndHugeLines) {
    DirectorioTemporal dir;
    // One line across two blocks, then one line ten blocks long.
    const std::string largo(HistoryStore::bloqueBytes - 30, 'x');
    const std::string enorme(10 * HistoryStore::bloqueBytes, 'y');
    const std::string contenido =
        linea("a", 1, largo) + "\n" + linea("b", 2, enorme) + "\n" + linea("c", 3, "z") + "\n";
    const HistoryResult r = cargar(dir, contenido);
    ASSERT_EQ(r.entradas.size(), 3u);
    EXPECT_EQ(r.entradas.at("a").ultimoPrompt, largo);
    EXPECT_EQ(r.entradas.at("b").ultimoPrompt, enorme);
    EXPECT_EQ(r.entradas.at("c").ultimoPrompt, "z");
    // Of a first prompt, only the start its title is made from is kept.
    EXPECT_EQ(r.entradas.at("a").primerPrompt, largo.substr(0, SessionIndex::prefijoDelTitulo));
    EXPECT_EQ(r.entradas.at("b").primerPrompt, enorme.substr(0, SessionIndex::prefijoDelTitulo));
    EXPECT_EQ(r.entradas.at("c").primerPrompt, "z");
}

// Runs of whole lines are folded by several threads and joined in file order:
// the result must be that of one line after the other, whatever the runs.
TEST(HistoryStore, FoldsAlikeWhateverTheThreadsAndRuns) {
    DirectorioTemporal dir;
    std::string contenido;
    // Interleaved sessions with many equal times out of file order, so that the
    // first and last prompts are decided across runs; unreadable and blank lines
    // all along; lines longer than a read, two of them so long that their runs
    // are folded alone; a last line without a line feed.
    for (int i = 0; i < 3000; ++i) {
        const std::string id(1, "abc"[i % 3]);
        const std::int64_t t = (i * 7919) % 500;
        if (i == 1000 || i == 2000) {
            contenido += linea(id, t, "\\udc00" + std::string(5 << 20, 'H')) + "\n";
            continue;
        }
        switch (i % 97) {
        case 5:
            contenido += "{oops\n";
            break;
        case 11:
            contenido += "\r\n";
            break;
        case 13:
            contenido += linea(id, t, std::string(70000, 'L') + std::to_string(i)) + "\n";
            break;
        default:
            contenido += linea(id, t, "p" + std::to_string(i), "/d" + std::to_string(i % 5)) + "\n";
        }
    }
    contenido += linea("z", 9, "last, without a line feed");
    const std::string ruta = dir.escribir("history.jsonl", contenido);
    const auto uno = HistoryStore::cargar(ruta, 1, std::size_t{1} << 30);
    ASSERT_TRUE(uno);
    ASSERT_EQ(uno->entradas.size(), 4u);
    EXPECT_EQ(uno->lineasIlegibles, 31);
    const std::pair<unsigned, std::size_t> formas[] = {{4, 1},
                                                       {3, 100000},
                                                       {2, 3 * HistoryStore::bloqueBytes + 17},
                                                       {8, HistoryStore::trozoBytes}};
    for (const auto& [hilos, trozo] : formas) {
        const auto r = HistoryStore::cargar(ruta, hilos, trozo);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, *uno) << hilos << " threads, runs of " << trozo << " bytes";
    }
}

TEST(HistoryStore, ConvertsFractionalAndExtremeTimestamps) {
    DirectorioTemporal dir;
    const HistoryResult r = cargar(
        dir, "{\"display\":\"\",\"timestamp\":1500.75,\"project\":\"/p\",\"sessionId\":\"a\"}\n"
             "{\"display\":\"\",\"timestamp\":1e300,\"project\":\"/p\",\"sessionId\":\"b\"}\n"
             "{\"display\":\"\",\"timestamp\":-1e300,\"project\":\"/p\",\"sessionId\":\"c\"}\n"
             // Valid JSON beyond what the parser holds: read, and clamped like the others.
             "{\"display\":\"\",\"timestamp\":12345678901234567890123456,\"project\":\"/p\","
             "\"sessionId\":\"d\"}\n"
             "{\"display\":\"\",\"timestamp\":-1e400,\"project\":\"/p\",\"sessionId\":\"e\"}\n"
             "{\"display\":\"\",\"timestamp\":5,\"project\":\"/p\",\"sessionId\":\"f\","
             "\"pastedContents\":{\"1\":{\"id\":99999999999999999999999999}}}\n");
    EXPECT_EQ(r.lineasIlegibles, 0);
    EXPECT_TRUE(r.errores.empty());
    EXPECT_EQ(r.entradas.at("a").primerTimestamp, Instante(std::chrono::microseconds(1500750)));
    // Every whole millisecond is exact, where a product by 10^6 in doubles is not.
    for (const std::int64_t ms : {1760000000002LL, 1760000000001LL, 4102444799999LL, -1LL}) {
        DirectorioTemporal otro;
        const HistoryResult uno = cargar(otro, linea("s", ms, "x"));
        EXPECT_EQ(uno.entradas.at("s").primerTimestamp, enMilisegundos(ms)) << ms;
    }
    EXPECT_EQ(r.entradas.at("b").primerTimestamp, Instante::max());
    EXPECT_EQ(r.entradas.at("c").primerTimestamp, Instante::min());
    EXPECT_EQ(r.entradas.at("d").primerTimestamp, Instante::max());
    EXPECT_EQ(r.entradas.at("e").primerTimestamp, Instante::min());
    EXPECT_EQ(r.entradas.at("f").primerTimestamp, enMilisegundos(5));
}

// A line over 64 MiB is counted, not decoded nor held whole; one of 64 MiB is decoded.
TEST(HistoryStore, CountsALineOver64MiBUnreadableWithoutDecodingIt) {
    constexpr std::size_t limite = std::size_t{64} << 20;
    const std::string justo = linea("b", 2, std::string(limite - linea("b", 2, "").size(), 'j'));
    ASSERT_EQ(justo.size(), limite);
    // Past the limit a block before its line feed, so that its bytes are dropped as they come.
    const std::string largo = justo + std::string(3 * HistoryStore::bloqueBytes, ' ');
    for (const bool alFinal : {false, true}) {
        DirectorioTemporal dir;
        std::string contenido = linea("a", 1, "x") + "\n" + justo + "\n" + largo;
        contenido += alFinal ? "" : "\n{oops\n" + linea("c", 3, "z") + "\n";
        const HistoryResult r = cargar(dir, contenido);
        EXPECT_EQ(r.entradas.size(), alFinal ? 2u : 3u);
        EXPECT_EQ(r.entradas.at("b").ultimoPrompt.size(), justo.size() - linea("b", 2, "").size());
        ASSERT_EQ(r.errores.size(), 1u);
        const std::string lineas = alFinal ? "3" : "5";
        EXPECT_EQ(r.errores[0].mensaje,
                  (alFinal ? "1 of " : "2 of ") + lineas + " lines are unreadable in " +
                      (dir / "history.jsonl") + ". line 3: longer than 64 MiB" +
                      (alFinal ? ""
                               : " \xC2\xB7 line 4: invalid JSON at byte 1: missing a name "
                                 "for object member"));
    }
}

// A thread the system refuses is done without: fewer threads, or the caller alone.
TEST(HistoryStore, FoldsAlikeWhenThreadsCannotBeStarted) {
    DirectorioTemporal dir;
    std::string contenido;
    for (int i = 0; i < 2000; ++i) {
        contenido +=
            linea(std::to_string(i % 37), (i * 7919) % 300, "p" + std::to_string(i)) + "\n";
    }
    const std::string ruta = dir.escribir("history.jsonl", contenido);
    const auto uno = HistoryStore::cargar(ruta, 1, 1);
    ASSERT_TRUE(uno);
    for (const int rechazados : {1, 2, 100}) {
        detalle::hilosRechazados() = rechazados;
        const auto r = HistoryStore::cargar(ruta, 3, 4096);
        detalle::hilosRechazados() = 0;
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, *uno) << rechazados << " refused";
    }
}

TEST(HistoryStore, FailsWholeWhenTheFileCannotBeRead) {
    DirectorioTemporal dir;
    const std::string falta = dir / "missing.jsonl";
    auto r = HistoryStore::cargar(falta);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (IndexError{IndexSource::history,
                                     falta + " does not exist. Without that file there is no "
                                             "reliable way to know the cwd of Claude Code "
                                             "sessions."}));
    // A directory exists, so it is not "does not exist": opening it as a file fails.
    const std::string carpeta = dir.crearDirectorio("history.jsonl");
    r = HistoryStore::cargar(carpeta);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().mensaje, "Could not open " + carpeta + ": Is a directory");
}

// Swaps the file system calls for the duration of a test.
class LlamadasFalsas {
public:
    explicit LlamadasFalsas(archivos::Llamadas nuevas) { archivos::llamadas() = nuevas; }
    ~LlamadasFalsas() { archivos::llamadas() = archivos::llamadasDelSistema(); }
};

TEST(HistoryStore, ReportsOpenAndReadFailuresWithTheSystemsWords) {
    DirectorioTemporal dir;
    std::string contenido;
    for (int i = 0; i < 5000; ++i) {
        contenido += linea("s", i, "some prompt text") + "\n";
    }
    const std::string ruta = dir.escribir("history.jsonl", contenido);
    {
        auto l = archivos::llamadasDelSistema();
        l.abrir = [](const char*, int) {
            errno = EACCES;
            return -1;
        };
        LlamadasFalsas falsas(l);
        auto r = HistoryStore::cargar(ruta);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().mensaje, "Could not open " + ruta + ": Permission denied");
    }
    // Also when the blocks read before the failure went to other threads in
    // runs of their own, or were read by those threads themselves: every
    // read that reaches past the first two blocks fails, as a bad sector there would.
    for (const auto& [hilos, trozo] :
         {std::pair<unsigned, std::size_t>{1, HistoryStore::trozoBytes},
          std::pair<unsigned, std::size_t>{4, 1}, std::pair<unsigned, std::size_t>{4, 4096},
          std::pair<unsigned, std::size_t>{5, 50000}}) {
        auto l = archivos::llamadasDelSistema();
        constexpr auto sano = static_cast<off_t>(2 * HistoryStore::bloqueBytes);
        l.leer = [](int fd, void* b, std::size_t n) -> ssize_t {
            if (::lseek(fd, 0, SEEK_CUR) + static_cast<off_t>(n) > sano) {
                errno = EIO;
                return -1;
            }
            return ::read(fd, b, n);
        };
        l.leerEn = [](int fd, void* b, std::size_t n, off_t pos) -> ssize_t {
            if (pos + static_cast<off_t>(n) > sano) {
                errno = EIO;
                return -1;
            }
            return ::pread(fd, b, n, pos);
        };
        LlamadasFalsas falsas(l);
        auto r = HistoryStore::cargar(ruta, hilos, trozo);
        ASSERT_FALSE(r);
        // Two blocks were read whole; the lines that ended inside them were counted.
        const std::string dosBloques = contenido.substr(0, 2 * HistoryStore::bloqueBytes);
        const auto lineas = std::count(dosBloques.begin(), dosBloques.end(), '\n');
        EXPECT_EQ(r.error().mensaje, "Failed to read " + ruta + " after line " +
                                         std::to_string(lineas) + ": Input/output error")
            << hilos << " threads, runs of " << trozo;
    }
}

} // namespace
} // namespace tessary
