#pragma once
#include "player/Decoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <ctime>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <type_traits>

namespace Test {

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
    void Rate(double value) override { rates.append(value); }
    void Gain(double value) override { gains.append(value); }
    void Resize(const QSize &size) override { sizes.append(size); }
    void Stop(bool wait) override { stops.append(wait); }

    bool playingNow = false;
    QList<QPair<QString, QString>> opened;
    QList<WMedia *> starts;
    QList<int> plays;
    QList<QPair<int, int>> jumps;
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

}
