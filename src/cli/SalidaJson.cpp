/*
 * Writes sessions, errors and failures as JSON by appending straight to a string, with no document
 * tree in between. The failure object and the session listing share the same session and error
 * writers, so a record has the same basic shape in both. A failure is returned whole, while the
 * listing goes out piece by piece through a callback. Its runs of sessions are formed in parallel,
 * and one mutex guards the bookkeeping that puts them back in order.
 */
#include "SalidaJson.hpp"

#include "core/index/Paralelo.hpp"
#include "core/json/Json.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace tessary::cli {

namespace {

// instanteIso, appended to `s`.
void escribirInstante(std::string& s, Instante t) {
    using namespace std::chrono;
    // floor rounds toward the past even before 1970: half a millisecond before the epoch becomes
    // 23:59:59.999 of the previous day. That keeps `ms - dia` from being negative, which `cifras`
    // needs, since a negative remainder would give characters below '0'.
    const auto ms = floor<milliseconds>(t);
    const auto dia = floor<days>(ms);
    const year_month_day fecha{dia};
    const hh_mm_ss hora{ms - dia};
    // Written digit by digit: this runs once per session listed.
    char buf[32];
    char* p = buf;
    // Fills a field of fixed width from its right end, so short values get leading zeros:
    // cifras(7, 2) writes '7', then '0' before it. Digits beyond the width are dropped.
    const auto cifras = [&p](long long v, int ancho) {
        char* fin = p + ancho;
        for (char* q = fin; q > p;) {
            *--q = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        p = fin;
    };
    const auto signo = [&p](char c) { *p++ = c; };
    const int anio = static_cast<int>(fecha.year());
    if (anio < 0 || anio > 9999) {
        // Beyond four digits (not with this clock's range): as printf has it.
        p += std::snprintf(buf, sizeof buf, "%04d", anio);
    } else {
        cifras(anio, 4);
    }
    signo('-');
    cifras(static_cast<unsigned>(fecha.month()), 2);
    signo('-');
    cifras(static_cast<unsigned>(fecha.day()), 2);
    signo('T');
    cifras(hora.hours().count(), 2);
    signo(':');
    cifras(hora.minutes().count(), 2);
    signo(':');
    cifras(hora.seconds().count(), 2);
    signo('.');
    cifras(hora.subseconds().count(), 3);
    signo('Z');
    s.append(buf, p);
}

} // namespace

std::string instanteIso(Instante t) {
    std::string s;
    escribirInstante(s, t);
    return s;
}

namespace {

void clave(std::string& s, std::string_view k) {
    json::escribirTexto(s, k);
    s += ':';
}

// An absent value keeps its key and is written as null; only `maquina` is left out altogether when
// absent.
void textoOpcional(std::string& s, const std::optional<std::string>& v) {
    if (v) {
        json::escribirTexto(s, *v);
    } else {
        s += "null";
    }
}

} // namespace

// The text must end in the object's own '}': resultadoEnJson takes that last character off to add
// one more field.
void escribirSesion(std::string& s, const Session& x) {
    // The keys are ASCII that needs no escape: written as they are.
    s += "{\"id\":";
    json::escribirTexto(s, x.id());
    s += ",\"titulo\":";
    json::escribirTexto(s, x.titulo);
    s += ",\"tituloOrigen\":";
    json::escribirTexto(s, rawValue(x.tituloOrigen));
    s += ",\"cwd\":";
    json::escribirTexto(s, x.cwd);
    s += ",\"kind\":";
    json::escribirTexto(s, rawValue(x.kind));
    s += ",\"liveState\":";
    json::escribirTexto(s, rawValue(x.liveState));
    s += ",\"ultimaActividad\":\"";
    escribirInstante(s, x.ultimaActividad);
    s += "\",\"conteoPrompts\":";
    s += x.conteoPrompts ? std::to_string(*x.conteoPrompts) : "null";
    s += ",\"ultimoPrompt\":";
    textoOpcional(s, x.ultimoPrompt);
    s += ",\"sessionId\":";
    textoOpcional(s, x.sessionId);
    s += ",\"pid\":";
    s += x.pid ? std::to_string(*x.pid) : "null";
    if (x.maquina) {
        s += ",\"maquina\":";
        json::escribirTexto(s, *x.maquina);
    }
    s += '}';
}

void escribirError(std::string& s, const IndexError& e) {
    s += '{';
    clave(s, "fuente");
    json::escribirTexto(s, rawValue(e.fuente));
    s += ',';
    clave(s, "mensaje");
    json::escribirTexto(s, e.mensaje);
    s += '}';
}

namespace {

template <class T, class F>
void lista(std::string& s, const std::vector<T>& elementos, F&& escribir) {
    s += '[';
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        if (i > 0) {
            s += ',';
        }
        escribir(s, elementos[i]);
    }
    s += ']';
}

} // namespace

