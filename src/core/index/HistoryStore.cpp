#include "core/index/HistoryStore.hpp"

#include "core/index/Paralelo.hpp"
#include "core/json/Json.hpp"
#include "core/platform/Archivos.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace tessary {

namespace {

constexpr std::size_t maxEjemplos = 3;
// The longest line after which a decoder is kept as it is.
constexpr std::size_t retenidoBytes = 64 * 1024;

bool esBlanca(std::string_view linea) {
    for (char c : linea) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') {
            return false;
        }
    }
    return true;
}

constexpr std::size_t pagina = 4096;

struct LiberarAlineado {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{pagina}); }
};

// What one run of whole lines folds into. Runs fold into the whole in file
// order, which gives what folding every line in turn gives.
struct Parcial {
    std::unordered_map<std::string, HistoryEntry> entradas;
    std::int64_t lineas = 0;
    std::int64_t ilegibles = 0;
    // The first unreadable lines: number within the run, and why.
    std::vector<std::pair<std::int64_t, std::string>> ejemplos;
};

// Folds lines; one per thread, its decoder reused for every line.
class Lector {
public:
    // The lines of [p, p + n), each ended by a line feed; when `conFinal`, the
    // bytes after the last line feed are the file's last line. `relleno` bytes
    // are readable after p + n.
    void plegar(const char* p, std::size_t n, bool conFinal, Parcial& r) {
        const char* fin = p + n;
        while (p < fin) {
            const auto* lf = static_cast<const char*>(std::memchr(p, '\n', fin - p));
            if (lf == nullptr) {
                break;
            }
            ++r.lineas;
            procesar(std::string_view(p, lf - p), r);
            p = lf + 1;
        }
        if (conFinal && p < fin) {
            ++r.lineas;
            procesar(std::string_view(p, fin - p), r);
        }
    }

private:
    void procesar(std::string_view linea, Parcial& r) {
        if (esBlanca(linea)) {
            return;
        }
        static constexpr std::array<json::Pedido, 4> pedidos{{
            {"display", json::Clase::texto},
            {"timestamp", json::Clase::numero},
            {"project", json::Clase::texto},
            {"sessionId", json::Clase::texto},
        }};
        // The decoder keeps the memory its longest line needed, some 14 times
        // that line's size: after a long line, a fresh one, so that every
        // thread does not keep its own share of the longest lines for the rest of the file.
        if (soltar_) {
            decodificador_.emplace();
        }
        soltar_ = linea.size() > retenidoBytes;
        auto valores = decodificador_->leer(linea, true, pedidos);
        if (!valores) {
            ilegible(r, valores.error().descripcion);
            return;
        }
        const auto display = std::get<std::string_view>((*valores)[0]);
        const double timestamp = std::get<double>((*valores)[1]);
        const auto project = std::get<std::string_view>((*valores)[2]);
        const auto sessionId = std::get<std::string_view>((*valores)[3]);
        if (sessionId.empty() || project.empty()) {
            ilegible(r, "empty sessionId or project");
            return;
        }
        const Instante t = instanteDesdeMilisegundos(timestamp);
        clave_.assign(sessionId);
        auto [it, nueva] = r.entradas.try_emplace(clave_);
        HistoryEntry& e = it->second;
        if (nueva) {
            e.sessionId = clave_;
            e.cwd = project;
            e.primerPrompt = display;
            e.ultimoPrompt = display;
            e.conteo = 1;
            e.primerTimestamp = t;
            e.ultimoTimestamp = t;
            return;
        }
        e.conteo += 1;
        if (t < e.primerTimestamp) {
            e.primerTimestamp = t;
            asignar(e.primerPrompt, display);
        }
        if (t >= e.ultimoTimestamp) {
            e.ultimoTimestamp = t;
            asignar(e.ultimoPrompt, display);
            asignar(e.cwd, project);
        }
    }

    // A string keeps the capacity of the longest text it ever held: one long
    // paste would make every later prompt of its session cost that much.
    static void asignar(std::string& s, std::string_view v) {
        if (s.capacity() > 2 * v.size() + 64) {
            s = std::string(v);
        } else {
            s.assign(v);
        }
    }

    static void ilegible(Parcial& r, std::string_view porque) {
        r.ilegibles += 1;
        if (r.ejemplos.size() < maxEjemplos) {
            r.ejemplos.emplace_back(r.lineas, std::string(porque));
        }
    }

