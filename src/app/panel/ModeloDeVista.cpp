#include "app/panel/ModeloDeVista.hpp"

#include "app/Asignar.hpp"
#include "app/panel/VigiaDeSesiones.hpp"

#include "core/index/cache/Escritora.hpp"
#include "core/platform/Preferencias.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"
#include "core/remote/Destino.hpp"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace tessary::app {

// What a refresh hands back: the result and its folded search texts, both made
// off the main thread (folding ten thousand sessions takes longer than a frame).
struct ModeloDeVista::Preparado {
    IndexResult resultado;
    std::shared_ptr<const BuscadorDeSesiones> buscador;
    // This machine's prompts, kept to search them again when other machines answer.
    std::shared_ptr<const PromptsDelIndice> prompts;
    // The prompts as read, made searchable after the list is published.
    std::shared_ptr<const PromptsCrudos> porPlegar;
    std::string history;
    // Which answers of other machines it holds (versionDeRespuestas_).
    std::uint64_t respuestas = 0;
};

namespace {

// Session::id() without building the text: compared for every visible session.
bool tieneId(const Session& s, std::string_view id) {
    if (s.maquina) {
        return s.id() == id;
    }
    const std::string_view tipo = rawValue(s.kind);
    if (id.size() <= tipo.size() || !id.starts_with(tipo) || id[tipo.size()] != ':') {
        return false;
    }
    return id.substr(tipo.size() + 1) == (s.sessionId ? *s.sessionId : s.cwd);
}

EntornoDelPanel completar(EntornoDelPanel e) {
    if (!e.ejecutorDePs) {
        e.ejecutorDePs = std::make_shared<EjecutorDeProcesos>();
    }
    if (!e.ejecutorDeApertura) {
        e.ejecutorDeApertura = plataforma::ejecutorDeApertura();
    }
    if (!e.portapapeles) {
        e.portapapeles = portapapelesDelSistema();
    }
    if (!e.aplicacion) {
        e.aplicacion = controlDelSistema();
    }
    if (e.idioma == nullptr) {
        e.idioma = &PreferenciaDeIdioma::compartida();
    }
    return e;
}

// The background tasks' threads. They run below the main thread's priority, as
// do the threads they start (the index reads on every CPU), so that a refresh
// never keeps the event loop from its turn.
QThreadPool& fondo() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        // A task still running when the application ends finishes first, before
        // anything it may use is torn down (as the global pool does).
        qAddPostRoutine([] { fondo().waitForDone(); });
        return p;
    }();
    return *pool;
}

// Openings' threads, at the priority Tessary was started with, which the
// terminal, the login shell and claude inherit: a thread whose priority was
// lowered cannot raise it again, so these are never lowered and run nothing else.
QThreadPool& deAperturas() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        qAddPostRoutine([] { deAperturas().waitForDone(); });
        return p;
    }();
    return *pool;
}

void cederAlHiloPrincipal() {
#ifdef __linux__
    // Per thread on Linux, and inherited by the threads it creates.
    static constexpr int amabilidad = 10;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), amabilidad);
#endif
}

// The thread that gives freed memory back, which may wait for the cache's
// writer: never one a refresh needs.
QThreadPool& deLimpieza() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        qAddPostRoutine([] { deLimpieza().waitForDone(); });
        return p;
    }();
    return *pool;
}

// The previous result and the build's scratch were freed on several threads'
// heaps; glibc keeps those pages (about as much again as a large index holds)
// unless asked. Asked once the cache's writer is done too: it holds the state
// it writes, and the one that state replaces, until then (after a first build,
// every prompt as read: 10 MB left behind on the heavy state otherwise). Off
// the main thread, at the workers' priority.
void devolverMemoriaLibre() {
#ifdef __GLIBC__
    static std::atomic<bool> pedida{false};
    if (pedida.exchange(true)) {
        return; // the one waiting gives this memory back too
    }
    deLimpieza().start([] {
        cederAlHiloPrincipal();
        cache::esperarEscrituras();
        pedida = false;
        ::malloc_trim(0);
    });
#endif
}

// The threads that wait on other machines (up to 10 s each, so never the
// ones a refresh of this machine needs) and join their answers. They keep the
// main thread's priority, as does the ssh they start: what they do next is
// what the user waits for, and they mostly wait.
QThreadPool& deMaquinas() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(64);
        qAddPostRoutine([] { deMaquinas().waitForDone(); });
        return p;
    }();
    return *pool;
}

