// tessary-cli list: the session index, as the panel would show it, with each
// session's short id to type after `plan` or `open`.

#include "Comandos.hpp"
#include "Linea.hpp"
#include "Opciones.hpp"
#include "Redaccion.hpp"
#include "SalidaJson.hpp"
#include "Terminal.hpp"

#include "core/index/Filtro.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/platform/Hogar.hpp"
#include "core/platform/Preferencias.hpp"
#include "core/remote/ConsultaRemota.hpp"
#include "core/remote/Destino.hpp"
#include "core/text/Graficos.hpp"
#include "core/text/Presentacion.hpp"
#include "core/text/UnaLinea.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tessary::cli {

// Several facts in this text are kept by code further down and have to change with it: the four
// marks by marca, the 8 characters by largoDelIdCorto, the "~ " before a derived title by partes,
// and the three options by the table that leerOpciones receives.
const std::string_view ayudaDeList =
    "usage: tessary-cli list [--json] [--machines] [--no-cache] [QUERY...]\n"
    "\n"
    "Lists the Claude Code sessions found under $CLAUDE_CONFIG_DIR (default ~/.claude),\n"
    "latest activity first. QUERY words filter the list: every word must occur, ignoring\n"
    "case and accents, in the title, the directory (also as shown, with ~ for the home\n"
    "directory), any prompt typed in the session, or the start of the sessionId.\n"
    "\n"
    "  --json       print {\"sesiones\":[...],\"errores\":[...]} instead of text; a\n"
    "               session found only through a prompt older than its last one\n"
    "               carries that prompt in \"promptCoincidente\"\n"
    "  --machines   also the sessions of the machines in tessary.maquinas, over ssh\n"
    "               (their directories shown as MACHINE:/path, their sessions with\n"
    "               \"maquina\" in JSON); a machine that fails is one problem line\n"
    "  --no-cache   read everything again, without the index cache in\n"
    "               $XDG_CACHE_HOME/tessary (default ~/.cache/tessary), and write nothing there\n"
    "\n"
    "Text lines: state (\u25CB not running, \u25CF running, \u25C9 working, \u25C6 needs you),\n"
    "short id (the first 8 characters of the sessionId, which `plan` and `open` take),\n"
    "time since the last activity, title (\"~ \" when derived from the first prompt),\n"
    "directory, prompt count. On a terminal each line is cut to its width. Problems met\n"
    "while reading go to stderr.\n";

