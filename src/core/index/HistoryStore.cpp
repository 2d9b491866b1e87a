#include "core/index/HistoryStore.hpp"

#include "core/index/Paralelo.hpp"
#include "core/index/PromptsPlegados.hpp"
#include "core/json/Json.hpp"
#include "core/platform/Archivos.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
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
// A longer line is counted unreadable without being decoded or held whole.
constexpr std::size_t lineaMaxima = std::size_t{64} << 20;
// Texts this long are kept apart in a fold and moved, not copied, into the result.
constexpr std::size_t textoGrande = std::size_t{1} << 20;
constexpr std::size_t pagina = 4096;
constexpr std::size_t hilosMaximos = 8;

bool esBlanca(std::string_view linea) {
    for (char c : linea) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') {
            return false;
        }
    }
    return true;
}

// Memory of its own, page-aligned, with the decoder's padding readable after
// it. It grows in place, or is moved by the kernel, without a copy: a line of
// 50 MB never needs 100 MB while its buffer grows.
class Mapa {
public:
    Mapa() = default;
    ~Mapa() { soltar(); }
    Mapa(const Mapa&) = delete;
    Mapa& operator=(const Mapa&) = delete;

    char* datos() const { return p_; }
    std::size_t capacidad() const { return capacidad_; }

    // At least n bytes, those held kept.
    void crecer(std::size_t n) {
        if (n <= capacidad_) {
            return;
        }
        const std::size_t nueva = std::max(n, 2 * capacidad_);
        const std::size_t bytes = redondear(nueva + json::relleno);
        void* q = MAP_FAILED;
        if (p_ == nullptr) {
            q = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        } else {
#if defined(__linux__)
            q = ::mremap(p_, bytes_, bytes, MREMAP_MAYMOVE);
#else
            q = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (q != MAP_FAILED) {
                std::memcpy(q, p_, capacidad_);
                ::munmap(p_, bytes_);
            }
#endif
        }
        if (q == MAP_FAILED) {
            throw std::bad_alloc();
        }
        p_ = static_cast<char*>(q);
        bytes_ = bytes;
        capacidad_ = nueva;
    }

private:
    static std::size_t redondear(std::size_t n) {
        return (n + pagina - 1) / pagina * pagina;
    }
    void soltar() {
        if (p_ != nullptr) {
            ::munmap(p_, bytes_);
        }
    }

    char* p_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t capacidad_ = 0;
};

// Open addressing from a key's hash to the index of its entry, which the
// caller keeps; clearing keeps the room, so a table serves run after run.
class Tabla {
public:
    // The index of the entry that `igual` recognises, or `nuevo`, inserted.
    template <typename Igual>
    std::pair<std::size_t, bool> buscar(std::uint64_t hash, std::size_t nuevo, Igual&& igual) {
        if ((usadas_ + 1) * 2 > ranuras_.size()) {
            crecer();
        }
        const auto h = static_cast<std::uint32_t>(hash);
        const std::size_t mascara = ranuras_.size() - 1;
        for (std::size_t i = h & mascara;; i = (i + 1) & mascara) {
            Ranura& r = ranuras_[i];
            if (r.indice == 0) {
                r = Ranura{static_cast<std::uint32_t>(nuevo + 1), h};
                ++usadas_;
                return {nuevo, true};
            }
            if (r.hash == h && igual(r.indice - 1)) {
                return {r.indice - 1, false};
            }
        }
    }

    void vaciar() {
        if (usadas_ > 0) {
            std::fill(ranuras_.begin(), ranuras_.end(), Ranura{});
            usadas_ = 0;
        }
    }

private:
    struct Ranura {
        std::uint32_t indice = 0; // the entry's index + 1; 0 is free
        std::uint32_t hash = 0;
    };

    void crecer() {
        std::vector<Ranura> viejas(std::max<std::size_t>(64, 2 * ranuras_.size()));
        viejas.swap(ranuras_);
        const std::size_t mascara = ranuras_.size() - 1;
        for (const Ranura& r : viejas) {
            if (r.indice != 0) {
                std::size_t i = r.hash & mascara;
                while (ranuras_[i].indice != 0) {
                    i = (i + 1) & mascara;
                }
                ranuras_[i] = r;
            }
        }
    }

