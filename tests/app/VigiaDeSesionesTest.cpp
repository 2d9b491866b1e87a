// The live states follow Claude Code's live-session files while the model
// lives: a real directory, real files, inotify, no refresh asked for.

#include "app/ApoyoDelPanel.hpp"

#include "app/panel/ModeloDeLista.hpp"
#include "app/panel/VigiaDeSesiones.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tessary::app {
namespace {

using prueba::DirectorioTemporal;

constexpr const char* idA = "aaaaaaaa-1111-4111-8111-111111111111";
constexpr const char* idB = "bbbbbbbb-2222-4222-8222-222222222222";

// The pid is this process's own, so it belongs to something that is running, and a test can
// compare the model's pid with getpid().
std::string archivoVivo(const char* id, const char* status) {
    return "{\"pid\":" + std::to_string(::getpid()) + ",\"sessionId\":\"" + id +
           "\",\"cwd\":\"/w\",\"status\":\"" + status + "\"}";
}

// Makes the missing directories too, which is how a test brings "sessions" into being later. The
// stream is a temporary, closed at the end of its statement, so the file is complete on return.
void escribir(const DirectorioTemporal& dir, const std::string& relativa,
              const std::string& contenido) {
    const auto ruta = dir.ruta() / relativa;
    std::filesystem::create_directories(ruta.parent_path());
    std::ofstream(ruta, std::ios::binary) << contenido;
}

// Written beside it, then renamed over it, as an atomic writer does.
void reemplazar(const DirectorioTemporal& dir, const std::string& relativa,
                const std::string& contenido) {
    // The temporary name is in the same directory, so the rename stays within one file system and
    // a reader finds either the old content or the new, never half of it.
    escribir(dir, relativa + ".tmp", contenido);
    std::filesystem::rename(dir.ruta() / (relativa + ".tmp"), dir.ruta() / relativa);
}

// A session that is not listed also gives dead. Where the difference matters, check the size of
// the list as well.
LiveState estadoDe(const ModeloDeVista& m, const char* id) {
    for (const Session& s : m.resultado().sesiones) {
        if (s.sessionId == id) {
            return s.liveState;
        }
    }
    return LiveState::dead;
}

struct Vigilado {
    DirectorioTemporal dir;
    prueba::Escenario escenario;
    // Declared last so that it is destroyed first, while the scenario and the directory it watches
    // still exist.
    std::unique_ptr<ModeloDeVista> modelo;

    // With false the model is given the path of a directory that does not exist yet.
    explicit Vigilado(bool crearSesiones = true) {
        if (crearSesiones) {
            std::filesystem::create_directories(dir.ruta() / "sessions");
        }
        escenario.directorioDeSesiones = (dir.ruta() / "sessions").string();
        // Put in place before the first refresh, which publishes A and then B. Tests count on A
        // being at position 0.
        escenario.indice.poner(
            IndexResult{{prueba::sesion("A", "/w", idA), prueba::sesion("B", "/w", idB)}, {}});
        modelo = std::make_unique<ModeloDeVista>(escenario.entorno());
        prueba::refrescarYEsperar(*modelo);
    }

