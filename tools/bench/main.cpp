// osmira-bench: plays one media file through the real playback engine and prints what it cost,
// one "key value" per line.
//
//   osmira-bench FILE [--seconds S] [--rate R] [--size WxH] [--gl] [--seeks N] [--exact-seeks N]
//                [--progressive] [--seek-drops] [--repeats N] [--window]
//   osmira-bench --serve FILE     the content host of --progressive (started by it)
//
// Painter path (default): the engine scales and converts pictures to rgb32 at the target size
// and the receiver releases them, as the painter surface would after drawing. With --gl the
// pictures keep their size and format and are uploaded by the OpenGL surface in a window of
// the target size. Sound goes to the default device (a PulseAudio null sink on test machines).
// With --window either surface (MVideoC for the painter path, MVideoG with --gl) is shown in a
// frameless top-level window of the target size at the screen's top-left corner and gets every
// Paint, as the player view hands them on, so that a screen recording sees what a learner sees.
//
// Processor time is counted from Start until the decoder has reported position S (media
// seconds), so the sound still queued in the device then (the null sink holds about 2 s) is
// not waited for, and start-up is included as a player's user would pay it.
#include "FileHost.h"
#include "course/WMedia.h"
#include "platform/Memory.h"
#include "player/Decoder.h"
#include "player/Downloader.h"
#include "player/Player.h"
#include "store/Configs.h"
#include "view/MVideoC.h"
#include "view/MVideoG.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace {

const QString Hex = QStringLiteral("0123456789abcdef01234567");
// Media seconds after a start or a seek in which dropped pictures are counted.
constexpr double Window = 3;
// The hosts' names are "dl<N>" in front of the download path. Here the path makes that name
// the user part of an address on this machine: the download goes straight to the local
// server, as it goes to a content host for a learner without a proxy, with no name to resolve.
// (Through an HTTP proxy Qt reads the socket through a 64 KB buffer of its own.)
QString DownloadPath(quint16 port)
{
    return QStringLiteral("@127.0.0.1:%1/bench/").arg(port);
}

void Print(const char *key, const QString &value)
{
    std::printf("%s %s\n", key, value.toUtf8().constData());
    std::fflush(stdout);
}
void Print(const char *key, double value, int decimals = 3) { Print(key, QString::number(value, 'f', decimals)); }

double ProcessCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads the whole file, so that a download of it is served from memory. This machine drops
// file pages from its cache all the time (a cached file loses a few percent of its pages in
// 20 idle seconds), and the host would otherwise read some from disk for whichever download
// came first.
void CacheFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (file.read(buffer.data(), buffer.size()) > 0) {
    }
}

qint64 MonotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double ClockSeconds(clockid_t clock)
{
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the event loop until `done` holds or `ms` pass; false on time-out. The condition is
// looked at every 5 ms, so waiting costs the process next to nothing.
bool WaitFor(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        met = done();
        if (met || clock.elapsed() > ms)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return met;
}

double Percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const int i = qBound(0, int(std::ceil(p * values.size())) - 1, values.size() - 1);
    return values[i];
}

// What the surface drew from the second media second to `media`: pictures per media second,
// lateness at the surface against the presentation clock (wall ms: |clock - moment| / rate),
// the longest a picture stayed up, and the offset of picture and sound (media ms, signed mean
// and worst).
template <class Drawn>
void PrintDrawn(const QList<Drawn> &all, double rate, double media)
{
    QList<double> late;
    double hold = 0, sum = 0, worst = 0;
    const Drawn *previous = nullptr;
    int count = 0;
    for (const Drawn &d : all) {
        if (d.time < 1 || d.time >= media || d.clock < 0)
            continue;
        const double offset = (d.clock - d.time) * 1000;
        late.append(std::abs(offset) / rate);
        sum += offset;
        worst = std::abs(offset) > std::abs(worst) ? offset : worst;
        if (previous)
            hold = qMax(hold, double(d.at - previous->at) / 1e6);
        previous = &d;
        ++count;
    }
    if (count == 0 || media <= 1)
        return;
    Print("drawn_per_media_s", count / (media - 1), 2);
    Print("drawn_late_p50_ms", Percentile(late, 0.5), 1);
    Print("drawn_late_p95_ms", Percentile(late, 0.95), 1);
    Print("drawn_late_p99_ms", Percentile(late, 0.99), 1);
    Print("drawn_late_worst_ms", Percentile(late, 1), 1);
    Print("drawn_hold_max_ms", hold, 0);
    Print("av_offset_mean_ms", sum / count, 1);
    Print("av_offset_worst_ms", worst, 1);
}