// The thread that reads matched prompts back from the history, at the main
// thread's priority (a row waits for it): one, as each read is short and a
// newer query makes the older reads moot.
QThreadPool& deLecturas() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        qAddPostRoutine([] { deLecturas().waitForDone(); });
        return p;
    }();
    return *pool;
}

std::vector<std::string> maquinasGuardadas() {
    auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
    if (!ruta) {
        return {};
    }
    return remoto::maquinasGuardadas(PreferenciasEnArchivo(std::move(*ruta)));
}

// Runs `trabajo` on a thread of `pool` and hands its value to `alTerminar` on
// the thread of `contexto`. When `contexto` is gone by then, the value is
// dropped. Only the refreshes' threads are lowered.
template <typename T, typename Trabajo, typename AlTerminar>
void enSegundoPlano(QObject* contexto, Trabajo trabajo, AlTerminar alTerminar,
                    QThreadPool& pool = fondo()) {
    auto promesa = std::make_shared<QPromise<T>>();
    auto* vigia = new QFutureWatcher<T>(contexto);
    QObject::connect(vigia, &QFutureWatcherBase::finished, contexto,
                     [vigia, alTerminar = std::move(alTerminar)]() mutable {
                         vigia->deleteLater();
                         alTerminar(vigia->future().takeResult());
                     });
    vigia->setFuture(promesa->future());
    promesa->start();
    pool.start([promesa, trabajo = std::optional<Trabajo>(std::move(trabajo)),
                ceder = &pool == &fondo()]() mutable {
        if (ceder) {
            cederAlHiloPrincipal();
        }
        promesa->addResult((*trabajo)());
        // What it was handed (a copy of the list, the prompts as read) is
        // freed before the result is taken, and memory given back after it.
        trabajo.reset();
        promesa->finish();
    });
}

} // namespace

ModeloDeVista::ModeloDeVista(QObject* parent) : ModeloDeVista(EntornoDelPanel{}, parent) {}

ModeloDeVista::ModeloDeVista(EntornoDelPanel entorno, QObject* parent)
    : QObject(parent), entorno_(completar(std::move(entorno))),
      enCurso_(std::make_shared<LeidosEnCurso>()), avances_(std::make_shared<RelevoDeAvances>()) {
    enCurso_->lectura = lectura_;
    avances_->alLlegar = [this](std::shared_ptr<Preparado> p) { publicarAvance(std::move(*p)); };
    finDelAviso_ = new QTimer(this);
    finDelAviso_->setSingleShot(true);
    finDelAviso_->setInterval(entorno_.duracionDelAvisoDeCopia);
    connect(finDelAviso_, &QTimer::timeout, this, [this] { setAvisoDeApertura(std::nullopt); });
    connect(entorno_.idioma, &PreferenciaDeIdioma::idiomaCambiado, this, [this] {
        olvidarAviso();
        // The terminal's problem is told again, in the new language.
        if (errorDeTerminal_) {
            resolverTerminal();
        }
    });
    if (!entorno_.directorioDeSesiones.empty()) {
        vigia_ = new VigiaDeSesiones(entorno_.directorioDeSesiones, this);
        connect(vigia_, &VigiaDeSesiones::cambio, this, &ModeloDeVista::actualizarVivas);
    }
}

ModeloDeVista::~ModeloDeVista() = default;

bool ModeloDeVista::esperarTareasDeFondo(std::chrono::milliseconds tope) {
    const auto hasta = std::chrono::steady_clock::now() + tope;
    const auto queda = [&] {
        return static_cast<int>(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(
                                                           hasta - std::chrono::steady_clock::now())
                                                           .count()));
    };
    return deMaquinas().waitForDone(queda()) && fondo().waitForDone(queda()) &&
           deAperturas().waitForDone(queda()) && deLecturas().waitForDone(queda()) &&
           deLimpieza().waitForDone(queda());
}

// Properties.

void ModeloDeVista::setConsulta(std::string consulta) {
    const bool cambia = consulta != consulta_;
    consulta_ = std::move(consulta);
    if (cambia) {
        olvidarAviso();
        emit consultaCambiada();
        recalcularVisibles(false);
    }
    corregirSeleccion();
}

void ModeloDeVista::setSeleccion(std::optional<std::string> seleccion) {
    if (asignar(seleccion_, std::move(seleccion))) {
        emit seleccionCambiada();
    }
}

void ModeloDeVista::setResultado(Preparado preparado) {
    if (preparado.resultado == resultado_) {
        return;
    }
    resultado_ = std::move(preparado.resultado);
    buscador_ = std::move(preparado.buscador);
    prompts_ = std::move(preparado.prompts);
    ++resultados_;
    emit resultadoCambiado();
    recalcularVisibles(true);
}

