/*
 * Watches one directory through inotify and reports changes to its .json files, gathered over a
 * short wait, by way of `cambio`. While the directory does not exist its parent is watched
 * instead, until an entry with the right name appears. The descriptor's notifier runs
 * leerEventos(), which sets the watches again if the directory came or went, and starts the timer
 * through avisar(). Outside Linux no watch is set, and nothing here starts the timer.
 */
#include "app/panel/VigiaDeSesiones.hpp"

#include <QSocketNotifier>
#include <QTimer>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstring>
#include <string_view>

namespace tessary::app {

namespace {

// "/a/b//" becomes "/a/b"; a lone "/" is kept.
std::string sinBarraFinal(std::string ruta) {
    while (ruta.size() > 1 && ruta.back() == '/') {
        ruta.pop_back();
    }
    return ruta;
}

} // namespace

VigiaDeSesiones::VigiaDeSesiones(std::string directorio, QObject* parent)
    : QObject(parent), directorio_(sinBarraFinal(std::move(directorio))) {
    const auto barra = directorio_.rfind('/');
    // "/a/b" gives "/a" and "b", and "/b" gives "/" and "b". For "/" or a path with no slash both
    // stay empty, and no parent is watched.
    if (barra != std::string::npos && barra + 1 < directorio_.size()) {
        padre_ = barra == 0 ? std::string("/") : directorio_.substr(0, barra);
        nombre_ = directorio_.substr(barra + 1);
    }
    demora_ = new QTimer(this);
    demora_->setSingleShot(true);
    demora_->setInterval(espera);
    connect(demora_, &QTimer::timeout, this, &VigiaDeSesiones::cambio);
#ifdef __linux__
    // Non-blocking because leerEventos() reads until nothing is left, which would otherwise stall
    // the event loop.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        notificador_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notificador_, &QSocketNotifier::activated, this, &VigiaDeSesiones::leerEventos);
    }
#endif
    vigilar();
}

VigiaDeSesiones::~VigiaDeSesiones() {
#ifdef __linux__
    if (notificador_ != nullptr) {
        // The notifier is a child, deleted only after this body, so it is silenced before its
        // descriptor closes.
        notificador_->setEnabled(false);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
#endif
}

void VigiaDeSesiones::soltar() {
#ifdef __linux__
    if (dir_ >= 0) {
        ::inotify_rm_watch(fd_, dir_);
        dir_ = -1;
    }
    if (padreW_ >= 0) {
        ::inotify_rm_watch(fd_, padreW_);
        padreW_ = -1;
    }
#endif
}

// Does nothing if the directory is already watched; to renew the watch, call soltar() first.
void VigiaDeSesiones::vigilar() {
#ifdef __linux__
    if (fd_ < 0 || dir_ >= 0 || directorio_.empty()) {
        return;
    }
    // Claude Code writes a file in place or renames one over it; a session's
    // end removes it. IN_MODIFY too, for a writer that keeps the file open.
    constexpr std::uint32_t sobreArchivos = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO |
                                            IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                            IN_MOVE_SELF | IN_ONLYDIR;
    dir_ = ::inotify_add_watch(fd_, directorio_.c_str(), sobreArchivos);
    if (dir_ >= 0) {
        // With the directory itself watched, the parent's events are no longer needed.
        if (padreW_ >= 0) {
            ::inotify_rm_watch(fd_, padreW_);
            padreW_ = -1;
        }
        return;
    }
    if (padreW_ < 0 && !padre_.empty()) {
        padreW_ = ::inotify_add_watch(fd_, padre_.c_str(),
                                      IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                          IN_ONLYDIR);
    }
#endif
}

void VigiaDeSesiones::leerEventos() {
#ifdef __linux__
    alignas(inotify_event) char buf[16384];
    bool hubo = false;
    bool rehacer = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t i = 0; i < n;) {
            inotify_event ev;
            std::memcpy(&ev, buf + i, sizeof ev);
            // The kernel pads the name with zeros and counts them in `len`; the view stops at the
            // first zero, so the comparisons below see the bare name.
            const std::string_view nombre =
                ev.len > 0 ? std::string_view(buf + i + sizeof ev) : std::string_view();
            i += ssize_t(sizeof ev + ev.len);
            // Tested first because this event carries a descriptor of -1, which would match an
            // unset `dir_` or `padreW_`.
            if (ev.mask & IN_Q_OVERFLOW) {
                hubo = true; // events were lost: read it all again
                continue;
            }
            if (ev.wd == dir_) {
                if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    rehacer = true;
                    hubo = true;
                } else if (nombre.size() > 5 && nombre.ends_with(".json")) {
                    // "a.json.tmp" is ignored, but renaming it to "a.json" counts.
                    hubo = true;
                }
            } else if (ev.wd == padreW_) {
                if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    padreW_ = -1;
                } else if (nombre == nombre_) {
                    // Files may have arrived before the new watch is set, so this counts as a
                    // change too.
                    rehacer = true;
                    hubo = true;
                }
            }
        }
    }
    // Waits until the queue is empty, so several such events cost one renewal.
    if (rehacer) {
        soltar();
        vigilar();
    }
    if (hubo) {
        avisar();
    }
#endif
}

void VigiaDeSesiones::avisar() {
    // The first change of a burst starts the wait; the others do not prolong
    // it, so a steady stream of writes is still read every `espera` ms.
    if (!demora_->isActive()) {
        demora_->start();
    }
}

} // namespace tessary::app
