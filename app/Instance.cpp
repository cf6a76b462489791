#include "app/Instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The first thing every request says, so that nothing else that finds the socket is obeyed.
const QString Greeting = QStringLiteral("OsmiraPlayer/1");
const QByteArray Ack = QByteArrayLiteral("ok\n");
// What a Unix socket address holds, less a margin (104 on macOS, 108 on Linux).
constexpr int SocketPathMax = 100;

QString SocketFor(const QDir &dir)
{
    const QString inside = dir.absoluteFilePath(QStringLiteral("instance"));
    if (QFile::encodeName(inside).size() <= SocketPathMax)
        return inside;
    // A library in a deep folder: a short name in the temporary folder, the same for every
    // start on that library.
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(dir.absolutePath()), QCryptographicHash::Sha1);
    return QDir::temp().absoluteFilePath(QStringLiteral("osmira-%1-%2").arg(getuid()).arg(QString::fromLatin1(key.toHex().left(16))));
}
}

Instance::Instance(const QString &folder, QObject *parent) : QObject(parent)
{
    QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    lockPath = dir.absoluteFilePath(QStringLiteral("instance.lock"));
    socketPath = SocketFor(dir);
}

Instance::~Instance()
{
    if (server) {
        server->close(); // removes the socket file
        delete server;
    }
    if (fd >= 0)
        ::close(fd); // and with it the lock
}

QString Instance::Argument(const QStringList &arguments)
{
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return {};
    QString path = arguments.at(1);
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

bool Instance::Lock()
{
    if (fd < 0) {
        fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
    }
    // A POSIX record lock: the kernel drops it when the process ends, and names its holder.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

bool Instance::Listen()
{
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, whatever is at the socket's path was left by an instance that is gone
    // (Qt also replaces it when it listens with access options; without them it would fail).
    QLocalServer::removeServer(socketPath);
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
            Read(socket);
        }
    });
    if (!server->listen(socketPath)) {
        qWarning("OsmiraPlayer: cannot listen on %s: %s", qPrintable(socketPath), qPrintable(server->errorString()));
        return false;
    }
    return true;
}

void Instance::Read(QLocalSocket *socket)
{
    QDataStream in(socket);
    in.startTransaction();
    QString greeting, package;
    in >> greeting >> package;
    if (!in.commitTransaction()) {
        // Not whole yet; a sender that says more than a path is no start of ours.
        if (socket->bytesAvailable() > 1 << 20)
            socket->abort();
        return;
    }
    if (greeting != Greeting) {
        socket->abort();
        return;
    }
    socket->write(Ack);
    socket->disconnectFromServer();
    if (serving)
        emit Requested(package);
    else
        pending.append(package);
}

void Instance::Serve()
{
    serving = true;
    const QStringList waiting = std::exchange(pending, {});
    for (const QString &package : waiting)
        emit Requested(package);
}

Instance::Answer Instance::Ask(const QString &package, int ms)
{
    const QDeadlineTimer deadline(qMax(ms, 1));
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1))))
        return socket.error() == QLocalSocket::SocketTimeoutError ? Silent : NoServer;
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out << Greeting << package;
    socket.write(request);
    QByteArray answer;
    while (answer.size() < Ack.size() && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0
            && !socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            // A holder that went away in the middle; a silent one keeps the line open.
            if (socket.state() != QLocalSocket::ConnectedState)
                return NoServer;
            continue;
        }
        answer += socket.read(Ack.size() - answer.size());
    }
    return answer == Ack ? Answered : Silent;
}

bool Instance::EndHolder()
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &lock) != 0)
        return false;
    if (lock.l_type == F_UNLCK)
        return Lock();
    const pid_t holder = lock.l_pid;
    if (holder <= 0 || holder == ::getpid())
        return false;
    qWarning("OsmiraPlayer: the running instance (process %d) does not answer; ending it", int(holder));
    // Asked first; a process that is stopped or stuck is killed.
    for (int sig : {SIGTERM, SIGKILL}) {
        if (::kill(holder, sig) != 0 && errno != ESRCH)
            return false;
        const QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired()) {
            if (Lock())
                return true;
            QThread::msleep(50);
        }
    }
    return false;
}

Instance::Outcome Instance::Claim(const QString &package)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (Lock()) {
            Listen();
            return Primary;
        }
        if (fd < 0) {
            // No lock file can be made: the database beside it cannot be either, and the
            // window says so. There is no library to share.
            qWarning("OsmiraPlayer: cannot create %s", qPrintable(lockPath));
            return Primary;
        }
        const Answer answer = Ask(package, int(deadline.remainingTime()));
        if (answer == Answered)
            return HandedOver;
        if (deadline.hasExpired())
            break;
        // Locked but not listening yet: that start is still on its way up.
        QThread::msleep(100);
    }
    if (EndHolder()) {
        Listen();
        return Primary;
    }
    qWarning("OsmiraPlayer: the library %s is in use by a process that could not be ended",
             qPrintable(QFileInfo(lockPath).absolutePath()));
    return Failed;
}
