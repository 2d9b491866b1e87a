#include "core/index/TranscriptScanner.hpp"

#include "core/index/EstadoDeClaude.hpp"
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

namespace tessary {

namespace {

constexpr std::string_view agujaAITitle = "aiTitle";
constexpr std::string_view agujaCwd = "\"cwd\"";

// A block of transcript bytes. `conRelleno`: the decoder's padding is readable
// after its end. `empiezaPartida`: it starts inside a line, so its first piece
// is a fragment of a longer line.
struct Ventana {
    std::string_view bytes;
    bool conRelleno = false;
    bool empiezaPartida = false;
};

bool contiene(std::string_view pieza, std::string_view aguja) {
    return ::memmem(pieza.data(), pieza.size(), aguja.data(), aguja.size()) != nullptr;
}

// Calls f(pieza) for every non-empty piece between line feeds until f returns true.
template <typename F>
void recorrerPiezas(const Ventana& v, F&& f) {
    const char* p = v.bytes.data();
    const char* fin = p + v.bytes.size();
    bool primera = true;
    while (p < fin) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', fin - p));
        const char* finPieza = lf ? lf : fin;
        const bool fragmento = primera && v.empiezaPartida;
        primera = false;
        if (finPieza > p && !fragmento && f(std::string_view(p, finPieza - p))) {
            return;
        }
        p = finPieza + 1;
    }
}

std::optional<std::string> tituloEn(const Ventana& v, json::Decodificador& dec) {
    static constexpr std::array<json::Pedido, 2> pedidos{{
        {"type", json::Clase::texto},
        {"aiTitle", json::Clase::texto},
    }};
    std::optional<std::string> titulo;
    recorrerPiezas(v, [&](std::string_view pieza) {
        if (!contiene(pieza, agujaAITitle)) {
            return false;
        }
        auto r = dec.leer(pieza, v.conRelleno, pedidos);
        if (r && std::get<std::string_view>((*r)[0]) == "ai-title") {
            titulo = std::string(std::get<std::string_view>((*r)[1]));
        }
        return false;
    });
    return titulo;
}

std::optional<std::string> cwdEn(const Ventana& v, json::Decodificador& dec) {
    static constexpr std::array<json::Pedido, 1> pedidos{{{"cwd", json::Clase::texto}}};
    std::optional<std::string> cwd;
    recorrerPiezas(v, [&](std::string_view pieza) {
        if (!contiene(pieza, agujaCwd)) {
            return false;
        }
        auto r = dec.leer(pieza, v.conRelleno, pedidos);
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

Instante instanteDe(const timespec& ts) {
    return Instante(std::chrono::duration_cast<Instante::duration>(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

struct Directorio {
    DIR* d = nullptr;
    ~Directorio() {
        if (d != nullptr) {
            ::closedir(d);
        }
    }
};

// One window buffer and one decoder serve every transcript of a scan.
class LectorDeVentanas {
public:
    LectorDeVentanas()
        : datos_(std::make_unique_for_overwrite<char[]>(TranscriptScanner::ventanaBytes + 1 +
                                                        json::relleno)) {}

    std::expected<Cabecera, int> leer(const std::string& archivo, std::int64_t tamano) {
        auto fd = archivos::abrirParaLeer(archivo);
        if (!fd) {
            return std::unexpected(fd.error());
        }
        const auto ventana = static_cast<std::int64_t>(TranscriptScanner::ventanaBytes);
        const std::int64_t inicioCola = std::max<std::int64_t>(0, tamano - ventana);
        // One byte before the tail tells whether the tail starts on a line boundary.
        const std::int64_t desde = inicioCola > 0 ? inicioCola - 1 : 0;
        const std::size_t pedir = TranscriptScanner::ventanaBytes + (inicioCola > 0 ? 1 : 0);
        auto n = archivos::leerCompletoEn(fd->get(), datos_.get(), pedir, desde);
        if (!n) {
            return std::unexpected(n.error());
        }
        Ventana cola{std::string_view(datos_.get(), *n), true, false};
        if (inicioCola > 0 && *n > 0) {
            cola.empiezaPartida = datos_[0] != '\n';
            cola.bytes.remove_prefix(1);
        }
        Cabecera c{tituloEn(cola, dec_), cwdEn(cola, dec_)};
        if (inicioCola > 0 && (!c.aiTitle || !c.cwd)) {
            auto m = archivos::leerCompletoEn(fd->get(), datos_.get(),
                                              TranscriptScanner::ventanaBytes, 0);
            if (!m) {
                return std::unexpected(m.error());
            }
            const Ventana cabeza{std::string_view(datos_.get(), *m), true, false};
            if (!c.aiTitle) {
                c.aiTitle = tituloEn(cabeza, dec_);
            }
            if (!c.cwd) {
                c.cwd = cwdEn(cabeza, dec_);
            }
        }
        return c;
    }

private:
    std::unique_ptr<char[]> datos_;
    json::Decodificador dec_;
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
    return tituloEn(Ventana{bloque, false, false}, dec);
}

std::optional<std::string> TranscriptScanner::primerCwd(std::string_view bloque) {
    json::Decodificador dec;
    return cwdEn(Ventana{bloque, false, false}, dec);
}

std::expected<Cabecera, int> TranscriptScanner::leerCabecera(const std::string& archivo,
                                                             std::int64_t tamanoBytes) {
    LectorDeVentanas lector;
    return lector.leer(archivo, tamanoBytes);
}

ResultadoDeEscaneo TranscriptScanner::escanear(const std::string& raiz) {
    ResultadoDeEscaneo r;
    Directorio dr{::opendir(raiz.c_str())};
    if (dr.d == nullptr) {
        const int err = errno;
        r.errores.push_back(IndexError{IndexSource::transcripts, "Could not list " + raiz + ": " +
                                                                     archivos::descripcion(err)});
        return r;
    }
    LectorDeVentanas lector;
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
        if (!esDirectorio) {
            continue;
        }
        const std::string proyecto = unirRuta(raiz, nombre);
        Directorio dp{::opendir(proyecto.c_str())};
        if (dp.d == nullptr) {
            const int err = errno;
            r.errores.push_back(
                IndexError{IndexSource::transcripts,
                           "Could not list " + proyecto + ": " + archivos::descripcion(err)});
            continue;
        }
        while (const dirent* f = ::readdir(dp.d)) {
            const std::string_view archivo = f->d_name;
            if (archivo.empty() || archivo.front() == '.') {
                continue;
            }
            auto sessionId = sessionIdDeArchivo(archivo);
            if (!sessionId) {
                continue;
            }
            const std::string ruta = unirRuta(proyecto, archivo);
            struct stat st {};
            if (::fstatat(::dirfd(dp.d), f->d_name, &st, 0) != 0) {
                r.errores.push_back(IndexError{IndexSource::transcripts,
                                               "Could not read the size or date of " + ruta});
                continue;
            }
            Transcript t{std::move(*sessionId),
                         ruta,
                         std::string(nombre),
                         instanteDe(st.st_mtim),
                         st.st_size,
                         {},
                         {}};
            if (auto c = lector.leer(ruta, t.tamanoBytes)) {
                t.aiTitle = std::move(c->aiTitle);
                t.cwd = std::move(c->cwd);
            } else {
                r.errores.push_back(IndexError{IndexSource::transcripts,
                                               "Could not read the ai-title of " + ruta + ": " +
                                                   archivos::descripcion(c.error())});
            }
            r.transcripciones.push_back(std::move(t));
        }
    }
    std::stable_sort(r.transcripciones.begin(), r.transcripciones.end(),
                     [](const Transcript& a, const Transcript& b) { return a.mtime > b.mtime; });
    return r;
}

} // namespace tessary