// The decoder with the few inside views a benchmark needs.
class BenchDecoder : public Decoder
{
public:
    qint64 Present() const { return downloader ? downloader->Present() : 0; }
    // The decoder thread's processor clock, for its busy fraction.
    clockid_t ThreadClock()
    {
        pthread_t id{};
        QMetaObject::invokeMethod(this, [&id] { id = pthread_self(); }, Qt::BlockingQueuedConnection);
        clockid_t clock{};
        return pthread_getcpuclockid(id, &clock) == 0 ? clock : CLOCK_THREAD_CPUTIME_ID;
    }
};

struct MediaInfo
{
    double duration = 0; // seconds
    double fps = 0;
    double pictureBase = 0; // seconds per unit of the video stream's timestamps
};

MediaInfo Probe(const QString &path)
{
    MediaInfo info;
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return info;
    // What the container's header says is enough here (the benchmark's files are MP4). No
    // stream is decoded: memory the decoder had used would be at hand for the engine's start.
    info.duration = context->duration == AV_NOPTS_VALUE ? 0 : double(context->duration) / AV_TIME_BASE;
    // A fragmented file's header has no duration: only then are the streams looked into.
    if (info.duration <= 0 && avformat_find_stream_info(context, nullptr) >= 0 && context->duration != AV_NOPTS_VALUE)
        info.duration = double(context->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *s = context->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        info.pictureBase = av_q2d(s->time_base);
        if (s->avg_frame_rate.den > 0)
            info.fps = av_q2d(s->avg_frame_rate);
    }
    avformat_close_input(&context);
    return info;
}

// The content host of --progressive, in a process of its own: a server thread inside the
// benchmark would take processor time from the engine and the download being measured, and
// curl, measured against the same host, would not pay it. Prints "port N" when listening
// and "request T" (CLOCK_MONOTONIC nanoseconds) when the file is first asked for; ends with
// its parent.
int Serve(const char *file)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    FileHost host(QString::fromLocal8Bit(file));
    std::atomic<bool> first{true};
    const quint16 port = host.Listen([&first] {
        if (first.exchange(false))
            Print("request", QString::number(MonotonicNs()));
    });
    if (port == 0)
        return 2;
    Print("port", QString::number(port));
    host.Run();
}

// Starts the content host process; its port, or 0.
quint16 StartServer(QProcess &process, const QString &source)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), source});
    QByteArray line;
    while (!line.endsWith('\n') && process.waitForReadyRead(30000))
        line += process.readLine();
    return line.startsWith("port ") ? quint16(line.mid(5).trimmed().toUInt()) : 0;
}