    std::optional<json::Decodificador> decodificador_{std::in_place};
    bool soltar_ = false;
    std::string clave_;
};

// The fold of the file so far.
struct Total {
    HistoryResult resultado;
    std::vector<std::string> ejemplos;
    std::int64_t lineas = 0;

    // Adds the next run: the earlier prompt wins ties for the first prompt,
    // the later one for the last prompt and the cwd, as line by line.
    void unir(Parcial& p) {
        auto& todas = resultado.entradas;
        while (!p.entradas.empty()) {
            auto nodo = p.entradas.extract(p.entradas.begin());
            const auto it = todas.find(nodo.key());
            if (it == todas.end()) {
                todas.insert(std::move(nodo));
                continue;
            }
            HistoryEntry& g = it->second;
            HistoryEntry& e = nodo.mapped();
            g.conteo += e.conteo;
            if (e.primerTimestamp < g.primerTimestamp) {
                g.primerTimestamp = e.primerTimestamp;
                g.primerPrompt = std::move(e.primerPrompt);
            }
            if (e.ultimoTimestamp >= g.ultimoTimestamp) {
                g.ultimoTimestamp = e.ultimoTimestamp;
                g.ultimoPrompt = std::move(e.ultimoPrompt);
                g.cwd = std::move(e.cwd);
            }
        }
        for (auto& [numero, porque] : p.ejemplos) {
            if (ejemplos.size() < maxEjemplos) {
                ejemplos.push_back("line " + std::to_string(lineas + numero) + ": " + porque);
            }
        }
        resultado.lineasIlegibles += p.ilegibles;
        lineas += p.lineas;
        p.ejemplos.clear();
        p.lineas = 0;
        p.ilegibles = 0;
    }

    HistoryResult terminar(const std::string& ruta) && {
        if (resultado.lineasIlegibles > 0) {
            std::string m = std::to_string(resultado.lineasIlegibles) + " of " +
                            std::to_string(lineas) + " lines are unreadable in " + ruta + ". ";
            for (std::size_t i = 0; i < ejemplos.size(); ++i) {
                if (i > 0) {
                    m += " \u00B7 ";
                }
                m += ejemplos[i];
            }
            resultado.errores.push_back(IndexError{IndexSource::history, std::move(m)});
        }
        return std::move(resultado);
    }
};

// A run of bytes read: whole lines once it is cut, with the decoder's padding after them.
struct Trozo {
    std::unique_ptr<char[], LiberarAlineado> datos;
    std::size_t capacidad = 0;
    std::size_t inicio = 0; // the first line starts here
    std::size_t fin = 0;    // the end of the bytes read
    std::size_t sinLF = 0;  // [inicio, sinLF) is known to hold no line feed
    bool conFinal = false;  // after the last line feed comes the file's last line
    Parcial parcial;
    bool listo = false; // folded; guarded by the pipeline's mutex
    std::exception_ptr error;

    // Room for `n` more bytes after `fin`. The bytes kept end on a page boundary,
    // so the blocks land page-aligned as they sit in the file: the kernel's
    // copy runs several times slower, on some CPUs, into a destination a few
    // bytes past the source's alignment.
    void reservar(std::size_t n) {
        if (capacidad - fin >= n) {
            return;
        }
        const std::size_t largo = fin - inicio;
        const std::size_t destino = (pagina - largo % pagina) % pagina;
        std::size_t nueva = capacidad == 0 ? n + pagina : capacidad;
        while (nueva < destino + largo + n) {
            nueva *= 2;
        }
        std::unique_ptr<char[], LiberarAlineado> otro(
            static_cast<char*>(::operator new[](nueva + json::relleno, std::align_val_t{pagina})));
        if (largo > 0) {
            std::memcpy(otro.get() + destino, datos.get() + inicio, largo);
        }
        datos = std::move(otro);
        capacidad = nueva;
        sinLF = sinLF - inicio + destino;
        inicio = destino;
        fin = destino + largo;
    }

