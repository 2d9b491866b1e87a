#include "core/index/TranscriptScanner.hpp"
#include "core/index/TiempoDeArchivo.hpp"

#include "core/index/Aguja.hpp"
#include "core/index/EstadoDeClaude.hpp"
#include "core/index/Paralelo.hpp"
#include "core/index/TituloPropio.hpp"
#include "core/json/Json.hpp"
#include "core/platform/Archivos.hpp"
#include "core/text/Blancos.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace tessary {

namespace {

// "iT" and "cw" are rare pairs in transcripts, where "a...e" and '"' are everywhere.
constexpr detalle::Aguja agujaAITitle{"aiTitle", 1, 2};
constexpr detalle::Aguja agujaCwd{"\"cwd\"", 1, 2};

// A block of transcript bytes. `conRelleno`: the decoder's padding is readable
// after its end. `empiezaPartida`: it starts inside a line, so its first piece
// is a fragment of a longer line.
struct Ventana {
    std::string_view bytes;
    bool conRelleno = false;
    bool empiezaPartida = false;
};

// Whether a piece may hold one JSON object: its last byte but white space is
// '}'. A piece that the window's edge cut inside a line seldom passes, and one
// that fails would cost a full parse to be rejected.
bool puedeSerObjeto(std::string_view pieza) {
    std::size_t n = pieza.size();
    while (n > 0 && (pieza[n - 1] == ' ' || pieza[n - 1] == '\t' || pieza[n - 1] == '\r' ||
                     pieza[n - 1] == '\n')) {
        --n;
    }
    return n > 0 && pieza[n - 1] == '}';
}

// Calls f(pieza), in order, for every piece between line feeds that contains
// `aguja`, until f returns true. The needle is sought across the whole block,
// not line by line: most lines lack it, and are then never looked at one by one.
template <typename F>
void recorrerPiezasCon(const Ventana& v, const detalle::Aguja& aguja, F&& f) {
    const char* inicio = v.bytes.data();
    const char* fin = inicio + v.bytes.size();
    const char* p = inicio; // always the start of a piece
    while (p < fin) {
        const char* hallada = detalle::buscarAguja(p, fin, aguja);
        if (hallada == nullptr) {
            return;
        }
        const char* desde = hallada;
        while (desde > p && desde[-1] != '\n') {
            --desde;
        }
        const auto* lf = static_cast<const char*>(std::memchr(hallada, '\n', fin - hallada));
        const char* hasta = lf ? lf : fin;
        const bool fragmento = desde == inicio && v.empiezaPartida;
        if (!fragmento && f(std::string_view(desde, hasta - desde))) {
            return;
        }
        p = hasta + 1;
    }
}

// `mayor`: the longest piece decoded so far. The last title is sought from
// the end: the first qualifying record met backwards is the last one forwards.
std::optional<std::string> tituloEn(const Ventana& v, json::Decodificador& dec,
                                    std::size_t& mayor) {
    static constexpr std::array<json::Pedido, 2> pedidos{{
        {"type", json::Clase::texto},
        {"aiTitle", json::Clase::texto},
    }};
    const char* inicio = v.bytes.data();
    const char* fin = inicio + v.bytes.size();
    const char* hasta = fin; // no needle ends past this
    for (;;) {
        const char* hallada = detalle::buscarAgujaAtras(inicio, hasta, agujaAITitle);
        if (hallada == nullptr) {
            return std::nullopt;
        }
        const std::string_view pieza = detalle::lineaQueContiene(inicio, fin, hallada);
        const char* desde = pieza.data();
        if (!(desde == inicio && v.empiezaPartida) && puedeSerObjeto(pieza)) {
            mayor = std::max(mayor, pieza.size());
            auto r = dec.leer(pieza, v.conRelleno, pedidos, json::Errores::sinTexto);
            if (r && std::get<std::string_view>((*r)[0]) == "ai-title") {
                return std::string(std::get<std::string_view>((*r)[1]));
            }
        }
        if (desde == inicio) {
            return std::nullopt;
        }
        hasta = desde - 1; // the line feed before this piece
    }
}

std::optional<std::string> cwdEn(const Ventana& v, json::Decodificador& dec, std::size_t& mayor) {
    static constexpr std::array<json::Pedido, 1> pedidos{{{"cwd", json::Clase::texto}}};
    std::optional<std::string> cwd;
    recorrerPiezasCon(v, agujaCwd, [&](std::string_view pieza) {
        if (!puedeSerObjeto(pieza)) {
            return false;
        }
        mayor = std::max(mayor, pieza.size());
        auto r = dec.leer(pieza, v.conRelleno, pedidos, json::Errores::sinTexto);
        if (!r) {
            return false;
        }
        const auto recortado = texto::recortarBlancos(std::get<std::string_view>((*r)[0]));
        if (!recortado.empty() && recortado.front() == '/') {
            cwd = std::string(recortado);
            return true;
        }
        return false;
    });
    return cwd;
}

bool esHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool esUuid(std::string_view s) {
    if (s.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool guion = i == 8 || i == 13 || i == 18 || i == 23;
        if (guion ? s[i] != '-' : !esHex(s[i])) {
            return false;
        }
    }
    return true;
}

struct Directorio {
    DIR* d = nullptr;
    ~Directorio() {
        if (d != nullptr) {
            ::closedir(d);
        }
    }
};

constexpr std::size_t pagina = 4096;

struct LiberarAlineado {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{pagina}); }
};

