// tessary-bench-state: writes a synthetic Claude Code state directory
// (history.jsonl, projects/<slug>/<uuid>.jsonl, sessions/<pid>.json), the same
// bytes for the same seed and parameters. It writes only under --out.

#include "Comun.hpp"
#include "Sintetico.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tessary::bench {
namespace {

constexpr std::uint64_t ventana = 262144;    // the index's window, to tell which heads it reads
// Milliseconds since the epoch. Sessions start at or before it, and files that belong to no single
// session (history, manifest, stamps) take it as their modification time.
constexpr std::int64_t base = 1748736000000; // 2025-06-01T00:00:00Z: dates do not follow the clock
constexpr std::int64_t minuto = 60000;
constexpr std::int64_t dia = 1440 * minuto;

struct Parametros {
    std::string preset;
    std::uint64_t semilla = 42;
    std::size_t proyectos = 0;
    std::size_t transcripciones = 0;
    std::size_t lineasHistory = 0;
    std::size_t vivas = 0;
    std::vector<std::uint64_t> gigantes; // sizes of the very large transcripts
    double medianaBytes = 40000;
    double sigmaBytes = 1.5;
    std::uint64_t minimoBytes = 1024;
    std::uint64_t maximoBytes = 64u << 20;
    std::size_t duplicados = 0;          // sessions with a transcript in a second project
    double retitulos = 0.03;             // chance that a prompt brings a new AI title
    std::uint64_t maximoSalida = 500000; // the longest tool output, kept twice on its line
    unsigned hilos = 0;
    // The history's order: "time" (as typed, sessions running at the same time
    // interleaved), "random" (every line anywhere) or "runs" (each session's lines together).
    std::string ordenHistory = "time";
    std::size_t soloHistory = 0;       // sessions with history and no transcript (0: a tenth)
    bool historyCorta = false;         // short prompts (100 to 600 bytes a line), few pastes
    bool soloCabeza = false;           // title and cwd only in the head window, long lines after it
    std::uint64_t lineaLarga = 400000; // the median of those long lines
    // Sessions given one history line of `bytesHostiles` whose prompt opens
    // with a lone surrogate escape, between a short first and last prompt.
    std::size_t lineasHostiles = 0;
    std::uint64_t bytesHostiles = 60u << 20;
    double nombres = 0.2; // the share of sessions renamed by the user, at a random place

    // Only what differs from the first presets' defaults, so that their stamps stay.
    std::string extras() const {
        std::string d;
        if (ordenHistory != "time") {
            d += " order=" + ordenHistory;
        }
        if (soloHistory > 0) {
            d += " history-only=" + std::to_string(soloHistory);
        }
        if (historyCorta) {
            d += " short-history";
        }
        if (soloCabeza) {
            d += " head-only long-lines=" + std::to_string(lineaLarga);
        }
        if (lineasHostiles > 0) {
            d += " hostile=" + std::to_string(lineasHostiles) + "x" + std::to_string(bytesHostiles);
        }
        return d;
    }

    std::string descripcion() const {
        std::string d = "preset=" + preset + " seed=" + std::to_string(semilla) +
                        " projects=" + std::to_string(proyectos) +
                        " transcripts=" + std::to_string(transcripciones) +
                        " history=" + std::to_string(lineasHistory) +
                        " live=" + std::to_string(vivas) +
                        " median=" + std::to_string(static_cast<long long>(medianaBytes)) +
                        " max=" + std::to_string(maximoBytes) + " huge=";
        for (std::size_t i = 0; i < gigantes.size(); ++i) {
            d += (i > 0 ? "," : "") + std::to_string(gigantes[i]);
        }
        return d + " duplicates=" + std::to_string(duplicados) +
               " retitles=" + std::to_string(retitulos) +
               " tool-output=" + std::to_string(maximoSalida) +
               " names=" + std::to_string(nombres) + extras() + " version=4";
    }
};

std::optional<Parametros> preset(std::string_view nombre) {
    Parametros p;
    p.preset = nombre;
    if (nombre == "heavy") {
        // A heavy user: thousands of transcripts, a few of hundreds of megabytes.
        p.proyectos = 300;
        p.transcripciones = 5000;
        p.lineasHistory = 200000;
        p.vivas = 40;
        p.gigantes = {210u << 20, 320u << 20, 500u << 20};
        p.duplicados = 12;
        return p;
    }
    if (nombre == "small") {
        // Small files only: every transcript fits in one window.
        p.proyectos = 20;
        p.transcripciones = 300;
        p.lineasHistory = 3000;
        p.vivas = 5;
        p.medianaBytes = 8000;
        p.sigmaBytes = 1.0;
        p.maximoBytes = 200000;
        p.maximoSalida = 8000;
        p.duplicados = 2;
        return p;
    }
    if (nombre == "interleaved" || nombre == "runs") {
        // Per-line costs: many short history lines of thousands of sessions,
        // every line anywhere, or each session's lines together.
        p.proyectos = 150;
        p.transcripciones = 2000;
        p.lineasHistory = 100000;
        p.vivas = 20;
        p.gigantes = {250u << 20, 250u << 20};
        p.soloHistory = 5000;
        p.historyCorta = true;
        p.ordenHistory = nombre == "interleaved" ? "random" : "runs";
        return p;
    }
    if (nombre == "tiny") {
        // Per-file costs: 20,000 transcripts of 1 to 4 KB, hundreds of live-session files.
        p.proyectos = 200;
        p.transcripciones = 20000;
        p.lineasHistory = 60000;
        p.vivas = 400;
        p.medianaBytes = 2500;
        p.sigmaBytes = 0.4;
        p.minimoBytes = 1024;
        p.maximoBytes = 4096;
        p.maximoSalida = 600;
        p.historyCorta = true;
        return p;
    }
    if (nombre == "windows") {
        // Both windows read: title and cwd only near the start, lines of
        // hundreds of kilobytes after them, so that the tail starts inside one.
        p.proyectos = 40;
        p.transcripciones = 800;
        p.lineasHistory = 20000;
        p.vivas = 10;
        p.medianaBytes = 900000;
        p.sigmaBytes = 0.5;
        p.minimoBytes = 300000;
        p.maximoBytes = 3u << 20;
        p.soloCabeza = true;
        p.maximoSalida = 20000;
        p.historyCorta = true;
        return p;
    }
    if (nombre == "history") {
        // A history of about 1 GB (a million lines of the heavy user's kind)
        // beside the small state's transcripts: the cost per byte of history.
        p = *preset("small");
        p.preset = nombre;
        p.lineasHistory = 1000000;
        return p;
    }
    if (nombre == "hostile") {
        // The small state, and eight history lines of 60 MiB each holding a
        // lone surrogate, one after the other, so that every thread may meet one.
        p = *preset("small");
        p.preset = nombre;
        p.lineasHostiles = 8;
        return p;
    }
    if (nombre == "pair") {
        // Two transcripts alone, of 500 MB and 300 KB, laid out alike.
        p.proyectos = 1;
        p.transcripciones = 0;
        p.gigantes = {500u << 20, 300u * 1024};
        p.retitulos = 0; // one title near the start: both read the head window
        p.nombres = 0;   // and nothing else that differs between the two
        return p;
    }
    return std::nullopt;
}

struct Proyecto {
    std::string cwd;
    std::string slug;
    std::vector<std::string> subdirectorios;
};

// One planned session. bytes is the size to reach, not the size written. fin also gives the
// transcript's modification time and decides which sessions are live. planear fills carpeta last,
// once the project is settled.
struct Sesion {
    std::string id;
    std::size_t proyecto = 0;
    std::uint64_t bytes = 0; // 0: no transcript
    std::int64_t inicio = 0;
    std::int64_t fin = 0;
    bool conHistory = true;
    bool formatoViejo = false; // history lines without sessionId, as old versions wrote
    bool soloResumen = false;  // a stub of summary records, without cwd
    bool conTitulo = true;
    std::string carpeta; // where the transcript goes ("" = the project's slug)
};

// One row of windows.tsv. Escritor supplies the size and the window answer;
// escribirTranscripciones adds the path, relative to the state directory.
struct Escrito {
    std::string relativa;
    std::uint64_t bytes = 0;
    bool cabeza = false; // the index must read the head window too
};

// Claude Code names a project directory after its path, every other character a '-'.
std::string slugDe(std::string_view cwd) {
    // Works byte by byte, so an accented letter of two UTF-8 bytes gives two dashes:
    // "/Users/dev/Documents/Présentations" becomes "-Users-dev-Documents-Pr--sentations". c is
    // unsigned because isalnum is undefined for negative values other than EOF.
    std::string s;
    for (unsigned char c : cwd) {
        s += (std::isalnum(c) != 0 && c < 0x80) ? static_cast<char>(c) : '-';
    }
    return s;
}

// A file written through a large buffer that callers append to directly. The destructor closes the
// descriptor but does not flush, so finish with cerrarCon, or what is still in buf is lost.
// Failures to open or write throw.
class Salida {
public:
    explicit Salida(const std::string& ruta) : ruta_(ruta) {
        fd_ = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            throw std::runtime_error("cannot create " + ruta + ": " + std::strerror(errno));
        }
        // Room for a long record past the flush threshold, since callers test the threshold
        // between records. A longer one still works: the string grows.
        buf.reserve(limite + (2u << 20));
    }
    ~Salida() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Salida(const Salida&) = delete;
    Salida& operator=(const Salida&) = delete;