void ModeloDeVista::setErrorDeApertura(std::optional<std::string> texto) {
    if (asignar(errorDeApertura_, std::move(texto))) {
        emit errorDeAperturaCambiado();
    }
}

void ModeloDeVista::setAvisoDeApertura(std::optional<std::string> texto) {
    finDelAviso_->stop();
    if (asignar(avisoDeApertura_, std::move(texto))) {
        emit avisoDeAperturaCambiado();
    }
}

void ModeloDeVista::olvidarAviso() {
    setAvisoDeApertura(std::nullopt);
}

void ModeloDeVista::setRefrescando(bool valor) {
    if (asignar(refrescando_, valor)) {
        emit refrescandoCambiado();
    }
}

void ModeloDeVista::setTerminal(std::optional<TerminalResuelta> terminal) {
    // Every assignment notifies: the same terminal may have been chosen anew.
    terminal_ = std::move(terminal);
    emit terminalCambiada();
}

void ModeloDeVista::setErrorDeTerminal(std::optional<std::string> texto) {
    if (asignar(errorDeTerminal_, std::move(texto))) {
        emit errorDeTerminalCambiado();
    }
}

// The visible list.

void ModeloDeVista::recalcularVisibles(bool nuevoResultado) {
    const std::vector<std::string> nuevas = palabrasDeConsulta(consulta_);
    const bool mismoBuscador =
        !nuevoResultado && buscador_ && buscador_.get() == buscadorDeLosLeidos_;
    if (mismoBuscador && nuevas == palabras_) {
        return; // the same words (a space typed): the same rows, found the same way
    }
    // Typing on: when every word the rows shown were found by starts a word of
    // the new query, what it finds is among them.
    const bool entreLasMostradas =
        mismoBuscador && std::all_of(palabras_.begin(), palabras_.end(), [&](const std::string& w) {
            return std::any_of(nuevas.begin(), nuevas.end(),
                               [&](const std::string& n) { return n.starts_with(w); });
        });
    Coincidencias c;
    if (buscador_) {
        c = buscador_->buscar(consulta_, entreLasMostradas ? &visibles_ : nullptr);
    }
    std::vector<bool> porPrompt(c.posiciones.size(), false);
    for (std::size_t fila = 0, k = 0; k < c.porPromptAnterior.size(); ++fila) {
        if (c.posiciones[fila] == c.porPromptAnterior[k]) {
            porPrompt[fila] = true;
            ++k;
        }
    }
    if (buscador_.get() != buscadorDeLosLeidos_) {
        // Positions of another list: nothing read holds for them.
        buscadorDeLosLeidos_ = buscador_.get();
        coincidentes_.clear();
        olvidarLeidos();
    }
    if (c.palabras != palabras_) {
        // What was read for the earlier words stands in until read again.
        olvidarLeidos();
    }
    if (!nuevoResultado && c.posiciones == visibles_ && porPrompt == porPrompt_) {
        // The same rows, as tall as before: only what they emphasise may change.
        if (c.palabras != palabras_) {
            palabras_ = std::move(c.palabras);
            emit palabrasCambiadas();
        }
        return;
    }
    visibles_ = std::move(c.posiciones);
    palabras_ = std::move(c.palabras);
    porPrompt_ = std::move(porPrompt);
    emit visiblesCambiados();
}

void ModeloDeVista::olvidarLeidos() {
    ++lectura_;
    {
        const std::lock_guard cerrojo(enCurso_->m);
        enCurso_->lectura = lectura_;
        enCurso_->textos.clear();
    }
    // Kept for the rows drawn lately, not for every session ever drawn.
    constexpr std::size_t tope = 256;
    if (coincidentes_.size() > tope) {
        coincidentes_.clear();
    }
}

bool ModeloDeVista::porPromptAnterior(std::size_t fila) const {
    return fila < porPrompt_.size() && porPrompt_[fila];
}

const std::optional<std::string>& ModeloDeVista::promptCoincidente(std::size_t fila) {
    static const std::optional<std::string> ninguno;
    if (!porPromptAnterior(fila) || !buscador_) {
        return ninguno;
    }
    const std::size_t posicion = visibles_[fila];
    PromptLeido& leido = coincidentes_[posicion];
    if (leido.lectura != lectura_) {
        leerDesde(fila);
    } else if (!leido.listo) {
        tomarLeido(posicion, leido);
    }
    leido.provisional = leido.provisional || !leido.listo;
    return leido.texto;
}

