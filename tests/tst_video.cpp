// The video path and the presentation of pictures on real playback: the picture format each
// surface gets from every kind of source, thinning by rate, pacing without sound and after the
// end of the sound, the first picture after a start or a seek, no picture dropped while the
// queue first fills, a seek while paused, and size and setting changes during
// play. Every picture Paint delivers is counted and freed by the test's receiver.
#include "tests/engine_fixture.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

extern "C" {
#include <libavutil/opt.h>
}

using namespace Engine;
using R = Recorder;

namespace {
using Test::DownloadPath;
using Test::Hex;

bool IsEnd(const R::Event &e) { return e.a == -2; }

// A solid colour, (200, 50, 80); as BT.601 studio-range YUV it is (100, 119, 192).
QStringList Colour(const QString &size, const QString &format)
{
    return {"-f", "lavfi", "-i", "color=c=0xC83250:size=" + size + ":rate=25,format=" + format};
}
const int Rgb[3] = {200, 50, 80};
const int Yuv[3] = {100, 119, 192};
}

class TstVideo : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    QString File(const QString &name) const { return media.filePath(name); }

    struct Session
    {
        QTemporaryDir dir;
        std::unique_ptr<WMedia> item;
        Probe decoder;
        std::unique_ptr<R> rec;
        std::unique_ptr<Pictures> pictures;
        double Seconds(const Pictures::Picture &p) const { return p.pts * decoder.PictureBase(); }
        // Pictures still queued for the receiver are delivered, and so freed, before it goes.
        ~Session()
        {
            decoder.Stop(true);
            if (pictures)
                QCoreApplication::sendPostedEvents(pictures.get(), QEvent::MetaCall);
        }
    };
    std::unique_ptr<Session> Begin(const QString &file, double rate = 1.0, QSize target = QSize())
    {
        auto s = std::make_unique<Session>();
        const QByteArray contents = Read(File(file));
        Write(s->dir.filePath(Hex + ".dorv"), contents);
        s->item = Item(Hex, contents.size(), 1, QDir(s->dir.path()));
        s->decoder.Init();
        s->decoder.Open(QDir(s->dir.path()), DownloadPath);
        s->rec = std::make_unique<R>(&s->decoder);
        s->pictures = std::make_unique<Pictures>(&s->decoder);
        if (rate != 1.0)
            s->decoder.Rate(rate);
        if (target.isValid())
            s->decoder.Resize(target);
        s->decoder.Start(s->item.get());
        return s;
    }

    // Plays to the end and waits for the picture the rewind shows; the pictures of the
    // play-through, without that one.
    static QList<Pictures::Picture> PlayThrough(Session &s)
    {
        if (!s.rec->Wait(R::Playing, IsEnd, 15000))
            return {};
        // The rewind's picture is the item's first one again.
        const bool rewound = QTest::qWaitFor(
            [&] { return s.pictures->Count() > 1 && s.pictures->seen.last().pts <= s.pictures->seen.first().pts; },
            5000);
        if (!rewound)
            return {};
        return s.pictures->seen.mid(0, s.pictures->Count() - 1);
    }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        qRegisterMetaType<WMedia *>();
        qRegisterMetaType<AVFrame *>();
        CONFS = new Configs;
        QVERIFY(media.isValid());
        QVERIFY(Make(File("av.mp4"), Picture("160x120") + Tone() + H264() + Aac() + Seconds(4) + FastStart));
        QVERIFY(Make(File("video.mp4"), Picture("160x120") + H264() + Seconds(4) + FastStart));
        QVERIFY(Make(File("long.mp4"), Picture("640x360") + Tone() + H264() + Aac() + Seconds(7) + FastStart));
        // Camera-like 1080p: its pictures take long enough to decode and convert that the queue
        // runs short whenever the sound server takes a block of sound at once.
        QVERIFY(Make(File("hd.mp4"), QStringList{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25,noise=alls=6:allf=t"}
                                         + Tone() + H264() + Aac() + Seconds(8) + FastStart));
        // Sound for the first 3 s only, pictures for 6 s.
        QVERIFY(Make(File("short-sound.mp4"),
                     Picture("320x240") + QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3"}
                         + H264() + Aac() + Seconds(6) + FastStart));
        // B-frames: a decoder with slices alone still holds back pictures for reordering.
        QVERIFY(Make(File("bframes.mp4"), Picture("160x120")
                                              + QStringList{"-c:v", "libx264", "-preset", "fast", "-bf", "2", "-g", "25",
                                                            "-pix_fmt", "yuv420p"}
                                              + Seconds(4) + FastStart));
        // The same with sound: the pictures reordering holds back come after the sound of their time.
        QVERIFY(Make(File("bframes-av.mp4"), Picture("160x120") + Tone()
                                                 + QStringList{"-c:v", "libx264", "-preset", "fast", "-bf", "3", "-g", "25",
                                                               "-pix_fmt", "yuv420p"}
                                                 + Aac() + Seconds(5) + FastStart));
        const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25"};
        QVERIFY(Make(File("420.mp4"), Colour("160x120", "rgb24") + x264 + QStringList{"-pix_fmt", "yuv420p"} + Seconds(1)));
        QVERIFY(Make(File("444.mp4"), Colour("160x120", "rgb24") + x264 + QStringList{"-pix_fmt", "yuv444p"} + Seconds(1)));
        QVERIFY(Make(File("10bit.mp4"),
                     Colour("160x120", "rgb24") + x264 + QStringList{"-pix_fmt", "yuv420p10le"} + Seconds(1)));
        QVERIFY(Make(File("422-10bit.mp4"),
                     Colour("160x120", "rgb24") + x264 + QStringList{"-pix_fmt", "yuv422p10le"} + Seconds(1)));
        QVERIFY(Make(File("rgb.mkv"), Colour("160x120", "rgb24")
                                          + QStringList{"-c:v", "libx264rgb", "-preset", "ultrafast", "-pix_fmt", "bgr0"}
                                          + Seconds(1)));
        QVERIFY(Make(File("odd420.mp4"),
                     Colour("854x481", "rgb24") + QStringList{"-c:v", "mpeg4", "-pix_fmt", "yuv420p"} + Seconds(1)));
        QVERIFY(Make(File("odd444.mp4"), Colour("854x481", "yuv444p") + x264 + QStringList{"-pix_fmt", "yuv444p"}
                                             + Seconds(1)));
    }

    void cleanupTestCase() { Test::EndProgram(); }

    void init()
    {
        CONFS->gpu = false;
        CONFS->painter = true;
        CONFS->quality = 1;
    }

    void formats_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("shape"); // the filters between "vin" and "vout"
        const int yuv = AV_PIX_FMT_YUV420P, rgb = AV_PIX_FMT_RGB32;
        const QSize none;
        QTest::newRow("GPU, 4:2:0 as it is") << "420.mp4" << true << 1 << none << yuv << QSize(160, 120) << "";
        QTest::newRow("GPU, 4:4:4") << "444.mp4" << true << 1 << none << yuv << QSize(160, 120) << "yuv420p";
        QTest::newRow("GPU, 10-bit") << "10bit.mp4" << true << 1 << none << yuv << QSize(160, 120) << "yuv420p";
        QTest::newRow("GPU, 4:2:2 10-bit") << "422-10bit.mp4" << true << 1 << none << yuv << QSize(160, 120) << "yuv420p";
        QTest::newRow("GPU, RGB") << "rgb.mkv" << true << 1 << none << yuv << QSize(160, 120) << "yuv420p";
        QTest::newRow("GPU, 854x481 4:2:0") << "odd420.mp4" << true << 1 << none << yuv << QSize(854, 481) << "";
        QTest::newRow("GPU, 854x481 4:4:4") << "odd444.mp4" << true << 1 << none << yuv << QSize(854, 481) << "yuv420p";
        QTest::newRow("painter, high") << "420.mp4" << false << 1 << QSize(320, 240) << rgb << QSize(320, 240) << "bicubic";
        QTest::newRow("painter, medium") << "420.mp4" << false << 2 << QSize(320, 240) << rgb << QSize(320, 240) << "bilinear";
        QTest::newRow("painter, low") << "420.mp4" << false << 3 << QSize(320, 240) << rgb << QSize(320, 240) << "neighbor";
        QTest::newRow("painter, keeps aspect") << "odd420.mp4" << false << 1 << QSize(320, 320) << rgb << QSize(320, 180) << "bicubic";
        QTest::newRow("painter, 854x481 4:4:4") << "odd444.mp4" << false << 1 << QSize(320, 180) << rgb << QSize(320, 180) << "bicubic";
        QTest::newRow("painter, 10-bit, no size yet") << "10bit.mp4" << false << 1 << none << rgb << QSize(160, 120) << "bicubic";
        QTest::newRow("painter, RGB") << "rgb.mkv" << false << 1 << QSize(80, 60) << rgb << QSize(80, 60) << "bicubic";
    }

    // Every source reaches each surface in the one layout it draws, with its colours.
    void formats()
    {
        QFETCH(QString, file);
        QFETCH(bool, gpu);
        QFETCH(int, quality);
        QFETCH(QSize, target);
        QFETCH(int, format);
        QFETCH(QSize, size);
        QFETCH(QString, shape);
        CONFS->gpu = gpu;
        CONFS->painter = !gpu;
        CONFS->quality = quality;
        auto s = Begin(file, 1.0, target);
        QVERIFY(s->pictures->Wait(1));
        QCOMPARE(s->rec->Count(R::Error), 0);

        AVFilterContext *scale = s->decoder.VideoFilter("vscale");
        AVFilterContext *convert = s->decoder.VideoFilter("vformat");
        if (gpu) {
            QVERIFY(!scale);
            QCOMPARE(convert != nullptr, !shape.isEmpty());
        } else {
            QVERIFY(scale && convert);
            uint8_t *flags = nullptr;
            QVERIFY(av_opt_get(scale, "flags", AV_OPT_SEARCH_CHILDREN, &flags) >= 0);
            QCOMPARE(QString::fromLatin1(reinterpret_cast<char *>(flags)), shape);
            av_free(flags);
        }

        const Pictures::Picture p = s->pictures->seen.first();
        QCOMPARE(p.format, format);
        QCOMPARE(QSize(p.width, p.height), size);
        if (format == AV_PIX_FMT_RGB32) {
            QVERIFY(p.lines[0] >= p.width * 4);
        } else {
            QVERIFY(p.lines[0] >= p.width);
            QVERIFY(p.lines[1] >= (p.width + 1) / 2 && p.lines[2] >= (p.width + 1) / 2);
        }
        const int *want = format == AV_PIX_FMT_RGB32 ? Rgb : Yuv;
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(p.centre[i] - want[i]) <= 6,
                     qPrintable(QString("component %1: %2, not %3").arg(i).arg(p.centre[i]).arg(want[i])));
    }

    void thinning_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("least"); // pictures painted in the play-through
        QTest::addColumn<int>("most");
        // 100 pictures: the first is always shown, then those whose count divides by the rate.
        QTest::newRow("no sound, 1x") << "video.mp4" << 1.0 << 100 << 100;
        QTest::newRow("no sound, 2x") << "video.mp4" << 2.0 << 51 << 51;
        QTest::newRow("no sound, 4x") << "video.mp4" << 4.0 << 26 << 26;
        // With sound, pictures are also dropped while the queue runs low.
        QTest::newRow("with sound, 1x") << "av.mp4" << 1.0 << 75 << 100;
        QTest::newRow("with sound, 2x") << "av.mp4" << 2.0 << 30 << 51;
    }

    // Pictures reach the surface thinned by the rate, each once and in order; without sound
    // they come at their own pace divided by the rate.
    void thinning()
    {
        QFETCH(QString, file);
        QFETCH(double, rate);
        QFETCH(int, least);
        QFETCH(int, most);
        auto s = Begin(file, rate);
        const QList<Pictures::Picture> shown = PlayThrough(*s);
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.size() >= least && shown.size() <= most, qPrintable(QString::number(shown.size())));
        QCOMPARE(shown.first().pts, s->pictures->seen.last().pts);
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY(shown[i].pts > shown[i - 1].pts);
        QCOMPARE(s->rec->Count(R::Error), 0);

        if (file == QLatin1String("video.mp4")) {
            const auto at = [&](double second) {
                for (const Pictures::Picture &p : shown)
                    if (s->Seconds(p) >= second)
                        return p.at;
                return qint64(-1);
            };
            const double wall = (at(3.0) - at(1.0)) / 1000.0;
            QVERIFY2(wall > 2 / rate * 0.8 && wall < 2 / rate * 1.25, qPrintable(QString::number(wall)));
            // Positions come from the pictures.
            QCOMPARE(s->rec->Positions().mid(0, 6), (QList<int>{-1, 0, 1, 2, 3, -2}));
        }
    }

    void threadingFollowsRate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("2x to 1x: frame threads to slices") << "video.mp4" << 2.0 << 1.0;
        QTest::newRow("1x to 2x with B-frames: slices to frame threads") << "bframes.mp4" << 1.0 << 2.0;
        QTest::newRow("1x to 4x") << "video.mp4" << 1.0 << 4.0;
    }

    // The video decoder is reopened for the new rate at a key frame (every second here)
    // without losing the pictures the old one still held.
    void threadingFollowsRate()
    {
        QFETCH(QString, file);
        QFETCH(double, from);
        QFETCH(double, to);
        auto s = Begin(file, from);
        // The first pictures come from frame threads; at the next key frame the rate decides.
        QVERIFY(QTest::qWaitFor([&] { return s->pictures->Count() > 0; }, 10000));
        QVERIFY(s->decoder.UsesFrameThreads());
        QVERIFY(QTest::qWaitFor([&] { return s->decoder.UsesFrameThreads() == (from >= 2); }, 10000));
        s->decoder.Rate(to);
        const QList<Pictures::Picture> shown = PlayThrough(*s);
        QVERIFY(shown.size() > 2);
        QCOMPARE(s->decoder.UsesFrameThreads(), to >= 2);
        QCOMPARE(s->rec->Count(R::Error), 0);

        // Without sound, thinning keeps exactly one picture in `rate`: the steps between
        // pictures shown, in frames, are `from`, one step of the change, then `to` to the end.
        QList<int> steps;
        QString trace = QStringLiteral("steps:");
        for (int i = 1; i < shown.size(); ++i) {
            steps.append(qRound((s->Seconds(shown[i]) - s->Seconds(shown[i - 1])) * 25));
            trace += QLatin1Char(' ') + QString::number(steps.last());
        }
        int last = steps.size(); // where the steps of `to` begin
        while (last > 0 && steps[last - 1] == int(to))
            --last;
        // The first picture is always shown, so the first step may be shorter.
        for (int i = 1; i + 1 < last; ++i)
            QVERIFY2(steps[i] == int(from), qPrintable(trace));
        if (last > 0)
            QVERIFY2(steps[last - 1] >= 1 && steps[last - 1] <= int(qMax(from, to)), qPrintable(trace));
        // A key frame, where the decoder is reopened, comes at every whole second.
        QVERIFY2(s->Seconds(shown[last]) < 2.9, qPrintable(trace));
        QVERIFY(s->Seconds(shown.last()) > 3.8);
    }

    void firstAfterSeek_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("with sound") << "av.mp4";
        QTest::newRow("no sound") << "video.mp4";
    }

    // At 4x three of four pictures are thinned and the queue is empty after a seek; the
    // picture the seek lands on is shown all the same.
    void firstAfterSeek()
    {
        QFETCH(QString, file);
        auto s = Begin(file, 4.0);
        QVERIFY(s->pictures->Wait(1));
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a >= 1; }));
        const int before = s->pictures->Count();
        s->decoder.Jump(3, Decoder::JTO);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.b == 1; }));
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (int i = before; i < s->pictures->Count(); ++i)
                    if (qAbs(s->Seconds(s->pictures->seen[i]) - 3.0) < 0.001)
                        return true;
                return false;
            },
            5000));
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    void passagePictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("rate");
        QTest::newRow("with sound") << "long.mp4" << 1.0;
        QTest::newRow("with sound 2x") << "long.mp4" << 2.0;
        QTest::newRow("no sound") << "video.mp4" << 1.0;
        QTest::newRow("b-frames") << "bframes.mp4" << 1.0;
        QTest::newRow("b-frames with sound") << "bframes-av.mp4" << 1.0;
    }

    // A passage repeated: every turn shows the pictures from its start (a key picture, where
    // the jump lands) up to the last one before its end, and none outside it.
    void passagePictures()
    {
        QFETCH(QString, file);
        QFETCH(double, rate);
        auto s = Begin(file, rate);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a >= 1; }));
        const double from = s->decoder.Moment();
        QVERIFY2(from >= 1 && from <= s->decoder.Clock(), QByteArray::number(from).constData());
        const double to = from + 1.5;
        const int before = s->pictures->Count();
        s->decoder.Repeat(from, to);
        // Turns start where a picture goes back in time.
        const auto starts = [&] {
            QList<int> found;
            for (int i = before + 1; i < s->pictures->Count(); ++i)
                if (s->pictures->seen[i].pts < s->pictures->seen[i - 1].pts)
                    found.append(i);
            return found;
        };
        QVERIFY(QTest::qWaitFor([&] { return starts().size() >= 4; }, int(4 * 1.5 / rate * 1000 + 10000)));
        QCOMPARE(s->rec->Count(R::Error), 0);
        const QList<int> turns = starts();
        const double step = 0.04; // 25 pictures a second
        QString trace;
        for (int t = 0; t + 1 < turns.size(); ++t) {
            const double first = s->Seconds(s->pictures->seen[turns[t]]);
            const double last = s->Seconds(s->pictures->seen[turns[t + 1] - 1]);
            trace += QStringLiteral("%1-%2 ").arg(first).arg(last);
            QVERIFY2(qAbs(first - from) < 0.001, qPrintable(trace));
            // Within a picture or so of the end (a picture may be thinned at 2x).
            QVERIFY2(last < to && last >= to - step * (rate + 1.5), qPrintable(trace));
            for (int i = turns[t]; i < turns[t + 1]; ++i) {
                const double at = s->Seconds(s->pictures->seen[i]);
                QVERIFY2(at >= from - 0.001 && at < to, qPrintable(trace + QString::number(at)));
            }
        }
        // Cleared, it plays on past the end.
        s->decoder.Repeat(-1, -1);
        QVERIFY(QTest::qWaitFor([&] { return s->Seconds(s->pictures->seen.last()) > to + 0.2; }, 10000));
    }

    // A passage whose end lies beyond the item's end repeats from the end of the item on,
    // instead of ending it.
    void passagePastTheEnd()
    {
        auto s = Begin(QStringLiteral("av.mp4"));
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a >= 1; }));
        const double from = s->decoder.Moment();
        s->decoder.Repeat(from, 10);
        const int before = s->pictures->Count();
        QVERIFY(QTest::qWaitFor(
            [&] {
                int back = 0;
                for (int i = before + 1; i < s->pictures->Count(); ++i)
                    back += s->pictures->seen[i].pts < s->pictures->seen[i - 1].pts ? 1 : 0;
                return back >= 2;
            },
            15000));
        QCOMPARE(s->rec->Count(R::Error), 0);
        QVERIFY(s->rec->Find(R::Playing, IsEnd) < 0);
        // From the first jump back on, nothing before the start.
        int i = before + 1;
        while (s->pictures->seen[i].pts >= s->pictures->seen[i - 1].pts)
            ++i;
        for (; i < s->pictures->Count(); ++i) {
            const double at = s->Seconds(s->pictures->seen[i]);
            QVERIFY2(at >= from - 0.001, qPrintable(QString::number(at)));
        }
        QVERIFY(s->decoder.Presenter()->playing);
    }

    void smoothStart_data()
    {
        QTest::addColumn<int>("seek"); // 0: none, 1: while playing, 2: while paused, then play
        QTest::addColumn<bool>("gpu");
        QTest::newRow("start, painter") << 0 << false;
        QTest::newRow("seek, painter") << 1 << false;
        QTest::newRow("seek after a pause, painter") << 2 << false;
        QTest::newRow("start, OpenGL pictures") << 0 << true;
        QTest::newRow("seek after a pause, OpenGL pictures") << 2 << true;
    }

    // At 1x, the first 2 s after a start or a seek show every picture: the queue filling up
    // behind an empty device buffer (at the start, or after a pause has let it run dry) is no
    // reason to drop any.
    void smoothStart()
    {
        QFETCH(int, seek);
        QFETCH(bool, gpu);
        if (const double load = Overload())
            QSKIP(qPrintable(OverloadText(load)));
        CONFS->gpu = gpu;
        CONFS->painter = !gpu;
        auto s = Begin("long.mp4");
        double from = 0;
        int first = 0;
        if (seek) {
            QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a >= 1; }));
            if (seek == 2) {
                QVERIFY(!s->decoder.Play(0));
                QTest::qWait(600);
            }
            first = s->pictures->Count();
            s->decoder.Jump(4, Decoder::JTO);
            if (seek == 2)
                QVERIFY(s->decoder.Play(1));
            from = 4;
        }
        // Key frames every second: a start or a seek to a whole second lands on one.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (int i = first; i < s->pictures->Count(); ++i)
                    if (s->Seconds(s->pictures->seen[i]) >= from + 2.2)
                        return true;
                return false;
            },
            10000));
        QList<int> frames; // picture numbers from `from`
        for (int i = first; i < s->pictures->Count(); ++i) {
            const int frame = qRound((s->Seconds(s->pictures->seen[i]) - from) * 25);
            if (frame >= 0 && frame < 50 && (frames.isEmpty() ? frame == 0 : frame > frames.last()))
                frames.append(frame);
        }
        QString trace = QStringLiteral("shown:");
        int gaps = 0;
        for (int i = 0; i < frames.size(); ++i) {
            trace += QLatin1Char(' ') + QString::number(frames[i]);
            gaps += frames[i] != i;
        }
        if (frames.size() != 50 || gaps)
            if (const double load = Overload())
                QSKIP(qPrintable(OverloadText(load) + QStringLiteral("; ") + trace));
        QVERIFY2(frames.size() == 50 && gaps == 0, qPrintable(trace));
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    void wholeRun_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::newRow("painter") << false;
        QTest::newRow("OpenGL pictures") << true;
    }

    // At 1x on a machine fast enough for the file, every picture of the whole item is shown:
    // a queue that runs short while the device still holds plenty of sound is no starvation.
    void wholeRun()
    {
        QFETCH(bool, gpu);
        if (const double load = Overload())
            QSKIP(qPrintable(OverloadText(load)));
        CONFS->gpu = gpu;
        CONFS->painter = !gpu;
        auto s = Begin("hd.mp4", 1.0, QSize(1280, 720));
        const QList<Pictures::Picture> shown = PlayThrough(*s);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(s->rec->Count(R::Error), 0);
        const int due = 8 * 25;
        QString missing;
        int next = 0;
        for (const Pictures::Picture &picture : shown) {
            const int frame = qRound(s->Seconds(picture) * 25);
            for (; next < frame && next < due; ++next)
                missing += QLatin1Char(' ') + QString::number(next);
            next = qMax(next, frame + 1);
        }
        for (; next < due; ++next)
            missing += QLatin1Char(' ') + QString::number(next);
        if (!missing.isEmpty())
            if (const double load = Overload())
                QSKIP(qPrintable(OverloadText(load) + QStringLiteral("; missing:") + missing));
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing:") + missing));
    }

    void paceAfterSound_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    // The sound ends 3 s before the pictures: those last pictures keep their pace (at the
    // rate), the positions follow them, and the item ends once the last one is shown.
    void paceAfterSound()
    {
        QFETCH(double, rate);
        if (const double load = Overload())
            QSKIP(qPrintable(OverloadText(load)));
        auto s = Begin("short-sound.mp4", rate);
        const QList<Pictures::Picture> shown = PlayThrough(*s);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(s->rec->Count(R::Error), 0);
        int tail = 0;
        while (tail < shown.size() && s->Seconds(shown[tail]) < 3.0)
            ++tail;
        QVERIFY(tail + 10 < shown.size());
        const double span = s->Seconds(shown.last()) - s->Seconds(shown[tail]);
        QVERIFY(span > 2.8);
        const double wall = (shown.last().at - shown[tail].at) / 1000.0;
        const double expected = span / rate;
        const bool paced = wall > expected * 0.85 && wall < expected * 1.15;
        const QString text = QStringLiteral("%1 s of pictures in %2 s").arg(span).arg(wall);
        if (!paced)
            if (const double load = Overload())
                QSKIP(qPrintable(OverloadText(load) + QStringLiteral("; ") + text));
        QVERIFY2(paced, qPrintable(text));
        // The position goes on to the last second, and the end comes after the last picture.
        const QList<int> positions = s->rec->Positions();
        QVERIFY2(positions.contains(5), qPrintable(QString::number(positions.size())));
        const int end = s->rec->Find(R::Playing, IsEnd);
        const qint64 endAt = s->rec->events[end].at + s->rec->clock.msecsSinceReference()
                             - s->pictures->clock.msecsSinceReference();
        QVERIFY2(endAt >= shown.last().at - 20, qPrintable(QString::number(endAt - shown.last().at)));
    }

    void seekWhilePaused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("with sound") << "av.mp4";
        QTest::newRow("no sound") << "video.mp4";
    }

    // Paused, a seek paints exactly one picture, the one at the new position, and writes no
    // sound; play then goes on from there.
    void seekWhilePaused()
    {
        QFETCH(QString, file);
        auto s = Begin(file);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a >= 1; }));
        QVERIFY(!s->decoder.Play(0));
        // What was on its way when the pause came has arrived.
        QTest::qWait(400);
        Player *player = s->decoder.Presenter();
        const int painted = s->pictures->Count();
        const qint64 written = player->written;
        QTest::qWait(300);
        QCOMPARE(s->pictures->Count(), painted);

        const int before = s->rec->events.size();
        s->decoder.Jump(3, Decoder::JTO);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.b == 1; }, 5000, before));
        QVERIFY(s->pictures->Wait(painted + 1, 5000));
        QTest::qWait(500);
        QCOMPARE(s->pictures->Count(), painted + 1);
        QCOMPARE(qAbs(s->Seconds(s->pictures->seen.last()) - 3.0) < 0.001, true);
        QCOMPARE(player->written.load(), written);

        QVERIFY(s->decoder.Play(1));
        QVERIFY(s->pictures->Wait(painted + 5, 5000));
        if (file == QLatin1String("av.mp4"))
            QVERIFY(QTest::qWaitFor([&] { return player->written > written; }, 3000));
        QVERIFY(s->rec->Wait(R::Playing, IsEnd, 5000, before));
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    // A seek asked for after the last packet was read, while its frames still wait in the
    // queue, is a seek and not the end of the item.
    void seekAfterLastPacket()
    {
        auto s = Begin("video.mp4");
        // The decoder runs 16 pictures (0.64 s) ahead of the picture shown: at 3.5 s shown,
        // everything has been read and the rest waits in the queue.
        QVERIFY(QTest::qWaitFor(
            [&] { return s->pictures->Count() && s->Seconds(s->pictures->seen.last()) >= 3.45; }, 8000));
        QVERIFY(!s->decoder.Play(0));
        const int before = s->rec->events.size();
        s->decoder.Jump(1, Decoder::JTO);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.b == 1; }, 5000, before));
        QTest::qWait(300);
        QCOMPARE(s->rec->Find(R::Playing, IsEnd, before), -1);
        QCOMPARE(qAbs(s->Seconds(s->pictures->seen.last()) - 1.0) < 0.001, true);
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    // The painter's pictures follow the player area during play, in the same session.
    void resizeDuringPlay()
    {
        auto s = Begin("av.mp4", 1.0, QSize(320, 240));
        QVERIFY(s->pictures->Wait(1));
        QCOMPARE(QSize(s->pictures->seen.first().width, s->pictures->seen.first().height), QSize(320, 240));
        s->decoder.Resize(QSize(80, 80));
        QVERIFY(QTest::qWaitFor([&] { return s->pictures->seen.last().width == 80; }, 5000));
        QCOMPARE(s->pictures->seen.last().height, 60);
        QCOMPARE(s->rec->Count(R::Started), 1);
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    // The surface setting changes during play: the running session keeps the pictures it
    // began with, and a resize sends nothing to a scaler its graph does not have.
    void surfaceSettingChangedDuringPlay()
    {
        CONFS->gpu = true;
        CONFS->painter = false;
        auto s = Begin("av.mp4");
        QVERIFY(s->pictures->Wait(1));
        CONFS->gpu = false;
        CONFS->painter = true;
        s->decoder.Resize(QSize(80, 60));
        // The packet loop takes the resize at its next turn; a second later it still plays.
        const int second = s->decoder.position;
        QVERIFY(s->rec->Wait(R::Playing, [&](const R::Event &e) { return e.a > second + 1; }));
        QCOMPARE(s->rec->Count(R::Error), 0);
        QCOMPARE(s->pictures->seen.last().format, int(AV_PIX_FMT_YUV420P));
        QCOMPARE(s->pictures->seen.last().width, 160);
    }
};

QTEST_MAIN(TstVideo)
#include "tst_video.moc"
