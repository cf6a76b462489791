#pragma once
#include <QObject>
#include <QStringList>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

// Keeps one running player per library. The first start locks the library folder and listens
// on a local socket; a later start hands its request (come to the front, perhaps add a course
// package) to that one and ends. A lock whose holder died is simply free again.
//
// The lock is the kernel's (a POSIX record lock on a file in the library folder): it goes with
// the process that held it, however that process ended, and no other start can take it while
// it lives. Beside it the holder writes where it listens ("instance.address"): a folder only
// this user can enter, the session's runtime folder when that is a private one, else a folder
// of its own with a name nobody can guess. Both ends check that the other is this user.
//
// A holder that cannot be reached is ended only when it is shown to be a stuck player: the
// process holding the lock is the one the kernel names as listening on the socket, it took
// the request and did not answer in time. Any other (a player that could not listen, one that
// is ending, another program holding the file) is left alone, and the start says why.
class Instance : public QObject
{
    Q_OBJECT
public:
    enum Outcome {
        Primary,    // this process owns the library now
        HandedOver, // the running instance took the request; this process should end
        Failed,     // the library is held by a process that cannot be reached (Unreachable)
    };

    // `folder` is the library folder (where the database lives); it is created if missing.
    explicit Instance(const QString &folder, QObject *parent = nullptr);
    ~Instance() override;

    // Becomes the library's one instance, or hands `package` (empty: only come to the front)
    // to the one that runs. Blocks for at most about `Patience` plus the time to end a holder
    // that is stuck (longer while the holder says it is ending).
    Outcome Claim(const QString &package);

    // Requests that came in before Serve are kept and delivered by it, in order: a start may
    // ask while the window is still being built.
    void Serve();

    // How long a start waits for the running instance to answer.
    void SetPatience(int ms) { patience = ms; }

    // Where this instance listens; empty when it could not (later starts are told so).
    QString SocketPath() const { return socketPath; }
    QString LockPath() const { return lockPath; }

    // Where the instance running on the library in `folder` says it listens (empty: nowhere).
    static QString Listening(const QString &folder);

    // The package path among the program's arguments (the toolkit's own options already
    // taken out): the first one, made absolute; a file: address is turned into its path.
    static QString Argument(const QStringList &arguments);

    // What the learner is told when Claim failed.
    static QString Unreachable();

signals:
    // A later start asked for this package to be added (empty: only to come to the front).
    void Requested(const QString &package);

private:
    enum Answer { Answered, NoServer, Silent, Foreign };
    // What the holder wrote beside the lock.
    struct Address
    {
        pid_t pid = 0;
        QString state; // "listening", "alone" or "ending"
        QString socket;
    };
    static Address ReadAddress(const QString &path);
    void WriteAddress(const QString &state, const QString &socket = QString());
    bool Lock();
    pid_t Holder() const;
    void Listen();
    void Accept();
    void Read(QLocalSocket *socket);
    void Close();
    Answer Ask(const QString &socket, const QString &package, int ms, pid_t *listener);
    bool EndHolder(pid_t holder);

    QString library;
    QString lockPath;
    QString addressPath;
    QString socketPath;
    QString ownFolder; // a folder made for the socket, removed with it
    int fd = -1;
    bool locked = false;
    int patience = 8000;
    QLocalServer *server = nullptr;
    bool serving = false;
    QStringList pending;
};
