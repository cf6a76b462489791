// The audio path on the real sound device (the PulseAudio null sink in the test run): the
// device format the settings ask for and the graph that produces it, the bytes that reach
// the device, positions that follow the rate, several sound streams in one file, and a
// device that fails during play.
#include "tests/engine_fixture.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cmath>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

using namespace Engine;
using R = Recorder;

namespace {
using Test::DownloadPath;
using Test::Hex;

bool IsEnd(const R::Event &e) { return e.a == -2; }

// Runs pactl; its standard output.
QString Pactl(const QStringList &args)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), args);
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

// A device's preferred format with samples as FFmpeg names them ("s24" and "u16", which
// FFmpeg has not, are sample types and sizes only Qt 5 can state); false where this Qt cannot.
bool SetPreferred(QAudioFormat &format, const QByteArray &sample)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    static const QHash<QByteArray, QAudioFormat::SampleFormat> formats{
        {"s16", QAudioFormat::Int16}, {"s32", QAudioFormat::Int32}, {"flt", QAudioFormat::Float},
        {"u8", QAudioFormat::UInt8},  {"none", QAudioFormat::Unknown}};
    if (!formats.contains(sample))
        return false;
    format.setSampleFormat(formats[sample]);
#else
    static const QHash<QByteArray, QPair<QAudioFormat::SampleType, int>> types{
        {"s16", {QAudioFormat::SignedInt, 16}},   {"s24", {QAudioFormat::SignedInt, 24}},
        {"s32", {QAudioFormat::SignedInt, 32}},   {"flt", {QAudioFormat::Float, 32}},
        {"u8", {QAudioFormat::UnSignedInt, 8}},   {"u16", {QAudioFormat::UnSignedInt, 16}},
        {"none", {QAudioFormat::Unknown, 16}}};
    if (!types.contains(sample))
        return false;
    format.setSampleType(types[sample].first);
    format.setSampleSize(types[sample].second);
    format.setCodec(QStringLiteral("audio/x-raw"));
#endif
    return true;
}
}

