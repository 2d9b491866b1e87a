// The index cache's file: where it lives, how it is protected, and that one
// that is damaged, foreign or out of reach is rebuilt, never an error and
// never a wrong result.

#include "core/index/cache/CacheDelIndice.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/index/cache/Escritora.hpp"
#include "core/index/cache/Formato.hpp"
#include "core/index/cache/Sello.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using prueba::DirectorioTemporal;
using prueba::leerArchivo;

void escribir(const fs::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

mode_t modo(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class CacheDelIndice : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(std::string(TESSARY_TEST_DATA) + "/estado-basico", estado(),
                 fs::copy_options::recursive);
        ::setenv("XDG_CACHE_HOME", base().c_str(), 1);
        cache::CacheDelIndice::olvidarMemoria();
        // These tests look at the file right after each build.
        cache::escribirAlMomento(true);
    }
    void TearDown() override { cache::CacheDelIndice::olvidarMemoria(); }

    fs::path estado() const { return dir.ruta() + "/claude"; }
    fs::path base() const { return dir.ruta() + "/cache"; }
    fs::path directorio() const { return base() / "tessary"; }
    fs::path archivo() const {
        return directorio() /
               cache::CacheDelIndice::nombreDeArchivo((estado() / "history.jsonl").string(),
                                                      (estado() / "projects").string());
    }

    IndexResult construir(UsoDeCache uso) const {
        return SessionIndex::construir(estado() / "history.jsonl", estado() / "projects",
                                       estado() / "sessions", estado(), uso);
    }

    // A build from the file alone, as a new process makes it.
    IndexResult desdeElArchivo() const {
        cache::CacheDelIndice::olvidarMemoria();
        return construir(UsoDeCache::usar);
    }

    DirectorioTemporal dir;
};

