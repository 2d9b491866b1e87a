/*
 * Turns an index state into the bytes of a cache file and back. A file is a header (magic,
 * version, body length, body hash) and a body of plain numbers and texts around up to three
 * sections: transcripts, the history's fold and its prompts. A section is a run of zstd frames,
 * each with the size and hash of its bytes before compression, so frames are handled in parallel
 * and unchanged ones are copied from an earlier encoding. codificar writes it all at once;
 * decodificar decodes the transcripts, leaves the fold to completar and the prompts to
 * PromptsDelEstado::guardados. Writers and readers of a part must agree field by field, and
 * versionDelFormato tells one layout from another.
 */
#include "core/index/cache/Formato.hpp"

#include "core/index/cache/Escritora.hpp"

#include "core/index/Paralelo.hpp"
#include "core/index/cache/Sello.hpp"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace tessary::cache {

// One frame of a section: its bytes before compression (their size and hash)
// and where the compressed bytes lie in the section's.
struct Trama {
    std::uint64_t crudo = 0;
    std::uint64_t hash = 0;
    std::size_t desde = 0;
    std::size_t largo = 0;
};

// A section as it is in the file.
struct Seccion {
    // The whole section, frame count and frame headers included, so that an unchanged one is
    // appended to a new file as it stands.
    std::string bytes;
    std::vector<Trama> tramas;
    // Whether each frame was decompressed and found to be what its hash says:
    // only such frames are copied into another file.
    bool verificada = false;
    // Where it starts in the body of the file it was read from.
    std::size_t enElCuerpo = 0;
};

// Ties encoded sections to the objects they encode. The pointers to those objects are weak, so
// keeping an encoding does not keep an old state alive, and codificarCuerpo can still tell whether
// the state being written holds the very same object.
struct Codificacion {
    // The parts of the state the sections below encode.
    std::weak_ptr<const EstadoDelIndice::Transcripts> transcripts;
    std::shared_ptr<const Seccion> deTranscripts;
    std::weak_ptr<const EstadoDeHistory> historia;
    std::shared_ptr<const Seccion> delPlegado;
};

// What decodificar leaves for completar. `codificacion` is the same object the decoded state
// points to, so what completar records there is seen through the state as well.
struct PlegadoPendiente {
    EstadoDeHistory historia; // all but the fold's entries
    std::shared_ptr<Seccion> entradas;
    std::shared_ptr<Codificacion> codificacion;
};

struct AccesoAPrompts {
    using Datos = PromptsDelEstado::Datos;
    // `decodificado` stays false, so the first guardados() decodes the section; until then the
    // prompts count as present although their bytes are unproven.
    static PromptsDelEstado codificados(bool reglaTurca, std::shared_ptr<const Seccion> seccion) {
        PromptsDelEstado p;
        p.datos_ = std::make_shared<Datos>();
        p.datos_->reglaTurca = reglaTurca;
        p.datos_->seccion = std::move(seccion);
        return p;
    }
    static Datos* datos(const PromptsDelEstado& p) { return p.datos_.get(); }
};

namespace {

constexpr std::string_view magia = "TESSARYi";
// 28 bytes: the magic at 0, the version at 8, the body's length at 12 and its hash at 20.
// codificar and decodificar use these offsets as literals, so they change together.
constexpr std::size_t cabeceraBytes = 8 + 4 + 8 + 8;
// Texts compress a fifth better at level 3 than at 1; the prompts' words,
// already numbers, hardly do, and they are the most to compress again when
// the history grows.
constexpr int nivelDeTextos = 3;
constexpr int nivelDePalabras = 1;
// No frame, and no section, of a file of at most 1 GiB comes near these.
constexpr std::uint64_t maximoDeTrama = std::uint64_t{1} << 31;
// Entries of the fold per frame: it keeps its order, and a session's entry
// changes in place, so a frame holds the same entries from one write to the
// next. Frames of about a megabyte compress nearly as well as one.
constexpr std::size_t entradasPorTrama = 1024;
// Sorted transcripts and sessions are cut into frames where their key's hash
// says, so that one added or removed moves no other frame's boundaries.
constexpr std::uint64_t corteDeTranscripts = 255;
constexpr std::uint64_t corteDeSesiones = 255;

// A thread more for every this many bytes before compression: starting one
// (and its allocator's arena) costs more than a smaller part takes.
constexpr std::uint64_t megabyteDeHilo = 512 * 1024;

// One thread per 512 KiB, between 1 and what the machine offers: 3 MiB asks for 6 threads, 400 KiB
// divides to 0 and is raised to 1. The clamp needs hilosDisponibles() to be at least 1.
unsigned hilosPara(std::uint64_t crudos) {
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(crudos / megabyteDeHilo, 1, detalle::hilosDisponibles()));
}

// Appends to a string it does not own. Callers also append to that string directly between calls,
// which keeps the order because nothing is buffered here.
class Escritor {
public:
    explicit Escritor(std::string& s) : s_(s) {}