    std::vector<Ranura> ranuras_;
    std::size_t usadas_ = 0;
};

std::uint64_t hashDe(std::string_view clave) {
    return std::hash<std::string_view>{}(clave);
}

// A text a fold keeps: a place in its arena, or one of its large texts.
struct Texto {
    std::size_t desde = 0;
    std::size_t largo = 0;
    std::int32_t grande = -1;
};

struct EntradaParcial {
    std::uint64_t hash = 0;
    Texto clave;
    std::int64_t conteo = 0;
    Instante primerTimestamp{};
    Instante ultimoTimestamp{};
    Texto primerPrompt;
    Texto ultimoPrompt;
    Texto cwd;
};

// What one run of whole lines folds into, with nothing allocated per line:
// texts go end to end into an arena, entries into a vector, both reused run
// after run by the thread that owns the fold. Runs fold into the whole in
// file order, which gives what folding every line in turn gives.
struct Parcial {
    std::string arena;
    std::vector<std::string> grandes;
    std::vector<EntradaParcial> entradas;
    Tabla tabla;
    std::int64_t lineas = 0;
    std::int64_t ilegibles = 0;
    // The first unreadable lines: number within the run, and why.
    std::vector<std::pair<std::int64_t, std::string>> ejemplos;
    PromptsDeTrozo prompts;
    // Joined, so its owner may fold into it again.
    std::atomic<bool> libre{true};

    std::string_view texto(const Texto& t) const {
        if (t.grande >= 0) {
            return grandes[static_cast<std::size_t>(t.grande)];
        }
        return std::string_view(arena).substr(t.desde, t.largo);
    }

    Texto guardar(std::string_view v) {
        if (v.size() >= textoGrande) {
            grandes.emplace_back(v);
            return Texto{0, v.size(), static_cast<std::int32_t>(grandes.size() - 1)};
        }
        const Texto t{arena.size(), v.size(), -1};
        arena.append(v);
        return t;
    }

    void vaciar() {
        // An arena that grew around a run of long prompts is not kept.
        if (arena.capacity() > 4 * HistoryStore::trozoBytes) {
            std::string().swap(arena);
        }
        arena.clear();
        grandes.clear();
        entradas.clear();
        tabla.vaciar();
        lineas = 0;
        ilegibles = 0;
        ejemplos.clear();
        prompts = PromptsDeTrozo{};
    }
};

// Folds lines; one per thread, its decoder and folds reused for every run.
class Lector {
public:
    // A fold to fold into, taken from those of this thread that were joined.
    Parcial& tomar() {
        for (auto& p : propios_) {
            if (p->libre.load(std::memory_order_acquire)) {
                p->libre.store(false, std::memory_order_relaxed);
                p->vaciar();
                return *p;
            }
        }
        propios_.push_back(std::make_unique<Parcial>());
        propios_.back()->libre.store(false, std::memory_order_relaxed);
        return *propios_.back();
    }

    // The lines of [p, p + n), each ended by a line feed; when `conFinal`, the
    // bytes after the last line feed are the file's last line. `relleno` bytes
    // are readable after p + n, which lies at `desplazamiento` in the file.
    void plegar(const char* p, std::size_t n, bool conFinal, std::uint64_t desplazamiento,
                Parcial& r) {
        const char* const inicio = p;
        const char* fin = p + n;
        const auto donde = [&](const char* q) {
            return desplazamiento + static_cast<std::uint64_t>(q - inicio);
        };
        while (p < fin) {
            const auto* lf = static_cast<const char*>(std::memchr(p, '\n', fin - p));
            if (lf == nullptr) {
                break;
            }
            ++r.lineas;
            procesar(std::string_view(p, lf - p), donde(p), r);
            p = lf + 1;
        }
        if (conFinal && p < fin) {
            ++r.lineas;
            procesar(std::string_view(p, fin - p), donde(p), r);
        }
    }

private:
    void procesar(std::string_view linea, std::uint64_t desde, Parcial& r) {
        // The reader drops the bytes of a longer line that has not ended yet;
        // one that ended within the block that took it past the limit is here.
        if (linea.size() > lineaMaxima) {
            ilegible(r, "longer than 64 MiB");
            return;
        }
        if (esBlanca(linea)) {
            return;
        }
        plegarLinea(linea, desde, r);
        // The decoder keeps the memory its longest line needed, some 14 times
        // that line's size: after a long line, a fresh one, so that no thread
        // keeps its share of the longest lines for the rest of the file.
        if (linea.size() > retenidoBytes) {
            decodificador_.emplace();
        }
    }