    // Keeps only the whole lines and gives the rest to `resto`; false when no
    // line has ended yet.
    bool cortar(Trozo& resto) {
        const char* p = datos.get();
        std::size_t i = fin;
        while (i > sinLF && p[i - 1] != '\n') {
            --i;
        }
        if (i == sinLF) {
            sinLF = fin;
            return false;
        }
        const std::size_t largo = fin - i;
        const std::size_t destino = (pagina - largo % pagina) % pagina;
        resto.inicio = resto.fin = resto.sinLF = 0;
        resto.reservar(destino + largo + HistoryStore::bloqueBytes);
        std::memcpy(resto.datos.get() + destino, p + i, largo);
        resto.inicio = destino;
        resto.fin = resto.sinLF = destino + largo; // what follows the last line feed has none
        fin = i;
        return true;
    }
};

// The reader cuts the file into runs of whole lines; other threads fold them,
// and the reader joins the folds in file order. At most `limite` runs are in
// flight, so memory stays bounded whatever the file's size.
class Tuberia {
public:
    Tuberia(unsigned hilos, std::size_t trozoBytes)
        : hilos_(std::max(1u, hilos)), trozoBytes_(trozoBytes), limite_(hilos_ + 2) {}
    ~Tuberia() {
        {
            std::lock_guard g(m_);
            cerrando_ = true;
        }
        hayTrabajo_.notify_all();
        for (auto& t : obreros_) {
            t.join();
        }
    }
    Tuberia(const Tuberia&) = delete;
    Tuberia& operator=(const Tuberia&) = delete;

    std::unique_ptr<Trozo> libre() {
        if (libres_.empty()) {
            auto t = std::make_unique<Trozo>();
            t->reservar(trozoBytes_ + HistoryStore::bloqueBytes);
            return t;
        }
        auto t = std::move(libres_.back());
        libres_.pop_back();
        return t;
    }

    std::size_t trozoBytes() const { return trozoBytes_; }

    void despachar(std::unique_ptr<Trozo> t, Total& total) {
        // A file of one run, or one thread: no thread is started.
        if (hilos_ == 1 || (t->conFinal && obreros_.empty())) {
            propio_.plegar(t->datos.get() + t->inicio, t->fin - t->inicio, t->conFinal, t->parcial);
            total.unir(t->parcial);
            reciclar(std::move(t));
            return;
        }
        if (obreros_.empty()) {
            for (unsigned h = 1; h < hilos_; ++h) {
                obreros_.emplace_back([this] { trabajar(); });
            }
        }
        {
            std::lock_guard g(m_);
            pendientes_.push_back(t.get());
            enVuelo_.push_back(std::move(t));
        }
        hayTrabajo_.notify_one();
        drenar(total, limite_);
    }

    // Every run dispatched, folded and joined.
    void terminar(Total& total) { drenar(total, 1); }

private:
    static void plegarEn(Lector& lector, Trozo& t) {
        try {
            lector.plegar(t.datos.get() + t.inicio, t.fin - t.inicio, t.conFinal, t.parcial);
        } catch (...) {
            t.error = std::current_exception();
        }
    }

    void trabajar() {
        Lector lector;
        std::unique_lock lk(m_);
        for (;;) {
            hayTrabajo_.wait(lk, [&] { return cerrando_ || !pendientes_.empty(); });
            if (pendientes_.empty()) {
                return;
            }
            Trozo* t = pendientes_.front();
            pendientes_.pop_front();
            lk.unlock();
            plegarEn(lector, *t);
            lk.lock();
            t->listo = true;
            hayListo_.notify_all();
        }
    }

    // Joins the folded runs at the front; while `limite` or more are in flight,
    // folds a waiting one here, or waits.
    void drenar(Total& total, std::size_t limite) {
        std::unique_lock lk(m_);
        for (;;) {
            while (!enVuelo_.empty() && enVuelo_.front()->listo) {
                std::unique_ptr<Trozo> t = std::move(enVuelo_.front());
                enVuelo_.pop_front();
                lk.unlock();
                if (t->error) {
                    std::rethrow_exception(t->error);
                }
                total.unir(t->parcial);
                reciclar(std::move(t));
                lk.lock();
            }
            if (enVuelo_.size() < limite) {
                return;
            }
            if (!pendientes_.empty()) {
                Trozo* t = pendientes_.front();
                pendientes_.pop_front();
                lk.unlock();
                plegarEn(propio_, *t);
                lk.lock();
                t->listo = true;
                continue;
            }
            hayListo_.wait(lk);
        }
    }