    // Seven bits per byte, lowest first, the high bit set on all but the last: 300 becomes 0xAC
    // 0x02. Small numbers take one byte, a full 64-bit one takes ten.
    void natural(std::uint64_t v) {
        while (v >= 0x80) {
            s_ += static_cast<char>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        s_ += static_cast<char>(v);
    }
    // Interleaves the signs so that small negatives stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
    // Without it, -1 would take ten bytes.
    void entero(std::int64_t v) {
        natural((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    }
    void texto(std::string_view t) {
        natural(t.size());
        s_.append(t);
    }
    void opcional(const std::optional<std::string>& t) {
        natural(t ? 1 : 0);
        if (t) {
            texto(*t);
        }
    }
    void instante(Instante t) { entero(t.time_since_epoch().count()); }
    // Eight bytes, lowest first, for hashes: their values spread over all 64 bits, and natural()
    // would mostly need nine or ten bytes for them.
    void fijo(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            s_ += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }

private:
    std::string& s_;
};

// Reads what Escritor wrote. A failure is remembered in bien_, which nothing sets back, so a run
// of reads can be checked once at its end; until then the values read may be zeros or empty texts
// and must not be relied on. The views it returns point into the caller's bytes and last no longer
// than they do.
class Lector {
public:
    explicit Lector(std::string_view b) : b_(b) {}

    bool bien() const { return bien_; }
    bool alFinal() const { return i_ == b_.size(); }
    std::size_t posicion() const { return i_; }
    std::string_view entre(std::size_t desde, std::size_t hasta) const {
        return b_.substr(desde, hasta - desde);
    }

    std::uint64_t natural() {
        std::uint64_t v = 0;
        // The shift reaches 63 at the tenth byte; if that one still asks for another, the number
        // is refused.
        for (int desplazamiento = 0; desplazamiento < 64; desplazamiento += 7) {
            if (i_ >= b_.size()) {
                bien_ = false;
                return 0;
            }
            const auto c = static_cast<unsigned char>(b_[i_++]);
            v |= static_cast<std::uint64_t>(c & 0x7F) << desplazamiento;
            if ((c & 0x80) == 0) {
                return v;
            }
        }
        bien_ = false;
        return 0;
    }
    std::int64_t entero() {
        const std::uint64_t z = natural();
        // Undoes the interleaving: for 3, z >> 1 is 1 and the mask is all ones, which gives -2;
        // for 2 the mask is 0, which gives 1.
        return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
    }
    // 0 or 1, anything else refused.
    bool bandera() {
        const std::uint64_t v = natural();
        if (v > 1) {
            bien_ = false;
        }
        return v == 1;
    }
    // A count of items of at least `minimo` bytes each: never more than the bytes left allow.
    std::size_t cuenta(std::size_t minimo = 1) {
        const std::uint64_t n = natural();
        // Bounding the count by the bytes left keeps a damaged one from making the callers reserve
        // huge lists: with 100 bytes left and a minimum of 10, a count of 11 is refused.
        if (n > (b_.size() - i_) / std::max<std::size_t>(minimo, 1)) {
            bien_ = false;
            return 0;
        }
        return static_cast<std::size_t>(n);
    }
    std::string_view vista(std::uint64_t n) {
        // Compared with what is left rather than by adding to i_, which a huge n would overflow. A
        // refused read does not move the position.
        if (!bien_ || n > b_.size() - i_) {
            bien_ = false;
            return {};
        }
        const std::string_view v = b_.substr(i_, static_cast<std::size_t>(n));
        i_ += static_cast<std::size_t>(n);
        return v;
    }
    std::string texto() { return std::string(vista(natural())); }
    std::optional<std::string> opcional() {
        if (!bandera() || !bien_) {
            return std::nullopt;
        }
        return texto();
    }
    Instante instante() { return Instante(Instante::duration(entero())); }
    std::uint64_t fijo() {
        // With fewer than 8 bytes left the view is empty, the loop does nothing and the result is
        // 0 with bien_ false.
        const std::string_view v = vista(8);
        std::uint64_t r = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            r |= static_cast<std::uint64_t>(static_cast<unsigned char>(v[i])) << (8 * i);
        }
        return r;
    }

private:
    std::string_view b_;
    std::size_t i_ = 0;
    bool bien_ = true;
};

void escribirNumero(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// `s` must hold at least `bytes` characters: nothing is checked here, and decodificar compares the
// file's size with the header's before calling it.
std::uint64_t leerNumero(std::string_view s, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    }
    return v;
}

// The zstd contexts of one parallel run, one slot per thread number, made on first use and freed
// together at the end. There is no lock: this relies on two threads never sharing a number. A slot
// stays null when zstd could not allocate it, and callers then use the functions that need no
// context.
struct Contextos {
    explicit Contextos(unsigned n) : c(n, nullptr), d(n, nullptr) {}
    ~Contextos() {
        for (ZSTD_CCtx* x : c) {
            ZSTD_freeCCtx(x);
        }
        for (ZSTD_DCtx* x : d) {
            ZSTD_freeDCtx(x);
        }
    }
    Contextos(const Contextos&) = delete;
    Contextos& operator=(const Contextos&) = delete;
    ZSTD_CCtx* compresor(unsigned hilo) {
        if (c[hilo] == nullptr) {
            c[hilo] = ZSTD_createCCtx();
        }
        return c[hilo];
    }
    ZSTD_DCtx* descompresor(unsigned hilo) {
        if (d[hilo] == nullptr) {
            d[hilo] = ZSTD_createDCtx();
        }
        return d[hilo];
    }
    std::vector<ZSTD_CCtx*> c;
    std::vector<ZSTD_DCtx*> d;
};

// Frames that an earlier file holds, verified, by the hash of their bytes.
class TramasConocidas {
public:
    void anadir(const std::shared_ptr<const Seccion>& s, bool verificada) {
        if (!s || !verificada) {
            return;
        }
        // The section is held here because porHash_ and the views given by buscar point into it.
        // When two frames have the same hash, the one added first stays.
        secciones_.push_back(s);
        for (const Trama& t : s->tramas) {
            porHash_.emplace(t.hash, std::pair{s.get(), t});
        }
    }
    // The compressed bytes of a frame whose bytes are `crudos`, if known.
    std::optional<std::string_view> buscar(std::uint64_t hash, std::size_t crudo) const {
        // Size and hash together identify a frame; an equal hash with another size counts as
        // unknown, and the frame is compressed anew.
        const auto it = porHash_.find(hash);
        if (it == porHash_.end() || it->second.second.crudo != crudo) {
            return std::nullopt;
        }
        const Trama& t = it->second.second;
        return std::string_view(it->second.first->bytes).substr(t.desde, t.largo);
    }

private:
    std::vector<std::shared_ptr<const Seccion>> secciones_;
    std::unordered_map<std::uint64_t, std::pair<const Seccion*, Trama>> porHash_;
};

// A section of `n` frames, frame k's bytes written by escribir(k, bytes); on
// every thread. A frame a known file holds is copied, not compressed.
template <typename Escribir>
std::shared_ptr<const Seccion> codificarSeccion(std::size_t n, std::uint64_t estimados, int nivel,
                                                const TramasConocidas& conocidas,
                                                Escribir&& escribir) {
    // `copiados` is what goes into the section: a view either of `propios` or of a known section's
    // bytes, so `conocidas` must outlive the assembly below.
    struct Hecha {
        Trama t;
        std::string propios; // compressed here
        std::string_view copiados;
    };
    // Given its full size before the threads start and not resized after: each task writes the
    // element of its own k without a lock, and a view into `propios` would break if the element
    // moved.
    std::vector<Hecha> hechas(n);
    // `estimados`: about how many bytes the frames hold before compression.
    const unsigned hilos = hilosPara(estimados);
    Contextos contextos(hilos);
    detalle::enParalelo(n, hilos, [&](std::size_t k, unsigned hilo) {
        // Per frame, not per thread: nothing stays allocated after a write.
        std::string crudos;
        escribir(k, crudos);
        Hecha& h = hechas[k];
        // Size and hash are of the bytes before compression, so whether a frame is recognised in a
        // later write does not depend on how it was compressed.
        h.t.crudo = crudos.size();
        h.t.hash = hashDe(crudos);
        if (auto c = conocidas.buscar(h.t.hash, crudos.size())) {
            h.copiados = *c;
            return;
        }
        ZSTD_CCtx* cctx = contextos.compresor(hilo);
        h.propios.resize(ZSTD_compressBound(crudos.size()));
        const std::size_t r = cctx == nullptr
                                  ? ZSTD_compress(h.propios.data(), h.propios.size(), crudos.data(),
                                                  crudos.size(), nivel)
                                  : ZSTD_compressCCtx(cctx, h.propios.data(), h.propios.size(),
                                                      crudos.data(), crudos.size(), nivel);
        // Compressing into a buffer of the bound cannot fail but for memory:
        // the frame is then kept as is, which decoding refuses.
        h.propios.resize(ZSTD_isError(r) ? 0 : r);
        h.copiados = h.propios;
    });
    auto s = std::make_shared<Seccion>();
    s->verificada = true;
    // Only a reservation. 16 bytes cover the frame count, and 24 cover one frame's header: 8 for
    // the hash and at most 5 for each size of a frame below 2 GiB.
    std::size_t total = 16;
    for (const Hecha& h : hechas) {
        total += 24 + h.copiados.size();
    }
    s->bytes.reserve(total);
    Escritor w(s->bytes);
    w.natural(n);
    // The frames are joined on one thread in the order of k, whatever order they were finished in,
    // so the same input gives the same layout.
    for (Hecha& h : hechas) {
        w.natural(h.t.crudo);
        w.fijo(h.t.hash);
        w.natural(h.copiados.size());
        // Taken after the frame's header was written, so that it points at the compressed bytes.
        // It counts from the section's start, as leerSeccion counts it too, which keeps it valid
        // wherever the section is placed.
        h.t.desde = s->bytes.size();
        h.t.largo = h.copiados.size();
        s->bytes.append(h.copiados);
        s->tramas.push_back(h.t);
    }
    return s;
}

// The section at the reader's place, its frames not yet decompressed.
std::shared_ptr<Seccion> leerSeccion(Lector& r) {
    // Null when anything does not fit. There is no section length in the file: walking the frame
    // headers is what finds the end, and it leaves the reader at whatever follows.
    auto s = std::make_shared<Seccion>();
    const std::size_t inicio = r.posicion();
    // A frame takes at least 10 bytes: one for each of its two sizes and 8 for its hash.
    const std::size_t n = r.cuenta(10);
    s->tramas.reserve(n);
    for (std::size_t k = 0; k < n && r.bien(); ++k) {
        Trama t;
        t.crudo = r.natural();
        t.hash = r.fijo();
        t.largo = static_cast<std::size_t>(r.natural());
        t.desde = r.posicion() - inicio;
        const std::string_view c = r.vista(t.largo);
        // decodificarSeccion allocates `crudo` bytes on trust, so the claim is limited here and
        // must agree with the size zstd's own frame header states. An unknown or unreadable size
        // comes back from zstd as a value far above maximoDeTrama, so it cannot match.
        if (!r.bien() || t.crudo > maximoDeTrama ||
            ZSTD_getFrameContentSize(c.data(), c.size()) != t.crudo) {
            return nullptr;
        }
        s->tramas.push_back(t);
    }
    if (!r.bien()) {
        return nullptr;
    }
    // Copied out, so the section outlives the buffer the file was read into. enElCuerpo is what
    // lets tramasDe turn offsets in the section into offsets in the file.
    s->bytes = std::string(r.entre(inicio, r.posicion()));
    s->enElCuerpo = inicio;
    return s;
}

// Every frame of the section decompressed, checked against its hash and
// handed to decodificar(k, bytes), on every thread; false if any fails.
template <typename Decodificar>
bool decodificarSeccion(const Seccion& s, Decodificar&& decodificar) {
    std::uint64_t crudos = 0;
    for (const Trama& t : s.tramas) {
        crudos += t.crudo;
    }
    const unsigned hilos = hilosPara(crudos);
    Contextos contextos(hilos);
    std::atomic<bool> bien{true};
    detalle::enParalelo(s.tramas.size(), hilos, [&](std::size_t k, unsigned hilo) {
        // Once a frame has failed the section is lost, so the remaining ones are skipped. Relaxed
        // order is enough for a shortcut; the verdict is read after enParalelo returns.
        if (!bien.load(std::memory_order_relaxed)) {
            return;
        }
        const Trama& t = s.tramas[k];
        const std::string_view c = std::string_view(s.bytes).substr(t.desde, t.largo);
        std::string crudos;
        bool hecho = false;
        // Covers the decoding callback's allocations too: running out of memory makes the section
        // fail like a damaged one.
        try {
            std::size_t r = 0;
            // Every byte is written by the decompression: none set before.
            crudos.resize_and_overwrite(
                static_cast<std::size_t>(t.crudo), [&](char* p, std::size_t n) {
                    ZSTD_DCtx* dctx = contextos.descompresor(hilo);
                    r = dctx == nullptr ? ZSTD_decompress(p, n, c.data(), c.size())
                                        : ZSTD_decompressDCtx(dctx, p, n, c.data(), c.size());
                    return ZSTD_isError(r) ? 0 : r;
                });
            // The order matters: decodificar sees the bytes only once their length and hash are
            // right. They die with this task, so it has to copy what it keeps.
            hecho = !ZSTD_isError(r) && r == t.crudo && hashDe(crudos) == t.hash &&
                    decodificar(k, std::string_view(crudos));
        } catch (const std::bad_alloc&) {
            hecho = false;
        }
        // Tasks write nothing but false, so a later success cannot hide an earlier failure.
        if (!hecho) {
            bien = false;
        }
    });
    return bien.load();
}

// --- The transcripts: sorted by project directory and sessionId.

struct ClaveDeTranscript {
    std::string_view slug;
    std::string_view id;
    std::string_view clave;
    const EstadoDeTranscript* t;
};

// The result views the map's keys and points at its values, so the map must stay unchanged while
// it is used.
std::vector<ClaveDeTranscript> ordenados(const EstadoDelIndice::Transcripts& ts) {
    std::vector<ClaveDeTranscript> v;
    v.reserve(ts.size());
    for (const auto& [clave, t] : ts) {
        const std::string_view c = clave;
        // Split at the last '/': "proj/abc" gives "proj" and "abc".
        const auto barra = c.rfind('/');
        v.push_back({c.substr(0, barra), c.substr(barra + 1), c, &t});
    }
    // By slug and then id, not by whole key: '-' sorts before '/', so as keys "a-b/c" comes before
    // "a/z", while the slug "a" comes before "a-b". decodificarCuerpo refuses a file in any other
    // order.
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        return a.slug != b.slug ? a.slug < b.slug : a.id < b.id;
    });
    return v;
}

