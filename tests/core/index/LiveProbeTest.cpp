#include "core/index/LiveProbe.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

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
        {"waiting", {103, LiveState::waiting, "/w/waiting", std::nullopt}},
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
    std::filesystem::create_symlink(dir / "nowhere", dir / "gone");
    EXPECT_EQ(LiveProbe::sondear(dir / "gone"), LiveProbeResult{}); // leads nowhere: none there
    const auto archivoSuelto = dir.escribir("sessions", "");
    // The file itself, and a path that goes through it: neither is an absence.
    for (const std::string& ruta : {archivoSuelto, archivoSuelto + "/sessions"}) {
        const LiveProbeResult r = LiveProbe::sondear(ruta);
        EXPECT_TRUE(r.vivas.empty());
        EXPECT_EQ(r.errores,
                  (std::vector<IndexError>{
                      {IndexSource::sessions, "Could not list " + ruta + ": Not a directory"}}));
    }
}

// Processes 100 to 149 started at pid × 1000; the platform gives no start
// time for 150 to 199.
std::optional<std::uint64_t> inicioDePrueba(pid_t pid) {
    if (pid >= 100 && pid < 150) {
        return static_cast<std::uint64_t>(pid) * 1000;
    }
    return std::nullopt;
}

TEST(LiveProbe, AReusedPidIsNotTheSessionThatLeftTheFile) {
    struct Caso {
        int pid;
        std::string procStart; // the member's JSON text; empty: no member
        bool vive;
    };
    const Caso casos[] = {
        {101, "", true},           // no start time written: the null signal decides
        {102, "102000", true},     // the same process
        {103, "\"103000\"", true}, // as a string of digits
        {104, "1", false},         // another process holds the pid now
        {105, "\"105001\"", false},
        {106, "18446744073709551615", false}, // the largest 64-bit value
        {150, "1", true},                     // the platform gives no start time
        {900, "900000", false},               // no process at all
        // Written in a form that says nothing: the null signal decides.
        {107, "\"12x\"", true},
        {108, "\"\"", true},
        {109, "\" 109\"", true},
        {110, "\"-1\"", true},
        {111, "-1", true},
        {112, "1.5", true},
        {113, "\"18446744073709551616\"", true}, // beyond 64 bits
        {114, "true", true},
        {115, "null", true},
        {116, "{\"t\":1}", true},
        {117, "1, \"procStart\": 117000", true}, // with duplicate keys the last one counts
        {118, "118000, \"procStart\": 1", false},
    };
    DirectorioTemporal dir;
    std::unordered_map<std::string, LiveInfo> esperadas;
    for (const auto& c : casos) {
        const std::string id = "s" + std::to_string(c.pid);
        dir.escribir(
            id + ".json",
            archivo(c.pid, id, c.procStart.empty() ? "" : ",\"procStart\":" + c.procStart));
        if (c.vive) {
            esperadas[id] = LiveInfo{c.pid, LiveState::idle, "/w/" + id, std::nullopt};
        }
    }
    const LiveProbeResult r =
        LiveProbe::sondear(dir.ruta(), LiveProbe::Procesos{&vivoDePrueba, &inicioDePrueba});
    EXPECT_TRUE(r.errores.empty());
    EXPECT_EQ(r.vivas, esperadas);
    // Without start times from the platform, every live process counts.
    EXPECT_EQ(LiveProbe::sondear(dir.ruta(), &vivoDePrueba).vivas.size(), std::size(casos) - 1);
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

    const auto inicio = LiveProbe::inicioDelProceso(::getpid());
    ASSERT_TRUE(inicio);
    EXPECT_FALSE(LiveProbe::inicioDelProceso(hijo));

    DirectorioTemporal dir;
    dir.escribir("me.json", archivo(::getpid(), "me"));
    dir.escribir("gone.json", archivo(hijo, "gone"));
    dir.escribir("same.json",
                 archivo(::getpid(), "same", ",\"procStart\":\"" + std::to_string(*inicio) + "\""));
    // This pid, as if another process had left the file before it was reused.
    dir.escribir("reused.json",
                 archivo(::getpid(), "reused", ",\"procStart\":" + std::to_string(*inicio + 1)));
    const LiveProbeResult r = LiveProbe::sondear(dir.ruta());
    std::vector<std::string> vivas;
    for (const auto& [id, info] : r.vivas) {
        vivas.push_back(id);
        EXPECT_EQ(info.pid, ::getpid());
    }
    std::sort(vivas.begin(), vivas.end());
    EXPECT_EQ(vivas, (std::vector<std::string>{"me", "same"}));
}

// The start time is counted from the end of the command name, which a process
// can set to anything, spaces and parentheses included.
TEST(LiveProbe, AProcessNameCannotShiftTheStartTime) {
    int listo[2];
    int seguir[2];
    ASSERT_EQ(::pipe(listo), 0);
    ASSERT_EQ(::pipe(seguir), 0);
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        char c = 0;
        (void)::read(seguir[0], &c, 1);
        ::prctl(PR_SET_NAME, ") 1 2 (3) 4 5");
        (void)::write(listo[1], "x", 1);
        (void)::read(seguir[0], &c, 1);
        ::_exit(0);
    }
    const auto antes = LiveProbe::inicioDelProceso(hijo);
    (void)::write(seguir[1], "x", 1);
    char c = 0;
    ASSERT_EQ(::read(listo[0], &c, 1), 1);
    const auto despues = LiveProbe::inicioDelProceso(hijo);
    (void)::write(seguir[1], "x", 1);
    ::waitpid(hijo, nullptr, 0);
    for (int fd : {listo[0], listo[1], seguir[0], seguir[1]}) {
        ::close(fd);
    }
    ASSERT_TRUE(antes);
    EXPECT_EQ(despues, antes);
    // A process started after this one did not start before it.
    EXPECT_GE(*antes, *LiveProbe::inicioDelProceso(::getpid()));
}

} // namespace
} // namespace tessary