    std::string buf;
    // The file offset of the next byte appended, flushed or not: 4,194,304 bytes written and 100
    // waiting give 4,194,404. Escritor takes sizes and line starts from it.
    std::uint64_t posicion() const { return escritos_ + buf.size(); }
    void quizaVaciar() {
        if (buf.size() >= limite) {
            vaciar();
        }
    }
    // write may take fewer bytes than it was given, hence the loop. escritos_ grows by the
    // buffer's size as buf is cleared, which keeps posicion the same across a flush.
    void vaciar() {
        std::size_t hecho = 0;
        while (hecho < buf.size()) {
            const ssize_t n = ::write(fd_, buf.data() + hecho, buf.size() - hecho);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::runtime_error("cannot write " + ruta_ + ": " + std::strerror(errno));
            }
            hecho += static_cast<std::size_t>(n);
        }
        escritos_ += buf.size();
        buf.clear();
    }
    // Flushing comes first: a write after futimens would move the modification time to the
    // present.
    void cerrarCon(std::int64_t mtimeMs) {
        vaciar();
        // Access and modification time alike, with milliseconds split into seconds and
        // nanoseconds: 1748736000123 gives 1748736000 and 123000000.
        const timespec ts[2] = {{mtimeMs / 1000, (mtimeMs % 1000) * 1000000},
                                {mtimeMs / 1000, (mtimeMs % 1000) * 1000000}};
        ::futimens(fd_, ts);
        ::close(fd_);
        // Tells the destructor that nothing is left to close; a second close could hit a
        // descriptor another thread has opened in the meantime.
        fd_ = -1;
    }

private:
    static constexpr std::size_t limite = 4u << 20;
    std::string ruta_;
    int fd_ = -1;
    std::uint64_t escritos_ = 0;
};

// One transcript's records, written in the order Claude Code appends them.
class Escritor {
public:
    // `azarDelNombre`: a stream of its own, so that the other records are the
    // same bytes with or without names.
    Escritor(const Sesion& s, const Proyecto& p, const Reserva& r, const Parametros& param,
             Azar& azar, Salida& out, Azar azarDelNombre)
        : s_(s), p_(p), r_(r), azar_(azar), azarDelNombre_(azarDelNombre), out_(out), b_(out.buf),
          cwd_(p.cwd), retitulos_(param.retitulos), maximoSalida_(param.maximoSalida),
          soloCabeza_(param.soloCabeza), lineaLarga_(param.lineaLarga), t_(s.inicio) {
        if (!s.soloResumen && s.bytes > 0 && azarDelNombre_.moneda(param.nombres)) {
            nombreEn_ = azarDelNombre_.hasta(s.bytes);
        }
        version_ = "1.0." + std::to_string(20 + azar_.hasta(60));
        rama_ = azar_.moneda(0.6) ? "main" : "feature/" + std::string(r_.palabra(azar_));
        for (char& c : rama_) {
            if (c == ' ' || c == '"' || c == '\\') {
                c = '-';
            }
        }
        const std::uint64_t esperados = std::max<std::uint64_t>(1, s.bytes / 2500);
        paso_ =
            std::max<std::int64_t>(1, (s.fin - s.inicio) / static_cast<std::int64_t>(esperados));
    }

    // Ordinary records after what the file already holds, up to `hasta` bytes.
    void rellenar(std::uint64_t hasta) {
        // agrandar calls this on a file that already has its head, and those bytes count. A record
        // is finished before the next test, so the result can pass `hasta` by part of one. The
        // first message record written here has a null parent.
        while (out_.posicion() < hasta) {
            siguiente();
            out_.quizaVaciar();
        }
    }

    Escrito escribir() {
        if (s_.soloResumen) {
            while (out_.posicion() < s_.bytes) {
                resumen();
            }
        } else {
            if (azar_.moneda(0.1)) {
                const auto n = 1 + azar_.hasta(3);
                for (std::uint64_t i = 0; i < n; ++i) {
                    resumen();
                }
            }
            instantanea();
            usuario();
            asistente();
            if (s_.conTitulo) {
                titulo();
            }
            if (soloCabeza_) {
                for (int i = 0; i < 20; ++i) {
                    siguiente();
                }
                while (out_.posicion() < s_.bytes) {
                    quizaNombre();
                    largaSinCwd();
                    out_.quizaVaciar();
                }
            }
            while (out_.posicion() < s_.bytes) {
                siguiente();
                out_.quizaVaciar();
            }
        }
        const std::uint64_t tamano = out_.posicion();
        const std::uint64_t cola = tamano > ventana ? tamano - ventana : 0;
        // A line starting at or after the tail's first byte is whole in the tail.
        const bool cabeza = cola > 0 && (!ultimoTitulo_ || *ultimoTitulo_ < cola || !ultimoCwd_ ||
                                         *ultimoCwd_ < cola);
        return Escrito{{}, tamano, cabeza};
    }

private:
    // The name given with /rename, once its place in the file is reached.
    void quizaNombre() {
        if (nombreEn_ && out_.posicion() >= *nombreEn_) {
            nombreEn_.reset();
            b_ += "{\"type\":\"custom-title\",\"customTitle\":\"";
            b_ += r_.titulo(azarDelNombre_, 2 + azarDelNombre_.hasta(4));
            b_ += "\",\"sessionId\":\"" + s_.id + "\"}\n";
        }
    }