std::string falloEnJson(std::string_view fuente, std::string_view mensaje,
                        const std::vector<Session>& candidatos,
                        const std::vector<IndexError>& errores) {
    std::string s = "{\"error\":{";
    clave(s, "fuente");
    json::escribirTexto(s, fuente);
    s += ',';
    clave(s, "mensaje");
    json::escribirTexto(s, mensaje);
    if (!candidatos.empty()) {
        s += ',';
        clave(s, "candidatos");
        lista(s, candidatos, &escribirSesion);
    }
    s += '}';
    if (!errores.empty()) {
        s += ',';
        clave(s, "errores");
        lista(s, errores, &escribirError);
    }
    s += "}\n";
    return s;
}

void resultadoEnJson(const std::vector<Session>& sesiones, const std::vector<IndexError>& errores,
                     const std::function<void(std::string_view)>& escribir,
                     const std::vector<std::optional<std::string>>& coincidentes) {
    // Runs of sessions are written on every CPU, each into a text of its
    // own, and handed to `escribir` in their order as soon as each and all
    // before it are done, by whichever thread finished last: tens of
    // thousands of sessions make megabytes.
    constexpr std::size_t porTrozo = 512;
    // Rounded up: 1000 sessions give 1511 / 512 = 2 runs, the second with 488. No sessions give no
    // runs, and the array is closed empty.
    const std::size_t trozos = (sesiones.size() + porTrozo - 1) / porTrozo;
    std::vector<std::string> textos(trozos);
    std::vector<char> hechos(trozos, 0);
    std::mutex m;
    std::size_t siguiente = 0; // the first run not yet handed over
    bool entregando = false;   // one thread hands runs over at a time, in order
    escribir("{\"sesiones\":[");
    detalle::enParalelo(trozos, detalle::hilosDisponibles(), [&](std::size_t k, unsigned) {
        std::string& s = textos[k];
        const std::size_t fin = std::min(sesiones.size(), (k + 1) * porTrozo);
        for (std::size_t i = k * porTrozo; i < fin; ++i) {
            // `i` counts over all sessions, not within the run, so run 1 starts at 512 with a
            // comma. The runs can then be joined with nothing between them.
            if (i > 0) {
                s += ',';
            }
            escribirSesion(s, sesiones[i]);
            if (i < coincidentes.size() && coincidentes[i]) {
                s.pop_back();
                s += ",\"promptCoincidente\":";
                json::escribirTexto(s, *coincidentes[i]);
                s += '}';
            }
        }
        std::unique_lock g(m);
        hechos[k] = 1;
        // The thread already handing over looks at `hechos` again under the lock before it clears
        // `entregando`, so this run is not lost. If run 2 ends first, it waits in `textos`;
        // whoever delivers 0 and 1 goes on to deliver it.
        if (entregando) {
            return;
        }
        entregando = true;
        while (siguiente < trozos && hechos[siguiente]) {
            // The text is taken and `siguiente` advanced under the lock; the lock is then released
            // so other threads can record their runs during a slow write. Each text is freed once
            // written.
            std::string texto = std::move(textos[siguiente++]);
            g.unlock();
            escribir(texto);
            g.lock();
        }
        entregando = false;
    });
    std::string s = "],\"errores\":";
    lista(s, errores, &escribirError);
    s += "}\n";
    escribir(s);
}

} // namespace tessary::cli