// Where each frame of sorted items starts: after each item whose key's hash
// has the bits of `corte` all zero.
template <typename Clave>
std::vector<std::size_t> cortes(std::size_t n, std::uint64_t corte, Clave&& clave) {
    std::vector<std::size_t> inicios;
    for (std::size_t i = 0; i < n; ++i) {
        // With `corte` 255, about one key in 256 ends a frame. If among five keys only the third
        // has a hash ending in eight zero bits, the result is 0, 3, 5: frames of three and two
        // items. The closing n makes [k, k + 1) the bounds of frame k, and with no items the list
        // is just 0, which means no frames.
        if (i == 0 || (hashDe(clave(i - 1)) & corte) == 0) {
            inicios.push_back(i);
        }
    }
    inicios.push_back(n);
    return inicios;
}

void escribirTranscripts(const std::vector<ClaveDeTranscript>& v, std::size_t desde,
                         std::size_t hasta, std::string& s) {
    Escritor w(s);
    w.natural(hasta - desde);
    std::string_view slug;
    for (std::size_t i = desde; i < hasta; ++i) {
        const ClaveDeTranscript& c = v[i];
        // A project's directory is named once for its transcripts in a row.
        const bool otro = i == desde || c.slug != slug;
        w.natural(otro ? 1 : 0);
        if (otro) {
            w.texto(c.slug);
            slug = c.slug;
        }
        // `leido` is not written; leerTranscripts sets it. A field added here needs its read at
        // the same place there and a new versionDelFormato.
        const EstadoDeTranscript& t = *c.t;
        w.texto(c.id);
        w.natural(t.dispositivo);
        w.natural(t.inodo);
        w.entero(t.tamanoBytes);
        w.instante(t.mtime);
        w.opcional(t.cabecera.aiTitle);
        w.opcional(t.cabecera.cwd);
        w.entero(t.lectura.hasta);
        w.opcional(t.lectura.customTitle);
        w.natural(t.dudoso ? 1 : 0);
    }
}