namespace {

// Both the length idCorto cuts to and the width it pads to, so that what follows the id lines up
// from one line to the next.
constexpr std::size_t largoDelIdCorto = 8;

std::string_view marca(LiveState e) {
    // Without a default case a compiler can warn here when LiveState gains a value that has no
    // mark.
    switch (e) {
    case LiveState::dead:
        return "\u25CB"; // ○
    case LiveState::idle:
        return "\u25CF"; // ●
    case LiveState::busy:
        return "\u25C9"; // ◉
    case LiveState::waiting:
        return "\u25C6"; // ◆: Claude asks the user something
    }
    return "?";
}

// Gives the sequence that starts the colour: dim, green, yellow, or bold red for the state that
// needs the user. It is filled in whether or not colours are wanted; comandoList leaves that
// choice to componerLinea.
std::string_view color(LiveState e) {
    switch (e) {
    case LiveState::dead:
        return "\x1b[2m";
    case LiveState::idle:
        return "\x1b[32m";
    case LiveState::busy:
        return "\x1b[33m";
    case LiveState::waiting:
        return "\x1b[1;31m";
    }
    return "";
}

// A sessionId "0a1b2c3d-4e5f" gives "0a1b2c3d"; a session without one gives "-" and seven blanks.
// paraTerminal comes first, so that the cut and the padding measure the text that is shown.
std::string idCorto(const Session& s) {
    std::string id = s.sessionId ? paraTerminal(*s.sessionId) : "-";
    // The offset falls at the end of a whole cluster, so the cut splits no character; without an
    // offset the id stays whole.
    if (const auto fin = texto::finDeGraficos(id, largoDelIdCorto)) {
        id.resize(*fin);
    }
    // Measured in columns, not bytes: a character of several bytes may fill a single column, and
    // counting bytes would pad too little.
    const std::size_t ancho = texto::columnas(id);
    if (ancho < largoDelIdCorto) {
        id.append(largoDelIdCorto - ancho, ' ');
    }
    return id;
}

PartesDeLinea partes(const Session& s, Instante ahora, const std::string& home) {
    PartesDeLinea p;
    std::string tiempo = texto::relativo(s.ultimaActividad, ahora, "now");
    // Short times are aligned to the right in four places: "now" becomes " now", and a longer text
    // stays as it is.
    if (tiempo.size() < 4) {
        tiempo.insert(0, 4 - tiempo.size(), ' ');
    }
    p.cabeza = {{std::string(marca(s.liveState)), std::string(color(s.liveState))},
                {idCorto(s), "\x1b[35m"},
                {std::move(tiempo), "\x1b[2m"}};
    // The mark belongs to the title's piece, not to cabeza, so it counts towards the width the
    // title is cut to.
    std::string titulo = s.tituloOrigen == TitleSource::derivedFromFirstPrompt ? "~ " : "";
    titulo += texto::unaLinea(s.titulo);
    p.titulo = {paraTerminal(titulo), "\x1b[1m"};
    p.directorio = {paraTerminal(remoto::directorioMostrado(s, home)), "\x1b[36m"};
    // An unknown count leaves cola unset, while a known 0 gives "0 prompts" and 1 gives "1
    // prompt".
    if (s.conteoPrompts) {
        p.cola = {std::to_string(*s.conteoPrompts) +
                      (*s.conteoPrompts == 1 ? " prompt" : " prompts"),
                  "\x1b[2m"};
    }
    return p;
}

constexpr Opcion opciones[] = {{"--json", false}, {"--machines", false}, {"--no-cache", false}};

// The destinations stored in tessary.maquinas; a refused one is a problem.
std::vector<std::string> maquinasGuardadas(std::vector<IndexError>& errores) {
    auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
    // With no path to the preferences the listing goes on without machines: the reason joins the
    // problems and an empty list comes back.
    if (!ruta) {
        errores.push_back({IndexSource::remote, ruta.error()});
        return {};
    }
    return remoto::maquinasGuardadas(PreferenciasEnArchivo(std::move(*ruta)), &errores);
}

// The sessions of every machine, asked all at once, joined to `r`.
void conMaquinas(IndexResult& r) {
    const auto destinos = maquinasGuardadas(r.errores);
    // The callback may run on several threads, as the machines are asked at once, so adding to the
    // shared vector takes this lock. The loops further down read the vector without it and count
    // on consultarMaquinas returning after its last callback.
    std::mutex cerrojo;
    std::vector<remoto::ConsultaDeMaquina> consultas;
    remoto::consultarMaquinas(destinos, {}, [&](remoto::ConsultaDeMaquina c) {
        const std::lock_guard bloqueo(cerrojo);
        consultas.push_back(std::move(c));
    });
    // In the order of the preference, whatever order they answered in.
    for (const auto& d : destinos) {
        for (auto& c : consultas) {
            if (c.destino != d) {
                continue;
            }
            // A machine that failed adds one problem and no sessions; the loop goes on with the
            // others.
            if (!c.listado) {
                r.errores.push_back({IndexSource::remote, std::move(c.listado.error())});
                continue;
            }
            for (auto& s : c.listado->sesiones) {
                r.sesiones.push_back(std::move(s));
            }
            if (c.listado->problemas > 0) {
                r.errores.push_back(
                    {IndexSource::remote, remoto::lineaDeProblemas(d, c.listado->problemas)});
            }
        }
    }
    // The machines' sessions were appended after those already in `r`, so the whole is put in
    // order, latest first. Being stable, the sort keeps that arrangement among equal times: this
    // machine's sessions, then the others as the preference lists them.
    std::stable_sort(r.sesiones.begin(), r.sesiones.end(), [](const Session& a, const Session& b) {
        return a.ultimaActividad > b.ultimaActividad;
    });
}

// What a listing built is left to the end of the process: freeing tens of
// thousands of sessions, their prompts and the cache's state costs tens of
// milliseconds that nobody waits for, since the system takes the memory back
// at once. Still reachable, so not a leak.
struct Dejado {
    IndexResult r;
    std::vector<Session> visibles;
    std::vector<std::optional<std::string>> coincidentes;
};

void dejarHastaElFinal(Dejado d) {
    // The vector itself is on the heap behind a static pointer. A plain static vector would be
    // destroyed at exit, taking with it the last references to the objects it lists.
    static auto* dejados = new std::vector<Dejado*>;
    dejados->push_back(new Dejado(std::move(d)));
}

} // namespace

