#include "core/index/cache/Formato.hpp"

#include "core/index/cache/Sello.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace tessary::cache {

namespace {

constexpr std::string_view magia = "TESSARYi";
constexpr std::size_t cabeceraBytes = 8 + 4 + 8 + 8;

class Escritor {
public:
    explicit Escritor(std::string& s) : s_(s) {}

    void natural(std::uint64_t v) {
        while (v >= 0x80) {
            s_ += static_cast<char>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        s_ += static_cast<char>(v);
    }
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

private:
    std::string& s_;
};

class Lector {
public:
    explicit Lector(std::string_view b) : b_(b) {}

    bool bien() const { return bien_; }
    bool alFinal() const { return i_ == b_.size(); }

    std::uint64_t natural() {
        std::uint64_t v = 0;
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
        return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
    }
    // A count of items of at least `minimo` bytes each: never more than the bytes left allow.
    std::size_t cuenta(std::size_t minimo = 1) {
        const std::uint64_t n = natural();
        if (n > (b_.size() - i_) / std::max<std::size_t>(minimo, 1)) {
            bien_ = false;
            return 0;
        }
        return static_cast<std::size_t>(n);
    }
    std::string texto() {
        const std::uint64_t n = natural();
        if (!bien_ || n > b_.size() - i_) {
            bien_ = false;
            return {};
        }
        std::string t(b_.substr(i_, static_cast<std::size_t>(n)));
        i_ += static_cast<std::size_t>(n);
        return t;
    }
    std::optional<std::string> opcional() {
        const std::uint64_t hay = natural();
        if (hay > 1) {
            bien_ = false;
        }
        if (hay != 1 || !bien_) {
            return std::nullopt;
        }
        return texto();
    }
    Instante instante() { return Instante(Instante::duration(entero())); }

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

std::uint64_t leerNumero(std::string_view s, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    }
    return v;
}

// Sessions by id, so that the same prompts give the same bytes; times and
// offsets as differences from the one before, most of them a byte or two.
void codificarPrompts(const PromptsGuardados& g, Escritor& w) {
    w.natural(g.reglaTurca ? 1 : 0);
    std::vector<std::pair<std::string_view, const PromptsGuardadosDeSesion*>> sesiones;
    sesiones.reserve(g.porSesion.size());
    for (const auto& [id, p] : g.porSesion) {
        sesiones.emplace_back(id, p.get());
    }
    std::sort(sesiones.begin(), sesiones.end());
    w.natural(sesiones.size());
    for (const auto& [id, p] : sesiones) {
        w.texto(id);
        w.natural(p->tiempos.size());
        std::int64_t t = 0;
        std::int64_t linea = 0;
        for (std::size_t i = 0; i < p->tiempos.size(); ++i) {
            w.entero(static_cast<std::int64_t>(static_cast<std::uint64_t>(p->tiempos[i]) -
                                               static_cast<std::uint64_t>(t)));
            w.entero(static_cast<std::int64_t>(p->plegados.lineas[i]) - linea);
            t = p->tiempos[i];
            linea = static_cast<std::int64_t>(p->plegados.lineas[i]);
        }
        w.texto(p->plegados.palabras);
        for (const std::uint32_t u : p->plegados.ultimoUso) {
            w.natural(u);
        }
    }
}

// Refuses prompts that would index past their own lists.
bool decodificarPrompts(Lector& r, PromptsGuardados& g) {
    const std::uint64_t turca = r.natural();
    if (turca > 1) {
        return false;
    }
    g.reglaTurca = turca == 1;
    const std::size_t sesiones = r.cuenta(3);
    g.porSesion.reserve(sesiones);
    for (std::size_t s = 0; s < sesiones && r.bien(); ++s) {
        std::string id = r.texto();
        auto p = std::make_shared<PromptsGuardadosDeSesion>();
        const std::size_t n = r.cuenta(2);
        p->tiempos.reserve(n);
        p->plegados.lineas.reserve(n);
        std::int64_t t = 0;
        std::int64_t linea = 0;
        for (std::size_t i = 0; i < n && r.bien(); ++i) {
            if (__builtin_add_overflow(t, r.entero(), &t) || (i > 0 && t < p->tiempos.back()) ||
                __builtin_add_overflow(linea, r.entero(), &linea) || linea < 0) {
                return false;
            }
            p->tiempos.push_back(t);
            p->plegados.lineas.push_back(static_cast<std::uint64_t>(linea));
        }
        p->plegados.palabras = r.texto();
        const auto palabras = static_cast<std::size_t>(
            std::count(p->plegados.palabras.begin(), p->plegados.palabras.end(), '\n'));
        if (!p->plegados.palabras.empty() && p->plegados.palabras.back() != '\n') {
            return false;
        }
        for (std::size_t k = 0; k < palabras && r.bien(); ++k) {
            const std::uint64_t u = r.natural();
            if (u >= n) {
                return false;
            }
            p->plegados.ultimoUso.push_back(static_cast<std::uint32_t>(u));
        }
        if (!r.bien() || !g.porSesion.emplace(std::move(id), std::move(p)).second) {
            return false;
        }
    }
    return r.bien();
}

void codificarCuerpo(const EstadoDelIndice& e, std::string& s) {
    Escritor w(s);
    w.texto(e.history);
    w.texto(e.transcripciones);
    w.natural(e.historia ? 1 : 0);
    if (e.historia) {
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
        w.natural(p.entradas.size());
        for (const HistoryEntry& x : p.entradas) {
            w.texto(x.sessionId);
            w.texto(x.cwd);
            w.texto(x.primerPrompt);
            // Most sessions' first prompt is also their last: said in one byte.
            const bool mismo = x.ultimoPrompt == x.primerPrompt;
            w.natural(mismo ? 1 : 0);
            if (!mismo) {
                w.texto(x.ultimoPrompt);
            }
            w.entero(x.conteo);
            w.instante(x.primerTimestamp);
            w.instante(x.ultimoTimestamp);
        }
        w.natural(h.prompts ? 1 : 0);
        if (h.prompts) {
            codificarPrompts(*h.prompts, w);
        }
    }
    // Project directories are named once; transcripts refer to them by number,
    // in a fixed order so that the same state gives the same bytes.
    std::map<std::string_view, std::vector<std::pair<std::string_view, const EstadoDeTranscript*>>>
        porProyecto;
    for (const auto& [clave, t] : *e.transcripts) {
        const auto barra = clave.rfind('/');
        const std::string_view c = clave;
        porProyecto[c.substr(0, barra)].emplace_back(c.substr(barra + 1), &t);
    }
    w.natural(porProyecto.size());
    for (auto& [slug, ts] : porProyecto) {
        std::sort(ts.begin(), ts.end());
        w.texto(slug);
        w.natural(ts.size());
        for (const auto& [id, t] : ts) {
            w.texto(id);
            w.natural(t->dispositivo);
            w.natural(t->inodo);
            w.entero(t->tamanoBytes);
            w.instante(t->mtime);
            w.opcional(t->cabecera.aiTitle);
            w.opcional(t->cabecera.cwd);
            w.entero(t->lectura.hasta);
            w.opcional(t->lectura.customTitle);
            w.natural(t->dudoso ? 1 : 0);
        }
    }
}

bool decodificarCuerpo(std::string_view b, EstadoDelIndice& e) {
    Lector r(b);
    e.history = r.texto();
    e.transcripciones = r.texto();
    const std::uint64_t hayHistoria = r.natural();
    if (hayHistoria > 1) {
        return false;
    }
    if (hayHistoria == 1) {
        EstadoDeHistory h;
        h.dispositivo = r.natural();
        h.inodo = r.natural();
        h.tamano = r.entero();
        h.mtime = r.instante();
        h.sello = r.natural();
        const std::uint64_t dudoso = r.natural();
        if (dudoso > 1) {
            return false;
        }
        h.dudoso = dudoso == 1;
        PlegadoDeHistory& p = h.plegado;
        p.hasta = r.entero();
        p.lineas = r.entero();
        p.ilegibles = r.entero();
        const std::size_t ejemplos = r.cuenta();
        for (std::size_t i = 0; i < ejemplos && r.bien(); ++i) {
            p.ejemplos.push_back(r.texto());
        }
        const std::size_t n = r.cuenta(7);
        p.entradas.reserve(n);
        for (std::size_t i = 0; i < n && r.bien(); ++i) {
            HistoryEntry x;
            x.sessionId = r.texto();
            x.cwd = r.texto();
            x.primerPrompt = r.texto();
            const std::uint64_t mismo = r.natural();
            if (mismo > 1) {
                return false;
            }
            x.ultimoPrompt = mismo == 1 ? x.primerPrompt : r.texto();
            x.conteo = r.entero();
            x.primerTimestamp = r.instante();
            x.ultimoTimestamp = r.instante();
            p.entradas.push_back(std::move(x));
        }
        const std::uint64_t hayPrompts = r.natural();
        if (hayPrompts > 1) {
            return false;
        }
        if (hayPrompts == 1) {
            auto prompts = std::make_shared<PromptsGuardados>();
            if (!decodificarPrompts(r, *prompts)) {
                return false;
            }
            h.prompts = std::move(prompts);
        }
        if (p.hasta < 0 || h.tamano < p.hasta || p.ilegibles < 0 || p.lineas < p.ilegibles) {
            return false;
        }
        e.historia = std::make_shared<const EstadoDeHistory>(std::move(h));
    }
    EstadoDelIndice::Transcripts transcripts;
    const std::size_t proyectos = r.cuenta();
    for (std::size_t i = 0; i < proyectos && r.bien(); ++i) {
        const std::string slug = r.texto();
        const std::size_t n = r.cuenta(10);
        for (std::size_t j = 0; j < n && r.bien(); ++j) {
            const std::string id = r.texto();
            EstadoDeTranscript t;
            t.dispositivo = r.natural();
            t.inodo = r.natural();
            t.tamanoBytes = r.entero();
            t.mtime = r.instante();
            t.cabecera.aiTitle = r.opcional();
            t.cabecera.cwd = r.opcional();
            t.lectura.hasta = r.entero();
            t.lectura.customTitle = r.opcional();
            const std::uint64_t dudoso = r.natural();
            if (dudoso > 1) {
                return false;
            }
            t.dudoso = dudoso == 1;
            t.leido = true;
            if (t.lectura.hasta < 0 || t.lectura.hasta > t.tamanoBytes) {
                return false;
            }
            transcripts.insert_or_assign(EstadoDelIndice::clave(slug, id), std::move(t));
        }
    }
    e.transcripts = std::make_shared<const EstadoDelIndice::Transcripts>(std::move(transcripts));
    return r.bien() && r.alFinal();
}

} // namespace

std::string codificar(const EstadoDelIndice& estado) {
    std::string cuerpo;
    codificarCuerpo(estado, cuerpo);
    std::string s;
    s.reserve(cabeceraBytes + cuerpo.size());
    s += magia;
    escribirNumero(s, versionDelFormato, 4);
    escribirNumero(s, cuerpo.size(), 8);
    escribirNumero(s, hashDe(cuerpo), 8);
    s += cuerpo;
    return s;
}

std::optional<EstadoDelIndice> decodificar(std::string_view bytes) {
    if (bytes.size() < cabeceraBytes || bytes.substr(0, magia.size()) != magia ||
        leerNumero(bytes.substr(8), 4) != versionDelFormato ||
        leerNumero(bytes.substr(12), 8) != bytes.size() - cabeceraBytes) {
        return std::nullopt;
    }
    const std::string_view cuerpo = bytes.substr(cabeceraBytes);
    if (leerNumero(bytes.substr(20), 8) != hashDe(cuerpo)) {
        return std::nullopt;
    }
    EstadoDelIndice e;
    if (!decodificarCuerpo(cuerpo, e)) {
        return std::nullopt;
    }
    return e;
}

} // namespace tessary::cache
