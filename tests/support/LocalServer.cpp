/*
 * Starts a course server program as a child process and reads its port from its own output, for
 * tests that talk to a real server. The constructor blocks until the port is read or about ten
 * seconds pass; Route points the course API and the application proxy at it, and the destructor
 * restores no proxy and kills the process. KeepSoundServer fills in the PulseAudio environment
 * from pactl so that processes started afterwards reach the same sound server.
 */
#include "tests/support/LocalServer.h"

#include "server/CourseServer.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QRegularExpression>

namespace Test {

LocalServer::LocalServer(const QString &program, const QString &package, const QStringList &options)
{
    process.setProgram(program);
    // Port 0 asks the server for a free port, which it then reports on its "listening on" line.
    process.setArguments(QStringList{package, QStringLiteral("--port"), QStringLiteral("0")} + options);
    process.setProcessChannelMode(QProcess::MergedChannels); // a refusal to start shows in the log
    process.start();
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    // At most 100 tries of about 100 ms each; the port stays 0 if no line matched, and every line
    // read is kept in the log.
    for (int i = 0; i < 100 && !port; ++i) {
        if (!process.canReadLine() && !process.waitForReadyRead(100))
            continue;
        const QByteArray line = process.readLine();
        log += line;
        const auto match = listening.match(QString::fromUtf8(line));
        if (match.hasMatch())
            port = quint16(match.captured(1).toUInt());
    }
}

LocalServer::~LocalServer()
{
    if (routed)
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    process.kill();
    process.waitForFinished(5000);
}

void LocalServer::Route()
{
    CourseServer::SetApi(QStringLiteral("http://127.0.0.1:%1/?p=%2&v=%3&u=%4").arg(port).arg("%1", "%2", "%3"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    routed = true;
}

QString LocalServer::Url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port) + path;
}

QByteArray LocalServer::Log()
{
    log += process.readAllStandardOutput();
    return log;
}

QByteArray LocalServer::Log(const QByteArray &needle)
{
    // Waits up to about 5 seconds for the needle to appear, returning the whole log whether or not
    // it did.
    for (int i = 0; i < 50 && !Log().contains(needle); ++i)
        process.waitForReadyRead(100);
    return log;
}

QList<QByteArray> LocalServer::Lines(const QByteArray &needle)
{
    QList<QByteArray> found;
    for (const QByteArray &line : Log().split('\n'))
        if (line.contains(needle))
            found.append(line);
    return found;
}

void KeepSoundServer()
{
    // A PULSE_SERVER already set is kept; otherwise pactl's server string is used, with a socket
    // path given the "unix:" prefix.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        pactl.waitForFinished(10000);
        static const QRegularExpression server(QStringLiteral("Server String: (\\S+)"));
        const auto match = server.match(QString::fromLocal8Bit(pactl.readAllStandardOutput()));
        if (match.hasMatch()) {
            const QString where = match.captured(1);
            qputenv("PULSE_SERVER", (where.startsWith('/') ? "unix:" + where : where).toLocal8Bit());
        }
    }
    const QString cookie = QDir::home().filePath(QStringLiteral(".config/pulse/cookie"));
    if (qEnvironmentVariableIsEmpty("PULSE_COOKIE") && QFileInfo::exists(cookie))
        qputenv("PULSE_COOKIE", cookie.toLocal8Bit());
}

}
