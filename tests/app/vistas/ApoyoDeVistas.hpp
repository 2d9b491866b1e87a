/*
 * Builds a panel that looks the same on each run, from made-up sessions whose times count back
 * from one fixed instant that is also the panel's clock. Sessions come from sesionesDeEjemplo and
 * may pass through conPromptsAnteriores, which writes them a history file and folds its prompts
 * into the result. PanelDePrueba::cargar then hands that result to the scripted index, shows the
 * panel and waits for the refresh. Keep a history file for as long as its panel, since matched
 * prompts are read back from it when rows are drawn.
 */
#pragma once
// What the views' tests and screenshots share: a panel over a scripted
// scenario, a fixed "now", and a list of sessions that look like a real day's.

#include "app/ApoyoDelPanel.hpp"

#include "app/panel/PanelView.hpp"
#include "core/index/HistoryStore.hpp"

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <memory>

namespace tessary::prueba {

using namespace std::chrono_literals;

// 2026-12-18 20:00:00 UTC.
inline Instante ahoraFijo() {
    return Instante(std::chrono::seconds(1797624000));
}

// `cuantas` sessions in list order (latest first), under `home`: a mix of
// live states, derived and AI titles, long paths and multi-line prompts.
inline std::vector<Session> sesionesDeEjemplo(std::size_t cuantas, const std::string& home) {
    // Runs in parallel with `dirs`, both indexed by k, so the two must keep the same length.
    static const char* const titulos[] = {
        "Fix the login redirect loop",
        "Add pagination to the audit log endpoint",
        "Migrate CI to the new runners",
        "why does the café menu render twice",
        "Refactor the session index for speed",
        "Write release notes for 2.4",
        "Investigate flaky websocket reconnect test",
        "Port the billing worker to async I/O",
    };
    static const char* const dirs[] = {
        "/code/api",
        "/code/api",
        "/code/infra/ci",
        "/code/web/cafe",
        "/code/tessary",
        "/docs",
        "/code/realtime/very/deeply/nested/service/tests",
        "/code/billing",
    };
    std::vector<Session> r;
    for (std::size_t i = 0; i < cuantas; ++i) {
        Session s;
        const std::size_t k = i % std::size(titulos);
        s.titulo = titulos[k];
        // From the second round on a number keeps titles distinct: with eight titles, i = 8 gives
        // " (2)" and i = 16 gives " (3)".
        if (i >= std::size(titulos)) {
            s.titulo += " (" + std::to_string(i / std::size(titulos) + 1) + ")";
        }
        // The title at 3 is worded as a question someone typed, so it is marked as taken from the
        // first prompt.
        s.tituloOrigen = k == 3 ? TitleSource::derivedFromFirstPrompt : TitleSource::aiTitle;
        s.cwd = home + dirs[k];
        // Chosen by i and not by k, so a long list still has just three live sessions, near the
        // top.
        s.liveState = i == 0   ? LiveState::busy
                      : i == 2 ? LiveState::idle
                      : i == 5 ? LiveState::waiting
                               : LiveState::dead;
        static const long segundos[] = {20, 300, 2400, 4 * 3600, 9 * 3600, 86400 * 2, 86400 * 9};
        // Ages must grow with i to keep the latest first. From i = 6 the base stays at nine days
        // and the 97 seconds per session alone keep the order: i = 1 is 397 seconds old, i = 7 is
        // nine days and 679 seconds.
        s.ultimaActividad = ahoraFijo() - std::chrono::seconds(
                                              segundos[std::min<std::size_t>(i, 6)] + long(i) * 97);
        s.conteoPrompts = 3 + std::int64_t((i * 7) % 40);
        s.ultimoPrompt = i % 5 == 1 ? std::string("the redirect still loops when the cookie is "
                                                  "stale;\n\ncan you add a test for that and "
                                                  "check the middleware order in app.ts too?")
                                    : std::string("tidy up and commit");
        // Shaped like a UUID: the first group is eight digits, "00001000" for i = 0, while i stays
        // under 9000.
        s.sessionId = "0000" + std::to_string(1000 + i) + "-aaaa-4bbb-8ccc-dddddddddddd";
        r.push_back(std::move(s));
    }
    return r;
}

// `sesiones` with a history file of their own at `ruta`: for the i-th, the
// prompts anteriores[i % size] typed before its last one, so that searching
// finds them through those prompts.
inline IndexResult conPromptsAnteriores(std::vector<Session> sesiones, const std::string& ruta,
                                        const std::vector<std::vector<std::string>>& anteriores) {
    // Escapes quotes, backslashes and newlines only, so the texts passed in must hold no other
    // control characters.
    const auto json = [](std::string_view t) {
        std::string r;
        for (char c : t) {
            if (c == '"' || c == '\\') {
                r += '\\';
                r += c;
            } else if (c == '\n') {
                r += "\\n";
            } else {
                r += c;
            }
        }
        return r;
    };
    std::string h;
    for (std::size_t i = 0; i < sesiones.size(); ++i) {
        const Session& s = sesiones[i];
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            s.ultimaActividad.time_since_epoch())
                            .count();
        // The empty case is kept apart because the remainder by a size of zero is undefined.
        std::vector<std::string> prompts =
            anteriores.empty() ? std::vector<std::string>{} : anteriores[i % anteriores.size()];
        // The last prompt goes at the end so that its time is the session's last activity.
        prompts.push_back(s.ultimoPrompt.value_or(""));
        for (std::size_t k = 0; k < prompts.size(); ++k) {
            // Prompts are a minute apart: with three, they fall at ms - 120000, ms - 60000 and ms.
            // Each session must have an id, as it is read unchecked here and below.
            h += "{\"display\":\"" + json(prompts[k]) + "\",\"timestamp\":" +
                 std::to_string(ms - std::int64_t(prompts.size() - 1 - k) * 60000) +
                 ",\"project\":\"" + json(s.cwd) + "\",\"sessionId\":\"" + *s.sessionId + "\"}\n";
        }
    }
    // The temporary stream is flushed and closed by the end of this statement, before cargar reads
    // the file.
    std::ofstream(ruta, std::ios::binary) << h;
    IndexResult r{std::move(sesiones), {}};
    PromptsCrudos crudos;
    HistoryStore::cargar(ruta, 1, HistoryStore::trozoBytes, &crudos);
    std::vector<std::string_view> ids;
    // These views point into r.sesiones, not into the moved-from parameter, so that vector must
    // not change before plegarPara has used them.
    for (const Session& s : r.sesiones) {
        ids.push_back(*s.sessionId);
    }
    r.prompts = crudos.plegarPara(ids, ruta, 1);
    return r;
}

