#include "app/InstanciaUnica.hpp"

#include "app/Identidad.hpp"
#include "core/platform/Archivos.hpp"

#include "core/platform/Hogar.hpp"

#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tessary::app {

namespace {

// The newline is part of the protocol: atender waits for a whole line before comparing. Both texts
// are sent with sizeof minus 1 to drop the terminating zero, so 8 bytes go out for this one.
constexpr char peticion[] = "mostrar\n";
constexpr char respuesta[] = "ok\n";

// A launch sends its line as soon as it is connected: a connection that has
// sent none within this time is closed, and no more than maximoDeConexiones
// are held at once (a new one closes the oldest, so idle clients can neither
// pile up descriptors nor keep a launch out).
constexpr int plazoDeLaPeticionMs = 1000;
constexpr std::size_t maximoDeConexiones = 16;

[[maybe_unused]] bool noSeHereda(int fd) {
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

[[maybe_unused]] bool sinBloqueo(int fd) {
    const int banderas = ::fcntl(fd, F_GETFL);
    return banderas >= 0 && ::fcntl(fd, F_SETFL, banderas | O_NONBLOCK) == 0;
}

// A directory that is ours, not a link, and closed to everyone else.
bool esPrivado(const QByteArray& ruta) {
    // lstat does not follow links, so a link to a directory fails S_ISDIR. The mask 077 covers
    // group and others: mode 0700 passes, 0755 leaves 055 and is refused.
    struct stat st {};
    return ::lstat(ruta.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

QString errno_() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Held while deciding who is the one instance, so that two launches at the
// same moment cannot both remove and recreate the socket.
class Cerrojo {
public:
    explicit Cerrojo(const QString& ruta)
        : fd_(::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_.get() >= 0) {
            ::flock(fd_.get(), LOCK_EX);
        }
    }
    bool valido() const { return fd_.get() >= 0; }

private:
    archivos::Descriptor fd_; // closing it releases the lock
};

bool esDelMismoUsuario(int fd) {
#ifdef __APPLE__
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::getuid();
#else
    struct ucred credencial {};
    socklen_t largo = sizeof credencial;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credencial, &largo) == 0 &&
           credencial.uid == ::getuid();
#endif
}

// A local stream socket that is not inherited and never blocks; -1 on an error.
// Where the flags exist they are set at once, so that no process started
// meanwhile can inherit it.
int socketLocal() {
#ifdef SOCK_CLOEXEC
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && (!noSeHereda(fd) || !sinBloqueo(fd))) {
        ::close(fd);
        return -1;
    }
    return fd;
#endif
}

// The next connection waiting on `servidor`, as socketLocal makes them; -1 when none.
int aceptar(int servidor) {
#ifdef __linux__
    return ::accept4(servidor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
    const int fd = ::accept(servidor, nullptr, nullptr);
    if (fd >= 0 && (!noSeHereda(fd) || !sinBloqueo(fd))) {
        ::close(fd);
        return -1;
    }
    return fd;
#endif
}

// Sends without a SIGPIPE when the other end is gone.
ssize_t enviar(int fd, const char* datos, std::size_t n) {
#ifdef MSG_NOSIGNAL
    return ::send(fd, datos, n, MSG_NOSIGNAL);
#else
    const int si = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &si, sizeof si);
    return ::send(fd, datos, n, 0);
#endif
}

sockaddr_un direccion(const QByteArray& ruta) {
    sockaddr_un d{};
    d.sun_family = AF_UNIX;
    std::memcpy(d.sun_path, ruta.constData(),
                std::min(std::size_t(ruta.size()), sizeof d.sun_path - 1));
    return d;
}

// Waits up to `ms` for `eventos` on fd; false on a timeout or an error.
bool esperar(int fd, short eventos, int ms) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto quedan = std::chrono::duration_cast<std::chrono::milliseconds>(
                                fin - std::chrono::steady_clock::now())
                                .count();
        pollfd p{fd, eventos, 0};
        const int r = ::poll(&p, 1, int(std::max<long long>(0, quedan)));
        if (r > 0) {
            return (p.revents & eventos) != 0;
        }
        if (r == 0 || errno != EINTR) {
            return false;
        }
    }
}

} // namespace