    void plegarLinea(std::string_view linea, std::uint64_t desde, Parcial& r) {
        // Lines that older versions wrote carry no sessionId: they belong to no session.
        static constexpr std::array<json::Pedido, 4> pedidos{{
            {"display", json::Clase::texto},
            {"timestamp", json::Clase::numero},
            {"project", json::Clase::texto},
            {"sessionId", json::Clase::texto, false, true},
        }};
        auto valores = decodificador_->leer(linea, true, pedidos);
        if (!valores) {
            ilegible(r, valores.error().descripcion);
            return;
        }
        const auto display = std::get<std::string_view>((*valores)[0]);
        const double timestamp = std::get<double>((*valores)[1]);
        const auto project = std::get<std::string_view>((*valores)[2]);
        const auto* id = std::get_if<std::string_view>(&(*valores)[3]);
        if ((id != nullptr && id->empty()) || project.empty()) {
            ilegible(r, "empty sessionId or project");
            return;
        }
        if (id == nullptr) {
            return;
        }
        const std::string_view sessionId = *id;
        const Instante t = instanteDesdeMilisegundos(timestamp);
        const std::uint64_t hash = hashDe(sessionId);
        const auto [i, nueva] = r.tabla.buscar(hash, r.entradas.size(), [&](std::size_t k) {
            return r.texto(r.entradas[k].clave) == sessionId;
        });
        r.prompts.anadir(i, display, t, desde, plegador_);
        if (nueva) {
            EntradaParcial e;
            e.hash = hash;
            e.clave = r.guardar(sessionId);
            e.conteo = 1;
            e.primerTimestamp = e.ultimoTimestamp = t;
            e.primerPrompt = e.ultimoPrompt = r.guardar(display);
            e.cwd = r.guardar(project);
            r.entradas.push_back(e);
            return;
        }
        EntradaParcial& e = r.entradas[i];
        e.conteo += 1;
        if (t < e.primerTimestamp) {
            e.primerTimestamp = t;
            e.primerPrompt = r.guardar(display);
        }
        if (t >= e.ultimoTimestamp) {
            e.ultimoTimestamp = t;
            e.ultimoPrompt = r.guardar(display);
            if (r.texto(e.cwd) != project) {
                e.cwd = r.guardar(project);
            }
        }
    }

    static void ilegible(Parcial& r, std::string_view porque) {
        r.ilegibles += 1;
        if (r.ejemplos.size() < maxEjemplos) {
            r.ejemplos.emplace_back(r.lineas, std::string(porque));
        }
    }

    std::optional<json::Decodificador> decodificador_{std::in_place};
    texto::Plegador plegador_;
    std::vector<std::unique_ptr<Parcial>> propios_;
};

// A string keeps the capacity of the longest text it ever held: one long
// paste would make every later prompt of its session cost that much.
void asignar(std::string& s, std::string_view v) {
    if (s.capacity() > 2 * v.size() + 64) {
        s = std::string(v);
    } else {
        s.assign(v);
    }
}

// The fold of the file so far.
struct Total {
    std::vector<HistoryEntry> entradas;
    Tabla tabla;
    std::vector<std::string> ejemplos;
    std::int64_t ilegibles = 0;
    std::int64_t lineas = 0;
    RecolectorDePrompts prompts;

