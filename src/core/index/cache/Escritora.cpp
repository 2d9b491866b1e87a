/*
 * Encodes and writes cache files on a single background thread, started when there is work and
 * finished once the queue is empty. escribirDespues queues a state through pedir; trabajar takes
 * jobs off the front and hands them to escribir, which encodes outside the lock and remembers the
 * encoding as the source of copies for the next write of that file. m_ guards the queue, both
 * flags and the remembered encodings. activa_ turns false under the same hold of the lock that saw
 * the queue empty, so a job queued later starts a new thread instead of being missed.
 */
#include "core/index/cache/Escritora.hpp"

#include "core/index/Paralelo.hpp"
#include "core/index/cache/ArchivoDeCache.hpp"
#include "core/index/cache/Formato.hpp"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tessary::cache {

namespace {

struct Trabajo {
    std::string directorio;
    std::string nombre;
    std::shared_ptr<const EstadoDelIndice> estado;
    std::shared_ptr<const EstadoDelIndice> anterior;
};

class Escritora {
public:
    static Escritora& una() {
        static Escritora e;
        return e;
    }

    ~Escritora() {
        // A child forked from this process has no thread to wait for.
        if (::getpid() != proceso_) {
            return;
        }
        esperar();
        std::lock_guard l(m_);
        if (hilo_.joinable()) {
            hilo_.join();
        }
    }

    void pedir(Trabajo t) {
        std::unique_lock l(m_);
        if (alMomento_) {
            l.unlock();
            escribir(t);
            return;
        }
        bool nuevo = true;
        for (Trabajo& p : pendientes_) {
            // Not started yet: the newer state is written in its place, the
            // older one it replaces still the one to copy from.
            if (p.directorio == t.directorio && p.nombre == t.nombre) {
                p.estado = std::move(t.estado);
                nuevo = false;
            }
        }
        if (nuevo) {
            pendientes_.push_back(std::move(t));
        }
        // While activa_ holds, trabajar has yet to find the queue empty under m_, so it will take
        // the job just queued.
        if (activa_) {
            return;
        }
        // Joining with m_ held cannot deadlock: the old thread cleared activa_ in its last hold of
        // the lock.
        if (hilo_.joinable()) {
            hilo_.join(); // done: it found nothing more to write
        }
        // The new thread waits for m_ until this call lets go of it, so activa_ is set before
        // trabajar can clear it.
        hilo_ = detalle::intentarHilo([this] { trabajar(); });
        if (hilo_.joinable()) {
            activa_ = true;
            return;
        }
        // No thread to be had: written here and now.
        std::deque<Trabajo> ahora;
        // Taken out of the queue before unlocking, because escribir locks m_ itself.
        ahora.swap(pendientes_);
        l.unlock();
        for (const Trabajo& x : ahora) {
            escribir(x);
        }
    }

    void esperar() {
        std::unique_lock l(m_);
        listo_.wait(l, [&] { return !activa_; });
    }

    void alMomento(bool siempre) {
        esperar();
        std::lock_guard l(m_);
        alMomento_ = siempre;
    }

private:
    Escritora() = default;

    void trabajar() {
        for (;;) {
            Trabajo t;
            {
                std::lock_guard l(m_);
                if (pendientes_.empty()) {
                    activa_ = false;
                    listo_.notify_all();
                    return;
                }
                t = std::move(pendientes_.front());
                pendientes_.pop_front();
            }
            escribir(t);
        }
    }

    void escribir(const Trabajo& t) {
        // What the file last written there holds is what the next one copies
        // from; the state it replaces, when that was read from a file, too.
        const std::string clave = t.directorio + '/' + t.nombre;
        // A copy that shares the large parts, so that its encoding can be swapped for the last
        // written one without touching the state others hold.
        EstadoDelIndice conCodigo = t.anterior ? *t.anterior : EstadoDelIndice{};
        {
            std::lock_guard l(m_);
            if (const auto it = escritos_.find(clave); it != escritos_.end()) {
                conCodigo.codificacion = it->second;
            }
        }
        std::shared_ptr<const Codificacion> codificacion;
        escribirArchivo(t.directorio, t.nombre, codificar(*t.estado, &conCodigo, &codificacion));
        // Kept even when the write failed: later copies come from these bytes in memory, not from
        // the file.
        std::lock_guard l(m_);
        if (conservaCodificaciones()) {
            escritos_[clave] = std::move(codificacion);
        }
    }

    std::mutex m_;
    std::condition_variable listo_;
    std::deque<Trabajo> pendientes_;
    std::unordered_map<std::string, std::shared_ptr<const Codificacion>> escritos_;
    std::thread hilo_;
    const pid_t proceso_ = ::getpid();
    bool activa_ = false;
    bool alMomento_ = false;
};

} // namespace

void escribirDespues(std::string directorio, std::string nombre,
                     std::shared_ptr<const EstadoDelIndice> estado,
                     std::shared_ptr<const EstadoDelIndice> anterior) {
    Escritora::una().pedir(
        {std::move(directorio), std::move(nombre), std::move(estado), std::move(anterior)});
}

void esperarEscrituras() {
    Escritora::una().esperar();
}

void escribirAlMomento(bool siempre) {
    Escritora::una().alMomento(siempre);
}

namespace {
std::atomic<bool> conservar{true};
}

void conservarCodificaciones(bool si) {
    conservar = si;
}

bool conservaCodificaciones() {
    return conservar;
}

} // namespace tessary::cache