// One window buffer and one decoder serve every transcript of a scan.
class LectorDeVentanas {
public:
    // Room for a window read at any place within a page, and the decoder's padding.
    LectorDeVentanas()
        : base_(static_cast<char*>(
              ::operator new[](pagina + TranscriptScanner::ventanaBytes + 1 + json::relleno,
                               std::align_val_t{pagina}))) {}

    std::expected<Cabecera, int> leer(const std::string& archivo, std::int64_t tamano) {
        auto fd = archivos::abrirRegular(archivo);
        if (!fd) {
            return std::unexpected(fd.error());
        }
        return leerDe(fd->get(), tamano);
    }

    // The windows and the name. `previo`: what an earlier scan learnt of this
    // same file, which has only grown since; it is read from where that stopped.
    std::expected<std::pair<Cabecera, detalle::NombreLeido>, int>
    leerCompleto(const std::string& archivo, std::int64_t tamano,
                 const EstadoDeTranscript* previo) {
        auto fd = archivos::abrirRegular(archivo);
        if (!fd) {
            return std::unexpected(fd.error());
        }
        if (previo == nullptr && tamano >= 0 &&
            static_cast<std::size_t>(tamano) <= detalle::LectorDeNombres::trozoBytes) {
            // A small file is read once, whole, and its windows taken from memory.
            if (!entero_) {
                entero_.reset(static_cast<char*>(
                    ::operator new[](detalle::LectorDeNombres::trozoBytes + json::relleno,
                                     std::align_val_t{pagina})));
            }
            auto n = archivos::leerCompletoEn(fd->get(), entero_.get(),
                                              static_cast<std::size_t>(tamano), 0);
            if (!n) {
                return std::unexpected(n.error());
            }
            renovarDecodificador();
            const std::string_view todo(entero_.get(), *n);
            Cabecera c = enMemoria(todo);
            return std::pair{std::move(c), detalle::nombreEnMemoria(todo, *dec_, mayor_)};
        }
        if (!nombres_) {
            nombres_.emplace();
        }
        if (previo == nullptr) {
            return leerEntero(fd->get(), tamano);
        }
        auto c = leerDe(fd->get(), tamano);
        if (!c) {
            return std::unexpected(c.error());
        }
        auto nombre = nombres_->continuar(fd->get(), tamano, previo->lectura, *dec_, mayor_);
        if (!nombre) {
            return std::unexpected(nombre.error());
        }
        return std::pair{std::move(*c), std::move(*nombre)};
    }

private:
    // The decoder keeps the memory its longest line needed, some 14 times
    // its size; after a long line, a fresh one, so that every thread does
    // not keep that much for the rest of the scan.
    void renovarDecodificador() {
        if (mayor_ > retenidoBytes) {
            dec_.emplace();
        }
        mayor_ = 0;
    }