    void siguiente() {
        quizaNombre();
        const std::uint64_t r = azar_.hasta(100);
        if (r < 8) {
            if (azar_.moneda(0.03)) {
                // Claude Code moves between directories of the project.
                cwd_ = azar_.moneda(0.4) || p_.subdirectorios.empty()
                           ? p_.cwd
                           : p_.subdirectorios[azar_.hasta(p_.subdirectorios.size())];
            }
            usuario();
            if (s_.conTitulo && azar_.moneda(retitulos_)) {
                titulo();
            }
        } else if (r < 28) {
            asistente();
        } else if (r < 48) {
            herramienta();
        } else if (r < 68) {
            resultado();
        } else if (r < 88) {
            progreso();
        } else if (r < 94) {
            sistema();
        } else {
            instantanea();
        }
    }

    // At least 1 ms, so the timestamps of message records strictly increase. With paso_ at 60,000
    // a step is 1 to 120,000 ms. Nothing stops t_ at fin.
    void avanzar() { t_ += 1 + static_cast<std::int64_t>(azar_.hasta(2 * paso_)); }

    void uuid(std::string_view clave) {
        b_ += '"';
        b_ += clave;
        b_ += "\":\"";
        b_ += azar_.uuid();
        b_ += '"';
    }

    // The members Claude Code puts on every message record.
    void comunes() {
        // Opens a message record and leaves its object open: the caller adds members that begin
        // with a comma, and finComunes closes the object and the line. cwd goes in unescaped,
        // which works because planear keeps quotes and backslashes out of project names.
        inicioLinea();
        if (padre_.empty()) {
            b_ += "{\"parentUuid\":null";
        } else {
            b_ += "{\"parentUuid\":\"" + padre_ + "\"";
        }
        b_ += ",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"";
        b_ += cwd_;
        b_ += "\",\"sessionId\":\"";
        b_ += s_.id;
        b_ += "\",\"version\":\"";
        b_ += version_;
        b_ += "\",\"gitBranch\":\"";
        b_ += rama_;
        b_ += '"';
        // The offset of the line, not of the member, since a line cut by the start of the tail
        // does not count.
        ultimoCwd_ = inicio_;
    }

    void finComunes() {
        // The record's uuid becomes the parent of the next message record, which links them in one
        // chain. Summaries, titles, snapshots and queue lines stay outside it.
        padre_ = azar_.uuid();
        b_ += ",\"uuid\":\"" + padre_ + "\",\"timestamp\":\"";
        avanzar();
        anadirIso(b_, t_);
        b_ += "\"}\n";
    }

    void inicioLinea() { inicio_ = out_.posicion(); }

    void usuario() {
        comunes();
        b_ += ",\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"";
        r_.escapado(b_, azar_, azar_.lognormal(200, 1.3, 5, 20000));
        b_ += "\"}";
        finComunes();
    }

    void asistente() {
        comunes();
        b_ += ",\"message\":{\"id\":\"msg_";
        azar_.hex(b_, 24);
        b_ += "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"claude-sonnet-4-"
              "20250514\",\"content\":[{\"type\":\"text\",\"text\":\"";
        r_.escapado(b_, azar_, azar_.lognormal(400, 1.2, 5, 30000));
        b_ += "\"}],\"stop_reason\":null,\"stop_sequence\":null,\"usage\":{\"input_tokens\":";
        b_ += std::to_string(azar_.hasta(50));
        b_ += ",\"cache_creation_input_tokens\":" + std::to_string(azar_.hasta(20000)) +
              ",\"cache_read_input_tokens\":" + std::to_string(azar_.hasta(150000)) +
              ",\"output_tokens\":" + std::to_string(azar_.hasta(4000)) +
              ",\"service_tier\":\"standard\"}},\"requestId\":\"req_";
        azar_.hex(b_, 24);
        b_ += "\",\"type\":\"assistant\"";
        finComunes();
    }

    void herramienta() {
        static constexpr std::string_view nombres[] = {"Bash", "Read", "Edit", "Grep", "Write"};
        comunes();
        b_ += ",\"message\":{\"id\":\"msg_";
        azar_.hex(b_, 24);
        b_ += "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"claude-sonnet-4-"
              "20250514\",\"content\":[{\"type\":\"tool_use\",\"id\":\"toolu_";
        // Remembered for resultado and progreso, which name the latest tool call. Kinds are drawn
        // independently, so a call may get several results or none, and a result before the first
        // call carries the field's initial value.
        herramienta_.clear();
        azar_.hex(herramienta_, 24);
        b_ += herramienta_;
        b_ += "\",\"name\":\"";
        b_ += nombres[azar_.hasta(5)];
        b_ += "\",\"input\":{\"command\":\"";
        r_.escapado(b_, azar_, azar_.lognormal(100, 1.0, 5, 4000));
        b_ += "\",\"description\":\"";
        r_.escapado(b_, azar_, azar_.lognormal(40, 0.5, 5, 200));
        b_ += "\"}}],\"stop_reason\":\"tool_use\",\"stop_sequence\":null},\"type\":\"assistant\"";
        finComunes();
    }

    // Tool output, twice as Claude Code keeps it: the longest lines, up to about 1 MB.
    void resultado() {
        // Drawn once and appended twice, because both copies must hold the same text. The limit
        // applies to one copy, so 500,000 allows a line of about 1 MB.
        texto_.clear();
        r_.escapado(texto_, azar_, azar_.lognormal(1500, 1.8, 20, maximoSalida_));
        comunes();
        b_ += ",\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":"
              "\"toolu_";
        b_ += herramienta_;
        b_ += "\",\"type\":\"tool_result\",\"content\":\"";
        b_ += texto_;
        b_ += "\",\"is_error\":false}]},\"toolUseResult\":{\"stdout\":\"";
        b_ += texto_;
        b_ += "\",\"stderr\":\"\",\"interrupted\":false,\"isImage\":false}";
        finComunes();
    }

    void progreso() {
        comunes();
        b_ += ",\"type\":\"progress\",\"data\":{\"type\":\"bash_progress\",\"output\":\"";
        r_.escapado(b_, azar_, azar_.lognormal(200, 1.2, 5, 20000));
        b_ += "\",\"elapsedTimeSeconds\":" + std::to_string(azar_.hasta(600)) +
              ",\"totalLines\":" + std::to_string(azar_.hasta(5000)) + "},\"toolUseID\":\"toolu_";
        b_ += herramienta_;
        b_ += "\",\"parentToolUseID\":\"toolu_";
        b_ += herramienta_;
        b_ += '"';
        finComunes();
    }