// A transcript as read, under its key in the state (EstadoDelIndice::clave),
// made on the thread that decodes its frame.
struct TranscriptLeido {
    std::string clave;
    std::size_t largoDelSlug = 0; // the slug is the key's start, up to its '/'
    EstadoDeTranscript estado;

    // Views into `clave`, gone stale once the key is moved into the map. The stored length splits
    // the key where it was joined, without searching for the '/'.
    std::pair<std::string_view, std::string_view> slugEId() const {
        const std::string_view c = clave;
        return {c.substr(0, largoDelSlug), c.substr(largoDelSlug + 1)};
    }
};
using Leidos = std::vector<TranscriptLeido>;

bool leerTranscripts(std::string_view crudos, Leidos& leidos) {
    Lector r(crudos);
    // The count starts the frame and is bounded by its size before anything is reserved.
    const std::size_t n = r.cuenta(12);
    leidos.reserve(n);
    std::string slug;
    for (std::size_t i = 0; i < n && r.bien(); ++i) {
        const bool otro = r.bandera();
        if (otro) {
            slug = r.texto();
        } else if (i == 0) {
            // The first one has no earlier directory to repeat.
            return false;
        }
        const std::string_view id = r.vista(r.natural());
        EstadoDeTranscript t;
        t.dispositivo = r.natural();
        t.inodo = r.natural();
        t.tamanoBytes = r.entero();
        t.mtime = r.instante();
        t.cabecera.aiTitle = r.opcional();
        t.cabecera.cwd = r.opcional();
        t.lectura.hasta = r.entero();
        t.lectura.customTitle = r.opcional();
        t.dudoso = r.bandera();
        t.leido = true;
        // `hasta` is how far the transcript was read, so it lies between 0 and the size. No slug
        // may hold a '/': otherwise "a/b" with id "c" and "a" with id "b/c" would share one key.
        if (t.lectura.hasta < 0 || t.lectura.hasta > t.tamanoBytes ||
            slug.find('/') != std::string::npos) {
            return false;
        }
        TranscriptLeido& l = leidos.emplace_back();
        l.clave.reserve(slug.size() + 1 + id.size());
        l.clave += slug;
        l.clave += '/';
        l.clave += id;
        l.largoDelSlug = slug.size();
        l.estado = std::move(t);
    }
    // Bytes left over are refused like missing ones: they mean writer and reader disagree about
    // the layout.
    return r.bien() && r.alFinal();
}

// A frame's items in columns (their numbers, then each kind of text end to
// end), each column after its length: like with like compresses better.
template <std::size_t N>
struct Columnas {
    std::string c[N];
    void unir(std::string& s) const {
        Escritor w(s);
        for (const std::string& x : c) {
            w.texto(x);
        }
    }
};

template <std::size_t N>
struct ColumnasLeidas {
    // Exactly N columns and nothing after them. The views point into `crudos`, so they last as
    // long as the frame's decompressed bytes.
    explicit ColumnasLeidas(std::string_view crudos) {
        Lector r(crudos);
        for (std::size_t i = 0; i < N; ++i) {
            vistas[i] = r.vista(r.natural());
        }
        bien = r.bien() && r.alFinal();
    }
    std::string_view vistas[N];
    bool bien = false;
};

// --- The fold's entries, in their order.

void escribirEntradas(const std::vector<HistoryEntry>& es, std::size_t desde, std::size_t hasta,
                      std::string& s) {
    // Column 0 holds all the numbers, text lengths among them; 1 to 4 hold the ids, directories,
    // first prompts and last prompts without separators.
    Columnas<5> c;
    Escritor numeros(c.c[0]);
    numeros.natural(hasta - desde);
    for (std::size_t i = desde; i < hasta; ++i) {
        const HistoryEntry& x = es[i];
        numeros.natural(x.sessionId.size());
        c.c[1] += x.sessionId;
        numeros.natural(x.cwd.size());
        c.c[2] += x.cwd;
        numeros.natural(x.primerPrompt.size());
        c.c[3] += x.primerPrompt;
        // Most sessions' first prompt is also their last: said in one byte.
        const bool mismo = x.ultimoPrompt == x.primerPrompt;
        // 0 means the same as the first prompt; otherwise the length plus one, so a last prompt of
        // 4 bytes is written as 5, and an empty one that differs from the first as 1.
        numeros.natural(mismo ? 0 : x.ultimoPrompt.size() + 1);
        if (!mismo) {
            c.c[4] += x.ultimoPrompt;
        }
        numeros.entero(x.conteo);
        numeros.instante(x.primerTimestamp);
        // A difference, wrapping as unsigned numbers do: any two times come back.
        numeros.natural(static_cast<std::uint64_t>(x.ultimoTimestamp.time_since_epoch().count()) -
                        static_cast<std::uint64_t>(x.primerTimestamp.time_since_epoch().count()));
    }
    c.unir(s);
}

bool leerEntradas(std::string_view crudos, std::vector<HistoryEntry>& es) {
    ColumnasLeidas<5> c(crudos);
    if (!c.bien) {
        return false;
    }
    // The five readers advance together: the lengths from `numeros` say how much to take from each
    // text column.
    Lector numeros(c.vistas[0]);
    Lector ids(c.vistas[1]);
    Lector cwds(c.vistas[2]);
    Lector primeros(c.vistas[3]);
    Lector ultimos(c.vistas[4]);
    // Seven numbers per entry, each of at least one byte.
    const std::size_t n = numeros.cuenta(7);
    es.reserve(n);
    for (std::size_t i = 0; i < n && numeros.bien(); ++i) {
        HistoryEntry x;
        x.sessionId = ids.vista(numeros.natural());
        x.cwd = cwds.vista(numeros.natural());
        x.primerPrompt = primeros.vista(numeros.natural());
        const std::uint64_t ultimo = numeros.natural();
        x.ultimoPrompt = ultimo == 0 ? x.primerPrompt : std::string(ultimos.vista(ultimo - 1));
        x.conteo = numeros.entero();
        x.primerTimestamp = numeros.instante();
        // The mirror of the unsigned subtraction: a first time of -5 and a last one of 3 were
        // written as a difference of 8, and -5 plus 8 wraps back to 3.
        const std::uint64_t t =
            static_cast<std::uint64_t>(x.primerTimestamp.time_since_epoch().count()) +
            numeros.natural();
        x.ultimoTimestamp = Instante(Instante::duration(static_cast<std::int64_t>(t)));
        es.push_back(std::move(x));
    }
    // The loop watches `numeros` alone, so a text column that ran short shows up here. Each one
    // must also be used up, or lengths and texts did not belong together.
    return numeros.bien() && numeros.alFinal() && ids.bien() && ids.alFinal() && cwds.bien() &&
           cwds.alFinal() && primeros.bien() && primeros.alFinal() && ultimos.bien() &&
           ultimos.alFinal();
}

// --- The prompts: sessions by id, so that the same prompts give the same
// bytes; times and offsets as differences from the one before, most of them
// a byte or two.