// Reads the options, builds the index, joins the machines, filters, and then writes either JSON or
// text. Sessions are moved along this path rather than copied, so `r.sesiones` is not to be read
// again once `visibles` is filled.
int comandoList(Argumentos args) {
    const auto leidas = leerOpciones("list", args, opciones);
    if (!leidas) {
        return responderFallo(leidas.error(), ayudaDeList);
    }
    std::string consulta;
    for (std::string_view w : leidas->palabras) {
        consulta += w;
        consulta += ' ';
    }

    // Prompts are read for search only when there is one.
    const bool conPrompts = !palabrasDeConsulta(consulta).empty();
    IndexResult r = leidas->tiene("--no-cache")
                        ? SessionIndex::construir(SessionIndex::historyPorDefecto(),
                                                  TranscriptScanner::raizPorDefecto(),
                                                  LiveProbe::directorioPorOmision(),
                                                  SessionIndex::raizDeClaude(), UsoDeCache::ninguno,
                                                  {}, conPrompts)
                        : SessionIndex::construirPorDefecto({}, conPrompts);
    // Joined before the filter, so that the query also selects among the machines' sessions.
    if (leidas->tiene("--machines")) {
        conMaquinas(r);
    }
    const std::string home = directorioPersonal();
    const bool json = leidas->tiene("--json");
    std::vector<Session> visibles;
    std::vector<std::optional<std::string>> coincidentes;
    if (!conPrompts) {
        visibles = std::move(r.sesiones);
    } else {
        // Matched as the panel's searcher matches, every prompt of this
        // machine's sessions searched too; another machine's directory as
        // shown, MACHINE:/path. One query: no text is folded for later ones.
        for (auto& s : r.sesiones) {
            // Changed in place for the search and undone on the sessions found: with machine
            // "srv", "/home/a" becomes "srv:/home/a", and erasing 3 + 1 characters later gives
            // "/home/a" back. Both steps have to agree on the one-character separator.
            if (s.maquina) {
                s.cwd.insert(0, *s.maquina + ":");
            }
        }
        BusquedaUnica b = buscarUnaVez(r.sesiones, r.promptsPorPlegar.get(), r.prompts.history,
                                       consulta, home, json);
        const Coincidencias& c = b.coincidencias;
        visibles.reserve(c.posiciones.size());
        // Either empty or as long as `visibles`, so that a row number serves for both. It stays
        // empty when no session was found through an earlier prompt.
        if (json && !c.porPromptAnterior.empty()) {
            coincidentes.resize(c.posiciones.size());
        }
        // `k` walks porPromptAnterior alongside the rows and moves on only at a match, so that
        // list must follow the order of `posiciones`. With posiciones 4, 7, 9 and
        // porPromptAnterior 7, row 1 takes promptsCoincidentes[0] and rows 0 and 2 stay without a
        // prompt.
        for (std::size_t fila = 0, k = 0; fila < c.posiciones.size(); ++fila) {
            const std::size_t i = c.posiciones[fila];
            visibles.push_back(std::move(r.sesiones[i]));
            if (Session& s = visibles.back(); s.maquina) {
                s.cwd.erase(0, s.maquina->size() + 1);
            }
            if (!coincidentes.empty() && k < c.porPromptAnterior.size() &&
                c.porPromptAnterior[k] == i) {
                coincidentes[fila] = std::move(b.promptsCoincidentes[k++]);
            }
        }
    }
    // Here the problems travel inside the JSON and nothing goes to stderr; the status is 0 even
    // when there are some.
    if (json) {
        resultadoEnJson(
            visibles, r.errores, [](std::string_view trozo) { escribirTodo(stdout, trozo); },
            coincidentes);
        dejarHastaElFinal({std::move(r), std::move(visibles), std::move(coincidentes)});
        return 0;
    }
    const bool colores = usarColores(stdout);
    const auto ancho = anchoDeTerminal(stdout);
    // Taken once, so that the times on all lines are measured from the same instant.
    const Instante ahora = std::chrono::system_clock::now();
    std::string salida;
    for (const Session& s : visibles) {
        salida += componerLinea(partes(s, ahora, home), ancho, colores);
        salida += '\n';
    }
    escribirTodo(stdout, salida);
    // Written after the list, one line for each problem: unaLinea is applied to the message before
    // it is made fit for the terminal. Problems do not change the exit status.
    std::string problemas;
    for (const IndexError& e : r.errores) {
        problemas += rawValue(e.fuente);
        problemas += ": ";
        problemas += paraTerminal(texto::unaLinea(problemaParaLaCli(e.mensaje)));
        problemas += '\n';
    }
    escribirTodo(stderr, problemas);
    dejarHastaElFinal({std::move(r), std::move(visibles), std::move(coincidentes)});
    return 0;
}

} // namespace tessary::cli