    void sistema() {
        comunes();
        if (azar_.moneda(0.5)) {
            b_ += ",\"type\":\"system\",\"subtype\":\"compact_boundary\",\"content\":"
                  "\"Conversation compacted\",\"isMeta\":false,\"level\":\"info\","
                  "\"compactMetadata\":{\"trigger\":\"auto\",\"preTokens\":" +
                  std::to_string(100000 + azar_.hasta(60000)) + "}";
        } else {
            b_ += ",\"type\":\"system\",\"subtype\":\"local_command\",\"content\":\"";
            r_.escapado(b_, azar_, azar_.lognormal(80, 1.0, 5, 2000));
            b_ += "\",\"isMeta\":false,\"level\":\"info\"";
        }
        finComunes();
    }

    void instantanea() {
        // Not a message record: it has no cwd member and no parent, so it leaves ultimoCwd_ and
        // padre_ alone, though the project's path can appear among its file names. It uses t_
        // without advancing it and so repeats the time of the message before.
        inicioLinea();
        const std::string m = azar_.uuid();
        b_ += "{\"type\":\"file-history-snapshot\",\"messageId\":\"" + m +
              "\",\"snapshot\":{\"messageId\":\"" + m + "\",\"trackedFileBackups\":{";
        const auto n = azar_.hasta(4);
        for (std::uint64_t i = 0; i < n; ++i) {
            b_ += i > 0 ? ",\"" : "\"";
            b_ += p_.cwd;
            b_ += '/';
            b_ += r_.palabra(azar_);
            b_ += "\":{\"backupFileName\":\"";
            azar_.hex(b_, 16);
            b_ += "@v" + std::to_string(1 + i) + "\",\"version\":" + std::to_string(1 + i) +
                  ",\"backupTime\":\"";
            anadirIso(b_, t_);
            b_ += "\"}";
        }
        b_ += "},\"timestamp\":\"";
        anadirIso(b_, t_);
        b_ += "\"},\"isSnapshotUpdate\":false}\n";
    }

    // A long record without cwd or title, as queued input is.
    void largaSinCwd() {
        // 65,536 bytes to 2 MiB of text around a median of lineaLarga, so one line can be longer
        // than a window. No inicioLinea is needed, because neither saved offset changes here.
        b_ += "{\"type\":\"queue-operation\",\"operation\":\"enqueue\",\"content\":\"";
        r_.escapado(b_, azar_, azar_.lognormal(lineaLarga_, 0.5, 65536, 2u << 20));
        b_ += "\"}\n";
    }

    void resumen() {
        inicioLinea();
        b_ += "{\"type\":\"summary\",\"summary\":\"";
        b_ += r_.titulo(azar_, 3 + azar_.hasta(6));
        b_ += "\",";
        uuid("leafUuid");
        b_ += "}\n";
    }

    void titulo() {
        inicioLinea();
        b_ += "{\"type\":\"ai-title\",\"sessionId\":\"" + s_.id + "\",\"aiTitle\":\"";
        b_ += r_.titulo(azar_, 3 + azar_.hasta(6));
        b_ += "\"}\n";
        ultimoTitulo_ = inicio_;
    }

    const Sesion& s_;
    const Proyecto& p_;
    const Reserva& r_;
    Azar& azar_;
    Azar azarDelNombre_;
    std::optional<std::uint64_t> nombreEn_;
    Salida& out_;
    std::string& b_;
    std::string cwd_;
    double retitulos_;
    std::uint64_t maximoSalida_;
    bool soloCabeza_;
    std::uint64_t lineaLarga_;
    std::string version_;
    std::string rama_;
    std::string padre_;
    std::string herramienta_ = "000000000000000000000000";
    std::string texto_;
    std::int64_t t_;
    std::int64_t paso_ = 1;
    std::uint64_t inicio_ = 0;
    // Where the lines with the last title and the last cwd start. Empty means that there was none,
    // so the tail cannot supply it.
    std::optional<std::uint64_t> ultimoTitulo_;
    std::optional<std::uint64_t> ultimoCwd_;
};

// Decided in full before a file is written, then read by the writing threads. A session's index
// matters: it picks the random stream of its transcript and its slot in the results.
struct Plan {
    std::vector<Proyecto> proyectos;
    std::vector<Sesion> sesiones; // with a transcript first, then history only
    std::size_t conTranscripcion = 0;
};