using Sesion = std::pair<std::string_view, const PromptsGuardadosDeSesion*>;

// The distinct words of a frame's sessions, each numbered by when it was
// first met: sessions share most of their words, which are then written once.
class Vocabulario {
public:
    // An open-addressing table whose slots hold indexes into vistas_. Its size stays a power of
    // two, so a mask can replace the remainder. The words are views, so the sessions' texts must
    // outlive it.
    Vocabulario() : tabla_(1024, vacia) {}

    // Returns the word's number, appending the word to `palabras` the first time it is met. Since
    // numbers follow the order of appending, the column itself is the dictionary: leerSesiones
    // recovers each number from the word's place in it.
    std::uint32_t numero(std::string_view w, std::string& palabras) {
        std::size_t mascara = tabla_.size() - 1;
        for (std::size_t i = hashCorto(w) & mascara;; i = (i + 1) & mascara) {
            const std::uint32_t k = tabla_[i];
            if (k == vacia) {
                const auto n = static_cast<std::uint32_t>(vistas_.size());
                vistas_.push_back(w);
                palabras.append(w);
                palabras += '\n';
                tabla_[i] = n;
                // Kept at most half full, so probing soon reaches an empty slot and the loop ends:
                // the 513th word doubles the first 1024 slots. It is done after the slot was
                // written, and crecer places that word again.
                if (vistas_.size() * 2 > tabla_.size()) {
                    crecer();
                }
                return n;
            }
            if (vistas_[k] == w) {
                return k;
            }
        }
    }

private:
    static constexpr std::uint32_t vacia = 0xFFFFFFFF;
    // FNV-1a, with high bits folded into the low ones the mask keeps. It decides slots in memory
    // and not the numbers written, so changing it leaves the file's bytes as they were.
    static std::size_t hashCorto(std::string_view w) {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (const char c : w) {
            h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        }
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    void crecer() {
        std::vector<std::uint32_t> t(tabla_.size() * 2, vacia);
        const std::size_t mascara = t.size() - 1;
        // The words are known to be distinct, so placing them needs no comparison, just the next
        // empty slot. Their numbers do not change.
        for (std::uint32_t k = 0; k < vistas_.size(); ++k) {
            std::size_t i = hashCorto(vistas_[k]) & mascara;
            while (t[i] != vacia) {
                i = (i + 1) & mascara;
            }
            t[i] = k;
        }
        tabla_ = std::move(t);
    }
    std::vector<std::uint32_t> tabla_;
    std::vector<std::string_view> vistas_;
};

void escribirSesiones(const std::vector<Sesion>& v, std::size_t desde, std::size_t hasta,
                      std::string& s) {
    // Numbers, ids, prompts' times and lines, the frame's words, each
    // session's words by number, their latest uses.
    Columnas<6> c;
    Escritor numeros(c.c[0]);
    Escritor prompts(c.c[2]);
    Escritor suyas(c.c[4]);
    Escritor usos(c.c[5]);
    // One vocabulary per frame, so that a frame can be decoded alone and copied whole when its
    // sessions have not changed.
    Vocabulario vocabulario;
    numeros.natural(hasta - desde);
    for (std::size_t k = desde; k < hasta; ++k) {
        const auto& [id, p] = v[k];
        numeros.natural(id.size());
        c.c[1] += id;
        numeros.natural(p->tiempos.size());
        // Differences restart with each session: times 1000, 1003, 1010 are written as 1000, 3, 7,
        // and the offsets in `lineas` likewise, taken in step with the times.
        std::int64_t t = 0;
        std::int64_t linea = 0;
        auto l = p->plegados.lineas.begin();
        for (const std::int64_t ti : p->tiempos) {
            prompts.entero(static_cast<std::int64_t>(static_cast<std::uint64_t>(ti) -
                                                     static_cast<std::uint64_t>(t)));
            prompts.entero(static_cast<std::int64_t>(*l) - linea);
            t = ti;
            linea = static_cast<std::int64_t>(*l);
            ++l;
        }
        // The words' count, taken from ultimoUso: `palabras` must hold exactly one word per
        // element, in the same order, or the two columns written below would fall out of step for
        // the sessions that follow.
        numeros.natural(p->plegados.ultimoUso.size());
        const std::string_view palabras = p->plegados.palabras;
        for (std::size_t i = 0; i < palabras.size();) {
            // A last word without its newline ends at the end of the text.
            const std::size_t fin = std::min(palabras.find('\n', i), palabras.size());
            suyas.natural(vocabulario.numero(palabras.substr(i, fin - i), c.c[3]));
            i = fin + 1;
        }
        for (const std::uint32_t u : p->plegados.ultimoUso) {
            usos.natural(u);
        }
    }
    c.unir(s);
}

using SesionesLeidas =
    std::vector<std::pair<std::string, std::shared_ptr<const PromptsGuardadosDeSesion>>>;

// Refuses prompts that would index past their own lists.
bool leerSesiones(std::string_view crudos, SesionesLeidas& leidas) {
    ColumnasLeidas<6> c(crudos);
    if (!c.bien) {
        return false;
    }
    std::vector<std::string_view> vocabulario;
    for (std::string_view w = c.vistas[3]; !w.empty();) {
        const std::size_t fin = w.find('\n');
        // numero() ends each word with a newline, so a column without a final one was cut short.
        if (fin == std::string_view::npos) {
            return false;
        }
        // Kept with its newline, so that a session's text is rebuilt by plain appending.
        vocabulario.push_back(w.substr(0, fin + 1));
        w.remove_prefix(fin + 1);
    }
    Lector numeros(c.vistas[0]);
    Lector ids(c.vistas[1]);
    Lector prompts(c.vistas[2]);
    Lector suyas(c.vistas[4]);
    Lector usos(c.vistas[5]);
    // Three numbers per session: its id's length, its prompts and its words.
    const std::size_t sesiones = numeros.cuenta(3);
    leidas.reserve(sesiones);
    // One session's numbers as read, before they are kept compact.
    std::vector<std::int64_t> tiempos;
    std::vector<std::uint64_t> lineas;
    std::vector<std::uint32_t> palabras;
    std::vector<std::uint32_t> ultimos;
    for (std::size_t s = 0; s < sesiones && numeros.bien(); ++s) {
        std::string id(ids.vista(numeros.natural()));
        auto p = std::make_shared<PromptsGuardadosDeSesion>();
        const std::uint64_t n = numeros.natural();
        // A prompt takes at least two bytes of its column, one for its time and one for its line,
        // so a larger count cannot be true.
        if (n > c.vistas[2].size() / 2) {
            return false;
        }
        tiempos.clear();
        lineas.clear();
        std::int64_t t = 0;
        std::int64_t linea = 0;
        for (std::size_t i = 0; i < n && prompts.bien(); ++i) {
            // The first difference is from 0. Times may repeat but not go back, offsets may not be
            // negative, and a sum that overflows is refused. The time has to be read before the
            // line, and || guarantees that order.
            if (__builtin_add_overflow(t, prompts.entero(), &t) || (i > 0 && t < tiempos.back()) ||
                __builtin_add_overflow(linea, prompts.entero(), &linea) || linea < 0) {
                return false;
            }
            tiempos.push_back(t);
            lineas.push_back(static_cast<std::uint64_t>(linea));
        }
        const std::uint64_t cuantas = numeros.natural();
        if (cuantas > c.vistas[4].size() || cuantas > c.vistas[5].size()) {
            return false;
        }
        palabras.clear();
        ultimos.clear();
        for (std::size_t k = 0; k < cuantas && suyas.bien() && usos.bien(); ++k) {
            const std::uint64_t w = suyas.natural();
            const std::uint64_t u = usos.natural();
            // `w` indexes the frame's vocabulary and `u` this session's prompts, so both must lie
            // within their lists. A session without prompts can therefore have no words.
            if (w >= vocabulario.size() || u >= n) {
                return false;
            }
            palabras.push_back(static_cast<std::uint32_t>(w));
            ultimos.push_back(static_cast<std::uint32_t>(u));
        }
        // Checked per session, before anything is built from numbers that may be the zeros of a
        // failed read.
        if (!ids.bien() || !prompts.bien() || !suyas.bien() || !usos.bien()) {
            return false;
        }
        // Kept as long as the application runs: each list exactly its size.
        std::size_t bytes = 0;
        // The words' lengths are summed first so that the text is reserved once at its final size.
        for (const std::uint32_t w : palabras) {
            bytes += vocabulario[w].size();
        }
        p->plegados.palabras.reserve(bytes);
        for (const std::uint32_t w : palabras) {
            p->plegados.palabras.append(vocabulario[w]);
        }
        p->tiempos = tiempos;
        p->plegados.lineas = lineas;
        p->plegados.ultimoUso = ultimos;
        leidas.emplace_back(std::move(id), std::move(p));
    }
    // Failures in the other columns were caught at the end of each session; what is left to prove
    // is that none has bytes to spare.
    return numeros.bien() && numeros.alFinal() && ids.alFinal() && prompts.alFinal() &&
           suyas.alFinal() && usos.alFinal();
}

std::shared_ptr<const PromptsGuardados> decodificarPrompts(const Seccion& s, bool reglaTurca) {
    // One list per frame, filled by whichever thread decodes it and joined in frame order
    // afterwards, so no lock is needed and the file's order survives.
    std::vector<SesionesLeidas> porTrama(s.tramas.size());
    if (!decodificarSeccion(s, [&](std::size_t k, std::string_view crudos) {
            return leerSesiones(crudos, porTrama[k]);
        })) {
        return nullptr;
    }
    auto g = std::make_shared<PromptsGuardados>();
    g->reglaTurca = reglaTurca;
    std::size_t n = 0;
    for (const auto& t : porTrama) {
        n += t.size();
    }
    g->porSesion.reserve(n);
    const std::string* anterior = nullptr;
    for (auto& t : porTrama) {
        for (auto& [id, p] : t) {
            // In order, each once.
            if (anterior != nullptr && !(*anterior < id)) {
                return nullptr;
            }
            // The id was moved into the map, so the next comparison uses the key stored there.
            anterior = &g->porSesion.emplace(std::move(id), std::move(p)).first->first;
        }
    }
    return g;
}

std::shared_ptr<const Seccion> codificarPrompts(const PromptsGuardados& g,
                                                const TramasConocidas& conocidas) {
    std::vector<Sesion> v;
    v.reserve(g.porSesion.size());
    for (const auto& [id, p] : g.porSesion) {
        v.emplace_back(id, p.get());
    }
    // Ids are the map's keys and so distinct: the pointer in the pair never decides the order,
    // which would otherwise vary from run to run.
    std::sort(v.begin(), v.end());
    const auto inicios =
        cortes(v.size(), corteDeSesiones, [&](std::size_t i) { return v[i].first; });
    // A rough size before compression, used for nothing but choosing the number of threads.
    std::uint64_t estimados = 0;
    for (const auto& [id, p] : v) {
        estimados += id.size() + p->plegados.palabras.size() / 4 + p->tiempos.size() * 6;
    }
    return codificarSeccion(
        inicios.size() - 1, estimados, nivelDePalabras, conocidas,
        [&](std::size_t k, std::string& s) { escribirSesiones(v, inicios[k], inicios[k + 1], s); });
}

template <typename T>
bool mismoObjeto(const std::weak_ptr<const T>& w, const std::shared_ptr<const T>& p) {
    // Compares owners rather than addresses: a new object may be given the address of one already
    // freed, and its stale encoding would then pass for the new one's. A null `p` matches nothing.
    return p && !w.owner_before(p) && !p.owner_before(w) && !w.expired();
}

void codificarCuerpo(const EstadoDelIndice& e, const EstadoDelIndice* anterior, std::string& s,
                     Codificacion& c) {
    // Two sources to copy from: the state's own encoding, then that of the state it replaces. A
    // section whose object is the same is taken whole; failing that, its frames are built again
    // and looked up one by one in `conocidas`.
    const Codificacion* antes = e.codificacion.get();
    const Codificacion* previa = anterior != nullptr ? anterior->codificacion.get() : nullptr;
    TramasConocidas conocidas;
    for (const Codificacion* x : {antes, previa}) {
        if (x != nullptr) {
            conocidas.anadir(x->deTranscripts, x->deTranscripts && x->deTranscripts->verificada);
            conocidas.anadir(x->delPlegado, x->delPlegado && x->delPlegado->verificada);
        }
    }
    Escritor w(s);
    w.texto(e.history);
    w.texto(e.transcripciones);
    // Recorded along with the section, so that the next write can recognise the object with
    // mismoObjeto.
    c.transcripts = e.transcripts;
    for (const Codificacion* x : {antes, previa}) {
        if (x != nullptr && !c.deTranscripts && mismoObjeto(x->transcripts, e.transcripts)) {
            c.deTranscripts = x->deTranscripts;
        }
    }
    if (!c.deTranscripts) {
        const auto v = ordenados(*e.transcripts);
        const auto inicios =
            cortes(v.size(), corteDeTranscripts, [&](std::size_t i) { return v[i].clave; });
        c.deTranscripts =
            codificarSeccion(inicios.size() - 1, v.size() * 120, nivelDeTextos, conocidas,
                             [&](std::size_t k, std::string& b) {
                                 escribirTranscripts(v, inicios[k], inicios[k + 1], b);
                             });
    }
    // Appended to the string behind `w`, which goes on from there. No length is written, since
    // leerSeccion finds the end by itself.
    s += c.deTranscripts->bytes;
    // 0 ends the body: without a history there is neither fold nor prompts.
    w.natural(e.historia ? 1 : 0);
    if (!e.historia) {
        return;
    }
    const EstadoDeHistory& h = *e.historia;
    w.natural(h.dispositivo);
    w.natural(h.inodo);
    w.entero(h.tamano);
    w.instante(h.mtime);
    w.natural(h.sello);
    w.natural(h.dudoso ? 1 : 0);
    const PlegadoDeHistory& p = h.plegado;
    w.entero(p.hasta);
    w.entero(p.lineas);
    w.entero(p.ilegibles);
    w.natural(p.ejemplos.size());
    for (const auto& x : p.ejemplos) {
        w.texto(x);
    }
    c.historia = e.historia;
    for (const Codificacion* x : {antes, previa}) {
        if (x != nullptr && !c.delPlegado && mismoObjeto(x->historia, e.historia)) {
            c.delPlegado = x->delPlegado;
        }
    }
    if (!c.delPlegado) {
        // Rounded up: 2500 entries make 3 frames, of 1024, 1024 and 452. No entries make no
        // frames.
        const std::size_t tramas = (p.entradas.size() + entradasPorTrama - 1) / entradasPorTrama;
        std::uint64_t estimados = 0;
        for (const HistoryEntry& x : p.entradas) {
            estimados += 32 + x.sessionId.size() + x.cwd.size() + x.primerPrompt.size() +
                         x.ultimoPrompt.size();
        }
        c.delPlegado = codificarSeccion(
            tramas, estimados, nivelDeTextos, conocidas, [&](std::size_t k, std::string& b) {
                escribirEntradas(p.entradas, k * entradasPorTrama,
                                 std::min(p.entradas.size(), (k + 1) * entradasPorTrama), b);
            });
    }
    s += c.delPlegado->bytes;
    w.natural(h.prompts ? 1 : 0);
    if (!h.prompts) {
        return;
    }
    w.natural(h.prompts.reglaTurca() ? 1 : 0);
    AccesoAPrompts::Datos& d = *AccesoAPrompts::datos(h.prompts);
    std::shared_ptr<const Seccion> seccion;
    {
        // Locked just to take the pointer. guardados() below locks the same mutex, so calling it
        // from inside this block would deadlock.
        std::lock_guard g(d.m);
        seccion = d.seccion;
    }
    if (!seccion) {
        // Folded since the file was read or written: the earlier prompts'
        // frames, when they were decoded, are what most of these encode to.
        TramasConocidas suyas;
        if (anterior != nullptr && anterior->historia && anterior->historia->prompts) {
            AccesoAPrompts::Datos& a = *AccesoAPrompts::datos(anterior->historia->prompts);
            // The earlier prompts may be in use by another thread. `suyas` shares ownership of the
            // section, so the frames stay valid after the lock is released, even if the earlier
            // prompts drop it.
            std::lock_guard g(a.m);
            suyas.anadir(a.seccion,
                         a.seccion && (a.seccion->verificada || (a.decodificado && a.guardados)));
        }
        // Folds or decodes the prompts now if nobody has asked for them yet. A null result is
        // written as a section without frames.
        const auto guardados = h.prompts.guardados();
        seccion = codificarPrompts(guardados ? *guardados : PromptsGuardados{}, suyas);
        std::lock_guard g(d.m);
        // The encoding was made without the lock, so another thread may have stored a section
        // meanwhile; that one is kept.
        if (!d.seccion && conservaCodificaciones()) {
            d.seccion = seccion;
        }
    }
    s += seccion->bytes;
}

bool decodificarCuerpo(std::string_view b, EstadoDelIndice& e,
                       std::shared_ptr<PlegadoPendiente>& pendiente) {
    // Reads in the order codificarCuerpo writes. The transcripts are decoded here; the fold and
    // the prompts are only located, so a state with a history comes out with a null `historia` and
    // the rest in `pendiente`.
    Lector r(b);
    e.history = r.texto();
    e.transcripciones = r.texto();
    auto c = std::make_shared<Codificacion>();
    const auto deTranscripts = leerSeccion(r);
    if (!deTranscripts) {
        return false;
    }
    std::vector<Leidos> leidos(deTranscripts->tramas.size());
    if (!decodificarSeccion(*deTranscripts, [&](std::size_t k, std::string_view crudos) {
            return leerTranscripts(crudos, leidos[k]);
        })) {
        return false;
    }
    // Set once all frames matched their hashes; until then a later write may not copy single
    // frames from it.
    deTranscripts->verificada = true;
    EstadoDelIndice::Transcripts transcripts;
    std::size_t total = 0;
    for (const auto& l : leidos) {
        total += l.size();
    }
    transcripts.reserve(total);
    // In order, each once; checked before any key moves into the map.
    const TranscriptLeido* anterior = nullptr;
    for (const auto& l : leidos) {
        for (const TranscriptLeido& t : l) {
            // Compares slug and id as ordenados sorts them. Strictly ascending, and across frames
            // too, so no key is there twice and the emplace below drops nothing.
            if (anterior != nullptr && !(anterior->slugEId() < t.slugEId())) {
                return false;
            }
            anterior = &t;
        }
    }
    for (auto& l : leidos) {
        for (TranscriptLeido& t : l) {
            transcripts.emplace(std::move(t.clave), std::move(t.estado));
        }
    }
    const auto deTranscriptsFijos = std::shared_ptr<const Seccion>(deTranscripts);
    auto ts = std::make_shared<const EstadoDelIndice::Transcripts>(std::move(transcripts));
    c->transcripts = ts;
    c->deTranscripts = deTranscriptsFijos;
    e.transcripts = std::move(ts);

    if (r.bandera()) {
        EstadoDeHistory h;
        h.dispositivo = r.natural();
        h.inodo = r.natural();
        h.tamano = r.entero();
        h.mtime = r.instante();
        h.sello = r.natural();
        h.dudoso = r.bandera();
        PlegadoDeHistory& p = h.plegado;
        p.hasta = r.entero();
        p.lineas = r.entero();
        p.ilegibles = r.entero();
        const std::size_t ejemplos = r.cuenta();
        for (std::size_t i = 0; i < ejemplos && r.bien(); ++i) {
            p.ejemplos.push_back(r.texto());
        }
        auto delPlegado = leerSeccion(r);
        if (!delPlegado) {
            return false;
        }
        if (r.bandera()) {
            const bool turca = r.bandera();
            auto seccion = leerSeccion(r);
            if (!seccion) {
                return false;
            }
            // Checked when they are decoded, if ever: until then not copied
            // into another file but whole.
            h.prompts = AccesoAPrompts::codificados(turca, std::move(seccion));
        }
        // The fold cannot reach past the size the history had, nor count more unreadable lines
        // than lines. Checked before `h` moves into `pendiente`, which stays null when this fails.
        if (!r.bien() || p.hasta < 0 || h.tamano < p.hasta || p.ilegibles < 0 ||
            p.lineas < p.ilegibles) {
            return false;
        }
        pendiente = std::make_shared<PlegadoPendiente>(
            PlegadoPendiente{std::move(h), std::move(delPlegado), c});
    }
    e.codificacion = std::move(c);
    // Nothing may follow the last part.
    return r.bien() && r.alFinal();
}

} // namespace

