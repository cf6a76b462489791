#pragma once
// Shared by the playback engine tests: media made with the ffmpeg command, media items built
// from item-list JSON, and a recorder of the decoder's signals on the test's thread.
#include "course/WMedia.h"
#include "player/Decoder.h"
#include "player/Player.h"
#include "store/Configs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace Engine {

// Sanitizer builds run several times slower: waits for real work stretch with them, while
// the normal build keeps its limits.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int Slowdown = 5;
#else
inline constexpr int Slowdown = 1;
#endif

// The 1-minute load average when it is above the number of cores, else 0: a check of timing
// would then measure the other work on the machine. OSMIRA_IGNORE_LOAD=1 checks regardless.
inline double Overload()
{
    if (qEnvironmentVariableIntValue("OSMIRA_IGNORE_LOAD"))
        return 0;
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const double load = file.readLine().split(' ').value(0).toDouble();
    return load > QThread::idealThreadCount() ? load : 0;
}
inline QString OverloadText(double load)
{
    return QStringLiteral("the machine is overloaded: 1-minute load %1 on %2 cores")
        .arg(load)
        .arg(QThread::idealThreadCount());
}

// Runs ffmpeg; true when it made the file.
inline bool Make(const QString &path, const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-loglevel", "error"} + args + QStringList{path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 && QFileInfo(path).size() > 0;
}