// Draws projects, sessions, sizes and dates from one random stream. The history and live-session
// writers use streams of their own, so a change in one of them leaves the transcripts alone; a
// draw added here shifts those after it.
Plan planear(const Parametros& p, const Reserva& reserva) {
    Azar azar(p.semilla, 1);
    Plan plan;
    static constexpr std::string_view raices[] = {"/Users/dev/code", "/Users/dev/work",
                                                  "/Users/dev/Documents/Présentations",
                                                  "/Users/dev/src/github.com/acme"};
    for (std::size_t i = 0; i < std::max<std::size_t>(1, p.proyectos); ++i) {
        Proyecto pr;
        std::string nombre;
        for (std::uint64_t k = 0, n = 1 + azar.hasta(2); k < n; ++k) {
            // The name becomes a directory and goes into JSON unescaped, so a slash, quote or
            // backslash must not get in. A first byte of 0xE0 or more opens a UTF-8 character of
            // three or four bytes; é starts with 0xC3 and passes. The loop needs at least one word
            // in the reserve that qualifies.
            std::string_view w = reserva.palabra(azar);
            // Letters only, accents allowed: no symbols, emoji or other scripts.
            while (w.find_first_of("/{}()[]\\\"~<>=:-. ") != std::string_view::npos ||
                   static_cast<unsigned char>(w.front()) >= 0xE0) {
                w = reserva.palabra(azar);
            }
            nombre += (k > 0 ? "-" : "");
            nombre += w;
        }
        // The index makes the name unique, and with it the slug, even when words repeat or differ
        // just in accents that slugDe turns into dashes.
        nombre += "-" + std::to_string(i);
        pr.cwd = std::string(raices[azar.hasta(4)]) + "/" + nombre;
        pr.slug = slugDe(pr.cwd);
        for (const char* sub : {"/src", "/tests", "/docs", "/packages/web"}) {
            if (azar.moneda(0.5)) {
                pr.subdirectorios.push_back(pr.cwd + sub);
            }
        }
        plan.proyectos.push_back(std::move(pr));
    }
    // Some projects see far more sessions than others.
    const auto proyectoAlAzar = [&] {
        // Squaring pulls the draw towards the first projects: with 300 of them, 0.5 gives 75, so
        // half the sessions fall in the first quarter. The index stays in range as long as the
        // draw is below 1.
        const double u = azar.uniforme();
        return static_cast<std::size_t>(u * u * static_cast<double>(plan.proyectos.size()));
    };
    const auto fechas = [&](Sesion& s, std::uint64_t bytes) {
        s.inicio = base - static_cast<std::int64_t>(azar.hasta(400 * dia));
        // Longer sessions write more.
        const double horas = 0.2 + static_cast<double>(bytes) / (4u << 20) +
                             static_cast<double>(azar.lognormal(30, 1.0, 1, 2000)) / 60.0;
        // 0.2 hours, plus one per 4 MiB, plus a random part with a median of 30 minutes: a 40 MiB
        // transcript with that median gets 0.2 + 10 + 0.5 = 10.7 hours. fin therefore comes after
        // inicio, which escribirHistory needs.
        s.fin = s.inicio + static_cast<std::int64_t>(horas * 60.0 * static_cast<double>(minuto));
    };
    // The giants come on top of transcripciones and are spaced evenly through the list: for heavy,
    // 5,003 sessions and 3 giants give positions 0, 1,667 and 3,334.
    const std::size_t total = p.transcripciones + p.gigantes.size();
    std::vector<std::size_t> posGigantes;
    for (std::size_t g = 0; g < p.gigantes.size(); ++g) {
        posGigantes.push_back(g * std::max<std::size_t>(1, total / p.gigantes.size()));
    }
    for (std::size_t i = 0, g = 0; i < total; ++i) {
        Sesion s;
        s.id = azar.uuid();
        s.proyecto = p.preset == "pair" ? 0 : proyectoAlAzar();
        if (g < posGigantes.size() && posGigantes[g] == i) {
            s.bytes = p.gigantes[g++];
        } else {
            s.bytes = azar.lognormal(p.medianaBytes, p.sigmaBytes, p.minimoBytes, p.maximoBytes);
        }
        fechas(s, s.bytes);
        // 2 in 100 become stubs, and 3 in 100 keep a full transcript but stay out of history. The
        // pair is exempt, as agrandar needs a full transcript to cut windows from.
        const double u = azar.uniforme();
        if (p.preset == "pair") {
            s.conTitulo = true;
        } else if (u < 0.02) {
            // Summary stubs: no cwd and, mostly, no prompts in history.
            s.soloResumen = true;
            s.conHistory = azar.moneda(0.2);
            s.bytes = std::min<std::uint64_t>(s.bytes, 600 + azar.hasta(4000));
        } else if (u < 0.05) {
            s.conHistory = false; // started elsewhere; its own cwd lists it
        }
        s.conTitulo = p.preset == "pair" || azar.moneda(0.75);
        plan.sesiones.push_back(std::move(s));
    }
    // The same session in a second project directory, written at another time.
    for (std::size_t d = 0; d < p.duplicados && !plan.sesiones.empty(); ++d) {
        // A copy, not a reference, since push_back below may move the vector's contents. It keeps
        // the id, and so the file name.
        Sesion copia = plan.sesiones[azar.hasta(p.transcripciones)];
        copia.proyecto =
            (copia.proyecto + 1 + azar.hasta(plan.proyectos.size())) % plan.proyectos.size();
        copia.bytes = azar.lognormal(p.medianaBytes, p.sigmaBytes, p.minimoBytes, 4u << 20);
        // Moves the end by up to a day either way, which can put it before inicio. Escritor's time
        // step has a lower limit for that case, and with conHistory off no history line is dated
        // from the copy.
        copia.fin += static_cast<std::int64_t>(azar.hasta(2 * dia)) - dia;
        copia.conHistory = false; // its prompts are those of the first copy
        copia.soloResumen = false;
        plan.sesiones.push_back(std::move(copia));
    }
    // Taken after the copies and before the sessions without a transcript, so that the indexes
    // below it are those that get a file.
    plan.conTranscripcion = plan.sesiones.size();
    // Sessions the history remembers but whose transcript is gone; the oldest
    // of them were written before history lines carried a sessionId.
    if (p.lineasHistory > 0) {
        // With soloHistory at 0 this is a tenth of the transcripts, 30 for small, and at least 1,
        // so that escribirHistory has a session to write lines for.
        const std::size_t extra =
            p.soloHistory > 0 ? p.soloHistory : std::max<std::size_t>(1, total / 10);
        for (std::size_t i = 0; i < extra; ++i) {
            Sesion s;
            s.id = azar.uuid();
            s.proyecto = proyectoAlAzar();
            fechas(s, 50000);
            // fechas dates them for a nominal 50,000 bytes; the shift then puts their starts 400
            // to 800 days before base, earlier than those of the sessions with a transcript.
            s.inicio -= 400 * dia;
            s.fin -= 400 * dia;
            // The flag goes by index, not by date: of 30 sessions the first 6 get it.
            s.formatoViejo = i < extra / 5;
            plan.sesiones.push_back(std::move(s));
        }
    }
    for (Sesion& s : plan.sesiones) {
        s.carpeta = plan.proyectos[s.proyecto].slug;
    }
    return plan;
}