bool ModeloDeVista::promptPendiente(std::size_t fila) const {
    if (!porPromptAnterior(fila) || !buscador_) {
        return false;
    }
    const auto it = coincidentes_.find(visibles_[fila]);
    return it == coincidentes_.end() || it->second.lectura != lectura_ || !it->second.listo;
}

bool ModeloDeVista::leyendoPrompts() const {
    return lotes_ > 0;
}

void ModeloDeVista::tomarLeido(std::size_t posicion, PromptLeido& leido) {
    const std::lock_guard cerrojo(enCurso_->m);
    if (enCurso_->lectura != leido.lectura) {
        return;
    }
    if (const auto it = enCurso_->textos.find(posicion); it != enCurso_->textos.end()) {
        leido.texto = std::move(it->second);
        leido.listo = true;
        enCurso_->textos.erase(it);
    }
}

// Lines of the history file, read off the main thread: a keystroke never
// waits on the disk. This row's and those of the next rows found through an
// older prompt, so that the rows drawn after it in the same pass find theirs
// read.
void ModeloDeVista::leerDesde(std::size_t fila) {
    constexpr std::size_t porLote = 16;
    std::vector<std::size_t> posiciones;
    for (std::size_t f = fila; f < visibles_.size() && posiciones.size() < porLote; ++f) {
        if (!porPrompt_[f]) {
            continue;
        }
        PromptLeido& leido = coincidentes_[visibles_[f]];
        if (leido.lectura == lectura_) {
            continue; // asked for already
        }
        leido.lectura = lectura_;
        leido.listo = false;
        leido.provisional = false;
        posiciones.push_back(visibles_[f]);
    }
    ++lotes_;
    const std::uint64_t lectura = lectura_;
    enSegundoPlano<bool>(
        this,
        [buscador = buscador_, posiciones, palabras = palabras_, lectura, enCurso = enCurso_] {
            const auto vigente = [&] {
                const std::lock_guard cerrojo(enCurso->m);
                return enCurso->lectura == lectura;
            };
            for (const std::size_t p : posiciones) {
                if (!vigente()) {
                    return false; // the words changed before its turn came
                }
                auto texto = buscador->promptCoincidente(p, palabras);
                const std::lock_guard cerrojo(enCurso->m);
                if (enCurso->lectura == lectura) {
                    enCurso->textos.insert_or_assign(p, std::move(texto));
                }
            }
            return true;
        },
        [this, posiciones, lectura](bool) {
            --lotes_;
            if (lectura != lectura_) {
                return; // asked again for the words of now, when drawn
            }
            for (const std::size_t p : posiciones) {
                const auto it = coincidentes_.find(p);
                if (it == coincidentes_.end() || it->second.lectura != lectura) {
                    continue;
                }
                PromptLeido& leido = it->second;
                if (!leido.listo) {
                    tomarLeido(p, leido);
                }
                // Told only for a row drawn, or measured, before it was read.
                if (!leido.listo || !leido.provisional) {
                    continue;
                }
                leido.provisional = false;
                // Positions are in list order: the row it is on now.
                const auto fila = std::lower_bound(visibles_.begin(), visibles_.end(), p);
                if (fila != visibles_.end() && *fila == p) {
                    emit promptLeido(std::size_t(fila - visibles_.begin()));
                }
            }
        },
        deLecturas());
}

const Session& ModeloDeVista::visible(std::size_t fila) const {
    return resultado_.sesiones[visibles_[fila]];
}

std::optional<std::size_t> ModeloDeVista::filaSeleccionada() const {
    if (!seleccion_) {
        return std::nullopt;
    }
    for (std::size_t fila = 0; fila < visibles_.size(); ++fila) {
        if (tieneId(visible(fila), *seleccion_)) {
            return fila;
        }
    }
    return std::nullopt;
}

std::optional<Session> ModeloDeVista::seleccionada() const {
    if (const auto fila = filaSeleccionada()) {
        return visible(*fila);
    }
    return std::nullopt;
}

std::vector<std::size_t> ModeloDeVista::buscar(std::string_view consulta) const {
    return buscador_ ? buscador_->filtrar(consulta) : std::vector<std::size_t>{};
}

const Session* ModeloDeVista::sesionConId(std::string_view id) const {
    for (const Session& s : resultado_.sesiones) {
        if (tieneId(s, id)) {
            return &s;
        }
    }
    return nullptr;
}

std::vector<Session> ModeloDeVista::filtrar(const std::vector<Session>& sesiones,
                                            std::string_view consulta) {
    return tessary::filtrar(sesiones, consulta);
}