    // Returns as soon as the state shows, or false after five seconds. Waiting runs the event
    // loop, without which no file notification would be handled.
    bool llega(const char* id, LiveState estado) {
        return QTest::qWaitFor([&] { return estadoDe(*modelo, id) == estado; }, 5000);
    }
};

TEST(VigiaDeSesiones, LiveStatesFollowTheFilesWithoutARefresh) {
    Vigilado v;
    ModeloDeLista lista(*v.modelo, [] { return Instante{}; });
    QSignalSpy redibujos(&lista, &QAbstractItemModel::dataChanged);
    QSignalSpy reinicios(&lista, &QAbstractItemModel::modelReset);
    // Taken after the constructor's own refresh, so any later build shows up as a difference.
    const int construcciones = v.escenario.indice.construcciones();

    escribir(v.dir, "sessions/1.json", archivoVivo(idA, "busy"));
    ASSERT_TRUE(v.llega(idA, LiveState::busy));
    reemplazar(v.dir, "sessions/1.json", archivoVivo(idA, "waiting"));
    ASSERT_TRUE(v.llega(idA, LiveState::waiting));
    EXPECT_EQ(v.modelo->resultado().sesiones[0].pid, ::getpid());
    reemplazar(v.dir, "sessions/1.json", archivoVivo(idA, "busy"));
    ASSERT_TRUE(v.llega(idA, LiveState::busy));
    ASSERT_EQ(std::filesystem::remove(v.dir.ruta() / "sessions/1.json"), true);
    ASSERT_TRUE(v.llega(idA, LiveState::dead));
    // The pid must go with the state: a dead session that kept one would point at a process no
    // longer its own.
    EXPECT_EQ(v.modelo->resultado().sesiones[0].pid, std::nullopt);

    // Only the live files were read: no index build, the same rows redrawn.
    EXPECT_EQ(v.escenario.indice.construcciones(), construcciones);
    // One redraw at least for each step: busy, waiting, busy, dead.
    EXPECT_GE(redibujos.count(), 4);
    EXPECT_EQ(reinicios.count(), 0);
    EXPECT_EQ(estadoDe(*v.modelo, idB), LiveState::dead);
}

TEST(VigiaDeSesiones, OtherFilesAreNotReadAndABurstIsReadOnce) {
    Vigilado v;
    // Set up before the ignored files are written, so a signal caused by them would count against
    // the limit below.
    QSignalSpy cambios(v.modelo.get(), &ModeloDeVista::estadosVivosCambiados);
    escribir(v.dir, "sessions/notes.txt", "x");
    escribir(v.dir, "sessions/1.json.tmp", archivoVivo(idA, "busy"));
    QTest::qWait(VigiaDeSesiones::espera * 3);
    EXPECT_EQ(estadoDe(*v.modelo, idA), LiveState::dead);

    // The last round is i = 19, which is odd, so the file ends as "waiting". Finding busy at the
    // end would mean a stale read was kept.
    for (int i = 0; i < 20; ++i) {
        escribir(v.dir, "sessions/1.json", archivoVivo(idA, i % 2 ? "waiting" : "busy"));
    }
    // Written after the burst, so B turning idle tells that a read has happened since. The pause
    // that follows leaves time for a late second read to be counted.
    escribir(v.dir, "sessions/2.json", archivoVivo(idB, "idle"));
    ASSERT_TRUE(v.llega(idB, LiveState::idle));
    QTest::qWait(VigiaDeSesiones::espera * 3);
    EXPECT_EQ(estadoDe(*v.modelo, idA), LiveState::waiting);
    EXPECT_LE(cambios.count(), 2); // one read, perhaps split in two by timing
}

TEST(VigiaDeSesiones, ADirectoryMadeLaterIsWatchedOnceItExists) {
    Vigilado v(false);
    // This creates the directory and its file one right after the other, so the file may already
    // be there when the directory is noticed.
    escribir(v.dir, "sessions/1.json", archivoVivo(idA, "waiting"));
    ASSERT_TRUE(v.llega(idA, LiveState::waiting));
    // Removed and made again: still watched.
    std::filesystem::remove_all(v.dir.ruta() / "sessions");
    ASSERT_TRUE(v.llega(idA, LiveState::dead));
    escribir(v.dir, "sessions/1.json", archivoVivo(idA, "busy"));
    ASSERT_TRUE(v.llega(idA, LiveState::busy));
}

TEST(VigiaDeSesiones, ASessionStartedSinceTheLastRefreshIsListedByOneFullRefresh) {
    Vigilado v;
    const int antes = v.escenario.indice.construcciones();
    constexpr const char* idC = "cccccccc-3333-4333-8333-333333333333";
    // What a real index would read from the files.
    Session c = prueba::sesion("C", "/w", idC);
    c.liveState = LiveState::busy;
    c.pid = ::getpid();
    // This changes only what the next build will return. It must come before the live file, whose
    // appearance sets off that build.
    v.escenario.indice.poner(
        IndexResult{{c, prueba::sesion("A", "/w", idA), prueba::sesion("B", "/w", idB)}, {}});
    escribir(v.dir, "sessions/3.json", archivoVivo(idC, "busy"));
    // Waits for exactly that many builds since `antes` and for the refresh to be over, since a
    // build may be counted before its result is published. One build too many makes it time out.
    const auto refrescado = [&](int veces) {
        return QTest::qWaitFor(
            [&] {
                return v.escenario.indice.construcciones() == antes + veces &&
                       !v.modelo->refrescando();
            },
            5000);
    };
    ASSERT_TRUE(refrescado(1));
    ASSERT_EQ(v.modelo->resultado().sesiones.size(), 3u);
    EXPECT_EQ(estadoDe(*v.modelo, idC), LiveState::busy);

    // A live session the index never lists (no transcript yet) refreshes once, not at each change.
    escribir(v.dir, "sessions/4.json", archivoVivo("dddddddd-4444-4444-8444-444444444444", "busy"));
    // The index was not given this id, so this second build cannot list it, and asking again would
    // never help.
    ASSERT_TRUE(refrescado(2));
    escribir(v.dir, "sessions/4.json",
             archivoVivo("dddddddd-4444-4444-8444-444444444444", "waiting"));
    // A is already listed, so its change needs no build. Once it shows, a read has taken place
    // after the change to 4.json, and the count can be checked.
    escribir(v.dir, "sessions/1.json", archivoVivo(idA, "waiting"));
    ASSERT_TRUE(v.llega(idA, LiveState::waiting));
    QTest::qWait(VigiaDeSesiones::espera * 3);
    EXPECT_EQ(v.escenario.indice.construcciones(), antes + 2);
}

} // namespace
} // namespace tessary::app