// Weighs the sessions, hands out the lines with their times, then puts them in the requested
// order. The text is drawn line by line in that final order, so another order gives other text
// too, not the same lines moved.
void escribirHistory(const Parametros& p, const Plan& plan, const Reserva& reserva,
                     const std::string& ruta) {
    Azar azar(p.semilla, 2);
    std::vector<std::size_t> conLineas;
    std::vector<double> acumulado;
    double suma = 0;
    for (std::size_t i = 0; i < plan.sesiones.size(); ++i) {
        const Sesion& s = plan.sesiones[i];
        if (!s.conHistory || (i < plan.conTranscripcion && s.bytes == 0)) {
            continue;
        }
        conLineas.push_back(i);
        // The square root softens differences: 160,000 bytes weigh 400 and 40,000 weigh 200, so
        // four times the size brings about twice the lines. acumulado keeps the running sums,
        // which rise, as the binary search below requires.
        suma += std::sqrt(static_cast<double>(s.bytes > 0 ? s.bytes : 50000));
        acumulado.push_back(suma);
    }
    struct Linea {
        std::int64_t t;
        std::uint32_t sesion;
    };
    std::vector<Linea> lineas;
    lineas.reserve(p.lineasHistory);
    const auto enSesion = [&](std::size_t i) {
        const Sesion& s = plan.sesiones[i];
        // The + 1 lets a line fall on fin itself. The unsigned cast needs fin at or after inicio,
        // which holds for the sessions with history.
        const auto t = s.inicio + static_cast<std::int64_t>(
                                      azar.hasta(static_cast<std::uint64_t>(s.fin - s.inicio) + 1));
        lineas.push_back(Linea{t, static_cast<std::uint32_t>(i)});
    };
    // One line per session first, so that a small weight does not leave one out; when the lines
    // run out, the later sessions get none.
    for (std::size_t k = 0; k < conLineas.size() && lineas.size() < p.lineasHistory; ++k) {
        enSesion(conLineas[k]);
    }
    while (lineas.size() < p.lineasHistory) {
        // Picks a session in proportion to its weight: weights 200 and 400 give sums 200 and 600,
        // and a draw of 0.5 looks for 300 and finds the second. The min below guards against
        // rounding past the final sum.
        const double u = azar.uniforme() * suma;
        const auto k = static_cast<std::size_t>(
            std::lower_bound(acumulado.begin(), acumulado.end(), u) - acumulado.begin());
        enSesion(conLineas[std::min(k, conLineas.size() - 1)]);
    }
    // Appended as typed; a few arrive out of order, as after a clock change.
    std::stable_sort(lineas.begin(), lineas.end(),
                     [](const Linea& a, const Linea& b) { return a.t < b.t; });
    if (p.ordenHistory == "random") {
        for (std::size_t i = lineas.size(); i > 1; --i) {
            std::swap(lineas[i - 1], lineas[azar.hasta(i)]);
        }
    } else if (p.ordenHistory == "runs") {
        // Each session's lines together, the sessions by their first prompt.
        std::vector<std::int64_t> primera(plan.sesiones.size(),
                                          std::numeric_limits<std::int64_t>::max());
        for (const Linea& l : lineas) {
            primera[l.sesion] = std::min(primera[l.sesion], l.t);
        }
        // Ties on the first time are split by session index, or lines of two sessions could mix.
        // The sort is stable, so inside a session the order by time from the sort above remains.
        std::stable_sort(lineas.begin(), lineas.end(), [&](const Linea& a, const Linea& b) {
            return std::pair(primera[a.sesion], a.sesion) < std::pair(primera[b.sesion], b.sesion);
        });
    }
    // Applies to the three orders: neighbours are swapped at 0, 997, 1,994 and so on, 101 swaps in
    // 100,000 lines. Written as i + 1 < size, the test also holds for an empty list, where size -
    // 1 would wrap.
    for (std::size_t i = 0; i + 1 < lineas.size(); i += 997) {
        std::swap(lineas[i], lineas[i + 1]);
    }
    Salida out(ruta);
    std::string& b = out.buf;
    for (const Linea& l : lineas) {
        const Sesion& s = plan.sesiones[l.sesion];
        const Proyecto& pr = plan.proyectos[s.proyecto];
        b += "{\"display\":\"";
        // With short history it just decides on a paste, in 2 of 100 lines. Otherwise 80 in 100
        // are short prompts, 15 long ones, almost 5 bring a paste, and 2 in 10,000 a huge one:
        // about 40 in the 200,000 lines of heavy.
        const double u = azar.uniforme();
        std::size_t pegado = 0;
        if (p.historyCorta) {
            // 100 to 600 bytes a line, a few pastes of some kilobytes.
            reserva.escapado(b, azar, azar.lognormal(330, 0.45, 1, 3000));
            if (u < 0.02) {
                pegado = azar.lognormal(1500, 0.5, 500, 3000);
            }
        } else if (u < 0.80) {
            reserva.escapado(b, azar, azar.lognormal(80, 1.0, 1, 2000));
        } else if (u < 0.95) {
            reserva.escapado(b, azar, azar.lognormal(1500, 0.8, 200, 20000));
        } else if (u < 0.9998) {
            reserva.escapado(b, azar, azar.lognormal(60, 0.5, 1, 400));
            pegado = azar.lognormal(6000, 0.8, 500, 60000);
        } else {
            // The rare paste of a whole log or file.
            reserva.escapado(b, azar, 40);
            pegado = azar.lognormal(300000, 0.6, 60000, 1000000);
        }
        // The prompt shows a marker, and the text itself goes under "1" below. At 60 bytes a line,
        // a paste of 6,000 bytes reads "+100 lines".
        if (pegado > 0) {
            b += " [Pasted text #1 +" + std::to_string(pegado / 60) + " lines]";
        }
        b += "\",\"pastedContents\":{";
        if (pegado > 0) {
            b += "\"1\":{\"id\":1,\"type\":\"text\",\"content\":\"";
            reserva.escapado(b, azar, pegado);
            b += "\"}";
        }
        b += "},\"timestamp\":" + std::to_string(l.t) + ",\"project\":\"";
        b += azar.moneda(0.05) && !pr.subdirectorios.empty() ? pr.subdirectorios[0] : pr.cwd;
        b += '"';
        if (!s.formatoViejo) {
            b += ",\"sessionId\":\"" + s.id + "\"";
        }
        b += "}\n";
        out.quizaVaciar();
    }
    out.cerrarCon(base);
}

// Takes the sessions with a transcript that ended last, and writes fewer files than asked if there
// are not enough of them.
void escribirVivas(const Parametros& p, const Plan& plan, const std::string& dir) {
    Azar azar(p.semilla, 3);
    std::vector<std::size_t> recientes;
    for (std::size_t i = 0; i < plan.conTranscripcion; ++i) {
        recientes.push_back(i);
    }
    std::sort(recientes.begin(), recientes.end(), [&](std::size_t a, std::size_t b) {
        return plan.sesiones[a].fin > plan.sesiones[b].fin;
    });
    static constexpr std::string_view estados[] = {"busy", "idle", "waiting", "shell"};
    for (std::size_t v = 0; v < p.vivas && v < recientes.size(); ++v) {
        const Sesion& s = plan.sesiones[recientes[v]];
        // pid 1 always exists; numbers near the top of the pid range almost never do.
        const std::int64_t pid = v % 4 == 0 ? 1 : 4194000 + static_cast<std::int64_t>(v);
        std::string j = "{\"pid\":" + std::to_string(pid) + ",\"sessionId\":\"" + s.id +
                        "\",\"cwd\":\"" + plan.proyectos[s.proyecto].cwd +
                        "\",\"startedAt\":" + std::to_string(s.inicio);
        if (azar.moneda(0.8)) {
            j += ",\"status\":\"" + std::string(estados[azar.hasta(4)]) + "\"";
        }
        if (azar.moneda(0.3)) {
            j += ",\"name\":\"" + std::string(azar.moneda(0.5) ? "review" : "Café menú") + "\"";
        }
        j += "}";
        // The name counts up even where the pid inside is 1, or those files would overwrite one
        // another. For v = 4 the pid is 1 and the file 4194004.json.
        Salida out(dir + "/" + std::to_string(4194000 + v) + ".json");
        out.buf = std::move(j);
        out.cerrarCon(s.fin);
    }
}

