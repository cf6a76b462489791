#pragma once
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace Test {

// The local course server (tools/server) run as a process of its own, the way a developer
// starts it, on a free port; everything it logs is kept.
class LocalServer
{
public:
    LocalServer(const QString &program, const QString &package, const QStringList &options = {});
    ~LocalServer();

    quint16 Port() const { return port; }
    // Sends the program's course-server requests, and its content-host requests through the
    // application proxy, to this server until it ends.
    void Route();
    QString Url(const QString &path) const;

    // Everything logged so far. Never blocks: a window's event loop must keep running while a
    // test waits on it.
    QByteArray Log();
    // Everything logged so far, once it holds `needle` (or after 5 s).
    QByteArray Log(const QByteArray &needle);
    // The logged lines that hold `needle`.
    QList<QByteArray> Lines(const QByteArray &needle);

private:
    QProcess process;
    QByteArray log;
    quint16 port = 0;
    bool routed = false;
};

// Names the running sound server and its cookie for the sound client, so that playback still
// finds them after a Sandbox has moved HOME.
void KeepSoundServer();

}
