#pragma once
#include <QProcess>
#include <QString>

namespace Test {

// A private X server (Xvfb, with OpenGL) of a given screen size, with the desktop's text scale
// set as desktops set it: the X resource "Xft.dpi" (96 is 100 %). A test starts programs on it
// through Display(); the server ends with the object. A `dpi` of 0 sets no text scale.
class XServer
{
public:
    XServer(int width, int height, int dpi);
    ~XServer();

    // ":N", or empty when the server did not start; Log() then says why.
    QString Display() const { return display; }
    QByteArray Log() const { return log; }

private:
    QProcess server;
    QString display;
    QByteArray log;
};

}