    // The windows of a file held whole in memory, as leerDe reads them.
    Cabecera enMemoria(std::string_view todo) {
        const std::size_t v = TranscriptScanner::ventanaBytes;
        const std::size_t inicioCola = todo.size() > v ? todo.size() - v : 0;
        Ventana cola{todo.substr(inicioCola), true, false};
        if (inicioCola > 0) {
            cola.empiezaPartida = todo[inicioCola - 1] != '\n';
        }
        Cabecera c{tituloEn(cola, *dec_, mayor_), cwdEn(cola, *dec_, mayor_)};
        if (inicioCola > 0 && (!c.aiTitle || !c.cwd)) {
            const Ventana cabeza{todo.substr(0, v), true, false};
            if (!c.aiTitle) {
                c.aiTitle = tituloEn(cabeza, *dec_, mayor_);
            }
            if (!c.cwd) {
                c.cwd = cwdEn(cabeza, *dec_, mayor_);
            }
        }
        return c;
    }

    // A file larger than one read, read whole: its windows are taken from
    // the blocks of that reading as they pass, not read again (on files of a
    // few megabytes the windows were a quarter of the bytes read). Where a
    // block did not hold one whole (the file changed meanwhile, or has
    // holes), it is read as leerDe reads it.
    std::expected<std::pair<Cabecera, detalle::NombreLeido>, int> leerEntero(int fd,
                                                                             std::int64_t tamano) {
        const auto v = static_cast<std::int64_t>(TranscriptScanner::ventanaBytes);
        const std::int64_t inicioCola = std::max<std::int64_t>(0, tamano - v);
        std::optional<Cabecera> cola;
        std::optional<Cabecera> cabeza;
        renovarDecodificador();
        const auto alLeer = [&](std::string_view bytes, std::int64_t desde) {
            const auto hasta = desde + static_cast<std::int64_t>(bytes.size());
            if (desde == 0 && inicioCola > 0 && hasta >= v && !cabeza) {
                // Whether the tail lacks something is not known yet: it is
                // sought here, while the bytes are at hand.
                const Ventana w{bytes.substr(0, TranscriptScanner::ventanaBytes), true, false};
                cabeza = Cabecera{tituloEn(w, *dec_, mayor_), cwdEn(w, *dec_, mayor_)};
            }
            if (hasta == tamano && desde < inicioCola) {
                const auto i = static_cast<std::size_t>(inicioCola - desde);
                const Ventana w{bytes.substr(i), true, bytes[i - 1] != '\n'};
                cola = Cabecera{tituloEn(w, *dec_, mayor_), cwdEn(w, *dec_, mayor_)};
            }
        };
        auto nombre = nombres_->continuar(fd, tamano, LecturaCompleta{}, *dec_, mayor_, alLeer,
                                          TranscriptScanner::ventanaBytes + 1);
        if (!nombre) {
            return std::unexpected(nombre.error());
        }
        if (!cola || (inicioCola > 0 && !cabeza)) {
            auto c = leerDe(fd, tamano);
            if (!c) {
                return std::unexpected(c.error());
            }
            return std::pair{std::move(*c), std::move(*nombre)};
        }
        Cabecera c = std::move(*cola);
        if (inicioCola > 0) {
            if (!c.aiTitle) {
                c.aiTitle = std::move(cabeza->aiTitle);
            }
            if (!c.cwd) {
                c.cwd = std::move(cabeza->cwd);
            }
        }
        return std::pair{std::move(c), std::move(*nombre)};
    }