void ModeloDeVista::corregirSeleccion() {
    if (filaSeleccionada()) {
        return;
    }
    setSeleccion(visibles_.empty() ? std::nullopt : std::optional(visible(0).id()));
}

void ModeloDeVista::mover(int paso) {
    if (visibles_.empty()) {
        return;
    }
    const auto actual = static_cast<long long>(filaSeleccionada().value_or(0));
    const auto ultima = static_cast<long long>(visibles_.size() - 1);
    const long long nueva = std::clamp(actual + paso, 0LL, ultima);
    if (nueva != actual) {
        olvidarAviso();
    }
    setSeleccion(visible(static_cast<std::size_t>(nueva)).id());
}

// The notice band and the footer.

std::optional<std::string> ModeloDeVista::raizSinEstado() const {
    if (!resultado_.sesiones.empty() || resultado_.errores.size() != 1) {
        return std::nullopt;
    }
    std::string raiz = SessionIndex::raizDeClaude();
    if (resultado_.errores.front().mensaje != SessionIndex::mensajeSinClaude(raiz)) {
        return std::nullopt;
    }
    return raiz;
}

std::vector<std::string> ModeloDeVista::mensajesDeError() const {
    std::vector<std::string> lineas;
    lineas.reserve(resultado_.errores.size() + 2);
    if (!raizSinEstado()) {
        const Textos textos = idioma().textos();
        for (const IndexError& e : resultado_.errores) {
            std::string linea(rawValue(e.fuente));
            linea += ": ";
            linea += textos.enPalabrasDelUsuario(e.mensaje);
            lineas.push_back(std::move(linea));
        }
    }
    if (errorDeTerminal_) {
        lineas.push_back(*errorDeTerminal_);
    }
    if (errorDeApertura_) {
        lineas.push_back(*errorDeApertura_);
    }
    // Two sources can tell the same thing (one unreadable file named twice).
    std::set<std::string> vistas;
    std::erase_if(lineas, [&vistas](const std::string& l) { return !vistas.insert(l).second; });
    return lineas;
}

std::string ModeloDeVista::terminalParaElPie() const {
    const Textos textos = idioma().textos();
    if (!terminal_) {
        return std::string(textos.sinTerminal);
    }
    std::string texto = terminal_->terminal->nombre();
    switch (terminal_->origen) {
    case OrigenDeLaTerminal::eleccionDeLaPersona:
        break;
    case OrigenDeLaTerminal::manejadorDelSistema:
        texto += textos.delSistema;
        break;
    case OrigenDeLaTerminal::unicaInstalada:
        texto += textos.laUnica;
        break;
    }
    return texto;
}

// Copying.

void ModeloDeVista::copiarIdentificador() {
    const auto sesion = seleccionada();
    if (!sesion) {
        return;
    }
    const std::string identificador = sesion->sessionId ? *sesion->sessionId : sesion->cwd;
    entorno_.portapapeles->ponerTexto(identificador);
    setAvisoDeApertura(idioma().textos().copiado(identificador));
    finDelAviso_->start();
}

// Refreshing.

void ModeloDeVista::refrescar() {
    if (refrescando_) {
        return;
    }
    setRefrescando(true);
    olvidarAviso();
    // `tessary-cli defaults write` may have changed the language since.
    idioma().releer();
    consultarMaquinas();
    enSegundoPlano<std::shared_ptr<Preparado>>(
        this,
        [construir = entorno_.construirIndice, avances = std::weak_ptr(avances_),
         respuestas = respuestasEnOrden(), version = versionDeRespuestas_] {
            // The other machines' latest answers are joined here too, off the main thread.
            const auto preparar = [&respuestas, version](IndexResult r) {
                auto p = std::make_shared<Preparado>();
                p->resultado = std::move(r);
                p->porPlegar = std::move(p->resultado.promptsPorPlegar);
                p->resultado.promptsPorPlegar.reset();
                p->history = p->resultado.prompts.history;
                p->prompts =
                    std::make_shared<const PromptsDelIndice>(std::move(p->resultado.prompts));
                p->resultado.prompts = {};
                if (respuestas.empty()) {
                    p->buscador = std::make_shared<const BuscadorDeSesiones>(p->resultado.sesiones,
                                                                             p->prompts);
                } else {
                    Preparado unido = conMaquinas(std::move(p->resultado), p->prompts, respuestas);
                    p->resultado = std::move(unido.resultado);
                    p->buscador = std::move(unido.buscador);
                }
                p->respuestas = version;
                return p;
            };
            return preparar(construir([&](IndexResult primero) {
                // Handed to the main thread, where the model's relay takes it;
                // when the model is gone, so is the relay, and it is dropped.
                if (avances.expired()) {
                    return;
                }
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [avances, p = preparar(std::move(primero))]() mutable {
                        if (const auto relevo = avances.lock()) {
                            relevo->alLlegar(std::move(p));
                        }
                    },
                    Qt::QueuedConnection);
            }));
        },
        [this](std::shared_ptr<Preparado> p) {
            publicar(std::move(*p));
            p.reset();
            devolverMemoriaLibre();
        });
}