TEST_F(CacheDelIndice, LivesInADirectoryOfItsOwnThatOnlyTheUserReads) {
    const IndexResult completo = construir(UsoDeCache::ninguno);
    ASSERT_FALSE(completo.sesiones.empty());
    EXPECT_FALSE(fs::exists(base())) << "a build without the cache writes nothing";
    EXPECT_EQ(construir(UsoDeCache::usar), completo);
    EXPECT_EQ(modo(base()), 0700u);
    EXPECT_EQ(modo(directorio()), 0700u);
    EXPECT_EQ(modo(archivo()), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(directorio()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
    EXPECT_EQ(desdeElArchivo(), completo);

    // A directory that others could read is closed.
    fs::permissions(directorio(), fs::perms(0755));
    fs::remove(archivo());
    EXPECT_EQ(desdeElArchivo(), completo);
    EXPECT_EQ(modo(directorio()), 0700u);
    EXPECT_TRUE(fs::exists(archivo()));
}

TEST_F(CacheDelIndice, NeverInsideClaudeCodesStateDirectory) {
    ::setenv("XDG_CACHE_HOME", (estado() / "cache").c_str(), 1);
    EXPECT_EQ(construir(UsoDeCache::usar), construir(UsoDeCache::ninguno));
    EXPECT_FALSE(fs::exists(estado() / "cache"));
}

// Whatever is found where the file should be, the result is a full build's,
// with the same errors and no more.
TEST_F(CacheDelIndice, AFileItCannotTrustIsRebuilt) {
    const IndexResult completo = construir(UsoDeCache::ninguno);
    construir(UsoDeCache::usar);
    const std::string bueno = leerArchivo(archivo());
    ASSERT_GT(bueno.size(), 40u);
    const fs::path otro = dir.ruta() + "/elsewhere";
    const fs::path otroDir = dir.ruta() + "/elsewhere.d";
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
        bool seReescribe; // the next build leaves a good file there
    };
    const Caso casos[] = {
        {"one byte changed",
         [&] {
             std::string b = bueno;
             b[b.size() / 2] ^= 0x20;
             escribir(archivo(), b);
         },
         true},
        {"cut short", [&] { escribir(archivo(), bueno.substr(0, bueno.size() - 3)); }, true},
        {"empty", [&] { escribir(archivo(), ""); }, true},
        {"another version",
         [&] {
             std::string b = bueno;
             b[8] = static_cast<char>(b[8] + 1);
             escribir(archivo(), b);
         },
         true},
        {"a link to a good file elsewhere",
         [&] {
             fs::remove(archivo());
             escribir(otro, bueno);
             fs::create_symlink(otro, archivo());
         },
         true},
        {"a directory",
         [&] {
             fs::remove(archivo());
             fs::create_directory(archivo());
         },
         false},
        {"the cache directory is a file",
         [&] {
             fs::remove_all(directorio());
             escribir(directorio(), "x");
         },
         false},
        {"the cache directory is a link",
         [&] {
             fs::remove_all(directorio());
             fs::create_directories(otroDir);
             fs::create_symlink(otroDir, directorio());
         },
         false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        fs::remove_all(directorio());
        fs::remove_all(otro);
        fs::remove_all(otroDir);
        desdeElArchivo();
        c.preparar();
        EXPECT_EQ(desdeElArchivo(), completo);
        if (c.seReescribe) {
            EXPECT_EQ(leerArchivo(archivo()), bueno);
            EXPECT_FALSE(fs::is_symlink(archivo()));
        }
        EXPECT_EQ(desdeElArchivo(), completo);
        if (fs::exists(otro)) {
            EXPECT_EQ(leerArchivo(otro), bueno) << "written through a link";
        }
        if (fs::exists(otroDir)) {
            EXPECT_TRUE(fs::is_empty(otroDir)) << "written through a link";
        }
    }
}

// The state encoded afresh: nothing copied from how a file held it before.
std::string codificadoDeNuevo(const cache::EstadoDelIndice& e) {
    cache::EstadoDelIndice copia = e;
    copia.codificacion.reset();
    if (copia.historia) {
        auto h = *copia.historia;
        h.prompts = h.prompts.guardados();
        copia.historia = std::make_shared<const cache::EstadoDeHistory>(std::move(h));
    }
    return cache::codificar(copia);
}

// The decoder meets every length of a good file and takes none of them.
TEST_F(CacheDelIndice, NoPartOfAGoodFileDecodes) {
    // With the prompts kept, as the panel's builds keep them.
    SessionIndex::construir(estado() / "history.jsonl", estado() / "projects",
                            estado() / "sessions", estado(), UsoDeCache::usar, {}, true);
    const std::string bueno = leerArchivo(archivo());
    const auto e = cache::decodificar(bueno);
    ASSERT_TRUE(e && e->historia && e->historia->prompts);
    ASSERT_TRUE(e->historia->prompts.guardados());
    EXPECT_FALSE(e->historia->prompts.guardados()->porSesion.empty());
    EXPECT_EQ(cache::codificar(*e), bueno);
    EXPECT_EQ(codificadoDeNuevo(*e), bueno);
    for (std::size_t n = 0; n < bueno.size(); ++n) {
        EXPECT_FALSE(cache::decodificar(std::string_view(bueno).substr(0, n))) << n;
    }
}

// A file written after a change copies the frames that did not change: its
// bytes are still those of the new state encoded afresh.
TEST_F(CacheDelIndice, WhatAWriteCopiesIsWhatItWouldEncode) {
    const auto conPrompts = [&] {
        return SessionIndex::construir(estado() / "history.jsonl", estado() / "projects",
                                       estado() / "sessions", estado(), UsoDeCache::usar, {}, true);
    };
    conPrompts();
    std::filesystem::path transcript;
    for (const auto& f : fs::recursive_directory_iterator(estado() / "projects")) {
        if (f.path().extension() == ".jsonl") {
            transcript = f.path();
            break;
        }
    }
    ASSERT_FALSE(transcript.empty());
    const std::string antes = leerArchivo(archivo());
    // A transcript grows, the history does not: the fold and the prompts are copied.
    {
        std::ofstream t(transcript, std::ios::app);
        t << R"({"type":"custom-title","customTitle":"copied or not","sessionId":"x"})" << '\n';
    }
    desdeElArchivo();
    const std::string despues = leerArchivo(archivo());
    ASSERT_NE(despues, antes);
    const auto e = cache::decodificar(despues);
    ASSERT_TRUE(e);
    EXPECT_EQ(codificadoDeNuevo(*e), despues);
    // Then the history grows, in the same process: the earlier frames are at hand.
    {
        std::ofstream h(estado() / "history.jsonl", std::ios::app);
        h << R"({"display":"one more word","pastedContents":{},"timestamp":1700000000000,)"
          << R"("project":"/tmp","sessionId":"otra"})" << '\n';
    }
    conPrompts();
    const auto f = cache::decodificar(leerArchivo(archivo()));
    ASSERT_TRUE(f && f->historia && f->historia->prompts.guardados());
    EXPECT_EQ(codificadoDeNuevo(*f), leerArchivo(archivo()));
}

// A process that keeps no encoded copies (the application) encodes every
// write afresh: the same files, the same results.
TEST_F(CacheDelIndice, AProcessThatKeepsNoEncodingsWritesTheSameFiles) {
    cache::conservarCodificaciones(false);
    struct Restaurar {
        ~Restaurar() { cache::conservarCodificaciones(true); }
    } restaurar;
    const auto conPrompts = [&](UsoDeCache uso) {
        IndexResult r = SessionIndex::construir(estado() / "history.jsonl", estado() / "projects",
                                                estado() / "sessions", estado(), uso, {}, true);
        SessionIndex::plegarPrompts(r);
        return r;
    };
    desdeElArchivo();
    EXPECT_EQ(conPrompts(UsoDeCache::usar), conPrompts(UsoDeCache::ninguno));
    for (int paso = 0; paso < 2; ++paso) {
        {
            std::ofstream h(estado() / "history.jsonl", std::ios::app);
            h << R"({"display":"one more word )" << paso
              << R"(","pastedContents":{},"timestamp":1700000000000,)"
              << R"("project":"/tmp","sessionId":"otra"})" << '\n';
        }
        EXPECT_EQ(conPrompts(UsoDeCache::usar), conPrompts(UsoDeCache::ninguno)) << paso;
        const auto f = cache::decodificar(leerArchivo(archivo()));
        ASSERT_TRUE(f && f->historia && f->historia->prompts.guardados()) << paso;
        EXPECT_EQ(codificadoDeNuevo(*f), leerArchivo(archivo())) << paso;
    }
}