    std::expected<Cabecera, int> leerDe(int fd, std::int64_t tamano) {
        const auto ventana = static_cast<std::int64_t>(TranscriptScanner::ventanaBytes);
        const std::int64_t inicioCola = std::max<std::int64_t>(0, tamano - ventana);
        // One byte before the tail tells whether the tail starts on a line boundary.
        const std::int64_t desde = inicioCola > 0 ? inicioCola - 1 : 0;
        const std::size_t pedir = TranscriptScanner::ventanaBytes + (inicioCola > 0 ? 1 : 0);
        // The bytes land where they sit within their page: the kernel's copy from
        // the page cache runs several times slower, on some CPUs, when the
        // destination is a few bytes past the source's alignment.
        char* datos = base_.get() + static_cast<std::size_t>(desde) % pagina;
        auto n = archivos::leerCompletoEn(fd, datos, pedir, desde);
        if (!n) {
            return std::unexpected(n.error());
        }
        Ventana cola{std::string_view(datos, *n), true, false};
        if (inicioCola > 0 && *n > 0) {
            cola.empiezaPartida = datos[0] != '\n';
            cola.bytes.remove_prefix(1);
        }
        renovarDecodificador();
        Cabecera c{tituloEn(cola, *dec_, mayor_), cwdEn(cola, *dec_, mayor_)};
        if (inicioCola > 0 && (!c.aiTitle || !c.cwd)) {
            auto m = archivos::leerCompletoEn(fd, base_.get(), TranscriptScanner::ventanaBytes, 0);
            if (!m) {
                return std::unexpected(m.error());
            }
            const Ventana cabeza{std::string_view(base_.get(), *m), true, false};
            if (!c.aiTitle) {
                c.aiTitle = tituloEn(cabeza, *dec_, mayor_);
            }
            if (!c.cwd) {
                c.cwd = cwdEn(cabeza, *dec_, mayor_);
            }
        }
        return c;
    }

    static constexpr std::size_t retenidoBytes = 64 * 1024;
    std::unique_ptr<char[], LiberarAlineado> base_;
    std::unique_ptr<char[], LiberarAlineado> entero_; // a small file, whole
    std::optional<detalle::LectorDeNombres> nombres_;
    std::optional<json::Decodificador> dec_{std::in_place};
    std::size_t mayor_ = 0;
};

} // namespace

std::string TranscriptScanner::raizPorDefecto() {
    return unirRuta(raizDeClaude(), "projects");
}

std::optional<std::string> TranscriptScanner::sessionIdDeArchivo(std::string_view archivo) {
    if (const auto barra = archivo.rfind('/'); barra != std::string_view::npos) {
        archivo.remove_prefix(barra + 1);
    }
    constexpr std::string_view ext = ".jsonl";
    if (archivo.size() <= ext.size() || !archivo.ends_with(ext)) {
        return std::nullopt;
    }
    archivo.remove_suffix(ext.size());
    if (!esUuid(archivo)) {
        return std::nullopt;
    }
    return std::string(archivo);
}

std::optional<std::string> TranscriptScanner::ultimoAITitle(std::string_view bloque) {
    json::Decodificador dec;
    std::size_t mayor = 0;
    return tituloEn(Ventana{bloque, false, false}, dec, mayor);
}

std::optional<std::string> TranscriptScanner::ultimoCustomTitle(std::string_view bloque) {
    json::Decodificador dec;
    std::size_t mayor = 0;
    return detalle::ultimoTituloPropio(bloque, false, dec, mayor);
}

std::optional<std::string> TranscriptScanner::primerCwd(std::string_view bloque) {
    json::Decodificador dec;
    std::size_t mayor = 0;
    return cwdEn(Ventana{bloque, false, false}, dec, mayor);
}

std::expected<Cabecera, int> TranscriptScanner::leerCabecera(const std::string& archivo,
                                                             std::int64_t tamanoBytes) {
    LectorDeVentanas lector;
    return lector.leer(archivo, tamanoBytes);
}

ResultadoDeEscaneo TranscriptScanner::escanear(const std::string& raiz) {
    return escanear(raiz, detalle::hilosDisponibles());
}