void ModeloDeVista::publicarAvance(Preparado preparado) {
    // Only while the refresh it belongs to is still on.
    if (!refrescando_) {
        return;
    }
    setResultado(std::move(preparado));
    corregirSeleccion();
}

void ModeloDeVista::publicar(Preparado preparado) {
    ++publicados_;
    auto porPlegar = std::move(preparado.porPlegar);
    std::string history = std::move(preparado.history);
    const bool faltanRespuestas = preparado.respuestas != versionDeRespuestas_;
    const std::uint64_t antes = resultados_;
    setResultado(std::move(preparado));
    // The same list, and the same folded prompts as those searched now (a
    // refresh that found nothing new): nothing to make searchable again.
    const bool yaBuscados = resultados_ == antes && porPlegar && porPlegar->guardados() &&
                            prompts_ && prompts_->guardados == porPlegar->guardados();
    if (porPlegar && !yaBuscados) {
        plegarPrompts(std::move(porPlegar), std::move(history));
    }
    resolverTerminal();
    setRefrescando(false);
    corregirSeleccion();
    if (vigia_ != nullptr) {
        vigia_->vigilar(); // the directory may have appeared since
    }
    if (faltanRespuestas) {
        unirMaquinas(); // a machine answered while this machine's index was built
    }
    if (yaBuscados) {
        emit promptsListos();
    }
}

// The prompts, made searchable once the list they belong to is shown: the list
// does not wait for them, and a keystroke never does.
void ModeloDeVista::plegarPrompts(std::shared_ptr<const PromptsCrudos> crudos,
                                  std::string history) {
    struct Plegados {
        std::shared_ptr<const PromptsDelIndice> prompts;
        std::shared_ptr<const BuscadorDeSesiones> buscador;
    };
    const std::uint64_t publicado = publicados_;
    const std::uint64_t resultado = resultados_;
    enSegundoPlano<std::shared_ptr<Plegados>>(
        this,
        [crudos = std::move(crudos), history = std::move(history), sesiones = resultado_.sesiones] {
            IndexResult r;
            r.sesiones = sesiones;
            r.prompts.history = history;
            r.promptsPorPlegar = crudos;
            SessionIndex::plegarPrompts(r);
            auto p = std::make_shared<Plegados>();
            p->prompts = std::make_shared<const PromptsDelIndice>(std::move(r.prompts));
            p->buscador = std::make_shared<const BuscadorDeSesiones>(r.sesiones, p->prompts);
            return p;
        },
        [this, publicado, resultado](std::shared_ptr<Plegados> p) {
            if (publicado != publicados_) {
                return; // a newer refresh brings prompts of its own
            }
            prompts_ = std::move(p->prompts);
            // Other machines answered meanwhile: the same prompts, over the
            // list as it is now.
            buscador_ =
                resultado == resultados_
                    ? std::move(p->buscador)
                    : std::make_shared<const BuscadorDeSesiones>(resultado_.sesiones, prompts_);
            recalcularVisibles(false);
            corregirSeleccion();
            emit promptsListos();
            p.reset();
            devolverMemoriaLibre(); // the fold's scratch, and the prompts replaced
        });
}

// Other machines.

void ModeloDeVista::consultarMaquinas() {
    maquinas_ = entorno_.maquinas ? entorno_.maquinas() : maquinasGuardadas();
    std::erase_if(respuestas_, [this](const auto& r) {
        return std::find(maquinas_.begin(), maquinas_.end(), r.first) == maquinas_.end();
    });
    for (const std::string& destino : maquinas_) {
        if (!consultando_.insert(destino).second) {
            continue;
        }
        enSegundoPlano<remoto::ConsultaDeMaquina>(
            this, [consultar = entorno_.consultarMaquina, destino] { return consultar(destino); },
            [this](remoto::ConsultaDeMaquina c) {
                consultando_.erase(c.destino);
                if (std::find(maquinas_.begin(), maquinas_.end(), c.destino) == maquinas_.end()) {
                    return; // removed from the list since
                }
                respuestas_.insert_or_assign(c.destino, std::move(c));
                ++versionDeRespuestas_;
                unirMaquinas();
            },
            deMaquinas());
    }
}