// A file whose checks pass but whose prompts do not decode: a build that
// needs them reads the history again, one that does not goes without them;
// either gives a full build's result, and the next file is good.
TEST_F(CacheDelIndice, PromptsThatDoNotDecodeAreNone) {
    const auto construirCon = [&](bool prompts) {
        cache::CacheDelIndice::olvidarMemoria();
        IndexResult r =
            SessionIndex::construir(estado() / "history.jsonl", estado() / "projects",
                                    estado() / "sessions", estado(), UsoDeCache::usar, {}, prompts);
        SessionIndex::plegarPrompts(r);
        return r;
    };
    construirCon(true);
    const std::string bueno = leerArchivo(archivo());
    // The prompts are the file's last section: a byte of its last frame
    // changed, and the file's own hash made right again.
    std::string malo = bueno;
    malo[malo.size() - 2] ^= 0x01;
    const std::uint64_t h = cache::hashDe(std::string_view(malo).substr(28));
    for (int i = 0; i < 8; ++i) {
        malo[20 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
    }
    const auto e = cache::decodificar(malo);
    ASSERT_TRUE(e && e->historia && e->historia->prompts);
    EXPECT_FALSE(e->historia->prompts.guardados());
    for (const bool prompts : {false, true}) {
        SCOPED_TRACE(prompts ? "with prompts" : "without");
        cache::CacheDelIndice::olvidarMemoria();
        IndexResult completo = SessionIndex::construir(estado() / "history.jsonl",
                                                       estado() / "projects", estado() / "sessions",
                                                       estado(), UsoDeCache::ninguno, {}, prompts);
        SessionIndex::plegarPrompts(completo);
        escribir(archivo(), malo);
        EXPECT_EQ(construirCon(prompts), completo);
        EXPECT_EQ(construirCon(prompts), completo);
        const auto despues = cache::decodificar(leerArchivo(archivo()));
        ASSERT_TRUE(despues && despues->historia);
        EXPECT_TRUE(!despues->historia->prompts || despues->historia->prompts.guardados());
    }
}

// One byte changed in a frame of a file whose own hash is then made right: the
// frame fails its check (the transcripts' refuse the file, the
// fold's leave the history to be read again, the prompts' leave none), and
// every build still gives a full build's result.
TEST_F(CacheDelIndice, AFrameThatFailsItsCheckIsNeverUsed) {
    const auto construirCon = [&](bool prompts, UsoDeCache uso) {
        cache::CacheDelIndice::olvidarMemoria();
        IndexResult r = SessionIndex::construir(estado() / "history.jsonl", estado() / "projects",
                                                estado() / "sessions", estado(), uso, {}, prompts);
        SessionIndex::plegarPrompts(r);
        return r;
    };
    // Not modified just now: else the cache reads them again anyway.
    const auto antes = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& f : fs::recursive_directory_iterator(estado())) {
        fs::last_write_time(f.path(), antes);
    }
    construirCon(true, UsoDeCache::usar);
    const std::string bueno = leerArchivo(archivo());
    const IndexResult sin = construirCon(false, UsoDeCache::ninguno);
    const IndexResult con = construirCon(true, UsoDeCache::ninguno);
    const auto tramas = cache::tramasDe(bueno);
    // The transcripts', the fold's and the prompts' frames, at least one each.
    ASSERT_GE(tramas.size(), 3u);
    for (const auto& [desde, largo] : tramas) {
        const std::size_t donde = desde + largo / 2;
        SCOPED_TRACE(donde);
        std::string malo = bueno;
        malo[donde] ^= 0x10;
        const std::uint64_t h = cache::hashDe(std::string_view(malo).substr(28));
        for (int i = 0; i < 8; ++i) {
            malo[20 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
        }
        for (const bool prompts : {false, true}) {
            escribir(archivo(), malo);
            EXPECT_EQ(construirCon(prompts, UsoDeCache::usar), prompts ? con : sin);
        }
    }
}

// Prompts whose numbers point past their own lists are none, even in a file
// whose checks all pass.
TEST(FormatoDeCache, PromptsThatPointPastTheirListsAreRefused) {
    const auto conPrompts = [](PromptsGuardadosDeSesion p) {
        cache::EstadoDelIndice e;
        e.history = "/h";
        e.transcripciones = "/p";
        cache::EstadoDeHistory h;
        auto g = std::make_shared<PromptsGuardados>();
        g->porSesion.emplace("s", std::make_shared<const PromptsGuardadosDeSesion>(std::move(p)));
        h.prompts = std::shared_ptr<const PromptsGuardados>(std::move(g));
        e.historia = std::make_shared<const cache::EstadoDeHistory>(std::move(h));
        return cache::codificar(e);
    };
    PromptsGuardadosDeSesion bien;
    bien.plegados = PromptsDeSesion{"fix\nthe\n", {1, 0}, {10, 0}};
    bien.tiempos = {5, 7};
    const auto e = cache::decodificar(conPrompts(bien));
    ASSERT_TRUE(e && e->historia && e->historia->prompts.guardados());
    EXPECT_EQ(*e->historia->prompts.guardados()->porSesion.at("s"), bien);
    struct Caso {
        const char* nombre;
        std::function<void(PromptsGuardadosDeSesion&)> estropear;
    };
    const Caso casos[] = {
        {"a word's last prompt past the prompts",
         [](auto& p) {
             p.plegados.ultimoUso = {2, 0};
         }},
        {"more latest uses than words",
         [](auto& p) {
             p.plegados.ultimoUso = {1, 0, 0};
         }},
        {"times not in order",
         [](auto& p) {
             p.tiempos = {7, 5};
         }},
    };
    for (const Caso& c : casos) {
        PromptsGuardadosDeSesion p = bien;
        c.estropear(p);
        const auto malo = cache::decodificar(conPrompts(p));
        ASSERT_TRUE(malo && malo->historia && malo->historia->prompts) << c.nombre;
        EXPECT_FALSE(malo->historia->prompts.guardados()) << c.nombre;
    }
}

// Two state directories keep two files; neither takes the other's.
TEST_F(CacheDelIndice, EachStateDirectoryHasItsOwn) {
    const fs::path segundo = dir.ruta() + "/claude2";
    fs::copy(estado(), segundo, fs::copy_options::recursive);
    fs::remove(segundo / "projects/-home-dev-web/33333333-3333-4333-8333-333333333333.jsonl");
    const auto construirSegundo = [&](UsoDeCache uso) {
        return SessionIndex::construir(segundo / "history.jsonl", segundo / "projects",
                                       segundo / "sessions", segundo, uso);
    };
    const IndexResult uno = construir(UsoDeCache::usar);
    const IndexResult dos = construirSegundo(UsoDeCache::usar);
    EXPECT_NE(uno, dos);
    EXPECT_EQ(std::distance(fs::directory_iterator(directorio()), fs::directory_iterator()), 2);
    // The first's file under the second's name is not the second's.
    const fs::path suyo =
        directorio() / cache::CacheDelIndice::nombreDeArchivo((segundo / "history.jsonl").string(),
                                                              (segundo / "projects").string());
    fs::copy_file(archivo(), suyo, fs::copy_options::overwrite_existing);
    cache::CacheDelIndice::olvidarMemoria();
    EXPECT_EQ(construirSegundo(UsoDeCache::usar), construirSegundo(UsoDeCache::ninguno));
}

TEST_F(CacheDelIndice, TheCommandLineWithoutTheCacheWritesNothing) {
    const auto correr = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"CLAUDE_CONFIG_DIR=" + estado().string(),
                                      "XDG_CACHE_HOME=" + base().string(), TESSARY_CLI, "list",
                                      "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = EjecutorDeProcesos{}.correr("/usr/bin/env", args);
        EXPECT_TRUE(r && r->codigo == 0);
        return r ? r->salida : "";
    };
    const std::string sin = correr({"--no-cache"});
    EXPECT_FALSE(fs::exists(base()));
    EXPECT_EQ(correr({}), sin);
    EXPECT_TRUE(fs::exists(archivo())) << "written before the process ended";
    EXPECT_TRUE(cache::decodificar(leerArchivo(archivo())));
    EXPECT_EQ(correr({}), sin);
}

// A build hands its result over before its file is written; builds asked for
// before an earlier one's file is written leave the last one's.
TEST_F(CacheDelIndice, TheFileIsWrittenAfterTheBuild) {
    cache::escribirAlMomento(false);
    const auto anadir = [&](int i) {
        std::ofstream h(estado() / "history.jsonl", std::ios::app);
        h << R"({"display":"later )" << i << R"(","pastedContents":{},"timestamp":)"
          << 1700000000000 + i << R"(,"project":"/tmp","sessionId":"s)" << i << R"("})" << '\n';
    };
    for (int i = 0; i < 3; ++i) {
        anadir(i);
        construir(UsoDeCache::usar);
    }
    cache::esperarEscrituras();
    const std::string escrito = leerArchivo(archivo());
    const auto e = cache::decodificar(escrito);
    ASSERT_TRUE(e && e->historia);
    EXPECT_EQ(codificadoDeNuevo(*e), escrito);
    EXPECT_EQ(desdeElArchivo(), construir(UsoDeCache::ninguno));
    EXPECT_EQ(std::distance(fs::directory_iterator(directorio()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

} // namespace
} // namespace tessary
