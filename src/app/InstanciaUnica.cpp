#include "app/InstanciaUnica.hpp"

#include "app/Identidad.hpp"
#include "core/platform/Archivos.hpp"

#include "core/platform/Hogar.hpp"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessary::app {

namespace {

constexpr char peticion[] = "mostrar\n";
constexpr char respuesta[] = "ok\n";

// A launch sends its line as soon as it is connected: a connection that has
// sent none within this time is closed, and no more than maximoDeConexiones
// are held at once (a new one closes the oldest, so idle clients can neither
// pile up descriptors nor keep a launch out).
constexpr int plazoDeLaPeticionMs = 1000;
constexpr std::size_t maximoDeConexiones = 16;

// A directory that is ours, not a link, and closed to everyone else.
bool esPrivado(const QByteArray& ruta) {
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

bool esDelMismoUsuario(const QLocalSocket& socket) {
    struct ucred credencial {};
    socklen_t largo = sizeof credencial;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credencial,
                        &largo) == 0 &&
           credencial.uid == ::getuid();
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

InstanciaUnica::InstanciaUnica(QString ruta, QObject* parent)
    : QObject(parent), ruta_(std::move(ruta)) {}

InstanciaUnica::~InstanciaUnica() {
    if (servidor_ != nullptr) {
        servidor_->close();
    }
}

std::expected<InstanciaUnica::Arranque, QString> InstanciaUnica::arrancar(int esperaMs) {
    Cerrojo cerrojo(ruta_ + QStringLiteral(".lock"));
    if (!cerrojo.valido()) {
        return std::unexpected(QStringLiteral("cannot open %1.lock: %2").arg(ruta_, errno_()));
    }
    QLocalSocket cliente;
    cliente.connectToServer(ruta_);
    if (!cliente.waitForConnected(esperaMs)) {
        const auto error = cliente.error();
        if (error == QLocalSocket::ServerNotFoundError ||
            error == QLocalSocket::ConnectionRefusedError) {
            // Nobody listens: the socket, if any, is a crashed run's.
            return escuchar();
        }
        return std::unexpected(QStringLiteral("cannot reach the running Tessary at %1: %2")
                                   .arg(ruta_, cliente.errorString()));
    }
    cliente.write(peticion, qint64(sizeof peticion - 1));
    cliente.flush();
    while (cliente.bytesAvailable() < qint64(sizeof respuesta - 1)) {
        if (!cliente.waitForReadyRead(esperaMs)) {
            return std::unexpected(
                QStringLiteral("the running Tessary (%1) did not answer").arg(ruta_));
        }
    }
    return Arranque::otraCorriendo;
}

std::expected<InstanciaUnica::Arranque, QString> InstanciaUnica::escuchar() {
    // Only a socket left by a crashed run is removed: anything else at that
    // path is somebody's, and is named instead.
    struct stat st {};
    if (::lstat(QFile::encodeName(ruta_).constData(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
        return std::unexpected(
            QStringLiteral("%1 is in the way: it is not Tessary's socket but a %2; move it away")
                .arg(ruta_,
                     S_ISDIR(st.st_mode) ? QStringLiteral("directory") : QStringLiteral("file")));
    }
    QLocalServer::removeServer(ruta_);
    servidor_ = new QLocalServer(this);
    servidor_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!servidor_->listen(ruta_)) {
        const QString detalle = servidor_->errorString();
        delete servidor_;
        servidor_ = nullptr;
        return std::unexpected(QStringLiteral("cannot listen on %1: %2").arg(ruta_, detalle));
    }
    connect(servidor_, &QLocalServer::newConnection, this, &InstanciaUnica::atender);
    return Arranque::primera;
}

void InstanciaUnica::atender() {
    while (QLocalSocket* socket = servidor_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!esDelMismoUsuario(*socket)) {
            socket->abort();
            continue;
        }
        std::erase_if(abiertas_, [](const QPointer<QLocalSocket>& s) { return s.isNull(); });
        if (abiertas_.size() >= maximoDeConexiones) {
            QLocalSocket* vieja = abiertas_.front();
            abiertas_.pop_front();
            vieja->abort();
            vieja->deleteLater();
        }
        abiertas_.emplace_back(socket);
        QTimer::singleShot(plazoDeLaPeticionMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                }
                return;
            }
            const QByteArray linea = socket->readLine(64);
            if (linea == peticion) {
                emit mostrarPedido();
                socket->write(respuesta, qint64(sizeof respuesta - 1));
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace tessary::app
