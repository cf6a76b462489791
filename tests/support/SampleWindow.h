#pragma once
#include "tests/support/LocalServer.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class Win;
class WContent;

namespace Test {

// The sample course (tools/sample) as a package in a temporary folder, made once by a test
// program and shared by its windows. Made() is false when the script failed (Log() says why).
class SamplePackage
{
public:
    // Writes a new package, or takes the one already written in `path` (a child test process).
    explicit SamplePackage(const QString &path = {});

    bool Made() const { return !lid.isEmpty() && !cid.isEmpty(); }
    QString Path() const { return path; }
    QByteArray Log() const { return log; }

    QByteArray lid, cid;

private:
    QTemporaryDir made;
    QString path;
    QByteArray log;
};

// The real window on a fresh library holding the sample course, served by the local course
// server (`server` is its program), shown at `width` × `height`. Ready() is false when a step
// failed; Error() says which.
class SampleWindow
{
public:
    SampleWindow(const SamplePackage &package, const QString &server, int width = 1100, int height = 680);
    ~SampleWindow();

    bool Ready() const { return error.isEmpty(); }
    QString Error() const { return error; }
    QByteArray ServerLog() { return server ? server->Log() : QByteArray(); }

    // The program closed and started again on the same library, as a learner does: Close
    // deletes the window and ends the program; Show makes a new window (false when it never
    // appeared).
    void Close();
    bool Show();

    // The course server started again with `options` (as its program takes them), the
    // program's requests sent to it; false when it did not start.
    bool Serve(const QStringList &options = {});

    // The course's contents, open (false when they did not come in time).
    bool Open();
    WContent *Item(int index) const;
    // Starts the video lesson and plays it from `second` until the clock has passed `until`.
    bool Play(int second, double until);

    Win *win = nullptr;

private:
    const SamplePackage &package;
    const QString program;
    Sandbox box;
    QTemporaryDir library;
    std::unique_ptr<LocalServer> server;
    QSize size;
    QString error;
};

}