    // Adds the next run: the earlier prompt wins ties for the first prompt,
    // the later one for the last prompt and the cwd, as line by line.
    void unir(Parcial& p) {
        std::vector<std::uint32_t> suyas;
        suyas.reserve(p.entradas.size());
        for (const EntradaParcial& e : p.entradas) {
            const std::string_view clave = p.texto(e.clave);
            const auto [i, nueva] = tabla.buscar(e.hash, entradas.size(), [&](std::size_t k) {
                return entradas[k].sessionId == clave;
            });
            suyas.push_back(static_cast<std::uint32_t>(i));
            if (nueva) {
                HistoryEntry h;
                h.sessionId = clave;
                h.conteo = e.conteo;
                h.primerTimestamp = e.primerTimestamp;
                h.ultimoTimestamp = e.ultimoTimestamp;
                tomar(h.primerPrompt, p, e.primerPrompt,
                      !mismoGrande(e.primerPrompt, e.ultimoPrompt));
                tomar(h.ultimoPrompt, p, e.ultimoPrompt, true);
                tomar(h.cwd, p, e.cwd, true);
                entradas.push_back(std::move(h));
                continue;
            }
            HistoryEntry& g = entradas[i];
            g.conteo += e.conteo;
            const bool ultimo = e.ultimoTimestamp >= g.ultimoTimestamp;
            if (e.primerTimestamp < g.primerTimestamp) {
                g.primerTimestamp = e.primerTimestamp;
                tomar(g.primerPrompt, p, e.primerPrompt,
                      !(ultimo && mismoGrande(e.primerPrompt, e.ultimoPrompt)));
            }
            if (ultimo) {
                g.ultimoTimestamp = e.ultimoTimestamp;
                tomar(g.ultimoPrompt, p, e.ultimoPrompt, true);
                tomar(g.cwd, p, e.cwd, true);
            }
        }
        for (auto& [numero, porque] : p.ejemplos) {
            ejemplo(lineas + numero, porque);
        }
        ilegibles += p.ilegibles;
        lineas += p.lineas;
        prompts.unir(std::move(p.prompts), std::move(suyas));
    }

    // One line too long to be decoded, the next after those joined.
    void unirLineaLarga() {
        lineas += 1;
        ilegibles += 1;
        ejemplo(lineas, "longer than 64 MiB");
    }

    HistoryResult terminar(const std::string& ruta) && {
        HistoryResult r;
        auto plegados = std::move(prompts).terminar(
            entradas.size(), std::min<unsigned>(detalle::hilosDisponibles(), hilosMaximos));
        r.prompts.reserve(entradas.size());
        for (std::size_t i = 0; i < entradas.size(); ++i) {
            r.prompts.emplace(entradas[i].sessionId, std::move(plegados[i]));
        }
        r.entradas.reserve(entradas.size());
        for (HistoryEntry& e : entradas) {
            std::string clave = e.sessionId;
            r.entradas.emplace(std::move(clave), std::move(e));
        }
        r.lineasIlegibles = ilegibles;
        if (ilegibles > 0) {
            std::string m = std::to_string(ilegibles) + " of " + std::to_string(lineas) +
                            " lines are unreadable in " + ruta + ". ";
            for (std::size_t i = 0; i < ejemplos.size(); ++i) {
                if (i > 0) {
                    m += " \u00B7 ";
                }
                m += ejemplos[i];
            }
            r.errores.push_back(IndexError{IndexSource::history, std::move(m)});
        }
        return r;
    }

private:
    void ejemplo(std::int64_t numero, std::string_view porque) {
        if (ejemplos.size() < maxEjemplos) {
            ejemplos.push_back("line " + std::to_string(numero) + ": " + std::string(porque));
        }
    }

    static bool mismoGrande(const Texto& a, const Texto& b) {
        return a.grande >= 0 && a.grande == b.grande;
    }

    // A large text is moved out of the fold when this is its last use.
    static void tomar(std::string& s, Parcial& p, const Texto& t, bool ultimoUso) {
        if (t.grande >= 0 && ultimoUso) {
            s = std::move(p.grandes[static_cast<std::size_t>(t.grande)]);
            return;
        }
        asignar(s, p.texto(t));
    }
};

// A run of bytes read: whole lines once it is cut, with the decoder's padding after them.
struct Trozo {
    Mapa datos;
    std::size_t inicio = 0;           // the first line starts here
    std::size_t fin = 0;              // the end of the bytes read
    std::size_t sinLF = 0;            // [inicio, sinLF) is known to hold no line feed
    std::uint64_t desplazamiento = 0; // where inicio lies in the file
    bool conFinal = false;            // after the last line feed comes the file's last line
    Parcial* parcial = nullptr;       // what it folded into, owned by the thread that folded it
    bool listo = false;               // folded; guarded by the pipeline's mutex
    std::exception_ptr error;