// Given null, it stays without data and tests false. Otherwise it has no section yet, so the next
// write encodes these prompts.
PromptsDelEstado::PromptsDelEstado(std::shared_ptr<const PromptsGuardados> guardados) {
    if (guardados) {
        datos_ = std::make_shared<Datos>();
        datos_->reglaTurca = guardados->reglaTurca;
        datos_->decodificado = true;
        datos_->guardados = std::move(guardados);
    }
}

PromptsDelEstado
PromptsDelEstado::diferidos(bool reglaTurca,
                            std::function<std::shared_ptr<const PromptsGuardados>()> plegar) {
    // It tests true at once, although nothing is folded yet: having prompts and having them ready
    // are different things here.
    PromptsDelEstado p;
    p.datos_ = std::make_shared<Datos>();
    p.datos_->reglaTurca = reglaTurca;
    p.datos_->plegar = std::move(plegar);
    return p;
}

std::function<std::shared_ptr<const PromptsGuardados>()> PromptsDelEstado::mientrasVivan() const {
    // Holds the data weakly, so the function given out does not keep the prompts alive. Once they
    // are gone lock() gives null and so does guardados(); while they exist, `p` keeps them for the
    // length of the call.
    return [debil = std::weak_ptr<Datos>(datos_)]() -> std::shared_ptr<const PromptsGuardados> {
        PromptsDelEstado p;
        p.datos_ = debil.lock();
        return p.guardados();
    };
}

