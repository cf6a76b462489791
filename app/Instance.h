#pragma once
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Keeps one running player per library. The first start locks the library folder and listens
// on a local socket there; a later start hands its request (come to the front, perhaps add a
// course package) to that one and ends. A lock whose holder died is simply free again; a
// holder that is alive but does not answer is ended, and the new start takes its place.
//
// The lock is the kernel's (flock on a file in the library folder): it goes with the process
// that held it, however that process ended, and no other start can take it while it lives.
class Instance : public QObject
{
    Q_OBJECT
public:
    enum Outcome {
        Primary,    // this process owns the library now
        HandedOver, // the running instance took the request; this process should end
        Failed,     // the library is held by a process that could not be ended
    };

    // `folder` is the library folder (where the database lives); it is created if missing.
    explicit Instance(const QString &folder, QObject *parent = nullptr);
    ~Instance() override;

    // Becomes the library's one instance, or hands `package` (empty: only come to the front)
    // to the one that runs. Blocks for at most about `Patience` plus the time to end a holder
    // that does not answer.
    Outcome Claim(const QString &package);

    // Requests that came in before Serve are kept and delivered by it, in order: a start may
    // ask while the window is still being built.
    void Serve();

    // How long a start waits for the running instance to answer before it ends it.
    void SetPatience(int ms) { patience = ms; }

    QString SocketPath() const { return socketPath; }
    QString LockPath() const { return lockPath; }

    // The package path among the program's arguments (the toolkit's own options already
    // taken out): the first one, made absolute; a file: address is turned into its path.
    static QString Argument(const QStringList &arguments);

signals:
    // A later start asked for this package to be added (empty: only to come to the front).
    void Requested(const QString &package);

private:
    enum Answer { Answered, NoServer, Silent };
    bool Lock();
    bool Listen();
    Answer Ask(const QString &package, int ms);
    bool EndHolder();
    void Read(QLocalSocket *socket);

    QString lockPath;
    QString socketPath;
    int fd = -1;
    int patience = 8000;
    QLocalServer *server = nullptr;
    bool serving = false;
    QStringList pending;
};