std::expected<QString, QString> InstanciaUnica::rutaDelSocket() {
    const QString nombre = idDeAplicacion() + QStringLiteral(".socket");
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/') && esPrivado(xdg)) {
        return QDir(QFile::decodeName(xdg)).filePath(nombre);
    }
    // Not the shared temporary directory, where another user could make the
    // directory first and keep Tessary from starting: the user's own cache,
    // which only the user can write to.
    const QByteArray cacheXdg = qgetenv("XDG_CACHE_HOME");
    const std::string casa = directorioPersonal();
    if (!cacheXdg.startsWith('/') && casa.empty()) {
        return std::unexpected(QStringLiteral(
            "no private directory for the single-instance socket: XDG_RUNTIME_DIR is not a "
            "private directory of this user and there is no home directory"));
    }
    const QString cache = cacheXdg.startsWith('/')
                              ? QFile::decodeName(cacheXdg)
                              : QFile::decodeName(QByteArray::fromStdString(casa + "/.cache"));
    const QString dir = QDir(cache).filePath(idDeAplicacion());
    const QByteArray dirC = QFile::encodeName(dir);
    if (!QDir().mkpath(cache)) {
        return std::unexpected(QStringLiteral("cannot create %1").arg(cache));
    }
    if (::mkdir(dirC.constData(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(QStringLiteral("cannot create %1: %2").arg(dir, errno_()));
    }
    if (!esPrivado(dirC)) {
        return std::unexpected(
            QStringLiteral("%1 is not a private directory of this user").arg(dir));
    }
    const QString ruta = QDir(dir).filePath(nombre);
    // A local socket's path has room for sizeof sun_path - 1 bytes.
    if (std::size_t(QFile::encodeName(ruta).size()) >= sizeof(sockaddr_un::sun_path)) {
        return std::unexpected(
            QStringLiteral("the single-instance socket's path %1 is too long for a local socket; "
                           "set XDG_RUNTIME_DIR to a private directory of this user")
                .arg(ruta));
    }
    return ruta;
}

// One client being served: its descriptor, what it sent so far, its deadline.
class InstanciaUnica::Conexion {
public:
    Conexion(int fd, InstanciaUnica* duena) : fd_(fd), aviso_(fd, QSocketNotifier::Read) {
        QObject::connect(&aviso_, &QSocketNotifier::activated, duena,
                         [this, duena] { duena->leer(this); });
        plazo_.setSingleShot(true);
        QObject::connect(&plazo_, &QTimer::timeout, duena, [this, duena] { duena->cerrar(this); });
        plazo_.start(plazoDeLaPeticionMs);
    }

    archivos::Descriptor fd_;
    QSocketNotifier aviso_;
    QTimer plazo_;
    QByteArray recibido_;
};

InstanciaUnica::InstanciaUnica(QString ruta, QObject* parent)
    : QObject(parent), ruta_(std::move(ruta)) {}

InstanciaUnica::~InstanciaUnica() {
    abiertas_.clear();
    if (servidor_ >= 0) {
        delete avisoDelServidor_;
        ::close(servidor_);
        // Only the socket this instance made: a later one may stand there now.
        struct stat st {};
        const QByteArray r = QFile::encodeName(ruta_);
        if (::lstat(r.constData(), &st) == 0 && st.st_dev == dispositivo_ && st.st_ino == inodo_) {
            ::unlink(r.constData());
        }
    }
}

std::expected<InstanciaUnica::Arranque, QString> InstanciaUnica::arrancar(int esperaMs) {
    Cerrojo cerrojo(ruta_ + QStringLiteral(".lock"));
    if (!cerrojo.valido()) {
        return std::unexpected(QStringLiteral("cannot open %1.lock: %2").arg(ruta_, errno_()));
    }
    archivos::Descriptor cliente(socketLocal());
    if (cliente.get() < 0) {
        return std::unexpected(QStringLiteral("cannot make a local socket: %1").arg(errno_()));
    }
    const sockaddr_un d = direccion(QFile::encodeName(ruta_));
    if (::connect(cliente.get(), reinterpret_cast<const sockaddr*>(&d), sizeof d) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED) {
            // Nobody listens: the socket, if any, is a crashed run's.
            return escuchar();
        }
        // A full listen queue: the running instance may still take this one.
        const bool enEspera = errno == EAGAIN || errno == EINPROGRESS;
        int error = errno;
        socklen_t largo = sizeof error;
        if (!enEspera || !esperar(cliente.get(), POLLOUT, esperaMs) ||
            ::getsockopt(cliente.get(), SOL_SOCKET, SO_ERROR, &error, &largo) != 0 || error != 0) {
            return std::unexpected(
                QStringLiteral("cannot reach the running Tessary at %1: %2")
                    .arg(ruta_, QString::fromLocal8Bit(
                                    std::strerror(enEspera && error == 0 ? ETIMEDOUT : error))));
        }
    }
    const auto fallo = [&] {
        return std::unexpected(
            QStringLiteral("the running Tessary (%1) did not answer").arg(ruta_));
    };
    if (enviar(cliente.get(), peticion, sizeof peticion - 1) != ssize_t(sizeof peticion - 1)) {
        return fallo();
    }
    std::size_t leidos = 0;
    char buffer[sizeof respuesta];
    while (leidos < sizeof respuesta - 1) {
        if (!esperar(cliente.get(), POLLIN, esperaMs)) {
            return fallo();
        }
        const ssize_t n = ::recv(cliente.get(), buffer + leidos, sizeof respuesta - 1 - leidos, 0);
        if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
            return fallo();
        }
        leidos += std::size_t(std::max<ssize_t>(n, 0));
    }
    return Arranque::otraCorriendo;
}

