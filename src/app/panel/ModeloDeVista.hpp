#pragma once
// The model behind the panel: the latest index result, the query, the
// selection, the notice band's texts and the terminal the panel will use;
// refreshing off the main thread, filtering, moving, copying and opening.

#include "app/idioma/PreferenciaDeIdioma.hpp"
#include "app/platform/ControlDeAplicacion.hpp"
#include "app/platform/Portapapeles.hpp"
#include "core/index/Filtro.hpp"
#include "core/index/LiveProbe.hpp"
#include "core/index/Modelo.hpp"
#include "core/index/SessionIndex.hpp"
#include "core/opening/Apertura.hpp"
#include "core/opening/CatalogoDeTerminales.hpp"
#include "core/processes/Ejecutor.hpp"
#include "core/remote/ConsultaRemota.hpp"

#include <QObject>

class QTimer;

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessary::app {

class VigiaDeSesiones;

// What the model takes from the system; the defaults (and null members) are the real ones.
struct EntornoDelPanel {
    // Runs on a worker thread: must touch nothing shared. It may hand a first
    // result to its argument (on that thread) before returning the final one.
    // Every prompt of the sessions is kept too, to be made searchable.
    std::function<IndexResult(const AvanceDelIndice&)> construirIndice =
        [](const AvanceDelIndice& avance) {
            return SessionIndex::construirPorDefecto(avance, true);
        };
    CatalogoDeTerminales catalogo{CatalogoDeTerminales::todas()};
    // Runs `ps` on the main thread while planning. Null: an EjecutorDeProcesos.
    std::shared_ptr<const Ejecutor> ejecutorDePs;
    std::shared_ptr<const BuscadorDeAnfitrion> buscador = plataforma::buscadorDeAnfitrion();
    std::string rutaPs = std::string(rutaDePs);
    // Runs a plan's commands on worker threads, overlapping openings at once, so
    // it must be safe to call concurrently. Null: plataforma::ejecutorDeApertura().
    std::shared_ptr<const Ejecutor> ejecutorDeApertura;
    std::shared_ptr<Portapapeles> portapapeles;      // null: portapapelesDelSistema()
    std::shared_ptr<ControlDeAplicacion> aplicacion; // null: controlDelSistema()
    PreferenciaDeIdioma* idioma = nullptr;           // null: PreferenciaDeIdioma::compartida()
    // How long the copy notice stays when nothing else happens.
    std::chrono::milliseconds duracionDelAvisoDeCopia = std::chrono::seconds(4);
    // The live-session files, watched while the model lives: a change there
    // re-reads only them and updates the live states. Empty: nothing watched.
    std::string directorioDeSesiones = LiveProbe::directorioPorOmision();
    // The other machines to list, read at every refresh. Null: tessary.maquinas.
    std::function<std::vector<std::string>()> maquinas;
    // Asks one machine for its sessions; runs on a thread of its own, one per
    // machine, so it must be safe to call concurrently.
    std::function<remoto::ConsultaDeMaquina(const std::string&)> consultarMaquina =
        [](const std::string& destino) { return remoto::consultarMaquina(destino); };
};

class ModeloDeVista : public QObject {
    Q_OBJECT

public:
    // Does not refresh.
    explicit ModeloDeVista(QObject* parent = nullptr);
    explicit ModeloDeVista(EntornoDelPanel entorno, QObject* parent = nullptr);
    ~ModeloDeVista() override;

    // Stored properties. Each has a signal that fires only when the value really
    // changes, except terminalCambiada, which fires on every assignment.
    const IndexResult& resultado() const { return resultado_; }
    const std::string& consulta() const { return consulta_; }
    // Runs the selection correction, also when the query does not change.
    void setConsulta(std::string consulta);
    // A session's id ("claude:" + sessionId, or + cwd), or none.
    const std::optional<std::string>& seleccion() const { return seleccion_; }
    void setSeleccion(std::optional<std::string> seleccion);
    const std::optional<std::string>& errorDeApertura() const { return errorDeApertura_; }
    const std::optional<std::string>& avisoDeApertura() const { return avisoDeApertura_; }
    bool refrescando() const { return refrescando_; }
    const std::optional<TerminalResuelta>& terminal() const { return terminal_; }
    const std::optional<std::string>& errorDeTerminal() const { return errorDeTerminal_; }
    const CatalogoDeTerminales& catalogo() const { return entorno_.catalogo; }
    PreferenciaDeIdioma& idioma() const { return *entorno_.idioma; }

    // The visible list, filtrar(resultado().sesiones, consulta()), as positions in
    // resultado().sesiones; kept up to date with both (visiblesCambiados).
    const std::vector<std::size_t>& visibles() const { return visibles_; }
    std::size_t cuantasVisibles() const { return visibles_.size(); }
    // The `fila`-th visible session; `fila` < cuantasVisibles().
    const Session& visible(std::size_t fila) const;
    // The row of the selected session in the visible list, or none.
    std::optional<std::size_t> filaSeleccionada() const;
    // The query's words, folded, as the visible list was found with.
    const std::vector<std::string>& palabras() const { return palabras_; }
    // Whether the `fila`-th visible session matched only through a prompt older
    // than its last.
    bool porPromptAnterior(std::size_t fila) const;
    // That prompt, read back from the history on a worker once per query and
    // row, the first time it is asked for: while it is read, the one read for
    // this session under the query's earlier words, if any. None for other
    // rows, or when the history no longer holds it. promptLeido says when it
    // came.
    const std::optional<std::string>& promptCoincidente(std::size_t fila);
    // Whether that prompt, for the current words, is still being read.
    bool promptPendiente(std::size_t fila) const;
    // Whether any row's prompt is being read.
    bool leyendoPrompts() const;

    // Derived values, computed on every read.
    // The selected session if it is visible, else none.
    std::optional<Session> seleccionada() const;
    // Claude Code's state directory when the result says only that it does not
    // exist yet (a first run, not a fault), else none.
    std::optional<std::string> raizSinEstado() const;
    // The notice band's lines: the index's problems ("<source>: <message>"), then
    // errorDeTerminal, then errorDeApertura; never one line twice. A missing
    // state directory is not among them.
    std::vector<std::string> mensajesDeError() const;
    // The terminal's name as the footer shows it, in the current language.
    std::string terminalParaElPie() const;

    // The panel's matching over the current result, whatever the panel's own
    // query: positions in resultado().sesiones, in list order.
    std::vector<std::size_t> buscar(std::string_view consulta) const;
    // The listed session with this id ("claude:" + ...), or none.
    const Session* sesionConId(std::string_view id) const;

    // The sessions matching every word of `consulta`, in list order.
    static std::vector<Session> filtrar(const std::vector<Session>& sesiones,
                                        std::string_view consulta);

    // Builds the index on a worker thread; the result is published on the main
    // thread later. Dropped while a refresh runs.
    void refrescar();
    // Moves the selection by `paso` in the visible list, clamped, no wrapping.
    void mover(int paso);
    // The selected session's sessionId (else its cwd) to the clipboard, and a
    // notice that goes with the next action (a move, a new query, a refresh, a
    // language switch) or after duracionDelAvisoDeCopia.
    void copiarIdentificador();
    // Opens the selected session: resolves the terminal again, plans on this
    // thread, runs the plan's commands on a worker; success hides the
    // application, unless the panel has been shown again since (seMostro).
    // True when the plan's commands were started; false when a notice or an
    // error was set instead, or nothing is selected.
    bool abrirSeleccionada();
    // The panel came on screen. An opening still running when it did does not
    // hide it when it ends: the user has moved on to something new.
    void seMostro() { ++mostrado_; }
    // Reads the live-session files again (on a worker) and updates the live
    // states of the listed sessions. The watcher calls it.
    void actualizarVivas();

    // Waits until every background task of every model (refreshes, the runs of
    // openings) has ended, their inputs released; false when `tope` ran out first.
    // For tests and benchmarks: the application never waits.
    static bool esperarTareasDeFondo(std::chrono::milliseconds tope = std::chrono::minutes(1));

signals:
    void resultadoCambiado();
    void consultaCambiada();
    void seleccionCambiada();
    void errorDeAperturaCambiado();
    void avisoDeAperturaCambiado();
    void refrescandoCambiado();
    void terminalCambiada();
    void errorDeTerminalCambiado();
    // The visible list changed (a new result, or a query that shows other sessions).
    void visiblesCambiados();
    // The same rows, found the same way, by other words: what they emphasise changed.
    void palabrasCambiadas();
    // Every prompt of the refresh's sessions is searched from now on.
    void promptsListos();
    // The `fila`-th visible row's matched prompt was read (promptCoincidente).
    void promptLeido(std::size_t fila);
    // Only live states (and pids) of listed sessions changed: the same rows,
    // drawn anew. resultadoCambiado comes first.
    void estadosVivosCambiados();

private:
    struct Preparado;

    void publicar(Preparado preparado);
    // A first result, while the refresh goes on.
    void publicarAvance(Preparado preparado);
    void resolverTerminal();
    void corregirSeleccion();
    // A new result always counts as a change of the visible list.
    void recalcularVisibles(bool nuevoResultado);
    // Runs the commands that open the session `id`.
    void ejecutar(std::string id, std::vector<ComandoDeApertura> comandos);

    void aplicarVivas(const LiveProbeResult& vivas);
    // Asks every machine that is not still answering an earlier refresh.
    void consultarMaquinas();
    void plegarPrompts(std::shared_ptr<const PromptsCrudos> crudos, std::string history);
    // The machines' latest answers, in the order of the list.
    std::vector<remoto::ConsultaDeMaquina> respuestasEnOrden() const;
    // The local result with those answers joined to it, and its search texts:
    // made on a worker, as folding a long list takes more than a frame.
    static Preparado conMaquinas(IndexResult local, std::shared_ptr<const PromptsDelIndice> prompts,
                                 const std::vector<remoto::ConsultaDeMaquina>& respuestas);
    // Joins the latest answers to what is listed now, on a worker; dropped and
    // made again when the list changed in the meantime.
    void unirMaquinas();
    void setResultado(Preparado preparado);
    void setErrorDeApertura(std::optional<std::string> texto);
    void setAvisoDeApertura(std::optional<std::string> texto);
    void setRefrescando(bool valor);
    void setTerminal(std::optional<TerminalResuelta> terminal);
    void setErrorDeTerminal(std::optional<std::string> texto);
    // What the user did next: a notice is about what came before.
    void olvidarAviso();

    EntornoDelPanel entorno_;
    IndexResult resultado_;
    // The folded search texts of resultado_, made on the worker with it.
    std::shared_ptr<const BuscadorDeSesiones> buscador_;
    std::shared_ptr<const PromptsDelIndice> prompts_;
    std::vector<std::size_t> visibles_;
    std::vector<std::string> palabras_;
    std::vector<bool> porPrompt_; // by visible row
    // The matched prompts read, by position in resultado_.sesiones; `lectura`
    // tells which words they were read for (lectura_ counts the changes of
    // the words and of the searcher).
    struct PromptLeido {
        std::optional<std::string> texto;
        std::uint64_t lectura = 0;
        bool listo = false;
        bool provisional = false; // its row was drawn or measured before it was read
    };
    std::unordered_map<std::size_t, PromptLeido> coincidentes_;
    std::uint64_t lectura_ = 1;
    // What the reader thread has read for the words of now, taken up as rows
    // are drawn (those drawn after the row that asked find theirs there).
    struct LeidosEnCurso {
        std::mutex m;
        std::uint64_t lectura = 0;
        std::unordered_map<std::size_t, std::optional<std::string>> textos;
    };
    std::shared_ptr<LeidosEnCurso> enCurso_;
    const BuscadorDeSesiones* buscadorDeLosLeidos_ = nullptr;
    std::size_t lotes_ = 0; // reads on their way
    void leerDesde(std::size_t fila);
    // Moves what the reader read for `posicion` into `leido`, if it has.
    void tomarLeido(std::size_t posicion, PromptLeido& leido);
    void olvidarLeidos();
    std::string consulta_;
    std::optional<std::string> seleccion_;
    std::optional<std::string> errorDeApertura_;
    std::optional<std::string> avisoDeApertura_;
    bool refrescando_ = false;
    // Takes a refresh's first result on the main thread; the worker holds it weakly.
    struct RelevoDeAvances {
        std::function<void(std::shared_ptr<Preparado>)> alLlegar;
    };
    std::shared_ptr<RelevoDeAvances> avances_;
    std::optional<TerminalResuelta> terminal_;
    std::optional<std::string> errorDeTerminal_;
    QTimer* finDelAviso_ = nullptr;
    // How many times the panel has come on screen (seMostro).
    unsigned long mostrado_ = 0;
    // The sessions whose opening commands are still running.
    std::set<std::string> enApertura_;
    VigiaDeSesiones* vigia_ = nullptr;
    // Counts published refreshes: a live read begun before one is stale.
    std::uint64_t publicados_ = 0;
    std::uint64_t resultados_ = 0; // results set, whatever their source
    bool sondeando_ = false;
    bool sondearOtraVez_ = false;
    // Live sessions found in no result, for which a full refresh was made.
    std::set<std::string> vivasSinListar_;
    // The machines of the last refresh, in order; the latest answer of each;
    // those whose ssh still runs (never asked twice at once).
    std::vector<std::string> maquinas_;
    std::map<std::string, remoto::ConsultaDeMaquina> respuestas_;
    std::set<std::string> consultando_;
    // Counts the answers that arrived, so that a result knows whether it holds them all.
    std::uint64_t versionDeRespuestas_ = 0;
    bool uniendo_ = false;
    bool unirOtraVez_ = false;
};

} // namespace tessary::app