std::vector<Escrito> escribirTranscripciones(const Parametros& p, const Plan& plan,
                                             const Reserva& reserva, const std::string& raiz) {
    std::vector<Escrito> escritos(plan.conTranscripcion);
    // The largest first, so that they do not finish alone at the end.
    std::vector<std::size_t> orden(plan.conTranscripcion);
    for (std::size_t i = 0; i < orden.size(); ++i) {
        orden[i] = i;
    }
    std::stable_sort(orden.begin(), orden.end(), [&](std::size_t a, std::size_t b) {
        return plan.sesiones[a].bytes > plan.sesiones[b].bytes;
    });
    std::atomic<std::size_t> siguiente{0};
    std::atomic<bool> fallo{false};
    std::string error;
    const auto trabajar = [&] {
        try {
            for (std::size_t k; !fallo && (k = siguiente++) < orden.size();) {
                const std::size_t i = orden[k];
                const Sesion& s = plan.sesiones[i];
                const std::string relativa = "projects/" + s.carpeta + "/" + s.id + ".jsonl";
                Salida out(raiz + "/" + relativa);
                // Each transcript has its own stream: the bytes do not depend on the threads.
                Azar azar(p.semilla, 1000 + i);
                Escrito e = Escritor(s, plan.proyectos[s.proyecto], reserva, p, azar, out,
                                     Azar(p.semilla, 2000000 + i))
                                .escribir();
                out.cerrarCon(s.fin + 5000);
                e.relativa = relativa;
                escritos[i] = std::move(e);
            }
        } catch (const std::exception& ex) {
            if (!fallo.exchange(true)) {
                error = ex.what();
            }
        }
    };
    std::vector<std::thread> hilos;
    const unsigned n = p.hilos > 0 ? p.hilos : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned h = 0; h < n; ++h) {
        hilos.emplace_back(trabajar);
    }
    for (auto& h : hilos) {
        h.join();
    }
    if (fallo) {
        throw std::runtime_error(error);
    }
    return escritos;
}

// Appends the hostile sessions, each a short prompt, a long one and a short one:
// a long prompt is never the first or the last, which the result would hold.
void escribirHostiles(const Parametros& p, const std::string& ruta) {
    std::FILE* f = std::fopen(ruta.c_str(), "ab");
    if (f == nullptr) {
        throw std::runtime_error("cannot append to " + ruta);
    }
    const auto linea = [&](std::size_t i, int paso, std::string_view display) {
        char id[64];
        std::snprintf(id, sizeof id, "ffffffff-0000-4000-8000-%012zx", i);
        const std::string cola =
            "\",\"pastedContents\":{},\"timestamp\":" +
            std::to_string(base + 3 * dia + static_cast<std::int64_t>(i) * minuto + paso) +
            ",\"project\":\"/home/user/hostile\",\"sessionId\":\"" + id + "\"}\n";
        std::fputs("{\"display\":\"", f);
        std::fwrite(display.data(), 1, display.size(), f);
        std::fwrite(cola.data(), 1, cola.size(), f);
    };
    std::string largo = "\\ud800 ";
    while (largo.size() + 200 < p.bytesHostiles) {
        largo += "hostile text ";
    }
    for (std::size_t i = 0; i < p.lineasHostiles; ++i) {
        linea(i, 0, "first");
        linea(i, 1, largo);
        linea(i, 2, "last");
    }
    if (std::fclose(f) != 0) {
        throw std::runtime_error("cannot write " + ruta);
    }
}

void generar(const Parametros& p, const std::string& destino) {
    namespace fs = std::filesystem;
    const Reserva reserva(p.semilla);
    const Plan plan = planear(p, reserva);
    const std::string marca = destino + "/.complete";
    fs::remove(marca);
    // Only what this generator writes is replaced.
    for (const char* sub : {"projects", "sessions"}) {
        fs::remove_all(destino + "/" + sub);
    }
    fs::create_directories(destino + "/sessions");
    for (const Sesion& s : plan.sesiones) {
        if (&s - plan.sesiones.data() < static_cast<std::ptrdiff_t>(plan.conTranscripcion)) {
            fs::create_directories(destino + "/projects/" + s.carpeta);
        }
    }
    std::thread history;
    if (p.lineasHistory > 0) {
        history =
            std::thread([&] { escribirHistory(p, plan, reserva, destino + "/history.jsonl"); });
    } else {
        fs::remove(destino + "/history.jsonl");
    }
    const std::vector<Escrito> escritos = escribirTranscripciones(p, plan, reserva, destino);
    escribirVivas(p, plan, destino + "/sessions");
    if (history.joinable()) {
        history.join();
    }
    if (p.lineasHostiles > 0) {
        escribirHostiles(p, destino + "/history.jsonl");
    }
    // What the benchmark's I/O floor reads: each transcript's size and whether
    // the index needs its head window.
    std::string manifiesto;
    std::uint64_t total = 0;
    std::size_t cabezas = 0;
    for (const Escrito& e : escritos) {
        manifiesto +=
            e.relativa + "\t" + std::to_string(e.bytes) + "\t" + (e.cabeza ? "1" : "0") + "\n";
        total += e.bytes;
        cabezas += e.cabeza ? 1 : 0;
    }
    {
        Salida m(destino + "/windows.tsv");
        m.buf = std::move(manifiesto);
        m.cerrarCon(base);
    }
    std::error_code ec;
    const auto h = fs::file_size(destino + "/history.jsonl", ec);
    std::printf("%s: %zu transcripts (%.1f MB, %zu need the head window), history %.1f MB, "
                "%zu live-session files\n",
                destino.c_str(), escritos.size(), static_cast<double>(total) / 1e6, cabezas,
                ec ? 0.0 : static_cast<double>(h) / 1e6, std::min(p.vivas, plan.conTranscripcion));
    Salida fin(marca);
    fin.buf = p.descripcion() + "\n";
    fin.cerrarCon(base);
}

// The pair's large transcript: the small one's head and tail windows, byte for
// byte, around ordinary records, so that the two differ in nothing but size.
void agrandar(const Parametros& p, const std::string& chico, const std::string& grande,
              std::uint64_t bytes) {
    namespace fs = std::filesystem;
    std::string relativa;
    std::uint64_t tamano = 0;
    int cabeza = 0;
    {
        std::FILE* m = std::fopen((chico + "/windows.tsv").c_str(), "r");
        char linea[4096];
        if (m == nullptr || std::fgets(linea, sizeof linea, m) == nullptr) {
            throw std::runtime_error("cannot read " + chico + "/windows.tsv");
        }
        std::fclose(m);
        std::string_view l = linea;
        const auto t1 = l.find('\t');
        const auto t2 = l.find('\t', t1 + 1);
        relativa = std::string(l.substr(0, t1));
        tamano = std::stoull(std::string(l.substr(t1 + 1, t2 - t1 - 1)));
        cabeza = l[t2 + 1] == '1' ? 1 : 0;
    }
    std::string x(tamano, '\0');
    {
        std::FILE* f = std::fopen((chico + "/" + relativa).c_str(), "rb");
        if (f == nullptr || std::fread(x.data(), 1, x.size(), f) != x.size()) {
            throw std::runtime_error("cannot read " + chico + "/" + relativa);
        }
        std::fclose(f);
    }
    // The head: whole lines up to at least one window. The tail: from the start
    // of the line holding the byte before the last window. In a file this small
    // the two overlap; the large one holds each whole.
    const std::size_t a = x.find('\n', ventana - 1) + 1;
    const std::size_t finAntes = x.rfind('\n', x.size() - ventana - 2);
    const std::size_t b = finAntes == std::string::npos ? 0 : finAntes + 1;
    if (a == 0) {
        throw std::runtime_error("the small transcript of the pair has no line end after a window");
    }
    fs::remove(grande + "/.complete");
    fs::remove_all(grande + "/projects");
    fs::create_directories(grande + "/sessions");
    fs::create_directories(fs::path(grande + "/" + relativa).parent_path());
    const Reserva reserva(p.semilla);
    Plan plan = planear(p, reserva);
    Sesion s = plan.sesiones[0];
    s.bytes = bytes;
    {
        Salida out(grande + "/" + relativa);
        out.buf.append(x, 0, a);
        Azar azar(p.semilla, 7777);
        Escritor(s, plan.proyectos[s.proyecto], reserva, p, azar, out, Azar(p.semilla, 7778))
            .rellenar(bytes - (x.size() - b));
        out.vaciar();
        out.buf.append(x, b);
        out.cerrarCon(s.fin + 5000);
    }
    const auto final = fs::file_size(grande + "/" + relativa);
    Salida m(grande + "/windows.tsv");
    m.buf = relativa + "\t" + std::to_string(final) + "\t" + std::to_string(cabeza) + "\n";
    m.cerrarCon(base);
    std::printf("%s: 1 transcript (%.1f MB) with the head and tail windows of %s\n", grande.c_str(),
                static_cast<double>(final) / 1e6, chico.c_str());
    Salida fin(grande + "/.complete");
    fin.buf = p.descripcion() + " from=" + chico + "\n";
    fin.cerrarCon(base);
}

