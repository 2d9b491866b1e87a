#include "core/index/TranscriptScanner.hpp"
#include "core/index/Paralelo.hpp"
#include "core/platform/Archivos.hpp"

#include "support/Registros.hpp"
#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace tessary {
namespace {

using prueba::conCwd;
using prueba::DirectorioTemporal;
using prueba::nombre;
using prueba::titulo;

constexpr std::string_view idA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr std::string_view idB = "BBBBBBBB-0000-4000-8000-000000000002";
constexpr std::string_view idC = "cccccccc-0000-4000-8000-000000000003";

// A line of `n` bytes that holds neither needle.
std::string relleno(std::size_t n) {
    std::string l = "{\"type\":\"progress\",\"data\":\"";
    // The text before the filling takes 27 bytes and the end 3, so n = 1000 gives 970 "x". n must
    // be at least 30, since the unsigned subtraction would wrap below that.
    l += std::string(n - l.size() - 3, 'x');
    l += "\"}\n";
    return l;
}

TEST(TranscriptScanner, RecognisesTranscriptsByName) {
    // A directory part is dropped and the id keeps its letter case, but the extension must be
    // exactly ".jsonl" in lower case.
    const std::pair<std::string_view, std::optional<std::string>> casos[] = {
        {"aaaaaaaa-0000-4000-8000-000000000001.jsonl", "aaaaaaaa-0000-4000-8000-000000000001"},
        {"/x/y/AAAAAAAA-0000-4000-8000-00000000000F.jsonl", "AAAAAAAA-0000-4000-8000-00000000000F"},
        {"aaaaaaaa-0000-4000-8000-000000000001.JSONL", std::nullopt},
        {"aaaaaaaa-0000-4000-8000-00000000001.jsonl", std::nullopt},  // 35 characters
        {"aaaaaaaa-0000-4000-8000-00000000000g.jsonl", std::nullopt}, // not hexadecimal
        {"aaaaaaaa00000-4000-8000-000000000001.jsonl", std::nullopt}, // hyphen missing
        {"aaaaaaaa-0000-4000-8000-000000000001.json", std::nullopt},
        {"aaaaaaaa-0000-4000-8000-000000000001.jsonl.bak", std::nullopt},
        {".jsonl", std::nullopt},
    };
    for (const auto& [nombre, esperado] : casos) {
        EXPECT_EQ(TranscriptScanner::sessionIdDeArchivo(nombre), esperado) << nombre;
    }
}

TEST(TranscriptScanner, FindsTheLastTitleAndTheFirstAbsoluteCwd) {
    struct Caso {
        std::string bloque;
        std::optional<std::string> aiTitle;
        std::optional<std::string> cwd;
    };
    // Title and cwd follow opposite rules: the last title wins but the first usable cwd does, so
    // the first case gives "two" and "/a". An empty title still counts and is returned as "", not
    // as absent. Titles keep their spaces, and a last line without a line break is still read.
    const Caso casos[] = {
        {titulo("one") + conCwd("/a") + titulo("two") + conCwd("/b"), "two", "/a"},
        {titulo(""), "", std::nullopt},
        {"{\"type\":\"ai-title\",\"aiTitle\":\"  spaced \"}", "  spaced ", std::nullopt},
        // Trimmed of white space and line breaks; relative and empty ones are passed over.
        {conCwd("relative") + conCwd("") + conCwd(" \\n/x/y \\t"), std::nullopt, "/x/y"},
        // Mentions that are not the records sought.
        {"{\"type\":\"user\",\"text\":\"set aiTitle please\"}\n"
         "{\"type\":\"summary\",\"aiTitle\":\"not a title record\"}\n"
         "{\"type\":\"ai-title\",\"aiTitle\":42}\n"
         "{\"message\":{\"cwd\":\"/nested\"}}\n"
         "{\"cwd\":5}\n"
         "{\"type\":\"ai-title\",\"aiTitle\":\"cut",
         std::nullopt, std::nullopt},
        {"\n\n" + titulo("t") + "\n", "t", std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(TranscriptScanner::ultimoAITitle(c.bloque), c.aiTitle) << c.bloque;
        EXPECT_EQ(TranscriptScanner::primerCwd(c.bloque), c.cwd) << c.bloque;
    }
}

TEST(TranscriptScanner, FindsTheLastNameThatIsNotBlank) {
    const std::pair<std::string, std::optional<std::string>> casos[] = {
        {nombre("first") + titulo("ai") + nombre("second") + conCwd("/a"), "second"},
        // A blank name does not hide the one before it; a name is kept as given.
        {nombre("  kept ") + nombre("   ") + nombre("") + nombre("\\t\\n"), "  kept "},
        {nombre("") + nombre(" "), std::nullopt},
        // Mentions that are not the record sought, and a record cut short.
        {nombre("real") + "{\"type\":\"user\",\"text\":\"customTitle\"}\n" +
             "{\"type\":\"summary\",\"customTitle\":\"not a name record\"}\n" +
             "{\"type\":\"custom-title\",\"customTitle\":7}\n" +
             "{\"type\":\"custom-title\",\"customTitle\":\"cut",
         "real"},
    };
    for (const auto& [bloque, esperado] : casos) {
        EXPECT_EQ(TranscriptScanner::ultimoCustomTitle(bloque), esperado) << bloque;
    }
}

// The name read through the whole file, wherever it is: before, after and
// astride the edges of the buffer's chunks and of the windows, on a last line
// without a line feed, and past lines too long to be a name.
TEST(TranscriptScanner, FindsTheNameAnywhereInTheFile) {
    const std::size_t trozo = std::size_t{1} << 20;
    const std::size_t largo = TranscriptScanner::lineaMaximaDeNombre;
    const std::string registro = nombre("here");
    struct Caso {
        std::string contenido;
        std::optional<std::string> esperado;
    };
    std::vector<Caso> casos;
    // The record starts 1000 + antes bytes in: the two last straddle a chunk's edge.
    for (const std::size_t antes : {std::size_t{0}, std::size_t{5000}, trozo - 1010,
                                    3 * trozo - 1000 - registro.size() / 2}) {
        casos.push_back({relleno(1000) + (antes > 0 ? relleno(antes) : "") + registro +
                             relleno(3 * TranscriptScanner::ventanaBytes) + titulo("ai"),
                         "here"});
    }
    std::string sinFinal = registro;
    sinFinal.pop_back();
    casos.push_back({relleno(2 * trozo) + nombre("old") + sinFinal, "here"});
    casos.push_back({relleno(5000) + nombre("old") + sinFinal, "here"});
    // Inside a line longer than a name's: passed over, whichever way it is read.
    const std::string enLargo = "{\"type\":\"custom-title\",\"customTitle\":\"long\",\"pad\":\"" +
                                std::string(largo, 'x') + "\"}\n";
    casos.push_back({nombre("short") + relleno(trozo) + enLargo + relleno(3000), "short"});
    casos.push_back({nombre("short") + enLargo, "short"});
    for (std::size_t i = 0; i < casos.size(); ++i) {
        DirectorioTemporal raiz;
        raiz.escribir("p/" + std::string(idA) + ".jsonl", casos[i].contenido);
        const auto r = TranscriptScanner::escanear(raiz.ruta());
        ASSERT_EQ(r.transcripciones.size(), 1u);
        EXPECT_EQ(r.transcripciones[0].customTitle, casos[i].esperado) << "case " << i;
        ASSERT_EQ(r.estados.size(), 1u);
        const auto& lectura = r.estados[0].lectura;
        const auto fin = casos[i].contenido.rfind('\n') + 1;
        EXPECT_EQ(lectura.hasta, static_cast<std::int64_t>(fin)) << "case " << i;
    }
}

// Counts the positioned reads the scanner makes.
std::vector<std::pair<off_t, std::size_t>> lecturas;

// Logs the offset and requested length of each read while it lives. lecturas has no lock, so use
// this around leerCabecera calls on one thread, not around a scan with several. The destructor
// puts back the system's table rather than the previous one, so two of these must not be nested.
class ContarLecturas {
public:
    ContarLecturas() {
        lecturas.clear();
        auto l = archivos::llamadasDelSistema();
        l.leerEn = [](int fd, void* b, std::size_t n, off_t pos) -> ssize_t {
            lecturas.emplace_back(pos, n);
            return ::pread(fd, b, n, pos);
        };
        archivos::llamadas() = l;
    }
    ~ContarLecturas() { archivos::llamadas() = archivos::llamadasDelSistema(); }
};

Cabecera leer(const std::string& ruta) {
    auto c = TranscriptScanner::leerCabecera(ruta, std::filesystem::file_size(ruta));
    EXPECT_TRUE(c);
    // After a failed read the empty Cabecera makes the caller's comparison fail too, where
    // dereferencing the missing result would be undefined.
    return c ? *c : Cabecera{};
}

TEST(TranscriptScanner, ReadsOneWindowOfASmallFile) {
    DirectorioTemporal dir;
    const auto ruta = dir.escribir("t.jsonl", conCwd("/small") + relleno(1000));
    ContarLecturas contar;
    EXPECT_EQ(leer(ruta), (Cabecera{std::nullopt, "/small"}));
    // One read covers the whole file, so no second one may follow even though the title was not
    // found.
    ASSERT_EQ(lecturas.size(), 1u);
    EXPECT_EQ(lecturas[0].first, 0);
}

TEST(TranscriptScanner, FillsWhatTheTailLacksFromTheHead) {
    const std::size_t v = TranscriptScanner::ventanaBytes;
    DirectorioTemporal dir;
    // Title in both windows: the tail's wins. cwd only in the head.
    const auto ruta = dir.escribir("t.jsonl", titulo("old") + conCwd("/head") + relleno(v) +
                                                  relleno(v) + titulo("new") + relleno(1000));
    ContarLecturas contar;
    EXPECT_EQ(leer(ruta), (Cabecera{"new", "/head"}));
    // The first read is the tail. It gives "new" but no cwd, so a second read of a full window at
    // offset 0 supplies "/head", and the "old" title found there must not replace the newer one.
    ASSERT_EQ(lecturas.size(), 2u);
    EXPECT_EQ(lecturas[1], (std::pair<off_t, std::size_t>{0, v}));

    // Everything in the tail: the head is never read, whatever the file's size.
    const auto completo = dir.escribir("u.jsonl", relleno(3 * v) + conCwd("/tail") + titulo("t"));
    // The log still holds the two reads of the first file; without this the count below would be
    // 3.
    lecturas.clear();
    EXPECT_EQ(leer(completo), (Cabecera{"t", "/tail"}));
    EXPECT_EQ(lecturas.size(), 1u);
}

TEST(TranscriptScanner, SkipsTheFragmentAtTheTailsEdge) {
    const std::size_t v = TranscriptScanner::ventanaBytes;
    const std::string registro = "{\"cwd\":\"/tail\",\"type\":\"ai-title\",\"aiTitle\":\"tail\"}";
    // The tail window starts exactly at `registro`; what fills the rest of it
    // holds neither needle.
    const std::string resto = "\n" + relleno(v - registro.size() - 1);
    struct Caso {
        std::string antes; // the bytes just before the tail window
        Cabecera esperada;
    };
    // In both cases the window holds the same v bytes, starting with a complete record. Only the
    // byte before it differs, "x" or a line break, so that byte has to decide whether the first
    // piece counts. When it does not, the head supplies "/right" and there is no title.
    const Caso casos[] = {
        // A record cut short by a crash, with the next one appended to it: the
        // window starts inside that line, so its first piece is a fragment.
        {"{\"type\":\"user\",\"pad\":\"" + std::string(v, 'x'), {std::nullopt, "/right"}},
        // The window starts on a line boundary: its first piece is a whole line.
        {relleno(v), {"tail", "/tail"}},
    };
    for (const auto& c : casos) {
        DirectorioTemporal dir;
        const auto ruta = dir.escribir("t.jsonl", conCwd("/right") + c.antes + registro + resto);
        // registro and resto add up to exactly v bytes, so the window starts where registro does;
        // both cases rest on this arithmetic.
        ASSERT_EQ(std::filesystem::file_size(ruta) - v, conCwd("/right").size() + c.antes.size());
        EXPECT_EQ(leer(ruta), c.esperada);
    }
}

TEST(TranscriptScanner, ReadsThePieceAtTheHeadsEdgeOnlyAsTheWholeLineReads) {
    const std::size_t v = TranscriptScanner::ventanaBytes;
    struct Caso {
        std::string registro; // the head window's last line, with its line feed
        std::size_t corte;    // where within it the head window ends
        std::optional<std::string> cwd;
    };
    const std::string corto = "{\"cwd\":\"/edge\"}";
    const std::string anidado = "{\"cwd\":\"/edge\",\"m\":{\"x\":1},\"y\":2}";
    const Caso casos[] = {
        {corto + "\n", corto.size() - 1, std::nullopt},         // cut before its '}'
        {corto + "      \n", corto.size() + 3, "/edge"},        // cut in its trailing blanks
        {anidado + "\n", anidado.find("},") + 1, std::nullopt}, // cut after an inner '}'
        {corto + "\n", corto.size() + 1, "/edge"},              // not cut: ends at the edge
    };
    for (const auto& c : casos) {
        DirectorioTemporal dir;
        // The tail, two windows on, holds neither needle, so the head is read.
        const auto ruta =
            dir.escribir("t.jsonl", relleno(v - c.corte) + c.registro + relleno(v) + relleno(v));
        EXPECT_EQ(leer(ruta), (Cabecera{std::nullopt, c.cwd})) << c.registro << " " << c.corte;
    }
}

// A file larger than one read has its windows taken from the reads of the
// whole file: they must find what the windows read apart find, whatever the
// size of the last read, with each byte read once.
TEST(TranscriptScanner, TakesALargeFilesWindowsFromItsWholeReading) {
    const std::size_t v = TranscriptScanner::ventanaBytes;
    const std::size_t trozo = std::size_t{1} << 20;
    // `tamano` bytes: `cabeza`, lines that hold neither needle, then `cola`.
    const auto contenido = [](const std::string& cabeza, std::size_t tamano,
                              const std::string& cola) {
        std::string s = cabeza;
        while (tamano - s.size() - cola.size() > 200000) {
            s += relleno(100000);
        }
        return s + relleno(tamano - s.size() - cola.size()) + cola;
    };
    // The tail window starts exactly at this record, which follows a line cut short.
    const std::string registro = "{\"cwd\":\"/tail\",\"type\":\"ai-title\",\"aiTitle\":\"tail\"}";
    const std::string alBorde = "{\"pad\":\"x" + registro + "\n" + relleno(v - registro.size() - 1);
    struct Caso {
        std::string cabeza, cola;
        Cabecera esperada;
    };
    const Caso casos[] = {
        {titulo("old") + conCwd("/head"), titulo("new") + relleno(1000), {"new", "/head"}},
        {titulo("head"), relleno(1000), {"head", std::nullopt}},
        {conCwd("/head"), conCwd("/tail") + titulo("t"), {"t", "/tail"}},
        {conCwd("/head"), alBorde, {std::nullopt, "/head"}},
    };
    for (const std::size_t tamano :
         {trozo + 10, trozo + v, trozo + v + 1, 2 * trozo + v / 2, 3 * trozo}) {
        for (const Caso& c : casos) {
            DirectorioTemporal dir;
            const auto ruta = dir.escribir("p/" + std::string(idA) + ".jsonl",
                                           contenido(c.cabeza, tamano, c.cola));
            ASSERT_EQ(std::filesystem::file_size(ruta), tamano);
            const Cabecera apartadas = leer(ruta);
            ContarLecturas contar;
            const auto r = TranscriptScanner::escanear(dir.ruta(), 1);
            ASSERT_EQ(r.transcripciones.size(), 1u);
            const Transcript& t = r.transcripciones[0];
            EXPECT_EQ((Cabecera{t.aiTitle, t.cwd}), apartadas) << tamano << " " << c.cola.size();
            EXPECT_EQ(apartadas, c.esperada) << tamano << " " << c.cola.size();
            std::size_t leidos = 0;
            for (const auto& [pos, n] : lecturas) {
                leidos += n;
            }
            EXPECT_EQ(leidos, tamano) << tamano << " " << c.cola.size();
        }
    }
}

TEST(TranscriptScanner, ScansProjectsSkippingWhatIsNotATranscript) {
    DirectorioTemporal dir;
    const auto a = dir.escribir("proj1/" + std::string(idA) + ".jsonl", titulo("A") + conCwd("/a"));
    const auto b = dir.escribir("proj2/" + std::string(idB) + ".jsonl", conCwd("/b"));
    const auto c = dir.escribir("proj2/" + std::string(idC) + ".jsonl", "");
    dir.escribir(".hidden/" + std::string(idA) + ".jsonl", titulo("hidden"));
    dir.escribir("proj1/." + std::string(idC) + ".jsonl", "");
    dir.escribir("proj1/notes.txt", "");
    dir.escribir("proj1/" + std::string(idA) + ".JSONL", "");
    dir.escribir("loose-" + std::string(idA) + ".jsonl", "");
    dir.escribir(std::string(idB) + ".jsonl", "");
    dir.crearDirectorio("proj1/sub/deeper");
    dir.escribir("proj1/sub/" + std::string(idC) + ".jsonl", "");
    prueba::fijarMtime(a, 1000);
    prueba::fijarMtime(b, 3000);
    prueba::fijarMtime(c, 2000);

    const ResultadoDeEscaneo r = TranscriptScanner::escanear(dir.ruta());
    EXPECT_TRUE(r.errores.empty());
    ASSERT_EQ(r.transcripciones.size(), 3u);
    EXPECT_EQ(r.transcripciones[0],
              (Transcript{std::string(idB), b, "proj2", Instante(std::chrono::seconds(3000)),
                          static_cast<std::int64_t>(conCwd("/b").size()), std::nullopt, "/b",
                          std::nullopt}));
    EXPECT_EQ(r.transcripciones[1].sessionId, idC);
    EXPECT_EQ(r.transcripciones[2].sessionId, idA);
    EXPECT_EQ(r.transcripciones[2].aiTitle, "A");
}

TEST(TranscriptScanner, ListsWhatItCannotReadAndReportsIt) {
    DirectorioTemporal dir;
    // A directory where a transcript should be, and a link to nowhere.
    const auto carpeta = dir.crearDirectorio("p/" + std::string(idA) + ".jsonl");
    const auto enlace = dir / ("p/" + std::string(idB) + ".jsonl");
    std::filesystem::create_symlink(dir / "nowhere", enlace);
    const ResultadoDeEscaneo r = TranscriptScanner::escanear(dir.ruta());
    ASSERT_EQ(r.transcripciones.size(), 1u);
    EXPECT_EQ(r.transcripciones[0].sessionId, idA);
    EXPECT_FALSE(r.transcripciones[0].aiTitle);
    std::vector<IndexError> esperados{
        {IndexSource::transcripts,
         "Could not read the ai-title of " + carpeta + ": Is a directory"},
        {IndexSource::transcripts, "Could not read the size or date of " + enlace},
    };
    std::vector<IndexError> obtenidos = r.errores;
    // Errors follow the order in which the directory is listed, which the file system chooses, so
    // they are sorted before comparing.
    std::sort(obtenidos.begin(), obtenidos.end(),
              [](const IndexError& x, const IndexError& y) { return x.mensaje < y.mensaje; });
    EXPECT_EQ(obtenidos, esperados);
}

// Projects are listed, and windows read, by several threads: the transcripts
// (equal mtimes keep listing order) and the errors must come out in the order
// a scan one file after the other gives.
TEST(TranscriptScanner, ScansAlikeWithAnyNumberOfThreads) {
    DirectorioTemporal dir;
    const std::size_t v = TranscriptScanner::ventanaBytes;
    for (int p = 0; p < 20; ++p) {
        for (int i = 0; i < 6; ++i) {
            char id[40];
            std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", p, i);
            const std::string rel = "p" + std::to_string(p) + "/" + id + ".jsonl";
            if (i == 1 && p % 3 == 0) {
                dir.crearDirectorio(rel); // listed, its windows unreadable
            } else if (i == 2 && p % 4 == 1) {
                std::filesystem::create_symlink(dir / "nowhere", dir / rel); // no size or date
            } else {
                // For i = 4 the title and the cwd lie more than two windows apart, so both windows
                // are needed to find them.
                const std::string grande = i == 4 ? relleno(v) + relleno(v) : "";
                const std::string ruta =
                    dir.escribir(rel, titulo("t" + std::to_string(p)) + grande +
                                          conCwd("/c" + std::to_string(i)));
                // The files get only two mtimes, 1000 and 1001, so ties are common and the listing
                // order has to settle them.
                prueba::fijarMtime(ruta, 1000 + i % 2);
            }
        }
    }
    const ResultadoDeEscaneo uno = TranscriptScanner::escanear(dir.ruta(), 1);
    // p is a multiple of 3 seven times from 0 to 18, which gives seven unreadable directories that
    // are still listed. p % 4 is 1 five times (1, 5, 9, 13, 17), which gives five links that are
    // reported but not listed: 115 transcripts and 12 errors.
    ASSERT_EQ(uno.transcripciones.size(), 20u * 6 - 5);
    ASSERT_EQ(uno.errores.size(), 7u + 5);
    for (unsigned hilos : {2u, 8u}) {
        const ResultadoDeEscaneo r = TranscriptScanner::escanear(dir.ruta(), hilos);
        EXPECT_EQ(r.transcripciones, uno.transcripciones) << hilos << " threads";
        EXPECT_EQ(r.errores, uno.errores) << hilos << " threads";
    }
    // Threads the system refuses are done without.
    for (const int rechazados : {1, 100}) {
        // This setting is shared, so it goes back to 0 right after the scan, before the checks,
        // and later scans are not affected. The value 100 is far more than the four threads asked
        // for.
        detalle::hilosRechazados() = rechazados;
        const ResultadoDeEscaneo r = TranscriptScanner::escanear(dir.ruta(), 4);
        detalle::hilosRechazados() = 0;
        EXPECT_EQ(r.transcripciones, uno.transcripciones) << rechazados << " refused";
        EXPECT_EQ(r.errores, uno.errores) << rechazados << " refused";
    }
}

TEST(TranscriptScanner, AnUnlistableRootGivesOneError) {
    DirectorioTemporal dir;
    const std::string falta = dir / "projects";
    const ResultadoDeEscaneo r = TranscriptScanner::escanear(falta);
    EXPECT_TRUE(r.transcripciones.empty());
    EXPECT_EQ(r.errores, (std::vector<IndexError>{
                             {IndexSource::transcripts,
                              "Could not list " + falta + ": No such file or directory"}}));
    EXPECT_TRUE(TranscriptScanner::escanear(dir.ruta()).errores.empty());
}

// The clock's ticks run out in 2262; a transcript written later (a clock set
// ahead, an archive from such a machine) must still be the newest, not wrap
// around to 1860 and sort as the oldest.
TEST(TranscriptScanner, FileTimesPastTheClocksRangeSortAsTheNewest) {
    DirectorioTemporal dir;
    const auto lejos = dir.escribir("p/" + std::string(idA) + ".jsonl", conCwd("/a"));
    const auto hoy = dir.escribir("p/" + std::string(idB) + ".jsonl", conCwd("/b"));
    prueba::fijarMtime(lejos, 15'002'668'800); // 2445-06-01
    prueba::fijarMtime(hoy, 1'760'000'000);
    struct stat st {};
    ASSERT_EQ(::stat(lejos.c_str(), &st), 0);
    // The threshold lies between the clock's last whole second, 9,223,372,036, and the
    // 15,002,668,800 set above. A smaller value read back means the file system did not keep the
    // time, and the checks below would prove nothing.
    if (st.st_mtim.tv_sec < 10'000'000'000) {
        GTEST_SKIP() << "this file system cannot store a time after 2262";
    }
    const ResultadoDeEscaneo r = TranscriptScanner::escanear(dir.ruta());
    ASSERT_EQ(r.transcripciones.size(), 2u);
    EXPECT_EQ(r.transcripciones[0].sessionId, idA);
    EXPECT_EQ(r.transcripciones[0].mtime, Instante::max());
    EXPECT_EQ(r.transcripciones[1].mtime, Instante(std::chrono::seconds(1'760'000'000)));
}

TEST(TranscriptScanner, FileTimesAreClampedToTheClocksRange) {
    constexpr std::int64_t tope = std::numeric_limits<std::int64_t>::max();
    // Nanoseconds count forward even before 1970, so -1 s plus 999,999,999 ns is -1 ns. The clock
    // ends at 9,223,372,036 s and 854,775,807 ns: that value is reached exactly, and one
    // nanosecond more must stay there. The extreme seconds would overflow if they were turned into
    // nanoseconds before being checked.
    const std::tuple<std::int64_t, std::int64_t, Instante> casos[] = {
        {0, 0, Instante{}},
        {1'760'000'000, 2,
         Instante(std::chrono::seconds(1'760'000'000) + std::chrono::nanoseconds(2))},
        {-1, 999'999'999, Instante(std::chrono::nanoseconds(-1))},
        // The last second the clock holds, whole and past its last tick.
        {9'223'372'036, 854'775'807, Instante::max()},
        {9'223'372'036, 854'775'808, Instante::max()},
        {9'223'372'037, 0, Instante::max()},
        {15'002'668'800, 0, Instante::max()},
        {tope, 999'999'999, Instante::max()},
        {-9'223'372'037, 0, Instante::min()},
        {-15'002'668'800, 0, Instante::min()},
        {std::numeric_limits<std::int64_t>::min(), 0, Instante::min()},
    };
    for (const auto& [segundos, nanos, esperado] : casos) {
        EXPECT_EQ(instanteDesdeSegundos(segundos, nanos), esperado) << segundos << " s " << nanos;
    }
}

} // namespace
} // namespace tessary
