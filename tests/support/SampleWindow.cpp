/*
 * Makes the sample course package in a temporary folder by running the sample script, or takes a
 * package already written, and reads its lid and cid from course.json. It then builds a working
 * window over a copy of that package in a fresh library, served by a local course server that the
 * program's requests are routed to. The constructor runs its steps in order: copy the files, start
 * the server, show the window, add the course. A failure records `error` and skips the steps after
 * it. Close and Show let a test restart the program on the same library.
 */
#include "tests/support/SampleWindow.h"

#include "app/WSide.h"
#include "app/Win.h"
#include "course/SCourse.h"
#include "course/WMedia.h"
#include "player/Decoder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace Test {

// `made` is declared before `path`, so its folder already exists when `path` takes it.
SamplePackage::SamplePackage(const QString &given) : path(given.isEmpty() ? made.path() : given)
{
    if (given.isEmpty()) {
        QProcess sample;
        sample.setProcessChannelMode(QProcess::MergedChannels);
        sample.start(QStringLiteral(OSMIRA_SOURCE_DIR "/tools/sample/make-sample.sh"), {path});
        const bool finished = sample.waitForFinished(180000);
        log = sample.readAll();
        // On a script failure lid and cid stay empty, so Made() is false, and `log` holds the
        // script's output.
        if (!finished || sample.exitCode() != 0)
            return;
    }
    QFile document(QDir(path).filePath(QStringLiteral("course.json")));
    if (!document.open(QIODevice::ReadOnly)) {
        log += "\nno course.json";
        return;
    }
    const QJsonObject course = QJsonDocument::fromJson(document.readAll()).object();
    // A missing key yields empty bytes, which also makes Made() false.
    lid = QByteArray::fromHex(course.value(QStringLiteral("lid")).toString().toLatin1());
    cid = QByteArray::fromHex(course.value(QStringLiteral("cid")).toString().toLatin1());
}

SampleWindow::SampleWindow(const SamplePackage &package, const QString &serverProgram, int width, int height)
    : package(package), program(serverProgram), size(width, height)
{
    const QDir made(package.Path());
    // Every file is tried; `error` keeps the last copy that failed.
    for (const QString &name : made.entryList(QDir::Files))
        if (!QFile::copy(made.filePath(name), QDir(library.path()).filePath(name)))
            error = QStringLiteral("could not copy ") + name;
    const QDir data(made.filePath(QStringLiteral("data")));
    QDir(library.path()).mkdir(QStringLiteral("data"));
    for (const QString &name : data.entryList(QDir::Files))
        if (!QFile::copy(data.filePath(name), QDir(library.path()).filePath("data/" + name)))
            error = QStringLiteral("could not copy data/") + name;
    // Stops before a server is started for an incomplete library.
    if (!error.isEmpty())
        return;
    if (!Serve()) {
        error = QStringLiteral("the course server did not start: ") + QString::fromUtf8(server->Log());
        return;
    }
    if (!Show())
        error = QStringLiteral("the window was never shown");
    else if (!win->AddCourse(library.path()))
        error = QStringLiteral("the sample course was not added");
}

SampleWindow::~SampleWindow()
{
    // The window and the program's settings and connection go first, then the server;
    // NameApplication sets the application name and the local API address again.
    Close();
    server.reset();
    NameApplication();
}

void SampleWindow::Close()
{
    if (!win)
        return;
    delete win;
    win = nullptr;
    // Run after the delete, so a later Show starts without the old settings object or default
    // connection.
    EndProgram();
}

bool SampleWindow::Show()
{
    win = new Win();
    win->resize(size);
    win->move(0, 0);
    win->show();
    return QTest::qWaitForWindowExposed(win);
}

bool SampleWindow::Serve(const QStringList &options)
{
    server = std::make_unique<LocalServer>(program, package.Path(), options);
    // Port 0 means the server process never came up.
    if (!server->Port())
        return false;
    server->Route();
    return true;
}

bool SampleWindow::Open()
{
    win->Course(package.lid, package.cid);
    // Waits up to 10 s for exactly five entries in the contents list.
    return QTest::qWaitFor([this] { return win->Side()->Contents()->Contents().size() == 5; }, 10000);
}

WContent *SampleWindow::Item(int index) const
{
    // value() gives null for an index out of range.
    return win->Side()->Contents()->Contents().value(index);
}

bool SampleWindow::Play(int second, double until)
{
    auto *lesson = qobject_cast<WMedia *>(Item(0));
    if (!lesson)
        return false;
    // Connected before Start, so a Started emitted at once on the engine's thread is still heard.
    Heard started(win->Engine(), &Decoder::Started);
    win->Start(lesson);
    if (!started.wait(15000))
        return false;
    win->Jump(second);
    return QTest::qWaitFor([&] { return win->Engine()->Clock() >= until; }, 15000);
}

}