namespace {

// What the listing met, in the order met: an error, or a transcript whose
// windows are still to be read.
struct Hallazgo {
    std::optional<IndexError> error;
    Transcript t;
    int errorDeLectura = 0; // the errno of leerCabecera, once read
    EstadoDeTranscript estado;
    const EstadoDeTranscript* previo = nullptr; // what an earlier scan learnt, if anything
    const EstadoDeTranscript* igual = nullptr;  // that, when the file is unchanged since
    bool sinCambio = false;                     // unchanged since, not to be read
    bool leer = false;                          // to be read, whole or from `previo`
};

Hallazgo conError(IndexError e) {
    Hallazgo h;
    h.error = std::move(e);
    return h;
}

bool mismoArchivo(const EstadoDeTranscript& a, const EstadoDeTranscript& b) {
    return a.dispositivo == b.dispositivo && a.inodo == b.inodo;
}

// One project directory's transcripts and errors, in listing order.
std::vector<Hallazgo> listarProyecto(const std::string& proyecto, std::string_view nombre) {
    std::vector<Hallazgo> hallados;
    Directorio dp{::opendir(proyecto.c_str())};
    if (dp.d == nullptr) {
        const int err = errno;
        hallados.push_back(
            conError(IndexError{IndexSource::transcripts,
                                "Could not list " + proyecto + ": " + archivos::descripcion(err)}));
        return hallados;
    }
    while (const dirent* f = ::readdir(dp.d)) {
        const std::string_view archivo = f->d_name;
        if (archivo.empty() || archivo.front() == '.') {
            continue;
        }
        auto sessionId = TranscriptScanner::sessionIdDeArchivo(archivo);
        if (!sessionId) {
            continue;
        }
        std::string ruta = unirRuta(proyecto, archivo);
        struct stat st {};
        if (::fstatat(::dirfd(dp.d), f->d_name, &st, 0) != 0) {
            hallados.push_back(conError(IndexError{IndexSource::transcripts,
                                                   "Could not read the size or date of " + ruta}));
            continue;
        }
        Hallazgo& h = hallados.emplace_back();
        h.t.sessionId = std::move(*sessionId);
        h.t.ruta = std::move(ruta);
        h.t.slug = nombre;
        h.t.mtime = modificacion(st);
        h.t.tamanoBytes = st.st_size;
        h.estado.dispositivo = static_cast<std::uint64_t>(st.st_dev);
        h.estado.inodo = static_cast<std::uint64_t>(st.st_ino);
        h.estado.tamanoBytes = h.t.tamanoBytes;
        h.estado.mtime = h.t.mtime;
    }
    return hallados;
}

// Below this many items per thread, starting threads costs more than it saves.
constexpr std::size_t proyectosPorHilo = 8;
constexpr std::size_t transcripcionesPorHilo = 32;

unsigned hilosPara(std::size_t n, std::size_t porHilo, unsigned hilos) {
    const std::size_t utiles = std::max<std::size_t>(1, n / porHilo);
    return static_cast<unsigned>(std::min<std::size_t>(hilos, utiles));
}

} // namespace

ResultadoDeEscaneo TranscriptScanner::escanear(const std::string& raiz, unsigned hilos) {
    return escanear(raiz, hilos, EstadosPrevios{});
}