// Gives the one transcript of a pair's state `n` names in all (hard links to
// the same file, so no more disk), for a scan that measures each transcript's
// own cost over many of them.
void multiplicar(const Parametros& p, const std::string& dir, std::size_t n) {
    namespace fs = std::filesystem;
    std::string linea;
    {
        std::FILE* m = std::fopen((dir + "/windows.tsv").c_str(), "r");
        char b[4096];
        if (m == nullptr || std::fgets(b, sizeof b, m) == nullptr) {
            throw std::runtime_error("cannot read " + dir + "/windows.tsv");
        }
        std::fclose(m);
        linea = b;
    }
    const std::string relativa = linea.substr(0, linea.find('\t'));
    // Begins with the tab and keeps the line break, so a path plus this is a whole row.
    const std::string resto = linea.substr(linea.find('\t'));
    const std::string carpeta = fs::path(relativa).parent_path().string();
    Azar azar(p.semilla, 31337);
    std::string manifiesto = linea;
    // Starts at 1 because the original counts as a name: n = 64 makes 63 links.
    for (std::size_t i = 1; i < n; ++i) {
        const std::string otra = carpeta + "/" + azar.uuid() + ".jsonl";
        fs::create_hard_link(dir + "/" + relativa, dir + "/" + otra);
        manifiesto += otra + resto;
    }
    Salida m(dir + "/windows.tsv");
    m.buf = std::move(manifiesto);
    m.cerrarCon(base);
}

void uso() {
    std::fprintf(stderr,
                 "usage: tessary-bench-state --preset "
                 "heavy|small|interleaved|runs|tiny|windows|pair|history|hostile\n"
                 "         --out DIR [--seed N]\n"
                 "         [--projects N] [--transcripts N] [--history N] [--live N]\n"
                 "         [--median BYTES] [--max BYTES] [--huge BYTES,BYTES...] [--threads N]\n"
                 "       tessary-bench-state --describe PRESET [options]   (prints the stamp)\n"
                 "Writes history.jsonl, projects/, sessions/, windows.tsv and .complete in DIR.\n"
                 "The pair preset writes two states, DIR/t500mb and DIR/t300kb, each of one\n"
                 "transcript under 64 names (hard links).\n");
}

std::vector<std::uint64_t> lista(std::string_view s) {
    std::vector<std::uint64_t> r;
    while (!s.empty()) {
        const auto coma = s.find(',');
        // "210,320" gives 210 and then 320. A trailing comma adds no value, but two in a row make
        // stoull throw.
        r.push_back(std::stoull(std::string(s.substr(0, coma))));
        s = coma == std::string_view::npos ? std::string_view{} : s.substr(coma + 1);
    }
    return r;
}

// Returns 2 with the usage text when the preset or the directory is missing. Bad options throw,
// and correrPrincipal prints the message and returns 1.
int principal(int argc, char** argv) {
    std::optional<Parametros> p;
    std::string destino;
    bool describir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const auto valor = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(std::string(a) + " needs a value");
            }
            return argv[++i];
        };
        if (a == "--preset" || a == "--describe") {
            // Naming a preset replaces the whole of p, options already given included, which is
            // why the branch below refuses options that come before it.
            describir = a == "--describe";
            const std::string nombre = valor();
            p = preset(nombre);
            if (!p) {
                throw std::invalid_argument("unknown preset " + nombre);
            }
        } else if (!p) {
            throw std::invalid_argument("--preset comes first");
        } else if (a == "--out") {
            destino = valor();
        } else if (a == "--seed") {
            p->semilla = std::stoull(valor());
        } else if (a == "--projects") {
            p->proyectos = std::stoul(valor());
        } else if (a == "--transcripts") {
            p->transcripciones = std::stoul(valor());
        } else if (a == "--history") {
            p->lineasHistory = std::stoul(valor());
        } else if (a == "--live") {
            p->vivas = std::stoul(valor());
        } else if (a == "--median") {
            p->medianaBytes = std::stod(valor());
        } else if (a == "--max") {
            p->maximoBytes = std::stoull(valor());
        } else if (a == "--huge") {
            p->gigantes = lista(valor());
        } else if (a == "--threads") {
            p->hilos = static_cast<unsigned>(std::stoul(valor()));
        } else {
            throw std::invalid_argument("unknown option " + std::string(a));
        }
    }
    if (!p) {
        uso();
        return 2;
    }
    if (describir) {
        std::printf("%s\n", p->descripcion().c_str());
        return 0;
    }
    if (destino.empty()) {
        uso();
        return 2;
    }
    if (p->preset == "pair") {
        // One state per size, so that each scan meets one transcript only.
        if (p->gigantes.size() != 2 || p->gigantes[1] <= ventana ||
            p->gigantes[0] <= p->gigantes[1]) {
            throw std::invalid_argument("the pair needs --huge LARGE,SMALL, SMALL above 262144");
        }
        // With one size left, the small state plans a single session. The order of the calls
        // matters: agrandar reads what generar wrote, both states must exist before multiplicar
        // adds links, and the stamp of the pair comes last.
        Parametros chico = *p;
        chico.gigantes = {p->gigantes[1]};
        generar(chico, destino + "/t300kb");
        agrandar(chico, destino + "/t300kb", destino + "/t500mb", p->gigantes[0]);
        for (const char* uno : {"/t300kb", "/t500mb"}) {
            multiplicar(*p, destino + uno, 64);
        }
        Salida fin(destino + "/.complete");
        fin.buf = p->descripcion() + "\n";
        fin.cerrarCon(base);
        return 0;
    }
    generar(*p, destino);
    return 0;
}

} // namespace
} // namespace tessary::bench

int main(int argc, char** argv) {
    return tessary::bench::correrPrincipal("tessary-bench-state", &tessary::bench::principal, argc,
                                           argv);
}
