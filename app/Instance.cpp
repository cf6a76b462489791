#include "app/Instance.h"
#include "platform/Peer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The first thing every request says, so that nothing else that finds the socket is obeyed.
const QString Greeting = QStringLiteral("OsmiraPlayer/1");
const QByteArray Ack = QByteArrayLiteral("ok\n");
// What a Unix socket address holds (104 on macOS, 108 on Linux), less what Qt adds while it
// makes the socket (it binds at a temporary name beside it and renames it), less a margin.
constexpr int SocketPathMax = 90;
// How long a start waits for a holder that says it is ending (a restart after a reset).
constexpr int EndingWait = 30000;

// What a holder says of itself beside the lock.
const QString StateListening = QStringLiteral("listening");
const QString StateAlone = QStringLiteral("alone");
const QString StateEnding = QStringLiteral("ending");

bool Fits(const QString &path) { return !path.isEmpty() && QFile::encodeName(path).size() <= SocketPathMax; }

// A real folder (not a link) of this user that nobody else can enter, in a folder that only
// its owner, this user or the system, can change: nobody else can put a socket of theirs in
// it or swap it for another folder.
bool Private(const QString &path)
{
    struct stat s = {}, up = {};
    const uid_t me = ::geteuid();
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == me &&
           (s.st_mode & 077) == 0 &&
           ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &up) == 0 &&
           (up.st_uid == 0 || up.st_uid == me) && (up.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder a holder made for its socket (in the temporary folder, by mkdtemp), or empty
// when the socket is elsewhere.
QString OwnFolder(const QString &socket)
{
    const QFileInfo info(socket);
    const QString folder = info.absolutePath();
    const QFileInfo made(folder);
    struct stat s = {};
    if (socket.isEmpty() || info.fileName() != QLatin1String("socket") ||
        QDir(made.absolutePath()) != QDir(QDir::tempPath()) || !made.fileName().startsWith(QLatin1String("osmira-")) ||
        ::lstat(QFile::encodeName(folder).constData(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ::geteuid() ||
        (s.st_mode & 077) != 0)
        return {};
    return folder;
}
}

Instance::Instance(const QString &folder, QObject *parent) : QObject(parent)
{
    QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    library = dir.absolutePath();
    lockPath = dir.absoluteFilePath(QStringLiteral("instance.lock"));
    addressPath = dir.absoluteFilePath(QStringLiteral("instance.address"));
}

Instance::~Instance()
{
    Close();
    if (locked) // nothing listens here any more
        QFile::remove(addressPath);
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

QString Instance::Unreachable()
{
    return tr("Instance Unreachable.");
}

QString Instance::Listening(const QString &folder)
{
    const Address address = ReadAddress(QDir(folder).absoluteFilePath(QStringLiteral("instance.address")));
    return address.state == StateListening ? address.socket : QString();
}

Instance::Address Instance::ReadAddress(const QString &path)
{
    // "<process> <state> [<socket>]" on one line.
    Address address;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return address;
    const QString line = QFile::decodeName(file.readLine(4096));
    if (!line.endsWith(QLatin1Char('\n')))
        return address;
    const int first = line.indexOf(QLatin1Char(' '));
    const int second = line.indexOf(QLatin1Char(' '), first + 1);
    address.pid = pid_t(line.left(first).toLongLong());
    address.state = line.mid(first + 1, second < 0 ? line.size() - first - 2 : second - first - 1);
    if (second >= 0)
        address.socket = line.mid(second + 1, line.size() - second - 2);
    return address;
}

void Instance::WriteAddress(const QString &state, const QString &socket)
{
    // Whole or not at all: a start reading it never sees half a path.
    QSaveFile file(addressPath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QByteArray::number(qint64(::getpid())) + ' ' + state.toLatin1() +
               (socket.isEmpty() ? QByteArray() : ' ' + QFile::encodeName(socket)) + '\n');
    file.commit();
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
    locked = ::fcntl(fd, F_SETLK, &lock) == 0;
    return locked;
}

pid_t Instance::Holder() const
{
    // The process that holds the lock; 0 when it is free or held by this process.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK)
        return 0;
    return lock.l_pid;
}

void Instance::Listen()
{
    // A folder a holder before this one made and left when it died.
    const QString left = OwnFolder(ReadAddress(addressPath).socket);
    if (!left.isEmpty()) {
        QFile::remove(QDir(left).filePath(QStringLiteral("socket")));
        QDir().rmdir(left);
    }

    // The session's runtime folder, with a name per library; else a folder of our own.
    QString path;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(library), QCryptographicHash::Sha1).toHex().left(16);
    const QString named = QDir(runtime).filePath(QStringLiteral("osmira-") + QString::fromLatin1(key));
    if (!runtime.isEmpty() && Private(runtime) && Fits(named)) {
        path = named;
    } else {
        QByteArray folder = QFile::encodeName(QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("osmira-XXXXXX")));
        if (::mkdtemp(folder.data())) {
            ownFolder = QFile::decodeName(folder);
            path = QDir(ownFolder).filePath(QStringLiteral("socket"));
        }
    }

    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &Instance::Accept);
    if (Fits(path)) {
        // Holding the lock, whatever is at the socket's path was left by an instance of this
        // library that is gone.
        QLocalServer::removeServer(path);
        if (server->listen(path))
            socketPath = path;
    }
    if (socketPath.isEmpty()) {
        qWarning("OsmiraPlayer: cannot listen for later starts (%s: %s); they will say that this one runs",
                 qPrintable(path), Fits(path) ? qPrintable(server->errorString()) : "no short enough name");
        Close();
        WriteAddress(StateAlone);
    } else {
        WriteAddress(StateListening, socketPath);
    }
    // Once the event loop has ended nothing answers: later starts wait for the lock instead.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            Close();
            WriteAddress(StateEnding);
        });
}

