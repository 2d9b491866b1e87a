#include "core/index/LiveProbe.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace tessary {
namespace {

using prueba::DirectorioTemporal;

// Processes 100 to 199 are alive in these tests.
bool vivoDePrueba(pid_t pid) {
    return pid >= 100 && pid < 200;
}

std::string archivo(int pid, std::string_view id, std::string_view extra = "") {
    return "{\"pid\":" + std::to_string(pid) + ",\"sessionId\":\"" + std::string(id) +
           "\",\"cwd\":\"/w/" + std::string(id) + "\"" + std::string(extra) + "}";
}

TEST(LiveProbe, KeepsTheSessionsWhoseProcessLives) {
    DirectorioTemporal dir;
    dir.escribir("1.json", archivo(101, "busy", ",\"status\":\"busy\""));
    dir.escribir("2.json", archivo(102, "shell", ",\"status\":\"shell\",\"name\":\"mine\""));
    dir.escribir("3.json", archivo(103, "waiting", ",\"status\":\"waiting\""));
    dir.escribir("4.json", archivo(104, "idle", ",\"status\":\"idle\",\"name\":null"));
    dir.escribir("5.json", archivo(105, "other", ",\"status\":\"Busy\""));
    dir.escribir("6.json", archivo(106, "none"));
    dir.escribir("7.json", archivo(900, "exited"));
    dir.escribir("8.json", archivo(0, "zero"));
    dir.escribir("9.json", archivo(-5, "negative"));
    // The same session twice: the file whose name sorts last wins.
    dir.escribir("a.json", archivo(107, "twice", ",\"status\":\"busy\""));
    dir.escribir("b.json", archivo(108, "twice"));
    dir.escribir("c.JSON", archivo(109, "capitals"));
    dir.escribir("d.key", "secret");
    dir.escribir(".json", archivo(110, "bare"));

    const LiveProbeResult r = LiveProbe::sondear(dir.ruta(), &vivoDePrueba);
    EXPECT_TRUE(r.errores.empty());
    const std::unordered_map<std::string, LiveInfo> esperadas{
        {"busy", {101, LiveState::busy, "/w/busy", std::nullopt}},
        {"shell", {102, LiveState::busy, "/w/shell", "mine"}},
        {"waiting", {103, LiveState::busy, "/w/waiting", std::nullopt}},
        {"idle", {104, LiveState::idle, "/w/idle", std::nullopt}},
        {"other", {105, LiveState::idle, "/w/other", std::nullopt}},
        {"none", {106, LiveState::idle, "/w/none", std::nullopt}},
        {"twice", {108, LiveState::idle, "/w/twice", std::nullopt}},
    };
    EXPECT_EQ(r.vivas, esperadas);
}

TEST(LiveProbe, ReportsFilesThatDoNotDecodeOrCannotBeRead) {
    DirectorioTemporal dir;
    dir.escribir("a.json", "{\"pid\":101,\"sessionId\":\"x\"}");
    dir.escribir("b.json", "{\"pid\":\"101\",\"sessionId\":\"x\",\"cwd\":\"/\"}");
    dir.escribir("c.json", "{\"pid\":101,");
    dir.escribir("d.json", "");
    dir.crearDirectorio("e.json");
    dir.escribir("f.json", archivo(150, "good"));
    const LiveProbeResult r = LiveProbe::sondear(dir.ruta(), &vivoDePrueba);
    EXPECT_EQ(r.vivas.size(), 1u);
    const std::vector<IndexError> esperados{
        {IndexSource::sessions, "Invalid JSON in a.json: keyNotFound \"cwd\""},
        {IndexSource::sessions, "Invalid JSON in b.json: typeMismatch \"pid\": expected a "
                                "signed 32-bit integer, found a string"},
        {IndexSource::sessions,
         "Invalid JSON in c.json: invalid JSON at byte 11: missing a name for object member"},
        {IndexSource::sessions, "Invalid JSON in d.json: invalid JSON at byte 0: the document is "
                                "empty"},
        {IndexSource::sessions, "Could not read e.json: Is a directory"},
    };
    EXPECT_EQ(r.errores, esperados);
}

TEST(LiveProbe, AMissingDirectoryIsNormalAnUnlistableOneIsNot) {
    DirectorioTemporal dir;
    EXPECT_EQ(LiveProbe::sondear(dir / "sessions"), LiveProbeResult{});
    const auto archivoSuelto = dir.escribir("sessions", "");
    const LiveProbeResult r = LiveProbe::sondear(archivoSuelto);
    EXPECT_TRUE(r.vivas.empty());
    EXPECT_EQ(r.errores,
              (std::vector<IndexError>{{IndexSource::sessions,
                                        "Could not list " + archivoSuelto + ": Not a directory"}}));
}

TEST(LiveProbe, TestsRealProcesses) {
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        ::_exit(0);
    }
    ::waitpid(hijo, nullptr, 0); // reaped: that pid no longer exists
    EXPECT_TRUE(LiveProbe::procesoVivo(::getpid()));
    EXPECT_TRUE(LiveProbe::procesoVivo(1)); // someone else's process counts too
    EXPECT_FALSE(LiveProbe::procesoVivo(hijo));

    DirectorioTemporal dir;
    dir.escribir("me.json", archivo(::getpid(), "me"));
    dir.escribir("gone.json", archivo(hijo, "gone"));
    const LiveProbeResult r = LiveProbe::sondear(dir.ruta());
    ASSERT_EQ(r.vivas.size(), 1u);
    EXPECT_EQ(r.vivas.at("me").pid, ::getpid());
}

} // namespace
} // namespace tessary