std::expected<InstanciaUnica::Arranque, QString> InstanciaUnica::escuchar() {
    // Only a socket left by a crashed run is removed: anything else at that
    // path is somebody's, and is named instead.
    const QByteArray r = QFile::encodeName(ruta_);
    struct stat st {};
    if (::lstat(r.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            return std::unexpected(
                QStringLiteral(
                    "%1 is in the way: it is not Tessary's socket but a %2; move it away")
                    .arg(ruta_, S_ISDIR(st.st_mode) ? QStringLiteral("directory")
                                                    : QStringLiteral("file")));
        }
        ::unlink(r.constData());
    }
    const int fd = socketLocal();
    const sockaddr_un d = direccion(r);
    const auto fallo = [&] {
        const QString detalle = errno_();
        if (fd >= 0) {
            ::close(fd);
        }
        return std::unexpected(QStringLiteral("cannot listen on %1: %2").arg(ruta_, detalle));
    };
    if (fd < 0) {
        return fallo();
    }
    // Made closed to everyone else from the start, not opened up and then closed.
    const mode_t antes = ::umask(077);
    const int atado = ::bind(fd, reinterpret_cast<const sockaddr*>(&d), sizeof d);
    ::umask(antes);
    if (atado != 0 || ::listen(fd, SOMAXCONN) != 0 || ::lstat(r.constData(), &st) != 0) {
        return fallo();
    }
    dispositivo_ = st.st_dev;
    inodo_ = st.st_ino;
    servidor_ = fd;
    avisoDelServidor_ = new QSocketNotifier(servidor_, QSocketNotifier::Read, this);
    connect(avisoDelServidor_, &QSocketNotifier::activated, this, &InstanciaUnica::atender);
    return Arranque::primera;
}

void InstanciaUnica::atender() {
    for (;;) {
        const int fd = aceptar(servidor_);
        if (fd < 0) {
            return; // none waiting (or an error that the next connection retries)
        }
        if (!esDelMismoUsuario(fd)) {
            ::close(fd);
            continue;
        }
        if (abiertas_.size() >= maximoDeConexiones) {
            abiertas_.pop_front();
        }
        abiertas_.push_back(std::make_unique<Conexion>(fd, this));
    }
}

void InstanciaUnica::leer(Conexion* c) {
    char buffer[128];
    const ssize_t n = ::recv(c->fd_.get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (n <= 0) {
        cerrar(c);
        return;
    }
    c->recibido_.append(buffer, qsizetype(n));
    const qsizetype fin = c->recibido_.indexOf('\n');
    if (fin < 0) {
        if (c->recibido_.size() > 64) {
            cerrar(c);
        }
        return;
    }
    if (c->recibido_.left(fin + 1) == peticion) {
        enviar(c->fd_.get(), respuesta, sizeof respuesta - 1);
        cerrar(c);
        emit mostrarPedido();
        return;
    }
    cerrar(c);
}

void InstanciaUnica::cerrar(Conexion* c) {
    // Called from the connection's own notifier or timer: deleted once that returns.
    for (auto it = abiertas_.begin(); it != abiertas_.end(); ++it) {
        if (it->get() == c) {
            c->aviso_.setEnabled(false);
            c->plazo_.stop();
            QTimer::singleShot(0, this, [viejo = std::shared_ptr<Conexion>(std::move(*it))] {});
            abiertas_.erase(it);
            return;
        }
    }
}

} // namespace tessary::app