    // Room for `n` more bytes after `fin`. Blocks land page-aligned as they
    // sit in the file (the bytes kept by a cut end on a page boundary, and
    // every full block is a whole number of pages): the kernel's copy runs
    // several times slower, on some CPUs, into a destination a few bytes past
    // the source's alignment.
    void reservar(std::size_t n) { datos.crecer(fin + n); }

    bool sinLineaEntera() const { return sinLF == fin; }

    // Keeps only the whole lines and gives the rest to `resto`; false when no
    // line has ended yet.
    bool cortar(Trozo& resto) {
        const char* p = datos.datos();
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
        resto.datos.crecer(destino + largo + HistoryStore::bloqueBytes);
        std::memcpy(resto.datos.datos() + destino, p + i, largo);
        resto.inicio = destino;
        resto.fin = resto.sinLF = destino + largo; // what follows the last line feed has none
        resto.desplazamiento = desplazamiento + (i - inicio);
        fin = i;
        return true;
    }
};

// The reader cuts the file into runs of whole lines; other threads fold them,
// and the reader joins the folds in file order. At most `limite` runs are in
// flight, so memory stays bounded whatever the file's size. Each thread folds
// into folds of its own and the reader only reads them, so no memory is
// allocated on one thread and freed on another (but large texts, moved whole).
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
            // A run is cut once it holds trozoBytes_: room for that, the block
            // that took it there and the line left over, so that it seldom grows.
            auto t = std::make_unique<Trozo>();
            t->reservar(trozoBytes_ + 2 * HistoryStore::bloqueBytes + pagina);
            return t;
        }
        auto t = std::move(libres_.back());
        libres_.pop_back();
        return t;
    }

    std::size_t trozoBytes() const { return trozoBytes_; }

    void despachar(std::unique_ptr<Trozo> t, Total& total) {
        // A file of one run, or one thread: no thread is started.
        if (hilos_ == 1 || (t->conFinal && !arrancados_)) {
            plegarEn(propio_, *t);
            unir(*t, total);
            reciclar(std::move(t));
            return;
        }
        if (!arrancados_) {
            arrancados_ = true;
            // Those the system cannot start are done without: the reader folds
            // whatever no other thread takes.
            for (unsigned h = 1; h < hilos_; ++h) {
                std::thread t = detalle::intentarHilo([this] { trabajar(); });
                if (!t.joinable()) {
                    break;
                }
                obreros_.push_back(std::move(t));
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

    void reciclar(std::unique_ptr<Trozo> t) {
        // A run that grew around one very long line is not kept.
        if (t->datos.capacidad() > 4 * (trozoBytes_ + HistoryStore::bloqueBytes)) {
            return;
        }
        t->inicio = t->fin = t->sinLF = 0;
        t->desplazamiento = 0;
        t->conFinal = false;
        t->listo = false;
        t->parcial = nullptr;
        libres_.push_back(std::move(t));
    }

private:
    static void plegarEn(Lector& lector, Trozo& t) {
        try {
            t.parcial = &lector.tomar();
            lector.plegar(t.datos.datos() + t.inicio, t.fin - t.inicio, t.conFinal,
                          t.desplazamiento, *t.parcial);
        } catch (...) {
            t.error = std::current_exception();
        }
    }

    static void unir(Trozo& t, Total& total) {
        if (t.error) {
            std::rethrow_exception(t.error);
        }
        total.unir(*t.parcial);
        t.parcial->libre.store(true, std::memory_order_release);
        t.parcial = nullptr;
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
                unir(*t, total);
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
    bool arrancados_ = false;
    std::vector<std::thread> obreros_;
};

} // namespace

Instante instanteDesdeMilisegundos(double ms) {
    using Rep = Instante::duration::rep;
    // Instante ticks per millisecond.
    constexpr Rep porMs = Instante::duration::period::den / Instante::duration::period::num / 1000;
    constexpr double tope = 9.2e18 / static_cast<double>(porMs); // inside the tick counter's range
    if (!(ms > -tope)) {
        return Instante(Instante::duration(std::numeric_limits<Rep>::min()));
    }
    if (!(ms < tope)) {
        return Instante(Instante::duration(std::numeric_limits<Rep>::max()));
    }
    // The whole milliseconds in integers, so that each is exact (a product
    // such as 1760000000002 × 10^6 is not a double); only the fraction is
    // floating point.
    const double entero = std::floor(ms);
    const auto fraccion = static_cast<Rep>(std::floor((ms - entero) * static_cast<double>(porMs)));
    return Instante(Instante::duration(static_cast<Rep>(entero) * porMs + fraccion));
}

std::expected<HistoryResult, IndexError> HistoryStore::cargar(const std::string& ruta) {
    return cargar(ruta, 0, trozoBytes);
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
    // No more threads than runs the file makes, as it stands now (one that
    // grows meanwhile is still read whole). Left to choose, one per 16 runs,
    // at most 8: the reader, which reads and joins in file order, keeps up
    // with about 7 others, and more only cost CPU time (bench/RESULTS.md).
    const bool elegir = hilos == 0;
    if (elegir) {
        hilos = std::min<unsigned>(detalle::hilosDisponibles(), hilosMaximos);
    }
    struct stat st {};
    if (::fstat(archivo->get(), &st) == 0 && st.st_size >= 0) {
        const auto runs = static_cast<std::size_t>(st.st_size) / trozo + 1;
        hilos = static_cast<unsigned>(std::min<std::size_t>(hilos, elegir ? runs / 16 + 1 : runs));
    }
    Total total;
    Tuberia tuberia(hilos, trozo);
    std::unique_ptr<Trozo> actual = tuberia.libre();
    const auto fallo = [&](std::int64_t lineas, int error) {
        return std::unexpected(IndexError{IndexSource::history, "Failed to read " + ruta +
                                                                    " after line " +
                                                                    std::to_string(lineas) + ": " +
                                                                    archivos::descripcion(error)});
    };
    std::uint64_t leido = 0; // bytes read from the file so far
    for (;;) {
        actual->reservar(bloqueBytes);
        auto leidos = archivos::leerCompleto(archivo->get(), actual->datos.datos() + actual->fin,
                                             bloqueBytes);
        if (!leidos) {
            // The lines counted are those that ended before the failed read,
            // as if each had been processed as soon as it was read.
            tuberia.terminar(total);
            const char* p = actual->datos.datos() + actual->inicio;
            const std::int64_t aqui = std::count(p, p + (actual->fin - actual->inicio), '\n');
            return fallo(total.lineas + aqui, leidos.error());
        }
        if (*leidos == 0) {
            break;
        }
        actual->fin += *leidos;
        leido += *leidos;
        if (actual->fin - actual->inicio < tuberia.trozoBytes()) {
            continue;
        }
        std::unique_ptr<Trozo> resto = tuberia.libre();
        if (actual->cortar(*resto)) {
            tuberia.despachar(std::move(actual), total);
            actual = std::move(resto);
        } else {
            tuberia.reciclar(std::move(resto));
        }
        if (!actual->sinLineaEntera() || actual->fin - actual->inicio <= lineaMaxima) {
            continue;
        }
        // A line too long to decode: it is counted after every line before it,
        // and its bytes are dropped as they come, up to its line feed.
        tuberia.terminar(total);
        tuberia.reciclar(std::move(actual));
        actual = tuberia.libre();
        for (;;) {
            auto n = archivos::leerCompleto(archivo->get(), actual->datos.datos(), bloqueBytes);
            if (!n) {
                return fallo(total.lineas, n.error());
            }
            if (*n == 0) {
                total.unirLineaLarga();
                return std::move(total).terminar(ruta);
            }
            const char* p = actual->datos.datos();
            if (const auto* lf = static_cast<const char*>(std::memchr(p, '\n', *n))) {
                total.unirLineaLarga();
                actual->inicio = actual->sinLF = static_cast<std::size_t>(lf - p) + 1;
                actual->fin = *n;
                actual->desplazamiento = leido + actual->inicio;
                leido += *n;
                break;
            }
            leido += *n;
        }
    }
    actual->conFinal = true;
    tuberia.despachar(std::move(actual), total);
    tuberia.terminar(total);
    return std::move(total).terminar(ruta);
}

} // namespace tessary