// When the host saw its first request (CLOCK_MONOTONIC nanoseconds), or -1.
qint64 FirstRequest(QProcess &process)
{
    process.waitForReadyRead(100);
    while (process.canReadLine()) {
        const QByteArray line = process.readLine();
        if (line.startsWith("request "))
            return line.mid(8).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--serve") == 0)
        return Serve(argv[2]);
    Platform::KeepFreedMemory(); // as the program does at start-up
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("osmira-bench"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays a media file through the playback engine and prints its costs."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("media file"));
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("media seconds to play"), QStringLiteral("S"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("rate"), QStringLiteral("playback rate"), QStringLiteral("R"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("target picture size"), QStringLiteral("WxH"), QStringLiteral("1280x720")});
    parser.addOption({QStringLiteral("gl"), QStringLiteral("OpenGL surface instead of painter pictures")});
    parser.addOption({QStringLiteral("seeks"), QStringLiteral("seeks to random positions after playing"), QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("exact-seeks"), QStringLiteral("exact jumps to random moments after playing (and the seeks)"),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("progressive"), QStringLiteral("download the file from a local HTTP server while playing")});
    parser.addOption({QStringLiteral("seek-drops"), QStringLiteral("after playing, seeks once and counts the pictures dropped in the next 3 s")});
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("after playing, repeats a 1-second passage N times"),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("window"), QStringLiteral("show the pictures in a window of the target size at the screen's top-left corner")});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QString source = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    const double seconds = parser.value(QStringLiteral("seconds")).toDouble();
    const double rate = parser.value(QStringLiteral("rate")).toDouble();
    const QStringList wh = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
    const bool gl = parser.isSet(QStringLiteral("gl"));
    const int seeks = parser.value(QStringLiteral("seeks")).toInt();
    const int exactSeeks = parser.value(QStringLiteral("exact-seeks")).toInt();
    const bool progressive = parser.isSet(QStringLiteral("progressive"));
    const bool seekDrops = parser.isSet(QStringLiteral("seek-drops"));
    const int repeats = parser.value(QStringLiteral("repeats")).toInt();
    const bool windowed = parser.isSet(QStringLiteral("window"));
    if (!QFileInfo(source).isFile() || seconds <= 0 || rate <= 0 || !size.isValid()) {
        std::fprintf(stderr, "osmira-bench: bad arguments\n");
        return 2;
    }
    const MediaInfo info = Probe(source);
    if (info.duration <= 0) {
        std::fprintf(stderr, "osmira-bench: cannot read %s\n", qPrintable(source));
        return 2;
    }

    // The settings live in a database nobody else sees.
    QStandardPaths::setTestModeEnabled(true);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    CONFS = new Configs;
    CONFS->gpu = gl;
    CONFS->painter = !gl;
    CONFS->quality = 1;
    qRegisterMetaType<WMedia *>();
    qRegisterMetaType<AVFrame *>();

    QTemporaryDir folder;
    const QString stored = folder.filePath(Hex + QStringLiteral(".dorv"));
    const qint64 bytes = QFileInfo(source).size();
    QElapsedTimer clock; // started with Start
    clock.start();
    QProcess server;
    quint16 port = 0;
    if (progressive) {
        QFile empty(stored);
        empty.open(QIODevice::WriteOnly);
        port = StartServer(server, source);
        if (port == 0) {
            std::fprintf(stderr, "osmira-bench: the content host did not start\n");
            return 2;
        }
    } else if (!QFile::link(source, stored)) {
        std::fprintf(stderr, "osmira-bench: cannot link %s\n", qPrintable(stored));
        return 2;
    }

    const QJsonObject json{{"_id", Hex},
                           {"type", "vid"},
                           {"stat", 1},
                           {"name", "Bench"},
                           {"time", qRound(info.duration * 1000)},
                           {"size", QJsonArray{double(bytes), 0.0}},
                           {"cdn", QJsonArray{1, 1}}};
    WMedia item(1, json, nullptr, nullptr, QDir(folder.path()));

    BenchDecoder decoder;
    decoder.Init();
    decoder.Open(QDir(folder.path()), DownloadPath(port));
    const clockid_t decoderClock = decoder.ThreadClock();

    std::unique_ptr<QWidget> window;
    MVideo *surface = nullptr;
    if (windowed) {
        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        window->setFixedSize(size);
        window->move(0, 0);
        QPalette black = window->palette();
        black.setColor(QPalette::Window, Qt::black);
        window->setPalette(black);
        window->setAutoFillBackground(true);
        if (gl)
            surface = new MVideoG(window.get());
        else
            surface = new MVideoC(window.get());
        surface->Size(QPoint(0, 0), size);
        window->show();
        Print("window", QStringLiteral("%1x%2+0+0").arg(size.width()).arg(size.height()));
    } else if (gl) {
        window = std::make_unique<QWidget>();
        window->setFixedSize(size);
        surface = new MVideoG(window.get());
        surface->Size(QPoint(0, 0), size);
        window->show();
    }

    // The engine's signals reach this thread queued, as they reach the window's.
    QObject receiver;
    qint64 firstPictureAt = -1;
    qint64 startedAt = -1; // the session had the container open and its paths set up
    int shown = 0;
    int shownEarly = 0; // pictures of the first `Window` media seconds
    double lastPicture = -1; // media seconds of the last picture
    std::function<void(double)> onPicture;
    QObject::connect(&decoder, &Decoder::Started, &receiver, [&](WMedia *, int w, int h) {
        if (startedAt < 0)
            startedAt = clock.elapsed();
        if (surface && windowed && w > 0 && h > 0) {
            // Letterboxed in the window as the player view places it.
            const int fw = qRound(double(size.height()) * w / h), fh = qRound(double(size.width()) * h / w);
            if (size.height() < fh)
                surface->Size(QPoint((size.width() - fw) / 2, 0), QSize(fw, size.height()));
            else
                surface->Size(QPoint(0, (size.height() - fh) / 2), QSize(size.width(), fh));
        }
        if (surface)
            surface->Show(w, h);
    });
    // Every picture a surface draws: its moment, the presentation clock then (the sound the
    // device has played) and when. The first media second is the start's own matter.
    struct Drawn
    {
        double time, clock;
        qint64 at;
    };
    QList<Drawn> drawn;
    if (surface)
        surface->Watch([&](const AVFrame *frame) {
            const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            if (pts != AV_NOPTS_VALUE)
                drawn.append({double(pts) * info.pictureBase, decoder.Clock(), MonotonicNs()});
        });
    QObject::connect(&decoder, &Decoder::Paint, &receiver, [&](AVFrame *frame) {
        if (firstPictureAt < 0)
            firstPictureAt = clock.elapsed();
        ++shown;
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        lastPicture = pts == AV_NOPTS_VALUE ? -1 : double(pts) * info.pictureBase;
        if (lastPicture >= 0 && lastPicture < Window - 0.5 / qMax(info.fps, 1.0))
            ++shownEarly;
        if (surface) {
            surface->Paint(frame);
            // As the program's window does: the surface's own delay is told to the engine.
            decoder.Lead(surface->Lag());
        } else {
            av_frame_free(&frame);
        }
        if (onPicture)
            onPicture(lastPicture);
    });
    int position = -1;
    bool ended = false;
    QObject::connect(&decoder, &Decoder::Playing, &receiver, [&](int second, bool) {
        if (second == -2)
            ended = true;
        else if (second >= 0)
            position = second;
    });
    int error = 0;
    QObject::connect(&decoder, &Decoder::Error, &receiver, [&](int code, int sub, const QString &) {
        error = code;
        std::fprintf(stderr, "osmira-bench: engine error %d/%d\n", code, sub);
    });

    Print("file", QFileInfo(source).fileName());
    Print("mode", gl ? QStringLiteral("gl") : QStringLiteral("painter"));
    Print("rate", rate, 2);
    Print("size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));

    decoder.Resize(size);
    if (rate != 1.0)
        decoder.Rate(rate);

    if (progressive) {
        // The window's network manager has asked the course server before any lesson plays,
        // which loads Qt's network plugins once for the process; here one small request does.
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
        WaitFor([&] { return reply->isFinished(); }, 10000);
        delete reply;
    }

    if (progressive)
        CacheFile(source);

    // The playing span: from Start until the decoder reports `span` media seconds.
    const double span = qMin(seconds, info.duration - 1);
    const double cpu0 = ProcessCpu();
    const double thread0 = ClockSeconds(decoderClock);
    clock.start();
    const qint64 startAt = MonotonicNs();
    // The last byte's arrival on disk, seen within a millisecond by a thread of its own: the
    // interface thread's 5 ms poll runs late while it handles the first pictures, and on a
    // download of under 100 ms that lateness alone would cost the rate several percent.
    std::atomic<qint64> downloadDoneAt{-1};
    struct Watcher
    {
        std::atomic<bool> on{true};
        std::thread thread;
        void Stop()
        {
            on = false;
            if (thread.joinable())
                thread.join();
        }
        ~Watcher() { Stop(); }
    } watcher;
    if (progressive)
        watcher.thread = std::thread([&] {
            const timespec pause{0, 1000000};
            while (watcher.on && decoder.Present() < bytes)
                nanosleep(&pause, nullptr);
            if (watcher.on)
                downloadDoneAt = MonotonicNs();
        });
    decoder.Start(&item);

    // Sound written ahead of the device's real-time consumption since its buffer was first
    // full: when this reaches 0 the device may have run dry.
    double marginMin = 1e9;
    double marginMinAt = 0; // wall seconds since Start
    qint64 firstWriteAt = -1;
    double halfAt = -1; // wall seconds when the decoder passed half the span
    double downloadRate = 0; // bytes per second from the first request to the last byte
    Player *player = decoder.Presenter();
    auto sample = [&] {
        const qint64 written = player->written;
        // From the moment the device buffer was first full: the device plays from then on.
        if (written >= qint64(player->format.bytesPerFrame()) * Player::BufferFrames) {
            const double bps = player->format.bytesForDuration(1000000);
            if (firstWriteAt < 0)
                firstWriteAt = clock.nsecsElapsed();
            else if (bps > 0) {
                const double margin = double(written) / bps - double(clock.nsecsElapsed() - firstWriteAt) / 1e9;
                if (margin < marginMin) {
                    marginMin = margin;
                    marginMinAt = clock.nsecsElapsed() / 1e9;
                }
            }
        }
        if (halfAt < 0 && position >= span / 2)
            halfAt = clock.nsecsElapsed() / 1e9;
    };
    const bool played = WaitFor(
        [&] {
            sample();
            return error || ended || position >= span;
        },
        int(span / rate * 1000 * 4 + 30000));
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpu = ProcessCpu() - cpu0;
    const double threadCpu = ClockSeconds(decoderClock) - thread0;
    const double media = ended ? info.duration : double(qMax(position, 0));
    if (!played || error) {
        std::fprintf(stderr, "osmira-bench: playback did not reach %g s (position %d, error %d)\n", span, position, error);
        return 1;
    }

    Print("media_seconds", media, 1);
    Print("wall_seconds", wall);
    Print("cpu_seconds", cpu);
    Print("cpu_per_media_s", cpu / media);
    Print("decoder_busy", threadCpu / wall);
    Print("decoder_cpu_per_media_s", threadCpu / media);
    if (halfAt > 0 && wall > halfAt)
        Print("speed", (media - span / 2) / (wall - halfAt) / rate); // 1 = real time at this rate
    Print("started_ms", double(startedAt), 0);
    Print("first_picture_ms", double(firstPictureAt), 0);
    Print("pictures_shown", double(shown), 0);
    Print("pictures_late", double(player->late), 0);
    PrintDrawn(drawn, rate, media);
    if (info.fps > 0) {
        // Up to the last picture shown: later ones may still wait in the queue.
        const double decoded = qMax(lastPicture, 0.0) * info.fps + 1;
        Print("pictures_due", decoded / qMax(rate, 1.0), 0);
        Print("pictures_dropped", qMax(0.0, decoded / qMax(rate, 1.0) - shown), 0);
        // The first seconds after Start: every picture of them is due at rates up to 1.
        if (lastPicture >= Window)
            Print("dropped_after_start", qMax(0.0, Window * info.fps / qMax(rate, 1.0) - shownEarly), 0);
    }
    if (firstWriteAt >= 0 && marginMin < 1e9)
    {
        Print("audio_margin_min_s", marginMin);
        Print("audio_margin_min_at_s", marginMinAt);
        Print("audio_written_s", double(player->written) / player->format.bytesForDuration(1000000));
        Print("audio_format", QStringLiteral("%1Hz/%2ch/%3bit").arg(player->format.sampleRate())
                                  .arg(player->format.channelCount()).arg(SampleBits(player->format)));
    }

    // Seeks while playing: from Jump to the first picture of the new position.
    if (seeks > 0 && !progressive) {
        QRandomGenerator random(20261215);
        QList<double> latencies;
        const double gop = 10; // a seek lands on a key frame at or after its target
        for (int i = 0; i < seeks; ++i) {
            int target;
            do
                target = random.bounded(0, qMax(1, int(info.duration) - 12));
            while (std::abs(target - lastPicture) < gop + 2);
            bool landed = false;
            QElapsedTimer jump;
            double latency = 0;
            onPicture = [&](double at) {
                if (!landed && at >= target - 0.5 && at <= target + gop) {
                    landed = true;
                    latency = jump.nsecsElapsed() / 1e6;
                }
            };
            jump.start();
            decoder.Jump(target, Decoder::JTO);
            if (!WaitFor([&] { return landed || error; }, 10000)) {
                std::fprintf(stderr, "osmira-bench: seek to %d s showed no picture\n", target);
                onPicture = nullptr;
                continue;
            }
            latencies.append(latency);
            onPicture = nullptr;
            // Plays a moment at the new position, as a learner would.
            WaitFor([] { return false; }, 300);
        }
        Print("seeks_done", double(latencies.size()), 0);
        Print("seek_median_ms", Percentile(latencies, 0.5), 1);
        Print("seek_p95_ms", Percentile(latencies, 0.95), 1);
    }

    // Exact jumps while playing (JumpExact, as to a note's moment): from the call to the first
    // picture painted, which is the one on screen at the moment, shown from the moment on.
    // The moments fall anywhere between the key pictures, so the pictures decoded before the
    // moment and never shown vary from none to all of an interval.
    if (exactSeeks > 0 && !progressive && info.fps > 0 && info.duration > 14) {
        QRandomGenerator random(20261216);
        QList<double> latencies;
        // Processor time of the whole process (decoder, its frame threads, Player, this
        // thread) from the call to that picture: what the jump costs whatever else runs.
        QList<double> costs;
        int onMoment = 0; // landings whose first picture stands for the moment itself
        for (int i = 0; i < exactSeeks; ++i) {
            double target;
            do
                target = 1 + random.bounded(info.duration - 13);
            while (std::abs(target - lastPicture) < 12);
            bool landed = false;
            QElapsedTimer jump;
            double latency = 0, at = -1, cost = 0;
            double cpuAtJump = 0;
            onPicture = [&](double time) {
                // Pictures of the position left behind are at least 10 s away.
                if (!landed && std::abs(time - target) < 10) {
                    landed = true;
                    latency = jump.nsecsElapsed() / 1e6;
                    cost = (ProcessCpu() - cpuAtJump) * 1000;
                    at = time;
                }
            };
            cpuAtJump = ProcessCpu();
            jump.start();
            decoder.JumpExact(target);
            if (!WaitFor([&] { return landed || error; }, 10000)) {
                std::fprintf(stderr, "osmira-bench: exact jump to %.3f s showed no picture\n", target);
                onPicture = nullptr;
                continue;
            }
            onPicture = nullptr;
            latencies.append(latency);
            costs.append(cost);
            if (std::abs(at - target) < 0.001)
                ++onMoment;
            else
                std::fprintf(stderr, "osmira-bench: exact jump to %.3f s showed %.3f s first\n", target, at);
            WaitFor([] { return false; }, 300);
        }
        Print("exact_seeks_done", double(latencies.size()), 0);
        Print("exact_seeks_on_moment", double(onMoment), 0);
        Print("exact_seek_median_ms", Percentile(latencies, 0.5), 1);
        Print("exact_seek_p95_ms", Percentile(latencies, 0.95), 1);
        Print("exact_seek_cpu_median_ms", Percentile(costs, 0.5), 1);
        Print("exact_seek_cpu_p95_ms", Percentile(costs, 0.95), 1);
    }

    // A passage repeated while playing: from the engine's jump back at its end (once what was
    // decoded before the end has played) to the first picture back at its start, as a seek is
    // timed from Jump to its first picture.
    if (repeats > 0 && !progressive && info.fps > 0 && info.duration > 25) {
        const double passage = 1;
        // The passage starts just after a key picture, wherever the file has them: a jump back
        // from where playback is (the seeks above leave it at least 10 s before the end) lands
        // on one, and the passage begins at the moment reached then (Moment, the clock, as the
        // repeat control takes it). A start further from its key picture costs each turn what
        // an exact jump to it costs (--exact-seeks).
        bool landed = false;
        QObject landing;
        QObject::connect(&decoder, &Decoder::Playing, &landing, [&](int second, bool afterSeek) {
            landed = landed || (second >= 0 && afterSeek);
        });
        decoder.Jump(qMax(0, int(decoder.Clock())), Decoder::JBACK);
        WaitFor([&] { return landed || error; }, 10000);
        // Where the jump landed, as the repeat control would take it now.
        const double from = decoder.Moment();
        const double to = from + passage;
        QList<double> latencies;
        double previous = -1;
        onPicture = [&](double at) {
            if (previous >= 0 && at < previous - passage / 2 && at >= from - 0.01) {
                const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch()).count();
                latencies.append((now - decoder.jumpedBack) / 1e6);
            }
            previous = at;
        };
        decoder.Repeat(from, to);
        const bool done = WaitFor([&] { return latencies.size() >= repeats || error; },
                                  int(repeats * (passage / rate + 2) * 1000 + 10000));
        onPicture = nullptr;
        decoder.Repeat(-1, -1);
        Print("repeats_done", double(latencies.size()), 0);
        // Figures of turns that never came would be nonsense: none then.
        if (!done) {
            std::fprintf(stderr, "osmira-bench: the passage repeated %d of %d times\n", int(latencies.size()), repeats);
        } else {
            Print("repeat_median_ms", Percentile(latencies, 0.5), 1);
            Print("repeat_p95_ms", Percentile(latencies, 0.95), 1);
        }
    }

    // One seek while playing, to a key frame, then the pictures of the next `Window` media
    // seconds against those due.
    if (seekDrops && !progressive && info.fps > 0) {
        const double gop = 2; // the bench media have a key frame every 2 s
        const double target = std::floor(qMax(0.0, info.duration / 2 - Window) / gop) * gop;
        double landing = -1;
        int counted = 0;
        onPicture = [&](double at) {
            if (landing < 0 && at >= target - 0.01 && at < target + gop)
                landing = at;
            if (landing >= 0 && at >= landing && at < landing + Window - 0.5 / info.fps)
                ++counted;
        };
        decoder.Jump(int(target), Decoder::JTO);
        const bool watched = WaitFor([&] { return error || (landing >= 0 && lastPicture >= landing + Window); },
                                     int(Window / rate * 1000 * 4 + 10000));
        onPicture = nullptr;
        if (watched && !error)
            Print("dropped_after_seek", qMax(0.0, Window * info.fps / qMax(rate, 1.0) - counted), 0);
        else
            std::fprintf(stderr, "osmira-bench: the seek for dropped pictures did not play %g s\n", Window);
    }

    if (progressive) {
        WaitFor([&] {
            sample();
            return downloadDoneAt >= 0 || error;
        }, 120000);
        watcher.Stop();
        const qint64 firstRequestAt = FirstRequest(server);
        if (downloadDoneAt > 0 && firstRequestAt >= 0)
            downloadRate = double(bytes) / (double(downloadDoneAt - firstRequestAt) / 1e9);
        if (downloadRate > 0)
            Print("download_bytes_per_s", downloadRate, 0);
        if (firstRequestAt >= 0)
            Print("first_request_ms", double(firstRequestAt - startAt) / 1e6, 1);
        if (downloadDoneAt > 0)
            Print("download_done_ms", double(downloadDoneAt - startAt) / 1e6, 1);
    }

    decoder.Stop(false);
    WaitFor([&] { return decoder.pending == 0; }, 10000);

    if (progressive) {
        // The same bytes from the same server with curl: bytes per second, or 0.
        const QString url = QStringLiteral("http://127.0.0.1:%1/bench/").arg(port) + Hex + QStringLiteral(".dorv?bytes=0");
        auto curl = [&](const QString &out) {
            QProcess process;
            CacheFile(source);
            process.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), folder.filePath(out),
                                                   QStringLiteral("-w"), QStringLiteral("%{size_download} %{time_total}"), url});
            // The event loop keeps running: the engine's signals are delivered meanwhile.
            if (!WaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000) || process.exitCode() != 0)
                return 0.0;
            const QStringList parts = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char(' '));
            const double got = parts.value(0).toDouble(), took = parts.value(1).toDouble();
            return got == bytes && took > 0 ? got / took : 0.0;
        };
        // Once the engine is idle.
        const double idle = curl(QStringLiteral("curl.out"));
        if (idle > 0) {
            Print("curl_bytes_per_s", idle, 0);
            if (downloadRate > 0)
                Print("download_vs_curl", downloadRate / idle);
        }
        // While the engine starts the same item again, from the file it has just downloaded:
        // curl then shares the processors with the same start of playback as our download did.
        decoder.Start(&item);
        const double loaded = curl(QStringLiteral("curl-loaded.out"));
        decoder.Stop(false);
        WaitFor([&] { return decoder.pending == 0; }, 10000);
        if (loaded > 0) {
            Print("curl_loaded_bytes_per_s", loaded, 0);
            if (downloadRate > 0)
                Print("download_vs_loaded_curl", downloadRate / loaded);
        }
    }

    if (progressive) {
        // Qt's HTTP stack alone, to the same kind of file, on this thread: what any download
        // through it can reach here, with the engine idle and while it starts the item again.
        QNetworkAccessManager manager;
        auto get = [&](const QString &name) {
            QFile out(folder.filePath(name));
            out.open(QIODevice::WriteOnly);
            CacheFile(source);
            QElapsedTimer took;
            took.start();
            QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://dl1") + DownloadPath(port) + Hex + QStringLiteral(".dorv?bytes=0"))));
            // Through one buffer that is kept, as the engine's download reads.
            QByteArray buffer(1 << 20, Qt::Uninitialized);
            auto drain = [&] {
                while (reply->bytesAvailable() > 0)
                    out.write(buffer.constData(), reply->read(buffer.data(), buffer.size()));
            };
            QObject::connect(reply, &QNetworkReply::readyRead, drain);
            WaitFor([&] { return reply->isFinished(); }, 120000);
            drain();
            reply->deleteLater();
            return out.size() == bytes ? double(bytes) / (took.nsecsElapsed() / 1e9) : 0.0;
        };
        if (const double rate = get(QStringLiteral("qt.out")))
            Print("qt_http_bytes_per_s", rate, 0);
        decoder.Start(&item);
        const double loaded = get(QStringLiteral("qt-loaded.out"));
        decoder.Stop(false);
        WaitFor([&] { return decoder.pending == 0; }, 10000);
        if (loaded > 0)
            Print("qt_http_loaded_bytes_per_s", loaded, 0);
    }

    Print("peak_rss_kb", double(PeakRssKb()), 0);
    decoder.Stop(true);
    if (progressive) {
        server.kill();
        server.waitForFinished();
    }
    return 0;
}