class TstAudio : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    QString File(const QString &name) const { return media.filePath(name); }

    // One playing item in a course folder of its own.
    struct Session
    {
        QTemporaryDir dir;
        std::unique_ptr<WMedia> item;
        Probe decoder;
        std::unique_ptr<R> rec;
    };
    std::unique_ptr<Session> Begin(const QString &file, double rate = 1.0)
    {
        auto s = std::make_unique<Session>();
        const QByteArray contents = Read(File(file));
        Write(s->dir.filePath(Hex + ".dorv"), contents);
        s->item = Item(Hex, contents.size(), 1, QDir(s->dir.path()));
        s->decoder.Init();
        s->decoder.Open(QDir(s->dir.path()), DownloadPath);
        s->rec = std::make_unique<R>(&s->decoder);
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
        QVERIFY2(!SoundDevice::Default().isNull(), "no sound device: start the PulseAudio null sink");
        const QStringList aac{"-c:a", "aac", "-b:a", "48k"};
        QVERIFY(Make(File("stereo.m4a"), QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-ac",
                                                     "2", "-t", "2"} + aac));
        QVERIFY(Make(File("mono.m4a"),
                     QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "2"} + aac));
        QVERIFY(Make(File("48k.m4a"), QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-ac",
                                                  "2", "-t", "2"} + aac));
        QVERIFY(Make(File("long.m4a"),
                     {"-f", "lavfi", "-i", "sine=sample_rate=22050", "-t", "26", "-c:a", "aac", "-b:a", "24k"}));
        // Two sound tracks beside the picture, as a lesson with a second language has them.
        QVERIFY(Make(File("two.mp4"), Picture("160x120") + Tone()
                                          + QStringList{"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=44100",
                                                        "-map", "0", "-map", "1", "-map", "2"}
                                          + H264() + Aac() + Seconds(2) + FastStart));
    }

    void cleanupTestCase() { Test::EndProgram(); }

    void init()
    {
        CONFS->ASample(QStringLiteral("Auto"));
        CONFS->ADevice(QStringLiteral("Default Output Device"));
        CONFS->arate = 0;
        CONFS->amono = 0;
    }

    void outputFormat_data()
    {
        QTest::addColumn<QByteArray>("preferred"); // the device's preferred samples
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<int>("channels"); // the decoder's
        QTest::addColumn<int>("wantSample");
        QTest::addColumn<int>("wantSize");
        QTest::addColumn<int>("wantRate");
        QTest::addColumn<int>("wantChannels");
        QTest::addColumn<QByteArray>("name");
        const int S16 = int(SoundSample::Int16), S32 = int(SoundSample::Int32), F = int(SoundSample::Float),
                  U8 = int(SoundSample::UInt8);
        QTest::newRow("Auto keeps 16-bit") << QByteArray("s16") << "Auto" << 0 << false << 2 << S16 << 16 << 44100 << 2 << QByteArray("s16");
        QTest::newRow("Auto, 24-bit becomes 16") << QByteArray("s24") << "Auto" << 0 << false << 2 << S16 << 16 << 44100 << 2 << QByteArray("s16");
        QTest::newRow("Auto keeps 32-bit") << QByteArray("s32") << "Auto" << 0 << false << 2 << S32 << 32 << 44100 << 2 << QByteArray("s32");
        QTest::newRow("Auto keeps float") << QByteArray("flt") << "Auto" << 0 << false << 2 << F << 32 << 44100 << 2 << QByteArray("flt");
        QTest::newRow("Auto, unsigned 16 becomes 8") << QByteArray("u16") << "Auto" << 0 << false << 2 << U8 << 8 << 44100 << 2 << QByteArray("u8");
        QTest::newRow("Auto keeps unsigned 8") << QByteArray("u8") << "Auto" << 0 << false << 2 << U8 << 8 << 44100 << 2 << QByteArray("u8");
        QTest::newRow("Auto, unknown type") << QByteArray("none") << "Auto" << 0 << false << 2 << S16 << 16 << 44100 << 2 << QByteArray("s16");
        QTest::newRow("Int16 over float") << QByteArray("flt") << "Int16" << 0 << false << 2 << S16 << 16 << 44100 << 2 << QByteArray("s16");
        QTest::newRow("Int32") << QByteArray("s16") << "Int32" << 0 << false << 2 << S32 << 32 << 44100 << 2 << QByteArray("s32");
        QTest::newRow("Float") << QByteArray("s16") << "Float" << 0 << false << 2 << F << 32 << 44100 << 2 << QByteArray("flt");
        QTest::newRow("UInt8") << QByteArray("s16") << "UInt8" << 0 << false << 2 << U8 << 8 << 44100 << 2 << QByteArray("u8");
        QTest::newRow("unknown text keeps") << QByteArray("s16") << "Double" << 0 << false << 2 << S16 << 16 << 44100 << 2 << QByteArray("s16");
        QTest::newRow("22050 Hz") << QByteArray("s16") << "Auto" << 22050 << false << 2 << S16 << 16 << 22050 << 2 << QByteArray("s16");
        QTest::newRow("mono setting") << QByteArray("s16") << "Auto" << 0 << true << 2 << S16 << 16 << 44100 << 1 << QByteArray("s16");
        QTest::newRow("six channels") << QByteArray("s16") << "Auto" << 0 << false << 6 << S16 << 16 << 44100 << 6 << QByteArray("s16");
    }

    void outputFormat()
    {
        QFETCH(QByteArray, preferred);
        QFETCH(QString, sample);
        QFETCH(int, rate);
        QFETCH(bool, mono);
        QFETCH(int, channels);
        QFETCH(int, wantSample);
        QFETCH(int, wantSize);
        QFETCH(int, wantRate);
        QFETCH(int, wantChannels);
        QFETCH(QByteArray, name);
        QAudioFormat device;
        device.setSampleRate(44100);
        device.setChannelCount(2);
        if (!SetPreferred(device, preferred))
            QSKIP("this Qt has no such sample format");
        QByteArray got;
        const QAudioFormat format = Decoder::OutputFormat(device, sample, rate, mono, channels, &got);
        QCOMPARE(int(SampleOf(format)), wantSample);
        QCOMPARE(SampleBits(format), wantSize);
        QCOMPARE(format.sampleRate(), wantRate);
        QCOMPARE(format.channelCount(), wantChannels);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        QCOMPARE(format.codec(), QStringLiteral("audio/pcm"));
        QCOMPARE(format.sampleSize(), wantSize);
#endif
        QCOMPARE(got, name);
        // The name is one FFmpeg knows, of the same sample size.
        const AVSampleFormat fmt = av_get_sample_fmt(name.constData());
        QVERIFY(fmt != AV_SAMPLE_FMT_NONE);
        QCOMPARE(av_get_bytes_per_sample(fmt) * 8, wantSize);
    }

    void device_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("rate");    // "arate"; the device's own when 0
        QTest::addColumn<int>("mono");
        QTest::addColumn<QString>("device"); // "adevice"; "*" names the default device
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");    // 0: as the device prefers
        QTest::addColumn<int>("sinkFormat"); // -1: as the device prefers
        QTest::addColumn<int>("inLayout");   // what the decoder's channels are declared as
        const QString dflt = QStringLiteral("Default Output Device");
        QTest::newRow("stereo, Int16") << "stereo.m4a" << "Int16" << 0 << 0 << dflt << 2 << 16 << int(AV_SAMPLE_FMT_S16) << 0x3;
        QTest::newRow("mono file") << "mono.m4a" << "Auto" << 0 << 0 << dflt << 1 << 0 << -1 << 0x4;
        QTest::newRow("48 kHz file") << "48k.m4a" << "Auto" << 0 << 0 << dflt << 2 << 0 << -1 << 0x3;
        QTest::newRow("Int32") << "stereo.m4a" << "Int32" << 0 << 0 << dflt << 2 << 32 << int(AV_SAMPLE_FMT_S32) << 0x3;
        QTest::newRow("Float") << "stereo.m4a" << "Float" << 0 << 0 << dflt << 2 << 32 << int(AV_SAMPLE_FMT_FLT) << 0x3;
        QTest::newRow("UInt8") << "stereo.m4a" << "UInt8" << 0 << 0 << dflt << 2 << 8 << int(AV_SAMPLE_FMT_U8) << 0x3;
        QTest::newRow("mono setting") << "stereo.m4a" << "Auto" << 0 << 1 << dflt << 1 << 0 << -1 << 0x3;
        QTest::newRow("22050 Hz") << "stereo.m4a" << "Auto" << 22050 << 0 << dflt << 2 << 0 << -1 << 0x3;
        QTest::newRow("unknown device") << "stereo.m4a" << "Auto" << 0 << 0 << "No Such Device 7" << 2 << 0 << -1 << 0x3;
        QTest::newRow("device by name") << "stereo.m4a" << "Auto" << 0 << 0 << "*" << 2 << 0 << -1 << 0x3;
        // "+" names a second sink, loaded for the row: not the default device.
        QTest::newRow("second device by name") << "stereo.m4a" << "Auto" << 0 << 0 << "+" << 2 << 0 << -1 << 0x3;
        QTest::newRow("second device, two sound streams") << "two.mp4" << "Auto" << 0 << 0 << "+" << 1 << 0 << -1 << 0x4;
    }

    // The device and format a session opens, the graph that feeds it, and the sound that
    // reaches it: two seconds of it in exactly that format.
    void device()
    {
        QFETCH(QString, file);
        QFETCH(QString, sample);
        QFETCH(int, rate);
        QFETCH(int, mono);
        QFETCH(QString, device);
        QFETCH(int, channels);
        QFETCH(int, bits);
        QFETCH(int, sinkFormat);
        QFETCH(int, inLayout);
        const SoundDevice fallback = SoundDevice::Default();
        QString named;
        for (const SoundDevice &d : SoundDevice::Outputs())
            if (d.name() == fallback.name())
                named = d.name();
        if (device == QLatin1String("*")) {
            if (named.isEmpty())
                QSKIP("the default device is not in the settings' list");
            device = named;
        }
        SoundDevice expected = fallback;
        const QString module = device == QLatin1String("+") ? Pactl({"load-module", "module-null-sink", "sink_name=osmira_second"}).trimmed() : QString();
        const auto unload = qScopeGuard([&] {
            if (!module.isEmpty())
                Pactl({"unload-module", module});
        });
        if (device == QLatin1String("+")) {
            if (module.isEmpty())
                QSKIP("pactl cannot load a second sink");
            device = QStringLiteral("osmira_second");
            const auto listed = [&] {
                for (const SoundDevice &d : SoundDevice::Outputs())
                    if (d.name() == device) {
                        expected = d;
                        return true;
                    }
                return false;
            };
            if (!QTest::qWaitFor(listed, 5000))
                QSKIP("the second sink is not listed");
        }
        CONFS->ASample(sample);
        CONFS->ADevice(device);
        CONFS->arate = rate;
        CONFS->amono = mono;

        auto s = Begin(file);
        QVERIFY(s->rec->Wait(R::Started));
        Player *player = s->decoder.Presenter();
        QCOMPARE(player->device.name(), expected.name());
        const QAudioFormat format = player->format;
        const int wantRate = rate ? rate : expected.preferredFormat().sampleRate();
        QCOMPARE(format.sampleRate(), wantRate);
        QCOMPARE(format.channelCount(), channels);
        if (bits)
            QCOMPARE(SampleBits(format), bits);

        // The graph turns the decoder's sound into exactly that format.
        AVFilterContext *in = s->decoder.AudioFilter("ain");
        AVFilterContext *out = s->decoder.AudioFilter("aout");
        QVERIFY(in && out);
        QVERIFY(s->decoder.AudioFilter("atempo") && s->decoder.AudioFilter("avolume") && s->decoder.AudioFilter("aformat"));
        QCOMPARE(qulonglong(in->outputs[0]->ch_layout.u.mask), qulonglong(inLayout));
        QCOMPARE(av_buffersink_get_sample_rate(out), wantRate);
        QCOMPARE(av_buffersink_get_channels(out), channels);
        const int got = av_buffersink_get_format(out);
        if (sinkFormat >= 0)
            QCOMPARE(got, sinkFormat);
        QCOMPARE(av_get_bytes_per_sample(AVSampleFormat(got)) * 8, SampleBits(format));

        QVERIFY(s->rec->Wait(R::Playing, IsEnd));
        QCOMPARE(s->rec->Count(R::Error), 0);
        // Two seconds of sound, give or take the codec's priming and padding.
        const double seconds = double(player->written) / format.bytesForDuration(1000000);
        QVERIFY2(seconds > 1.85 && seconds < 2.2, qPrintable(QString::number(seconds)));
        QCOMPARE(player->written % format.bytesPerFrame(), 0);
    }

    void rates_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
        QTest::newRow("4x") << 4.0;
    }

    // Positions advance with the rate. The sound device takes some sound ahead of time at
    // first, so the pace is measured over a later span of about three seconds.
    void rates()
    {
        QFETCH(double, rate);
        auto s = Begin("long.m4a", rate);
        const int from = 2 + int(std::ceil(2 * rate));
        const int to = from + int(3 * rate);
        QVERIFY(s->rec->Wait(R::Playing, [&](const R::Event &e) { return e.a >= to; }, 20000));
        const auto at = [&](int second) {
            return s->rec->events[s->rec->Find(R::Playing, [&](const R::Event &e) { return e.a == second; })].at;
        };
        const double wall = (at(to) - at(from)) / 1000.0;
        const double pace = (to - from) / wall; // media seconds per second
        QVERIFY2(pace > rate * 0.8 && pace < rate * 1.25,
                 qPrintable(QString("rate %1: %2 media seconds in %3 s").arg(rate).arg(to - from).arg(wall)));
        // Every second reported once, in order.
        QList<int> seconds;
        for (int second : s->rec->Positions())
            if (second >= 0 && second <= to)
                seconds.append(second);
        for (int i = 0; i < seconds.size(); ++i)
            QCOMPARE(seconds[i], i);
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    // With several sound streams the last one is played, and the session is not held up by
    // waiting for a Player it had already started itself.
    void severalSoundStreams()
    {
        auto s = Begin("two.mp4");
        QVERIFY(s->rec->Wait(R::Started));
        QVERIFY(s->rec->Wait(R::Playing, IsEnd, 8000));
        QCOMPARE(s->rec->Count(R::Error), 0);
        QVERIFY(s->decoder.Presenter()->written > 0);
    }

    // The sound server drops the stream during play: the session ends with code 4 and the
    // device's error, and the Player is free for the next session.
    void deviceFails()
    {
        auto s = Begin("long.m4a");
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a >= 1; }));
        // Our own stream, found by this process's id.
        const QString inputs = Pactl({"list", "sink-inputs"});
        const QString pid = QString::number(QCoreApplication::applicationPid());
        QString index;
        for (const QString &block : inputs.split(QStringLiteral("Sink Input #"))) {
            if (block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)))
                index = block.section(QLatin1Char('\n'), 0, 0).trimmed();
        }
        if (index.isEmpty())
            QSKIP("the stream is not listed by pactl");
        // pactl has no kill; pacmd does, over the command-line protocol loaded for the purpose.
        const QString module = Pactl({"load-module", "module-cli-protocol-unix"}).trimmed();
        QProcess pacmd;
        pacmd.start(QStringLiteral("pacmd"), {"kill-sink-input", index});
        pacmd.waitForFinished(5000);
        if (!module.isEmpty())
            Pactl({"unload-module", module});
        if (pacmd.exitCode() != 0)
            QSKIP("pacmd cannot reach the sound server");
        QVERIFY(s->rec->Wait(R::Error, nullptr, 5000));
        const R::Event error = s->rec->Of(R::Error)[0];
        QCOMPARE(error.a, 4);
        QVERIFY(error.b != int(QAudio::NoError) && error.b != int(QAudio::UnderrunError));
        QVERIFY(!s->decoder.Play(1));
        QVERIFY(QTest::qWaitFor([&] { return !s->decoder.Presenter()->isRunning(); }, 5000));

        // The next session plays.
        const int before = s->rec->events.size();
        s->decoder.Start(s->item.get());
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a >= 1; }, 10000, before));
        QCOMPARE(s->rec->Count(R::Error), 1);
    }
};

QTEST_MAIN(TstAudio)
#include "tst_audio.moc"