std::vector<remoto::ConsultaDeMaquina> ModeloDeVista::respuestasEnOrden() const {
    std::vector<remoto::ConsultaDeMaquina> r;
    for (const std::string& destino : maquinas_) {
        if (const auto it = respuestas_.find(destino); it != respuestas_.end()) {
            r.push_back(it->second);
        }
    }
    return r;
}

void ModeloDeVista::unirMaquinas() {
    if (refrescando_) {
        return; // the refresh's publication joins the latest answers
    }
    if (uniendo_) {
        unirOtraVez_ = true;
        return;
    }
    uniendo_ = true;
    // This machine's part of what is listed now, live states included.
    IndexResult local;
    for (const Session& s : resultado_.sesiones) {
        if (!s.maquina) {
            local.sesiones.push_back(s);
        }
    }
    for (const IndexError& e : resultado_.errores) {
        if (e.fuente != IndexSource::remote) {
            local.errores.push_back(e);
        }
    }
    const std::uint64_t desde = resultados_;
    enSegundoPlano<std::shared_ptr<Preparado>>(
        this,
        [local = std::move(local), prompts = prompts_, respuestas = respuestasEnOrden(),
         version = versionDeRespuestas_]() mutable {
            auto p = std::make_shared<Preparado>(
                conMaquinas(std::move(local), std::move(prompts), respuestas));
            p->respuestas = version;
            return p;
        },
        [this, desde, prompts = prompts_](std::shared_ptr<Preparado> p) {
            uniendo_ = false;
            // Made over the list and the prompts of now: else made again.
            if (resultados_ == desde && prompts_ == prompts && !refrescando_) {
                const bool faltan = p->respuestas != versionDeRespuestas_;
                setResultado(std::move(*p)); // the query and the selection stay
                corregirSeleccion();
                unirOtraVez_ = unirOtraVez_ || faltan;
            } else {
                unirOtraVez_ = true;
            }
            if (unirOtraVez_) {
                unirOtraVez_ = false;
                unirMaquinas();
            }
        },
        deMaquinas());
}

ModeloDeVista::Preparado
ModeloDeVista::conMaquinas(IndexResult local, std::shared_ptr<const PromptsDelIndice> prompts,
                           const std::vector<remoto::ConsultaDeMaquina>& respuestas) {
    Preparado p;
    p.prompts = std::move(prompts);
    p.resultado = std::move(local);
    for (const remoto::ConsultaDeMaquina& r : respuestas) {
        const std::string& destino = r.destino;
        const auto& listado = r.listado;
        if (!listado) {
            p.resultado.errores.push_back({IndexSource::remote, listado.error()});
            continue;
        }
        p.resultado.sesiones.insert(p.resultado.sesiones.end(), listado->sesiones.begin(),
                                    listado->sesiones.end());
        if (listado->problemas > 0) {
            p.resultado.errores.push_back(
                {IndexSource::remote, remoto::lineaDeProblemas(destino, listado->problemas)});
        }
    }
    if (!respuestas.empty()) {
        // Latest first, whichever machine; this machine's own order stays among equals.
        std::stable_sort(p.resultado.sesiones.begin(), p.resultado.sesiones.end(),
                         [](const Session& a, const Session& b) {
                             return a.ultimaActividad > b.ultimaActividad;
                         });
    }
    p.buscador = std::make_shared<const BuscadorDeSesiones>(p.resultado.sesiones, p.prompts);
    return p;
}

// Live states.

void ModeloDeVista::actualizarVivas() {
    if (entorno_.directorioDeSesiones.empty()) {
        return;
    }
    if (sondeando_) {
        sondearOtraVez_ = true;
        return;
    }
    sondeando_ = true;
    const std::uint64_t desde = publicados_;
    enSegundoPlano<LiveProbeResult>(
        this, [dir = entorno_.directorioDeSesiones] { return LiveProbe::sondear(dir); },
        [this, desde](LiveProbeResult vivas) {
            sondeando_ = false;
            // While a refresh runs, its own reading may be older than this
            // change, so the files are read once more after it.
            if (refrescando_ || desde != publicados_) {
                sondearOtraVez_ = true;
            } else {
                aplicarVivas(vivas);
            }
            if (sondearOtraVez_) {
                sondearOtraVez_ = false;
                if (refrescando_) {
                    // Read again when the refresh is published.
                    connect(
                        this, &ModeloDeVista::refrescandoCambiado, this,
                        [this] { actualizarVivas(); }, Qt::SingleShotConnection);
                } else {
                    actualizarVivas();
                }
            }
        });
}