bool PromptsDelEstado::reglaTurca() const {
    return datos_ && datos_->reglaTurca;
}

std::shared_ptr<const PromptsGuardados> PromptsDelEstado::guardados() const {
    if (!datos_) {
        return nullptr;
    }
    // Held during the whole decoding or folding, so that threads asking together wait for one
    // result instead of repeating the work. `plegar` must therefore not ask these same prompts for
    // guardados().
    std::lock_guard g(datos_->m);
    if (!datos_->decodificado) {
        // Set before trying: a section that does not decode is not tried again, and later calls
        // return null at once.
        datos_->decodificado = true;
        if (datos_->seccion) {
            datos_->guardados = decodificarPrompts(*datos_->seccion, datos_->reglaTurca);
            // The section is dropped to save memory; a later write then encodes the prompts again.
            if (!conservaCodificaciones()) {
                datos_->seccion.reset();
            }
        } else if (datos_->plegar) {
            datos_->guardados = datos_->plegar();
        }
        datos_->plegar = nullptr; // and with it the prompts as read
    }
    return datos_->guardados;
}

bool PromptsDelEstado::operator==(const PromptsDelEstado& o) const {
    // The same data, or none on both sides, is equal without decoding anything.
    if (datos_ == o.datos_) {
        return true;
    }
    if (!datos_ || !o.datos_) {
        return false;
    }
    // Each call takes and releases its own lock, so two threads comparing the same pair in
    // opposite orders cannot block each other.
    const auto a = guardados();
    const auto b = o.guardados();
    return a && b && *a == *b;
}