void Instance::Close()
{
    if (server) {
        server->close(); // removes the socket file
        delete server;
        server = nullptr;
    }
    if (!ownFolder.isEmpty()) {
        QDir().rmdir(ownFolder);
        ownFolder.clear();
    }
}

void Instance::Accept()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only this user's starts are heard; the folder's permissions say so too, but not to root.
        Platform::Peer peer;
        if (!Platform::PeerOf(int(socket->socketDescriptor()), &peer) || peer.uid != ::geteuid()) {
            qWarning("OsmiraPlayer: a request from another user was refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        Read(socket);
    }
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

Instance::Answer Instance::Ask(const QString &path, const QString &package, int ms, pid_t *listener)
{
    const QDeadlineTimer deadline(qMax(ms, 1));
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1))))
        return NoServer;
    // The path was written by the holder, but a socket of someone else's is never told a path.
    Platform::Peer peer;
    if (!Platform::PeerOf(int(socket.socketDescriptor()), &peer))
        return NoServer;
    if (peer.uid != ::geteuid())
        return Foreign;
    *listener = peer.pid;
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

bool Instance::EndHolder(pid_t holder)
{
    qWarning("OsmiraPlayer: the running instance (process %d) took the request but does not answer; ending it",
             int(holder));
    // Asked first: a loop that still turns ends as on a window close. A stuck one is killed.
    for (int sig : {SIGTERM, SIGKILL}) {
        const pid_t now = Holder();
        if (now != holder) // gone meanwhile; its number may be another process's by now
            return now == 0 && Lock();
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
    const QDeadlineTimer deadline(patience), longest(patience + EndingWait);
    pid_t silent = 0; // the listener that took the request and never answered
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
        silent = 0;
        const pid_t holder = Holder();
        const Address address = ReadAddress(addressPath);
        // An address the holder did not write is one left by an earlier holder: this one is
        // still on its way up.
        const bool current = holder > 0 && address.pid == holder;
        if (current && address.state == StateAlone) {
            qWarning("OsmiraPlayer: cannot reach the instance running on %s: it takes no requests",
                     qPrintable(library));
            return Failed;
        }
        if (current && address.state == StateListening) {
            pid_t listener = 0;
            switch (Ask(address.socket, package, int(deadline.remainingTime()), &listener)) {
            case Answered:
                return HandedOver;
            case Foreign:
                qWarning("OsmiraPlayer: cannot reach the instance running on %s: another user listens at %s",
                         qPrintable(library), qPrintable(address.socket));
                return Failed;
            case Silent:
                silent = listener;
                break;
            case NoServer:
                break;
            }
        }
        const bool ending = current && address.state == StateEnding;
        if (deadline.hasExpired() && (!ending || longest.hasExpired()))
            break;
        QThread::msleep(100);
    }
    // Proven stuck: the process that holds the library is the one listening, it heard the
    // request without answering, and it still says it listens (one that began to end
    // meanwhile closes its socket and says so).
    const pid_t holder = Holder();
    const Address address = ReadAddress(addressPath);
    if (silent > 0 && silent == holder && silent != ::getpid() && address.pid == holder &&
        address.state == StateListening) {
        if (EndHolder(holder)) {
            Listen();
            return Primary;
        }
    }
    qWarning("OsmiraPlayer: cannot reach the instance running on %s (process %d)", qPrintable(library), int(holder));
    return Failed;
}
