// Pictures at their moment: played through the real engine onto the program's real surfaces
// in a window, with the sound on the real device. Every picture the surface paints is checked
// against the presentation clock at the moment it was painted, for files whose pictures and
// sound are stored far apart (fragments, loose interleaving) as well as ordinary ones; the
// clock and the position reports never run backwards on their own, and the position a note
// takes is the one of the picture on the screen.
#include "tests/engine_fixture.h"
#include "tests/support/TestSupport.h"
#include "view/MVideoC.h"
#include "view/MVideoG.h"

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
};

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
        ~Session() { decoder.Stop(true); }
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
                                     double(session->decoder.position), session->clock.nsecsElapsed()});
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
};

QTEST_MAIN(TstPresentation)
#include "tst_presentation.moc"