std::string codificar(const EstadoDelIndice& estado, const EstadoDelIndice* anterior,
                      std::shared_ptr<const Codificacion>* codificacion) {
    // The header's length and hash are written once the body is there.
    std::string s(magia);
    escribirNumero(s, versionDelFormato, 4);
    // Fills bytes 12 to 27 with zeros to hold the place of the length and the hash.
    s.resize(cabeceraBytes);
    auto c = std::make_shared<Codificacion>();
    codificarCuerpo(estado, anterior, s, *c);
    const std::string_view cuerpo = std::string_view(s).substr(cabeceraBytes);
    std::string numeros;
    // Both numbers are computed before the header is changed, and the 16 bytes replace 16 others,
    // so the body does not move.
    escribirNumero(numeros, cuerpo.size(), 8);
    escribirNumero(numeros, hashDe(cuerpo), 8);
    s.replace(12, 16, numeros);
    if (codificacion != nullptr) {
        *codificacion = std::move(c);
    }
    return s;
}

std::optional<EstadoDelIndice> decodificar(std::string_view bytes,
                                           std::shared_ptr<PlegadoPendiente>* pendiente) {
    // The order matters: the size is checked first, so the reads of the header stay within the
    // bytes. The stated length must match exactly, so a file cut short or with bytes added is
    // refused before hashing.
    if (bytes.size() < cabeceraBytes || bytes.substr(0, magia.size()) != magia ||
        leerNumero(bytes.substr(8), 4) != versionDelFormato ||
        leerNumero(bytes.substr(12), 8) != bytes.size() - cabeceraBytes) {
        return std::nullopt;
    }
    const std::string_view cuerpo = bytes.substr(cabeceraBytes);
    // The hash covers the compressed body, so damage anywhere is caught here even in sections that
    // are decoded later or not at all.
    if (leerNumero(bytes.substr(20), 8) != hashDe(cuerpo)) {
        return std::nullopt;
    }
    EstadoDelIndice e;
    std::shared_ptr<PlegadoPendiente> p;
    if (!decodificarCuerpo(cuerpo, e, p)) {
        return std::nullopt;
    }
    // A caller that takes `pendiente` must run completar before looking at the history; without
    // it, the fold is decoded here and its failure refuses the whole state.
    if (pendiente != nullptr) {
        *pendiente = std::move(p);
    } else if (p && !completar(e, *p)) {
        return std::nullopt;
    }
    return e;
}

std::optional<EstadoDelIndice> decodificar(std::string_view bytes) {
    return decodificar(bytes, nullptr);
}

// Where each frame's compressed bytes lie in the file, as offset and length, the sections in file
// order; empty when the bytes do not decode.
std::vector<std::pair<std::size_t, std::size_t>> tramasDe(std::string_view bytes) {
    std::vector<std::pair<std::size_t, std::size_t>> r;
    std::shared_ptr<PlegadoPendiente> p;
    const auto e = decodificar(bytes, &p);
    if (!e) {
        return r;
    }
    std::vector<const Seccion*> secciones{e->codificacion->deTranscripts.get()};
    if (p) {
        // The fold was left pending and the prompts undecoded, so both sections are still there to
        // be listed.
        secciones.push_back(p->entradas.get());
        if (p->historia.prompts) {
            secciones.push_back(AccesoAPrompts::datos(p->historia.prompts)->seccion.get());
        }
    }
    for (const Seccion* s : secciones) {
        for (const Trama& t : s->tramas) {
            // Three steps: the header's 28 bytes, the section's place in the body, the frame's
            // place in the section.
            r.emplace_back(cabeceraBytes + s->enElCuerpo + t.desde, t.largo);
        }
    }
    return r;
}

// Call it once per pending fold: success moves the history out of `pendiente`. On failure it
// returns before touching `estado`, whose history stays as it was.
bool completar(EstadoDelIndice& estado, PlegadoPendiente& pendiente) {
    Seccion& s = *pendiente.entradas;
    std::vector<std::vector<HistoryEntry>> entradas(s.tramas.size());
    if (!decodificarSeccion(s, [&](std::size_t k, std::string_view crudos) {
            return leerEntradas(crudos, entradas[k]);
        })) {
        return false;
    }
    s.verificada = true;
    std::size_t n = 0;
    for (const auto& x : entradas) {
        n += x.size();
    }
    PlegadoDeHistory& p = pendiente.historia.plegado;
    p.entradas.reserve(n);
    // Joined in frame order, whatever order the threads finished in: the fold's entries keep their
    // places, on which the frames of the next write depend.
    for (auto& x : entradas) {
        std::move(x.begin(), x.end(), std::back_inserter(p.entradas));
    }
    auto historia = std::make_shared<const EstadoDeHistory>(std::move(pendiente.historia));
    // The state's encoding is this same object, so from now on a write that finds the history
    // unchanged copies the fold's section whole.
    pendiente.codificacion->historia = historia;
    pendiente.codificacion->delPlegado = pendiente.entradas;
    estado.historia = std::move(historia);
    return true;
}

} // namespace tessary::cache
