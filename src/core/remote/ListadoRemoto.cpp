/*
 * Turns the JSON another machine printed into Session values marked with that machine's name, plus
 * a count of the problems it reported. leerListado goes over the text twice with one decoder,
 * first for "sesiones" and then for "errores". For each object the decoder hands a callback the
 * values asked for in a Pedido table, and the callback converts and checks them. If either pass
 * fails, the whole result is discarded and only the reason is returned.
 */
#include "core/remote/ListadoRemoto.hpp"

#include "core/json/Json.hpp"

#include <array>
#include <chrono>
#include <cmath>

namespace tessary::remoto {

namespace {

using json::Clase;
using json::Pedido;

// Positions in pedidosDeSesion, and so in the values handed to the callback. Both lists must keep
// the same order: a swap of two texts would compile and mix up the fields. A new field goes before
// `cuantos`, which sizes the table.
enum Campo : std::size_t {
    titulo,
    tituloOrigen,
    cwd,
    kind,
    liveState,
    ultimaActividad,
    conteoPrompts,
    ultimoPrompt,
    sessionId,
    pid,
    cuantos
};

// The rows with a third value `true` are the ones leerListado reads with get_if, so that they may
// hold something else than the asked type; the others are read with std::get.
constexpr std::array<Pedido, cuantos> pedidosDeSesion{{
    {"titulo", Clase::texto},
    {"tituloOrigen", Clase::texto},
    {"cwd", Clase::texto},
    {"kind", Clase::texto},
    {"liveState", Clase::texto},
    {"ultimaActividad", Clase::texto},
    {"conteoPrompts", Clase::numero, true},
    {"ultimoPrompt", Clase::texto, true},
    {"sessionId", Clase::texto, true},
    {"pid", Clase::entero32, true},
}};

constexpr std::array<Pedido, 2> pedidosDeError{{
    {"fuente", Clase::texto},
    {"mensaje", Clase::texto},
}};

// std::get throws when the value holds another type, so this is for the rows without `true`;
// `opcional` is for the texts that may be absent.
std::string_view textoDe(const json::Valor& v) {
    return std::get<std::string_view>(v);
}

std::optional<std::string> opcional(const json::Valor& v) {
    if (const auto* t = std::get_if<std::string_view>(&v)) {
        return std::string(*t);
    }
    return std::nullopt;
}

// Maps a text to the enumerator whose raw value it is. An unknown one becomes an error that quotes
// at most 40 bytes of it, so the message stays short however long the value is.
template <typename E>
std::expected<E, json::ErrorJson> caso(std::string_view clave, std::string_view valor) {
    if (const auto c = desdeRawValue<E>(valor)) {
        return *c;
    }
    return std::unexpected(json::ErrorJson{"\"" + std::string(clave) +
                                           "\" has the unknown value \"" +
                                           std::string(valor.substr(0, 40)) + "\""});
}

// Reads exactly n digits, with no sign or blank allowed: "07" gives 7. The caller must ensure that
// desde + n stays within t. At most four digits are asked for here, so v cannot overflow.
std::optional<int> cifras(std::string_view t, std::size_t desde, std::size_t n) {
    int v = 0;
    for (std::size_t i = desde; i < desde + n; ++i) {
        if (t[i] < '0' || t[i] > '9') {
            return std::nullopt;
        }
        v = v * 10 + (t[i] - '0');
    }
    return v;
}

} // namespace

// Accepts this one form, in UTC and with milliseconds. The length is tested first, which makes
// every fixed position below valid to read.
std::optional<Instante> instanteDeIso(std::string_view t) {
    using namespace std::chrono;
    // 2026-01-02T10:11:12.345Z
    if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t[19] != '.' || t[23] != 'Z') {
        return std::nullopt;
    }
    const auto a = cifras(t, 0, 4), m = cifras(t, 5, 2), d = cifras(t, 8, 2), h = cifras(t, 11, 2),
               mi = cifras(t, 14, 2), s = cifras(t, 17, 2), ms = cifras(t, 20, 3);
    if (!a || !m || !d || !h || !mi || !s || !ms || *h > 23 || *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    const year_month_day fecha{year{*a}, month{static_cast<unsigned>(*m)},
                               day{static_cast<unsigned>(*d)}};
    // The digits alone would admit month 13 or 30 February; ok() knows the length of each month,
    // leap years included.
    if (!fecha.ok()) {
        return std::nullopt;
    }
    // For the example above: 20455 days since 1970-01-01, plus 10 h, 11 min, 12 s and 345 ms,
    // which is 36672345 ms into the day.
    const auto enMs = sys_days(fecha).time_since_epoch() + hours(*h) + minutes(*mi) + seconds(*s) +
                      milliseconds(*ms);
    return Instante(duration_cast<Instante::duration>(enMs));
}

std::expected<ListadoRemoto, std::string> leerListado(std::string_view texto,
                                                      const std::string& destino) {
    if (texto.size() > maximoDeRespuesta) {
        return std::unexpected("more than " + std::to_string(maximoDeRespuesta >> 20) + " MiB");
    }
    ListadoRemoto r;
    json::Decodificador d;
    auto sesiones =
        d.objetosDe(texto, "sesiones", pedidosDeSesion,
                    [&](std::span<json::Valor> v) -> std::expected<void, json::ErrorJson> {
                        Session s;
                        s.titulo = textoDe(v[titulo]);
                        auto origen = caso<TitleSource>("tituloOrigen", textoDe(v[tituloOrigen]));
                        auto tipo = caso<SessionKind>("kind", textoDe(v[kind]));
                        auto estado = caso<LiveState>("liveState", textoDe(v[liveState]));
                        // All three are converted before any is tested; when several are unknown,
                        // the first in this order is the one reported.
                        if (!origen || !tipo || !estado) {
                            return std::unexpected(
                                !origen ? origen.error() : (!tipo ? tipo.error() : estado.error()));
                        }
                        s.tituloOrigen = *origen;
                        s.kind = *tipo;
                        s.liveState = *estado;
                        s.cwd = textoDe(v[cwd]);
                        const auto cuando = instanteDeIso(textoDe(v[ultimaActividad]));
                        if (!cuando) {
                            return std::unexpected(
                                json::ErrorJson{"\"ultimaActividad\" is not an instant of the form "
                                                "YYYY-MM-DDTHH:MM:SS.mmmZ"});
                        }
                        s.ultimaActividad = *cuando;
                        if (const auto* n = std::get_if<double>(&v[conteoPrompts])) {
                            // Written as a negation so that NaN, for which every comparison is
                            // false, is refused too. Up to 2^53 a double holds every whole number
                            // exactly, so the cast loses nothing; 3.5 fails because its floor is
                            // 3.
                            if (!(*n >= 0 && *n <= 9007199254740992.0) || std::floor(*n) != *n) {
                                return std::unexpected(json::ErrorJson{
                                    "\"conteoPrompts\" is not a whole number of prompts"});
                            }
                            s.conteoPrompts = static_cast<std::int64_t>(*n);
                        }
                        s.ultimoPrompt = opcional(v[ultimoPrompt]);
                        s.sessionId = opcional(v[sessionId]);
                        if (const auto* p = std::get_if<std::int32_t>(&v[pid])) {
                            s.pid = *p;
                        }
                        // Marks the session as another machine's: directorioMostrado and
                        // planRemoto go by this field. The name is the one the caller asked, not
                        // one taken from the answer.
                        s.maquina = destino;
                        r.sesiones.push_back(std::move(s));
                        return {};
                    });
    if (!sesiones) {
        return std::unexpected(std::move(sesiones.error().descripcion));
    }
    // Each entry must still have the form in pedidosDeError, but its text is not kept; the count
    // is enough for lineaDeProblemas.
    auto errores = d.objetosDe(texto, "errores", pedidosDeError,
                               [&](std::span<json::Valor>) -> std::expected<void, json::ErrorJson> {
                                   ++r.problemas;
                                   return {};
                               });
    if (!errores) {
        return std::unexpected(std::move(errores.error().descripcion));
    }
    return r;
}

} // namespace tessary::remoto