// Inputs and output options for Make: lavfi test sources, H.264 with a key frame every second, AAC.
inline QStringList Picture(const QString &size)
{
    return {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25"};
}
inline QStringList Tone() { return {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"}; }
inline QStringList H264() { return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"}; }
inline QStringList Aac() { return {"-c:a", "aac", "-b:a", "64k"}; }
inline QStringList Seconds(int seconds) { return {"-t", QString::number(seconds)}; }
inline const QStringList FastStart{"-movflags", "+faststart"};

inline QByteArray Read(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline bool Write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A media item as the course pane builds it from the item list.
inline std::unique_ptr<WMedia> Item(const QString &hex, qint64 size, int mask, const QDir &storage,
                                    int milliseconds = 4000, qint64 lowSize = 0)
{
    const QJsonObject item{{"_id", hex},
                           {"type", "vid"},
                           {"stat", 1},
                           {"name", "Lesson"},
                           {"time", milliseconds},
                           {"size", QJsonArray{double(size), double(lowSize)}},
                           {"cdn", QJsonArray{mask, mask}}};
    return std::make_unique<WMedia>(1, item, nullptr, nullptr, storage);
}

// The decoder's signals as they reach the interface thread, in order, with their arrival time.
class Recorder : public QObject
{
public:
    enum Kind { Started, Downloading, Whole, Loading, Playing, Error };
    struct Event
    {
        Kind kind;
        int a = 0; // width / seconds / second / code
        int b = 0; // height / afterSeek / sub
        double fraction = 0;
        QString text;
        qint64 at = 0; // ms since the recorder was made
    };

    explicit Recorder(Decoder *decoder)
    {
        clock.start();
        connect(decoder, &Decoder::Started, this, [this](WMedia *, int w, int h) { Add({Started, w, h}); });
        connect(decoder, &Decoder::Downloading, this, [this](int s) { Add({Downloading, s}); });
        connect(decoder, &Decoder::Whole, this, [this] { Add({Whole}); });
        connect(decoder, &Decoder::Loading, this, [this](double f, const QString &t) {
            Event e{Loading};
            e.fraction = f;
            e.text = t;
            Add(e);
        });
        connect(decoder, &Decoder::Playing, this, [this](int s, bool after) { Add({Playing, s, after}); });
        connect(decoder, &Decoder::Error, this, [this](int c, int s, const QString &t) {
            Event e{Error, c, s};
            e.text = t;
            Add(e);
        });
    }

    QList<Event> events;
    QElapsedTimer clock;

    void Add(Event e)
    {
        e.at = clock.elapsed();
        events.append(e);
    }
    QList<Event> Of(Kind kind) const
    {
        QList<Event> found;
        for (const Event &e : events)
            if (e.kind == kind)
                found.append(e);
        return found;
    }
    int Count(Kind kind) const { return Of(kind).size(); }
    // Index of the first event of `kind` matching `match`, from `from` on; -1 when none.
    int Find(Kind kind, const std::function<bool(const Event &)> &match = nullptr, int from = 0) const
    {
        for (int i = from; i < events.size(); ++i)
            if (events[i].kind == kind && (!match || match(events[i])))
                return i;
        return -1;
    }
    bool Wait(Kind kind, const std::function<bool(const Event &)> &match = nullptr, int ms = 10000, int from = 0)
    {
        return QTest::qWaitFor([&] { return Find(kind, match, from) >= 0; }, ms * Slowdown);
    }
    QList<int> Positions() const
    {
        QList<int> seconds;
        for (const Event &e : events)
            if (e.kind == Playing)
                seconds.append(e.a);
        return seconds;
    }
};

// A decoder whose session objects the tests may look at while the session runs (its graphs
// are fixed from Started until the teardown).
class Probe : public Decoder
{
public:
    AVFilterContext *AudioFilter(const char *name) const
    {
        return audioGraph ? avfilter_graph_get_filter(audioGraph.get(), name) : nullptr;
    }
    AVFilterContext *VideoFilter(const char *name) const
    {
        return videoGraph ? avfilter_graph_get_filter(videoGraph.get(), name) : nullptr;
    }
    // Seconds per timestamp unit of the pictures Paint delivers.
    double PictureBase() const { return double(videoBase[0]) / videoBase[1]; }
    bool UsesFrameThreads() const { return frameThreads; }
};

// The pictures Paint delivers, as a video surface receives them: each one is looked at,
// remembered and freed here, so a frame painted twice or freed elsewhere shows up as a
// crash or a sanitizer report, and `Count` is exactly the number emitted.
class Pictures : public QObject
{
public:
    struct Picture
    {
        int width = 0;
        int height = 0;
        int format = -1;
        int lines[3] = {0, 0, 0};
        int64_t pts = 0;
        int centre[3] = {0, 0, 0}; // R, G, B (rgb32) or Y, U, V (planar) at the centre
        qint64 at = 0;             // ms since the recorder was made
    };

    explicit Pictures(Decoder *decoder)
    {
        clock.start();
        connect(decoder, &Decoder::Paint, this, [this](AVFrame *frame) {
            Picture p;
            p.width = frame->width;
            p.height = frame->height;
            p.format = frame->format;
            for (int i = 0; i < 3; ++i)
                p.lines[i] = frame->linesize[i];
            p.pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            const int x = frame->width / 2, y = frame->height / 2;
            if (frame->format == AV_PIX_FMT_RGB32) {
                const quint32 word = reinterpret_cast<const quint32 *>(frame->data[0] + y * frame->linesize[0])[x];
                p.centre[0] = int((word >> 16) & 255);
                p.centre[1] = int((word >> 8) & 255);
                p.centre[2] = int(word & 255);
            } else if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
                p.centre[0] = frame->data[0][y * frame->linesize[0] + x];
                p.centre[1] = frame->data[1][(y / 2) * frame->linesize[1] + x / 2];
                p.centre[2] = frame->data[2][(y / 2) * frame->linesize[2] + x / 2];
            }
            p.at = clock.elapsed();
            seen.append(p);
            av_frame_free(&frame);
        });
    }

    QList<Picture> seen;
    QElapsedTimer clock;
    int Count() const { return seen.size(); }
    bool Wait(int count, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return seen.size() >= count; }, ms * Slowdown);
    }
};

// Ends the engine the way the window does at exit.
inline void Finish(Decoder &decoder)
{
    decoder.Stop(true);
}

}
