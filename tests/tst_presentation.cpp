// Pictures at their moment: played through the real engine onto the program's real surfaces
// in a window, with the sound on the real device. Every picture the surface paints is checked
// against the presentation clock at the moment it was painted, for files whose pictures and
// sound are stored far apart (fragments, loose interleaving) as well as ordinary ones; the
// clock and the position reports never run backwards on their own, and the position a note
// takes is the one of the picture on the screen. Jumps are checked by the number each picture
// carries: an exact jump and a repeated passage show the picture of their moment, and the
// sound device plays nothing from before it.
#include "player/SoundOutput.h"
#include "tests/engine_fixture.h"
#include "tests/support/Counter.h"
#include "tests/support/TestSupport.h"
#include "view/MVideoC.h"
#include "view/MVideoG.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Engine;
using R = Recorder;

namespace {
using Test::DownloadPath;
using Test::Hex;
constexpr int Fps = 25;
constexpr double Step = 1.0 / Fps;

// What a surface drew: the picture's moment, the presentation clock and the time then.
struct Painted
{
    double time;
    double clock;
    double position; // the decoder's whole-second position, what a note takes
    qint64 at;       // ns
    int number;      // the number the picture carries (counter media), else -1
};

// The counter file: 24 s, key pictures at 0, 10 and 20 s only. Its sound is silent up to a
// second before `Moment`, a low tone in that second and a high one from the moment on.
constexpr int Gop = 250;
constexpr double Moment = 10.62; // inside picture 265
constexpr double LowTone = 440, HighTone = 1320;

// Power of `frequency` in a window of mono samples (Goertzel).
double Power(const qint16 *samples, int count, double frequency, int rate)
{
    const double k = 2 * std::cos(2 * M_PI * frequency / rate);
    double a = 0, b = 0;
    for (int i = 0; i < count; ++i) {
        const double c = samples[i] + k * a - b;
        b = a;
        a = c;
    }
    return a * a + b * b - k * a * b;
}

QString Pactl(const QStringList &args)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), args);
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

double Percentile(QVector<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[qBound(0, int(std::ceil(p * values.size())) - 1, values.size() - 1)];
}
}