    void reciclar(std::unique_ptr<Trozo> t) {
        // A run that grew around one very long line is not kept.
        if (t->capacidad > 4 * (trozoBytes_ + HistoryStore::bloqueBytes)) {
            return;
        }
        t->parcial.entradas.clear();
        t->inicio = t->fin = t->sinLF = 0;
        t->conFinal = false;
        t->listo = false;
        libres_.push_back(std::move(t));
    }

    const unsigned hilos_;
    const std::size_t trozoBytes_;
    const std::size_t limite_;
    Lector propio_;
    std::vector<std::unique_ptr<Trozo>> libres_;
    std::mutex m_;
    std::condition_variable hayTrabajo_;
    std::condition_variable hayListo_;
    std::deque<Trozo*> pendientes_;              // dispatched, not taken by a thread
    std::deque<std::unique_ptr<Trozo>> enVuelo_; // dispatched and not joined, in file order
    bool cerrando_ = false;
    std::vector<std::thread> obreros_;
};

} // namespace

Instante instanteDesdeMilisegundos(double ms) {
    using Rep = Instante::duration::rep;
    // Instante ticks per millisecond.
    constexpr double porMs = static_cast<double>(Instante::duration::period::den) /
                             static_cast<double>(Instante::duration::period::num) / 1000.0;
    const double ticks = ms * porMs;
    constexpr double tope = 9.2e18; // just inside the tick counter's range
    if (!(ticks > -tope)) {
        return Instante(Instante::duration(std::numeric_limits<Rep>::min()));
    }
    if (!(ticks < tope)) {
        return Instante(Instante::duration(std::numeric_limits<Rep>::max()));
    }
    return Instante(Instante::duration(static_cast<Rep>(std::floor(ticks))));
}

std::expected<HistoryResult, IndexError> HistoryStore::cargar(const std::string& ruta) {
    return cargar(ruta, detalle::hilosDisponibles(), trozoBytes);
}

std::expected<HistoryResult, IndexError> HistoryStore::cargar(const std::string& ruta,
                                                              unsigned hilos, std::size_t trozo) {
    if (archivos::falta(ruta)) {
        return std::unexpected(IndexError{
            IndexSource::history,
            ruta + " does not exist. Without that file there is no reliable way to know the "
                   "cwd of Claude Code sessions."});
    }
    auto archivo = archivos::abrirRegular(ruta);
    if (!archivo) {
        return std::unexpected(
            IndexError{IndexSource::history,
                       "Could not open " + ruta + ": " + archivos::descripcion(archivo.error())});
    }
    trozo = std::max<std::size_t>(trozo, 1);
    // No more threads than runs the file makes, as it stands now: starting
    // threads for a small file costs more than they save. A file that grows
    // meanwhile is still read whole.
    struct stat st {};
    if (::fstat(archivo->get(), &st) == 0 && st.st_size >= 0) {
        const auto runs = static_cast<std::size_t>(st.st_size) / trozo + 1;
        hilos = static_cast<unsigned>(std::min<std::size_t>(hilos, runs));
    }
    Total total;
    Tuberia tuberia(hilos, trozo);
    std::unique_ptr<Trozo> actual = tuberia.libre();
    for (;;) {
        actual->reservar(bloqueBytes);
        auto leidos =
            archivos::leerCompleto(archivo->get(), actual->datos.get() + actual->fin, bloqueBytes);
        if (!leidos) {
            // The lines counted are those that ended before the failed read,
            // as if each had been processed as soon as it was read.
            tuberia.terminar(total);
            const char* p = actual->datos.get() + actual->inicio;
            const std::int64_t aqui = std::count(p, p + (actual->fin - actual->inicio), '\n');
            return std::unexpected(
                IndexError{IndexSource::history, "Failed to read " + ruta + " after line " +
                                                     std::to_string(total.lineas + aqui) + ": " +
                                                     archivos::descripcion(leidos.error())});
        }
        if (*leidos == 0) {
            break;
        }
        actual->fin += *leidos;
        if (actual->fin - actual->inicio >= tuberia.trozoBytes()) {
            std::unique_ptr<Trozo> resto = tuberia.libre();
            if (actual->cortar(*resto)) {
                tuberia.despachar(std::move(actual), total);
                actual = std::move(resto);
            }
        }
    }
    actual->conFinal = true;
    tuberia.despachar(std::move(actual), total);
    tuberia.terminar(total);
    return std::move(total).terminar(ruta);
}

} // namespace tessary
