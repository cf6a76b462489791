/*
 * Starts a private Xvfb and learns which display it chose. Xvfb runs through sh so that descriptor
 * 3 is open on a temporary file, and the display number it writes there is polled for. A text
 * scale is then optionally set with xprop. `display` is set only when every step succeeded;
 * otherwise `log` says which step failed. The destructor asks the server to end and kills it if it
 * does not.
 */
#include "tests/support/XServer.h"

#include <QFile>
#include <QTemporaryFile>

namespace Test {

XServer::XServer(int width, int height, int dpi)
{
    // The server writes the display number it chose to a file it is given by descriptor.
    QTemporaryFile number;
    if (!number.open()) {
        log = "no temporary file";
        return;
    }
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setProgram(QStringLiteral("/bin/sh"));
    // -noreset: the resources set below stay when the last client leaves.
    server.setArguments({QStringLiteral("-c"),
                         QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp -noreset +extension GLX +render "
                                        "-screen 0 %1x%2x24 3>\"$0\"")
                             .arg(width)
                             .arg(height),
                         number.fileName()});
    server.start();
    if (!server.waitForStarted(5000)) {
        log = "Xvfb did not start";
        return;
    }
    QByteArray chosen;
    // Up to 100 rounds of 100 ms (about 10 s) until a whole line arrives. waitForFinished doubles
    // as the pause, and the loop ends early if Xvfb exits.
    for (int i = 0; i < 100 && !chosen.endsWith('\n'); ++i) {
        server.waitForFinished(100);
        if (server.state() == QProcess::NotRunning)
            break;
        QFile file(number.fileName());
        if (file.open(QIODevice::ReadOnly))
            chosen = file.readAll();
    }
    log = server.readAll();
    if (!chosen.endsWith('\n')) {
        log += "\nno display number from Xvfb";
        return;
    }
    // For example, "99\n" becomes ":99".
    const QString name = QLatin1Char(':') + QString::fromLatin1(chosen.trimmed());
    if (dpi <= 0) {
        display = name;
        return;
    }
    QProcess resources;
    resources.setProcessChannelMode(QProcess::MergedChannels);
    resources.start(QStringLiteral("xprop"),
                    {QStringLiteral("-display"), name, QStringLiteral("-root"), QStringLiteral("-f"),
                     QStringLiteral("RESOURCE_MANAGER"), QStringLiteral("8s"), QStringLiteral("-set"),
                     QStringLiteral("RESOURCE_MANAGER"), QStringLiteral("Xft.dpi:\t%1\n").arg(dpi)});
    // If xprop fails, the server keeps running but `display` stays empty; the destructor still
    // stops the server.
    if (!resources.waitForFinished(10000) || resources.exitStatus() != QProcess::NormalExit ||
        resources.exitCode() != 0) {
        log += "\nxprop: " + resources.readAll();
        return;
    }
    display = name;
}

XServer::~XServer()
{
    // Covers a server that never started or has already exited.
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(5000);
    }
}

}