// A panel over an Escenario with terminals named like real ones: "xterm"
// (installed, chosen) and "kitty".
struct PanelDePrueba {
    Escenario escenario;
    app::EstadoDelPanel estado;
    int ajustesPedidos = 0;
    // Last, so that it is destroyed before the scenario and the state it uses. The callbacks hold
    // `this`, so the whole object must stay where it was built.
    std::unique_ptr<app::PanelView> panel;

    PanelDePrueba() {
        escenario.instaladas = {"a.one"};
        estado.abrirLaVentanaDeAjustes = [this] { ++ajustesPedidos; };
        auto e = escenario.entorno();
        // The set of installed terminals goes by pointer, and the handler and choice are read
        // through callbacks, so a test can change them after the panel exists.
        e.catalogo = CatalogoDeTerminales(
            {std::make_shared<TerminalFalsa>("a.one", "xterm", true, &escenario.instaladas),
             std::make_shared<TerminalFalsa>("b.two", "kitty", false, &escenario.instaladas)},
            [this] { return escenario.manejador; }, [this] { return escenario.eleccion; });
        panel = std::make_unique<app::PanelView>(estado, std::move(e), [] { return ahoraFijo(); });
    }

    app::ModeloDeVista& modelo() { return panel->modelo(); }

    // Shows the panel and waits for its refresh to be published.
    void cargar(std::vector<Session> sesiones, std::vector<IndexError> errores = {}) {
        cargar(IndexResult{std::move(sesiones), std::move(errores)});
    }
    void cargar(IndexResult resultado) {
        // The result is in place before the panel shows or refreshes, so no earlier one can be
        // published. The last processEvents lets queued layout and painting finish.
        escenario.indice.poner(std::move(resultado));
        panel->show();
        refrescarYEsperar(modelo());
        QCoreApplication::processEvents();
    }
};

} // namespace tessary::prueba