class TstPresentation : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    QString File(const QString &name) const { return media.filePath(name); }

    // A window with the surface of the setting, the engine painting into it.
    struct Session
    {
        QTemporaryDir dir;
        std::unique_ptr<WMedia> item;
        Probe decoder;
        std::unique_ptr<R> rec;
        QWidget window;
        MVideo *surface = nullptr;
        QElapsedTimer clock;
        QList<Painted> painted;
        ~Session()
        {
            decoder.Stop(true);
            // Pictures still on their way belong to the surface: handed over, they are freed
            // with it; dropped with the events of a deleted receiver, they would leak.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
    };

    std::unique_ptr<Session> Begin(const QString &file, bool gpu, double rate)
    {
        CONFS->gpu = gpu;
        CONFS->painter = !gpu;
        auto s = std::make_unique<Session>();
        const QByteArray contents = Read(File(file));
        Write(s->dir.filePath(Hex + ".dorv"), contents);
        s->item = Item(Hex, contents.size(), 1, QDir(s->dir.path()), 5000);
        const QSize size(640, 360);
        s->window.resize(size);
        Session *session = s.get();
        const auto record = [session](const AVFrame *frame) {
            const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            session->painted.append({double(pts) * session->decoder.PictureBase(), session->decoder.Clock(),
                                     double(session->decoder.position), session->clock.nsecsElapsed(),
                                     Counter::Read(frame)});
        };
        QWidget *widget;
        if (gpu) {
            auto *g = new MVideoG(&s->window);
            s->surface = g;
            widget = g;
        } else {
            auto *c = new MVideoC(&s->window);
            s->surface = c;
            widget = c;
        }
        s->surface->Watch(record);
        s->surface->Size(QPoint(0, 0), size);
        s->window.show();
        if (!QTest::qWaitForWindowExposed(&s->window))
            return nullptr;
        s->clock.start();
        s->decoder.Init();
        s->decoder.Open(QDir(s->dir.path()), DownloadPath);
        s->rec = std::make_unique<R>(&s->decoder);
        MVideo *surface = s->surface;
        connect(&s->decoder, &Decoder::Started, widget, [surface](WMedia *, int w, int h) { surface->Show(w, h); });
        // As the program's window does: the surface's own delay is told to the engine.
        connect(&s->decoder, &Decoder::Paint, widget, [session, surface](AVFrame *frame) {
            surface->Paint(frame);
            session->decoder.Lead(surface->Lag());
        });
        s->decoder.Resize(size);
        if (rate != 1.0)
            s->decoder.Rate(rate);
        s->decoder.Start(s->item.get());
        return s;
    }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        qRegisterMetaType<WMedia *>();
        qRegisterMetaType<AVFrame *>();
        CONFS = new Configs;
        QVERIFY(media.isValid());
        const QStringList source = QStringList{"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=640x360:rate=%1").arg(Fps)}
                                   + Tone() + Aac() + Seconds(5)
                                   + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        QVERIFY(Make(File("plain.mp4"), source + QStringList{"-g", "25"} + FastStart));
        // As recording tools write them: each fragment holds its pictures, then its sound, and
        // the demuxer gives out a fragment's pictures up to a second before their sound.
        QVERIFY(Make(File("frag2.mp4"), source + QStringList{"-g", "50", "-movflags", "+frag_keyframe+empty_moov+default_base_moof"}));
        QVERIFY(Make(File("frag05.mp4"), source + QStringList{"-g", "25", "-frag_duration", "500000", "-movflags",
                                                             "+empty_moov+default_base_moof"}));
        // An ordinary file whose streams are stored in runs of a second each.
        QVERIFY(Make(File("loose.mp4"), source + QStringList{"-g", "25", "-chunk_duration", "1000000"} + FastStart));
        // Key pictures 10 s apart, as screen recordings of lectures have them.
        const QString sound = QStringLiteral("aevalsrc=exprs='if(lt(t,%1),0,if(lt(t,%2),0.5*sin(2*PI*%3*t),"
                                             "0.5*sin(2*PI*%4*t)))':s=44100")
                                  .arg(Moment - 1)
                                  .arg(Moment)
                                  .arg(LowTone)
                                  .arg(HighTone);
        QVERIFY(Make(File("counter.mp4"), Counter::Input(QSize(640, 360), Fps) + QStringList{"-f", "lavfi", "-i", sound}
                                              + Seconds(24) + Counter::H264(Gop) + Aac() + FastStart));
    }

    void cleanupTestCase() { Test::EndProgram(); }

    void atTheirMoment_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<double>("rate");
        for (const char *file : {"plain.mp4", "frag2.mp4", "frag05.mp4", "loose.mp4"})
            for (bool gpu : {false, true})
                for (double rate : {1.0, 2.0})
                    QTest::addRow("%s, %s, %gx", file, gpu ? "OpenGL" : "painter", rate) << file << gpu << rate;
    }

    // Every picture of a few seconds is painted within half a picture of its moment on the
    // clock, none is held for long, and the clock runs at the rate.
    void atTheirMoment()
    {
        QFETCH(QString, file);
        QFETCH(bool, gpu);
        QFETCH(double, rate);
        if (const double load = Overload())
            QSKIP(qPrintable(OverloadText(load)));
        auto s = Begin(file, gpu, rate);
        QVERIFY(s);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a == -2; }, 20000));
        QCOMPARE(s->rec->Count(R::Error), 0);

        // From 1 s to 4 s of the item: the start and the end have rules of their own.
        QList<Painted> span;
        for (const Painted &p : std::as_const(s->painted))
            if (p.time >= 1 && p.time < 4 && (span.isEmpty() || p.time > span.last().time))
                span.append(p);
        QVector<double> lateness; // wall seconds; < 0 early
        double hold = 0;
        for (int i = 0; i < span.size(); ++i) {
            lateness.append((span[i].clock - span[i].time) / rate);
            if (i > 0)
                hold = qMax(hold, double(span[i].at - span[i - 1].at) / 1e9);
        }
        QVector<double> size(lateness.size());
        std::transform(lateness.begin(), lateness.end(), size.begin(), [](double v) { return std::abs(v); });
        // At 2x every other picture is thinned out before it is converted.
        const int expected = qRound(3.0 * Fps / qMax(rate, 1.0));
        const double wall = span.size() > 1 ? double(span.last().at - span.first().at) / 1e9 : 0;
        const double speed = wall > 0 ? (span.last().clock - span.first().clock) / wall : 0;
        const QString trace = QStringLiteral("painted %1 of %2, |lateness| p50 %3 ms p95 %4 ms worst %5 ms, "
                                             "longest hold %6 ms, clock speed %7")
                                  .arg(span.size())
                                  .arg(expected)
                                  .arg(Percentile(size, 0.5) * 1000, 0, 'f', 1)
                                  .arg(Percentile(size, 0.95) * 1000, 0, 'f', 1)
                                  .arg(Percentile(size, 1) * 1000, 0, 'f', 1)
                                  .arg(hold * 1000, 0, 'f', 0)
                                  .arg(speed, 0, 'f', 3);
        const bool good = span.size() >= expected * 0.9 && Percentile(size, 0.95) <= Step / 2
                          && hold <= 3 * Step && std::abs(speed - rate) <= 0.05 * rate;
        if (!good)
            if (const double load = Overload())
                QSKIP(qPrintable(OverloadText(load) + QStringLiteral("; ") + trace));
        QVERIFY2(good, qPrintable(trace));
    }

    void neverBack_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("fragments of 2 s") << "frag2.mp4";
        QTest::newRow("loose") << "loose.mp4";
    }

    // Without a seek the clock and the position reports only go forward, however far apart
    // the file stores a moment's pictures and sound.
    void neverBack()
    {
        QFETCH(QString, file);
        auto s = Begin(file, false, 1.0);
        QVERIFY(s);
        QVector<double> clocks;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] { clocks.append(s->decoder.Clock()); });
        look.start(5);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a == -2; }, 20000));
        look.stop();
        QCOMPARE(s->rec->Count(R::Error), 0);
        QList<int> positions = s->rec->Positions();
        positions = positions.mid(0, positions.indexOf(-2) + 1); // the rewind follows
        QCOMPARE(positions, (QList<int>{-1, 0, 1, 2, 3, 4, -2}));
        // Up to the end: the rewind to the first picture after it is a seek.
        QString back;
        for (int i = 1; i < clocks.size() && !(clocks[i] < 0.05 && clocks[i - 1] > 4.5); ++i)
            if (clocks[i - 1] >= 0 && clocks[i] < clocks[i - 1] - 1e-6)
                back += QStringLiteral(" %1->%2").arg(clocks[i - 1], 0, 'f', 4).arg(clocks[i], 0, 'f', 4);
        QVERIFY2(back.isEmpty(), qPrintable(QStringLiteral("clock went back:") + back));
    }

    // A note takes the decoder's position: on a fragmented file it is the second of the
    // picture on the screen (a picture either way at a second's turn).
    void noteAtThePictureShown()
    {
        auto s = Begin("frag2.mp4", false, 1.0);
        QVERIFY(s);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a == -2; }, 20000));
        QString wrong;
        int checked = 0;
        for (const Painted &p : std::as_const(s->painted)) {
            if (p.time < 0.5 || p.time > 4.5 || p.position < 0)
                continue;
            ++checked;
            const double turn = std::round(p.time);
            if (std::abs(p.time - turn) <= Step + 1e-6)
                continue;
            if (int(p.position) != int(std::floor(p.time)))
                wrong += QStringLiteral(" %1@%2").arg(p.position).arg(p.time, 0, 'f', 2);
        }
        QVERIFY(checked > 50);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("position@picture:") + wrong));
    }

    // ---- jumps, by the number each picture carries

    void jumpLands_data()
    {
        QTest::addColumn<int>("kind"); // 0: JumpExact; else Jump with JTO (the slider), JBACK, JFORE (the skips)
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<int>("expected"); // the first picture's number; -1: a key picture
        QTest::addColumn<bool>("paused");
        QTest::newRow("exact, between key pictures") << 0 << Moment << false << 265 << false;
        QTest::newRow("exact, before the first key picture after the start") << 0 << 5.5 << false << 137 << false;
        QTest::newRow("exact, OpenGL pictures") << 0 << 17.3 << true << 432 << false;
        QTest::newRow("exact, onto a key picture") << 0 << 20.0 << false << 500 << false;
        QTest::newRow("exact, while paused") << 0 << 13.9 << false << 347 << true;
        QTest::newRow("slider") << int(Decoder::JTO) + 1 << 15.0 << false << -1 << false;
        QTest::newRow("skip back") << int(Decoder::JBACK) + 1 << 15.0 << false << -1 << false;
        QTest::newRow("skip forward") << int(Decoder::JFORE) + 1 << 15.0 << false << -1 << false;
    }

    // While playing, an exact jump first shows the picture on screen at its moment (to a
    // picture) and plays on from it; nothing before it is shown. Paused, that picture is
    // shown and playing goes on from it. The slider and the skips still land on a key
    // picture at once.
    void jumpLands()
    {
        QFETCH(int, kind);
        QFETCH(double, to);
        QFETCH(bool, gpu);
        QFETCH(int, expected);
        QFETCH(bool, paused);
        auto s = Begin("counter.mp4", gpu, 1.0);
        QVERIFY(s);
        QVERIFY(QTest::qWaitFor([&] { return s->decoder.Clock() >= 1 && !s->painted.isEmpty(); }, 15000 * Slowdown));
        if (paused) {
            QVERIFY(!s->decoder.Play(0));
            QTest::qWait(300);
        }
        const int before = s->painted.size();
        const int last = s->painted.last().number;
        // Far from every moment jumped to, so that its last pictures cannot pass for theirs.
        QVERIFY2(last > 0 && last < 100, qPrintable(QString::number(last)));
        if (kind == 0)
            s->decoder.JumpExact(to);
        else
            s->decoder.Jump(int(to), Decoder::JDIR(kind - 1));
        // Pictures of the position left behind may still be on their way: they follow `last`.
        const auto landed = [&] {
            for (int i = before; i < s->painted.size(); ++i)
                if (s->painted[i].number < last || s->painted[i].number > last + 12)
                    return i;
            return -1;
        };
        QVERIFY(QTest::qWaitFor([&] { return landed() >= 0; }, 10000 * Slowdown));
        const int from = landed();
        const int first = s->painted[from].number;
        if (paused) {
            // One picture, and no more until playing goes on.
            QTest::qWait(300);
            QCOMPARE(s->painted.size(), from + 1);
            QVERIFY(s->decoder.Play(1));
        }
        QVERIFY(QTest::qWaitFor([&] { return s->painted.last().number >= first + 12; }, 10000 * Slowdown));
        QCOMPARE(s->rec->Count(R::Error), 0);
        QString trace = QStringLiteral("before %1, then:").arg(last);
        for (int i = before; i < s->painted.size(); ++i)
            trace += QLatin1Char(' ') + QString::number(s->painted[i].number);
        if (expected >= 0)
            QVERIFY2(std::abs(first - expected) <= 1, qPrintable(trace));
        else
            QVERIFY2(first > 0 && first % Gop == 0, qPrintable(trace));
        // On from there, in order (a surface may paint a picture again).
        for (int i = from + 1; i < s->painted.size(); ++i)
            QVERIFY2(s->painted[i].number >= s->painted[i - 1].number, qPrintable(trace));
    }

    // A passage whose start lies between key pictures: every turn begins with the picture on
    // screen when the learner set it, and shows nothing before it.
    void passageFromItsMoment()
    {
        auto s = Begin("counter.mp4", false, 1.0);
        QVERIFY(s);
        QVERIFY(QTest::qWaitFor([&] { return s->decoder.Clock() >= 3.3; }, 15000 * Slowdown));
        // As the repeat control sets it: the picture on screen then is where each turn starts.
        const double at = s->decoder.Clock();
        const double from = s->decoder.Moment();
        const int start = int(at * Fps);
        const double to = at + 1.2;
        const int before = s->painted.size();
        s->decoder.Repeat(from, to);
        // Turns begin where the number goes back.
        const auto turns = [&] {
            QList<int> found;
            for (int i = before + 1; i < s->painted.size(); ++i)
                if (s->painted[i].number < s->painted[i - 1].number)
                    found.append(i);
            return found;
        };
        QVERIFY(QTest::qWaitFor([&] { return turns().size() >= 4; }, 20000 * Slowdown));
        QCOMPARE(s->rec->Count(R::Error), 0);
        const QList<int> found = turns();
        QString trace = QStringLiteral("from %1 (picture %2):").arg(from).arg(start);
        for (int i = found.first(); i < found.last(); ++i)
            trace += QLatin1Char(' ') + QString::number(s->painted[i].number);
        for (int t = 0; t + 1 < found.size(); ++t) {
            QVERIFY2(std::abs(s->painted[found[t]].number - start) <= 1, qPrintable(trace));
            for (int i = found[t]; i < found[t + 1]; ++i)
                QVERIFY2(s->painted[i].number >= start - 1 && s->painted[i].number <= int(to * Fps) + 1,
                         qPrintable(trace));
        }
        s->decoder.Repeat(-1, -1);
    }

    // What the sound device plays after an exact jump, recorded from the monitor of a sink of
    // this test's own: the high tone of the moment on, none of the low tone of the second
    // before it (a jump to the key picture before the moment would play that second).
    void exactJumpSound()
    {
        const QString sink = QStringLiteral("osmira_exact_%1").arg(QCoreApplication::applicationPid());
        const QString module = Pactl({"load-module", "module-null-sink", "sink_name=" + sink});
        const auto restore = qScopeGuard([&] {
            CONFS->ADevice(Configs::DefaultDevice());
            if (!module.isEmpty())
                Pactl({"unload-module", module});
        });
        if (module.isEmpty())
            QSKIP("pactl cannot load a sink");
        const auto listed = [&] {
            const QList<SoundDevice> outputs = SoundDevice::Outputs();
            return std::any_of(outputs.begin(), outputs.end(), [&](const SoundDevice &d) { return d.name() == sink; });
        };
        if (!QTest::qWaitFor(listed, 5000))
            QSKIP("the sink of the test is not listed");
        CONFS->ADevice(sink);
        constexpr int Rate = 44100;
        QByteArray heard; // outlives the recorder, which may still deliver as it goes
        QProcess record;
        record.start(QStringLiteral("parec"), {"-d", sink + ".monitor", "--raw", "--format=s16le",
                                               QStringLiteral("--rate=%1").arg(Rate), "--channels=1"});
        QVERIFY(record.waitForStarted(5000));
        connect(&record, &QProcess::readyReadStandardOutput, [&] { heard += record.readAllStandardOutput(); });

        auto s = Begin("counter.mp4", false, 1.0);
        QVERIFY(s);
        QVERIFY(QTest::qWaitFor([&] { return s->decoder.Clock() >= 0.8; }, 15000 * Slowdown));
        QCOMPARE(s->decoder.Presenter()->device.name(), sink);
        s->decoder.JumpExact(Moment);
        QVERIFY(QTest::qWaitFor([&] { return s->decoder.Clock() >= Moment + 1; }, 15000 * Slowdown));
        QTest::qWait(500); // what the device still held when the clock got there
        record.terminate();
        record.waitForFinished(5000);
        heard += record.readAllStandardOutput();
        QCOMPARE(s->rec->Count(R::Error), 0);
        // A monitor gives silence when nothing plays: no bytes at all is the recorder failing
        // (the sound server went away under it), not the player.
        if (heard.isEmpty())
            QSKIP(qPrintable(QStringLiteral("parec recorded nothing: ") + QString::fromLocal8Bit(record.readAllStandardError())));

        // 10 ms windows: silent, or which of the two tones.
        const auto *samples = reinterpret_cast<const qint16 *>(heard.constData());
        const int count = int(heard.size() / 2), window = Rate / 100;
        int low = 0, high = 0;
        QString trace;
        for (int i = 0; i + window <= count; i += window) {
            double energy = 0;
            for (int j = i; j < i + window; ++j)
                energy += double(samples[j]) * samples[j];
            if (std::sqrt(energy / window) < 1000)
                continue;
            const bool isLow = Power(samples + i, window, LowTone, Rate) > Power(samples + i, window, HighTone, Rate);
            (isLow ? low : high) += 1;
            trace += isLow ? QLatin1Char('L') : QLatin1Char('H');
        }
        trace = QStringLiteral("%1 s recorded, 10 ms windows heard: ").arg(double(count) / Rate, 0, 'f', 2) + trace;
        QVERIFY2(high >= 50, qPrintable(trace));
        // A window where the moment's frame was cut may carry a trace of the tone before it.
        QVERIFY2(low <= 1, qPrintable(trace));
    }
};

QTEST_MAIN(TstPresentation)
#include "tst_presentation.moc"
