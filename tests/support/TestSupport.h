#pragma once
#include "player/Decoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <ctime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <type_traits>

namespace Test {

// A media id as the course server writes it (24 hex digits), and the path its files have on the
// content host; the engine tests name their media files and downloads after them.
inline const QString Hex = QStringLiteral("0123456789abcdef01234567");
inline const QString DownloadPath = QStringLiteral(".osmira.example/6c6964/key/636964/");

// Points HOME at a fresh temporary folder and turns on the toolkit's test paths, so the
// database and every other per-user file live in a throw-away place.
class Sandbox
{
public:
    Sandbox();
    QString DataDir() const; // where the program keeps "dv5.db"
    QString Path(const QString &name) const;

private:
    QTemporaryDir home;
};

// Opens `path` (":memory:" too) as `connection` and lays the program's library on it with the
// program's own schema code, as a first start does: every table of this version and its
// version row. True when the database opened and holds those tables.
bool Library(const QString &path, const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));

// Drops the process-wide settings object and the default database connection, as if the
// program had ended, so that a test can start it again.
void EndProgram();

// Sets the application name and version the way start-up does, and points the course server
// at a local port where nothing listens.
void NameApplication();

// NameApplication, then the fonts, icon and translation the program installs at start-up; a
// database reset does not restart the test process.
void PrepareProgram();

// Wall-clock and this thread's processor time, so that a figure taken on a busy machine
// still says how much work the interface thread did.
class Stopwatch
{
public:
    Stopwatch() { wall.start(); cpu = Now(); }
    qint64 Wall() const { return wall.elapsed(); }
    qint64 Cpu() const { return (Now() - cpu) / 1000000; }

private:
    static qint64 Now()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    QElapsedTimer wall;
    qint64 cpu;
};

// A decoder without a thread or a session: it records what it was asked to do.
class FakeDecoder : public Decoder
{
public:
    void Init() override {}
    void Open(const QDir &folder, const QString &downloadPath) override { opened.append({folder.path(), downloadPath}); }
    void Start(WMedia *media) override { starts.append(media); }
    bool Play(int state) override;
    void Jump(int second, JDIR dir) override { jumps.append({second, dir}); }
    void JumpExact(double seconds) override { exactJumps.append(seconds); }
    void Rate(double value) override { rates.append(value); }
    void Gain(double value) override { gains.append(value); }
    void Resize(const QSize &size) override { sizes.append(size); }
    void Stop(bool wait) override { stops.append(wait); }

    bool playingNow = false;
    QList<QPair<QString, QString>> opened;
    QList<WMedia *> starts;
    QList<int> plays;
    QList<QPair<int, int>> jumps;
    QList<double> exactJumps;
    QList<double> rates;
    QList<double> gains;
    QList<QSize> sizes;
    QList<bool> stops;
};


// QSignalSpy for a signal emitted on another thread. QSignalSpy records on the emitting thread,
// where the test reading it races with it; this one records each emission's arguments on the
// thread it lives on, when the queued signal arrives.
class Heard : public QObject, public QList<QVariantList>
{
public:
    template <typename Sender, typename... Args>
    Heard(const Sender *sender, void (Sender::*signal)(Args...))
    {
        connect(
            sender, signal, this,
            [this](Args... args) { append(QVariantList{QVariant::fromValue<std::decay_t<Args>>(args)...}); },
            Qt::QueuedConnection);
    }
    // True when the signal arrived (again) within `ms` milliseconds.
    bool wait(int ms)
    {
        const int before = size();
        return QTest::qWaitFor([&] { return size() > before; }, ms);
    }
};


// Runs `functions` of this test program again inside a chroot whose root is a plain folder,
// not a mount point, as package builders make them: the system's folders are bound in, so the
// program runs as usual, but the folders it writes to (TMPDIR and HOME are "/confined") belong
// to no entry of the mount table, and QStorageInfo knows nothing about their volume. Needs a
// mount namespace of its own (root, or a user namespace). `started` is false when the system
// does not allow one; `output` is the child's.
struct ConfinedRun
{
    bool started = false;
    bool passed = false;
    QByteArray output;
};
ConfinedRun RunConfined(const QStringList &functions);
// True in a test program that RunConfined started.
bool Confined();

// The body of a test function that runs `functions` of its program again in the chroot.
#define TEST_CONFINED(functions)                                                                         \
    do {                                                                                                 \
        if (Test::Confined())                                                                            \
            QSKIP("already in the chroot");                                                              \
        const Test::ConfinedRun run = Test::RunConfined(functions);                                      \
        if (!run.started)                                                                                \
            QSKIP(qPrintable("no chroot of our own here: " + QString::fromLocal8Bit(run.output)));      \
        QVERIFY2(run.passed, run.output.constData());                                                    \
    } while (false)

}