void ModeloDeVista::aplicarVivas(const LiveProbeResult& vivas) {
    bool cambio = false;
    std::size_t listadas = 0;
    for (Session& s : resultado_.sesiones) {
        if (s.maquina) {
            continue; // its state is that machine's, as it answered
        }
        const LiveInfo* viva = nullptr;
        if (s.sessionId) {
            if (const auto v = vivas.vivas.find(*s.sessionId); v != vivas.vivas.end()) {
                viva = &v->second;
                ++listadas;
            }
        }
        const LiveState estado = viva != nullptr ? viva->estado : LiveState::dead;
        const std::optional<std::int32_t> pid =
            viva != nullptr ? std::optional(viva->pid) : std::nullopt;
        if (s.liveState != estado || s.pid != pid) {
            s.liveState = estado;
            s.pid = pid;
            cambio = true;
        }
    }
    if (cambio) {
        ++resultados_; // a join of other machines' answers made before is stale
        emit resultadoCambiado();
        emit estadosVivosCambiados();
    }
    if (listadas == vivas.vivas.size()) {
        return;
    }
    // A session started since the last refresh: listed by a full one, once per session.
    bool nueva = false;
    for (const auto& [id, info] : vivas.vivas) {
        const bool listada =
            std::any_of(resultado_.sesiones.begin(), resultado_.sesiones.end(),
                        [&](const Session& s) { return !s.maquina && s.sessionId == id; });
        if (!listada && vivasSinListar_.insert(id).second) {
            nueva = true;
        }
    }
    if (nueva) {
        refrescar();
    }
}

void ModeloDeVista::resolverTerminal() {
    auto resuelta = catalogo().resolver(idioma().textos());
    if (resuelta) {
        setTerminal(std::move(*resuelta));
        setErrorDeTerminal(std::nullopt);
    } else {
        setTerminal(std::nullopt);
        setErrorDeTerminal(std::move(resuelta.error().mensaje));
    }
}

// Opening.

bool ModeloDeVista::abrirSeleccionada() {
    const auto sesion = seleccionada();
    if (!sesion || enApertura_.contains(sesion->id())) {
        // (A second Return before the terminal is up would resume it twice.)
        return false;
    }
    setErrorDeApertura(std::nullopt);
    setAvisoDeApertura(std::nullopt);
    const Textos textos = idioma().textos();
    DecisionDeApertura decision = decidirApertura(*sesion, catalogo(), *entorno_.ejecutorDePs,
                                                  textos, entorno_.buscador, entorno_.rutaPs);
    // Resolved again, so that a choice made in the settings counts at once; a
    // failed resolution leaves the terminal of the last refresh.
    if (decision.resuelta) {
        setTerminal(std::move(decision.resuelta));
        setErrorDeTerminal(std::nullopt);
    }
    if (auto* correr = std::get_if<DecisionDeApertura::Correr>(&decision.caso)) {
        ejecutar(sesion->id(), std::move(correr->comandos));
        return true;
    }
    if (auto* aviso = std::get_if<DecisionDeApertura::Aviso>(&decision.caso)) {
        setAvisoDeApertura(std::move(aviso->texto));
    } else if (!decision.resuelta) {
        // No terminal: the terminal's own line says so, and goes once one
        // resolves again (a choice made in the settings, say).
        setTerminal(std::nullopt);
        setErrorDeTerminal(std::move(std::get<DecisionDeApertura::Error>(decision.caso).texto));
    } else {
        setErrorDeApertura(std::move(std::get<DecisionDeApertura::Error>(decision.caso).texto));
    }
    return false;
}

void ModeloDeVista::ejecutar(std::string id, std::vector<ComandoDeApertura> comandos) {
    enApertura_.insert(id);
    // The messages of this run are in the language of the moment the user opened.
    enSegundoPlano<std::optional<std::string>>(
        this,
        [comandos = std::move(comandos), ejecutor = entorno_.ejecutorDeApertura,
         textos = idioma().textos()] { return ejecutarComandos(comandos, *ejecutor, textos); },
        [this, id = std::move(id), mostrado = mostrado_](std::optional<std::string> fallo) {
            enApertura_.erase(id);
            if (fallo) {
                setErrorDeApertura(std::move(fallo));
            } else if (mostrado == mostrado_) {
                // (A terminal can take seconds to start; meanwhile its window
                // may have taken the focus and the panel been shown again.)
                entorno_.aplicacion->ocultar();
            }
        },
        deAperturas());
}

} // namespace tessary::app