ResultadoDeEscaneo TranscriptScanner::escanear(const std::string& raiz, unsigned hilos,
                                               const EstadosPrevios& previos,
                                               const AlVerVentanas& alVerVentanas) {
    ResultadoDeEscaneo r;
    std::vector<std::string> nombres;
    {
        Directorio dr{::opendir(raiz.c_str())};
        if (dr.d == nullptr) {
            const int err = errno;
            r.errores.push_back(
                IndexError{IndexSource::transcripts,
                           "Could not list " + raiz + ": " + archivos::descripcion(err)});
            return r;
        }
        while (const dirent* e = ::readdir(dr.d)) {
            const std::string_view nombre = e->d_name;
            if (nombre.empty() || nombre.front() == '.') {
                continue;
            }
            bool esDirectorio = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                esDirectorio = ::fstatat(::dirfd(dr.d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISDIR(st.st_mode);
            }
            if (esDirectorio) {
                nombres.emplace_back(nombre);
            }
        }
    }
    // The projects are listed, and then the windows read, by several threads;
    // everything lands in the slot of its place in listing order, so the
    // transcripts and the errors come out as a scan one file after the other gives them.
    std::vector<std::vector<Hallazgo>> proyectos(nombres.size());
    detalle::enParalelo(
        nombres.size(), hilosPara(nombres.size(), proyectosPorHilo, hilos),
        [&](std::size_t i, unsigned) {
            proyectos[i] = listarProyecto(unirRuta(raiz, nombres[i]), nombres[i]);
        },
        detalle::Descriptores::propios);
    // What is known of each is asked once all are listed (`previos` may
    // still be getting ready while the directories are read), and compared,
    // a project on each thread: a transcript unchanged since the earlier scan
    // is not read; one that only grew is read from where that scan stopped;
    // any other, whole.
    const Instante dudosoDesde = std::chrono::system_clock::now() - margenDeDuda;
    const auto comparar = [&](Hallazgo& h) {
        h.estado.dudoso = h.estado.mtime > dudosoDesde;
        const EstadoDeTranscript* previo = previos ? previos(h.t.slug, h.t.sessionId) : nullptr;
        h.leer = true;
        if (previo == nullptr || !previo->leido || !mismoArchivo(*previo, h.estado)) {
            return;
        }
        if (previo->tamanoBytes == h.estado.tamanoBytes && previo->mtime == h.estado.mtime &&
            !previo->dudoso) {
            h.t.aiTitle = previo->cabecera.aiTitle;
            h.t.cwd = previo->cabecera.cwd;
            // What the unchanged file's unfinished last line names is
            // not kept: such a file is read from where the lines end.
            const bool entero = previo->lectura.hasta == h.estado.tamanoBytes;
            if (entero) {
                h.t.customTitle = previo->lectura.customTitle;
                h.sinCambio = true;
                h.leer = false;
                if (!h.estado.dudoso) {
                    // Its state is the earlier one, not copied.
                    h.igual = previo;
                    return;
                }
            }
            h.estado.cabecera = previo->cabecera;
            h.estado.lectura = previo->lectura;
            h.estado.leido = true;
            if (!entero) {
                h.previo = previo;
            }
        } else if (previo->tamanoBytes < h.estado.tamanoBytes) {
            h.previo = previo;
        }
    };
    detalle::enParalelo(proyectos.size(), hilosPara(proyectos.size(), proyectosPorHilo, hilos),
                        [&](std::size_t i, unsigned) {
                            for (Hallazgo& h : proyectos[i]) {
                                if (!h.error) {
                                    comparar(h);
                                }
                            }
                        });
    std::vector<Hallazgo*> porLeer;
    std::size_t listados = 0;
    for (auto& p : proyectos) {
        for (Hallazgo& h : p) {
            if (h.error) {
                continue;
            }
            ++listados;
            r.sinCambios += h.sinCambio ? 1 : 0;
            if (h.leer) {
                porLeer.push_back(&h);
            }
        }
    }
    const unsigned lectores = hilosPara(porLeer.size(), transcripcionesPorHilo, hilos);
    std::vector<std::unique_ptr<LectorDeVentanas>> suyos(lectores);
    // The transcripts and errors as they stand, in the order of a scan one file after the other.
    const auto armar = [&](ResultadoDeEscaneo& salida, bool mover) {
        // Sorted with the key beside each pointer: tens of thousands of
        // findings are too large to be read from where they lie at each comparison.
        struct PorFecha {
            Instante mtime;
            Hallazgo* h;
        };
        std::vector<PorFecha> enOrden;
        enOrden.reserve(listados);
        for (auto& p : proyectos) {
            for (Hallazgo& h : p) {
                if (h.error) {
                    if (mover) {
                        salida.errores.push_back(std::move(*h.error));
                    } else {
                        salida.errores.push_back(*h.error);
                    }
                    continue;
                }
                if (h.errorDeLectura != 0) {
                    salida.errores.push_back(
                        IndexError{IndexSource::transcripts,
                                   "Could not read the ai-title of " + h.t.ruta + ": " +
                                       archivos::descripcion(h.errorDeLectura)});
                }
                enOrden.push_back(PorFecha{h.t.mtime, &h});
            }
        }
        std::stable_sort(enOrden.begin(), enOrden.end(),
                         [](const PorFecha& a, const PorFecha& b) { return a.mtime > b.mtime; });
        salida.transcripciones.reserve(enOrden.size());
        if (mover) {
            salida.estados.reserve(enOrden.size());
            salida.iguales.reserve(enOrden.size());
        }
        // Apart, not as `mover ? std::move(x) : x`, which makes a temporary of either.
        for (const PorFecha& x : enOrden) {
            Hallazgo* h = x.h;
            if (mover) {
                salida.transcripciones.push_back(std::move(h->t));
                salida.estados.push_back(std::move(h->estado));
                salida.iguales.push_back(h->igual);
            } else {
                salida.transcripciones.push_back(h->t);
            }
        }
    };
    if (alVerVentanas) {
        std::int64_t porLeerEnteros = 0;
        for (const Hallazgo* h : porLeer) {
            porLeerEnteros += h->t.tamanoBytes - (h->previo ? h->previo->lectura.hasta : 0);
        }
        if (porLeerEnteros > bytesParaAvisar) {
            // The windows first, each name as far as it was known.
            detalle::enParalelo(
                porLeer.size(), lectores,
                [&](std::size_t i, unsigned hilo) {
                    if (!suyos[hilo]) {
                        suyos[hilo] = std::make_unique<LectorDeVentanas>();
                    }
                    Hallazgo& h = *porLeer[i];
                    if (auto c = suyos[hilo]->leer(h.t.ruta, h.t.tamanoBytes)) {
                        h.t.aiTitle = c->aiTitle;
                        h.t.cwd = c->cwd;
                    } else {
                        h.errorDeLectura = c.error();
                    }
                    if (h.previo != nullptr) {
                        h.t.customTitle = h.previo->lectura.customTitle;
                    }
                },
                detalle::Descriptores::propios);
            ResultadoDeEscaneo avance;
            armar(avance, false);
            alVerVentanas(avance);
            for (Hallazgo* h : porLeer) {
                h->errorDeLectura = 0;
            }
        }
    }
    // The longest reads first: a file of hundreds of megabytes, read whole by
    // one thread, taken last would keep the scan going long after the others
    // are done. Each finding keeps its place, so the order of reading changes nothing else.
    std::vector<std::pair<std::int64_t, Hallazgo*>> porTamano;
    porTamano.reserve(porLeer.size());
    for (Hallazgo* h : porLeer) {
        porTamano.emplace_back(h->t.tamanoBytes - (h->previo ? h->previo->lectura.hasta : 0), h);
    }
    std::stable_sort(porTamano.begin(), porTamano.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    detalle::enParalelo(
        porTamano.size(), lectores,
        [&](std::size_t i, unsigned hilo) {
            if (!suyos[hilo]) {
                suyos[hilo] = std::make_unique<LectorDeVentanas>();
            }
            Hallazgo& h = *porTamano[i].second;
            auto c = suyos[hilo]->leerCompleto(h.t.ruta, h.t.tamanoBytes, h.previo);
            if (!c) {
                h.errorDeLectura = c.error();
                h.estado.leido = false;
                h.t.aiTitle.reset();
                h.t.cwd.reset();
                return;
            }
            h.t.aiTitle = c->first.aiTitle;
            h.t.cwd = c->first.cwd;
            h.t.customTitle = std::move(c->second.customTitle);
            h.estado.cabecera = std::move(c->first);
            h.estado.lectura = std::move(c->second.lectura);
            h.estado.leido = true;
        },
        detalle::Descriptores::propios);
    suyos.clear();
    armar(r, true);
    return r;
}

} // namespace tessary
