#include "player/Decoder.h"

#include "course/WMedia.h"
#include "platform/Memory.h"
#include "player/Downloader.h"
#include "player/ErrorCodes.h"
#include "player/MediaFiles.h"
#include "player/Player.h"
#include "store/Configs.h"
#include "store/Metas.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace FF {
void FormatCloser::operator()(AVFormatContext *p) const { avformat_close_input(&p); }
void IOFree::operator()(AVIOContext *p) const
{
    av_freep(&p->buffer);
    avio_context_free(&p);
}
void CodecFree::operator()(AVCodecContext *p) const { avcodec_free_context(&p); }
void GraphFree::operator()(AVFilterGraph *p) const { avfilter_graph_free(&p); }
void FrameFree::operator()(AVFrame *p) const { av_frame_free(&p); }
void PacketFree::operator()(AVPacket *p) const { av_packet_free(&p); }
}

namespace {
constexpr int IOBuffer = 0x20000;

// A wait for the download looks at it every 10 ms, so that playback goes on as soon as the
// bytes are there, and reports to the view every 100 ms, which is all a progress bar needs.
constexpr int WaitStep = 10;
constexpr int LoadingEvery = 100;

// True when the next Loading report of a wait is due; the first one is due at once.
class Reports
{
public:
    Reports() { clock.start(); }
    bool Due()
    {
        if (clock.elapsed() < due)
            return false;
        due = (clock.elapsed() / LoadingEvery + 1) * LoadingEvery;
        return true;
    }

private:
    QElapsedTimer clock;
    qint64 due = 0;
};

// Filter command arguments: shortest of fixed and scientific notation, 6 significant digits.
QByteArray Number(double value)
{
    return QByteArray::number(value, 'g', 6);
}
}

Decoder::Decoder()
    : packet(av_packet_alloc()), videoFrame(av_frame_alloc()), audioFrame(av_frame_alloc()), candidate(av_frame_alloc())
{
    moveToThread(this);
    av_log_set_level(AV_LOG_QUIET);
}

Decoder::~Decoder()
{
    if (isRunning())
        Stop(true);
    downloader.reset();
    player.reset();
}

void Decoder::Init()
{
    player = std::make_unique<Player>(this);
    downloader = std::make_unique<Downloader>(this, &file);
    start(QThread::InheritPriority);
    // The first session's probe and decoders (and their frame threads) would otherwise fault
    // in their picture memory page by page while the learner waits for the first picture
    // (15-30 ms of a 1080p start); the thread is idle now.
    QMetaObject::invokeMethod(this, [] { Platform::WarmHeap(48); }, Qt::QueuedConnection);
}

void Decoder::Open(const QDir &courseFolder, const QString &path)
{
    QMutexLocker hold(&openLock);
    folder = courseFolder;
    downloadPath = path;
}

void Decoder::Start(WMedia *media)
{
    ++pending;
    int resume = 0;
    if (CONFS && CONFS->cont) {
        if (const std::optional<int> position = Store::Metas::Position(media->id))
            resume = *position;
    }
    Item item;
    item.media = media;
    item.hex = media->Hex();
    for (int i = 0; i < 2; ++i) {
        item.size[i] = media->size[i];
        item.cdn[i] = media->cdn[i];
    }
    const quint64 number = ++issued;
    QMetaObject::invokeMethod(
        this,
        [this, item, resume, number] {
            START(item, resume, number);
            --pending;
        },
        Qt::QueuedConnection);
}

bool Decoder::Play(int state)
{
    if (stop || !player)
        return false;
    if (state == 0 && !player->running)
        return false;
    const bool play = state == -1 ? !player->playing : state > 0;
    player->playing = play;
    if (play) {
        QMutexLocker hold(&player->mutex);
        player->resume.wakeAll();
    }
    return play;
}

void Decoder::Jump(int second, JDIR dir)
{
    if (seekPending || !started)
        return;
    target = second;
    if (second > downloaded)
        return;
    seekFlags = dir;
    exactAt = -1;
    seekPending = true;
    if (player)
        player->Flush();
}

void Decoder::JumpExact(double seconds)
{
    if (seekPending || !started || !(seconds >= 0))
        return;
    const int second = int(seconds);
    target = second;
    if (second > downloaded)
        return;
    seekFlags = JBACK;
    exactAt = seconds;
    seekPending = true;
    if (player)
        player->Flush();
}

void Decoder::Repeat(double from, double to)
{
    QMutexLocker hold(&passageLock);
    passageFrom = from;
    passageTo = to > from ? to : -1;
    ++passageSet;
}

double Decoder::Clock() const
{
    return player ? player->Clock() : -1;
}

double Decoder::Moment() const
{
    return Clock();
}

void Decoder::Rate(double value)
{
    rate = value;
    ratePending = true;
}

void Decoder::Gain(double value)
{
    gain = value;
    gainPending = true;
}

void Decoder::Resize(const QSize &size)
{
    width = size.width();
    height = size.height();
    resize = true;
}

void Decoder::Stop(bool wait)
{
    {
        // Also for the starts still queued: closing the course or deleting the item's file
        // while the last session tears down must not let the next one begin.
        QMutexLocker hold(&sessionLock);
        if (wait)
            quitting = true;
        cancelled = issued;
        stop = true;
    }
    if (player) {
        player->running = false;
        player->playing = true; // a paused presentation wakes and ends
        player->WakeAll();
        player->Flush();
    }
    if (wait) {
        quit();
        QThread::wait();
    }
}

void Decoder::START(const Item &item, int resume, quint64 number)
{
    {
        QMutexLocker hold(&sessionLock);
        if (quitting || number <= cancelled)
            return;
        stop = false;
    }
    seekPending = false;
    afterSeek = false;
    started = false;
    readPos = 0;
    pictures = 0;
    soundEnd = -1;
    downloaded = -1;
    position = -1;
    duration = -1;
    failed = false;
    decoded = -1;
    soundMoment = -1;
    ClearPackets();
    {
        QMutexLocker hold(&passageLock);
        passageFrom = passageTo = -1;
        ++passageSet;
    }
    passageSeen = passageSet;
    loopFrom = loopTo = -1;
    inside = ending = again = false;
    reached = 0;
    exactAt = -1;
    Unland();
    emit Playing(-1, false);

    try {
        const bool low = CONFS && CONFS->low && item.size[1] != 0;
        const int variant = low ? 1 : 0;
        const QString name = item.hex + (low ? QStringLiteral("L") : QString());
        QDir dir;
        QString path;
        {
            QMutexLocker hold(&openLock);
            dir = folder;
            path = downloadPath;
        }
        file.setFileName(dir.absoluteFilePath(name + QLatin1String(".dorv")));
        // The download list's worker may not have let go of this file yet: two writers would
        // each append at the end they counted.
        Reports waiting;
        while (!MediaFiles::Take(file.fileName(), MediaFiles::Playback)) {
            if (stop)
                throw EX(ErrorCode::None, 0);
            if (waiting.Due())
                emit Loading(0, QString());
            msleep(WaitStep);
        }
        taken = file.fileName();
        // Unbuffered: every write reaches the file at once, so a full disk fails the chunk
        // that caused it and the bytes counted present are the bytes on disk.
        if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            throw EX(ErrorCode::FileOpen, int(file.error()));

        fileSize = item.size[variant];
        containerSize = item.size[variant];
        downloader->Path(path);
        if (!downloader->Start(name, item.size[variant], item.cdn[variant])) {
            /* nothing to read yet: wait for the first chunk */
            Reports reports;
            while (!downloader->Ready()) {
                if (stop || downloader->Error())
                    throw EX(downloader->Error(), downloader->FileError());
                if (reports.Due())
                    emit Loading(0, downloader->Message());
                msleep(WaitStep);
            }
        }

        if (!stop)
            Prepare();
        if (stop)
            throw EX(ErrorCode::None, 0);

        started = true;
        emit Started(item.media, videoStream ? videoStream->codecpar->width : 0,
                     videoStream ? videoStream->codecpar->height : 0);
        DownloadedNow();

        // A resume point near the end, or beyond what is on disk, starts from the beginning.
        if (resume < downloaded && duration - resume >= 31) {
            target = resume;
            if (resume != 0) {
                seekFlags = JTO;
                exactAt = -1;
                seekPending = true;
            }
        }
        Decode();
    } catch (const EX &e) {
        // Over before it is reported: a control call made on hearing the error does nothing,
        // however soon it comes.
        const bool report = !stop;
        stop = true;
        if (report)
            emit Error(e.code, e.sub, e.text);
    }
    Teardown();
}

void Decoder::Teardown()
{
    player->running = false;
    player->playing = true;
    player->WakeAll();
    player->Flush();
    // Its last position report must not reach the next session.
    player->wait();
    ClearPackets();

    downloader->Stop();
    while (downloader->Running())
        msleep(5);
    {
        QMutexLocker hold(&downloader->lock);
        file.close();
    }
    if (!taken.isEmpty())
        MediaFiles::Release(taken, MediaFiles::Playback);
    taken.clear();

    started = false;
    scaled = false;
    // The session is over however it ended: control calls do nothing until the next one.
    stop = true;
    audioStream = nullptr;
    videoStream = nullptr;
    audioIn = audioOut = videoIn = videoOut = nullptr;
    audioCodec.reset();
    audioGraph.reset();
    videoCodec.reset();
    videoGraph.reset();
    // The format context refers to the input context: close it first.
    format.reset();
    io.reset();
    av_packet_unref(packet.get());
    av_frame_unref(videoFrame.get());
    av_frame_unref(audioFrame.get());
    Unland();
    {
        QMutexLocker hold(&progress);
        index.clear();
        cursor = 0;
    }
    // Last, once the session is seen to be over: a session without sound, or one that failed
    // before its sound was set up, never took the device it looked up.
    if (deviceLookup.valid())
        deviceLookup.wait();
    deviceLookup = {};
}

void Decoder::Prepare()
{
    auto *buffer = static_cast<unsigned char *>(av_malloc(IOBuffer));
    AVFormatContext *context = buffer ? avformat_alloc_context() : nullptr;
    if (!context) {
        av_free(buffer);
        throw EX(ErrorCode::FormatAlloc, 0);
    }
    format.reset(context);
    AVIOContext *input = avio_alloc_context(buffer, IOBuffer, 0, this, &Decoder::Read, nullptr, &Decoder::Seek);
    if (!input) {
        av_free(buffer);
        throw EX(ErrorCode::InputAlloc, 0);
    }
    io.reset(input);
    context->pb = input;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;

    LookUpDevice();

    // On failure FFmpeg frees the context it was given; on success it is ours again before
    // anything can throw, also when a read failed inside and the open succeeded anyway.
    context = format.release();
    int r = avformat_open_input(&context, nullptr, nullptr, nullptr);
    if (r >= 0)
        format.reset(context);
    Raise();
    if (r < 0)
        throw EX(ErrorCode::InputOpen, r);
    // The probe decodes pictures of a video stream only to learn their format and delay, and
    // throws them away: without the inverse transform and the loop filter that costs half as
    // much, and every first picture waits for it.
    std::vector<AVDictionary *> probe(context->nb_streams, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        av_dict_set(&probe[i], "skip_idct", "all", 0);
        av_dict_set(&probe[i], "skip_loop_filter", "all", 0);
    }
    r = avformat_find_stream_info(context, probe.data());
    for (AVDictionary *&options : probe)
        av_dict_free(&options);
    Raise();
    if (r < 0)
        throw EX(ErrorCode::StreamProbe, r);

    duration = context->duration == AV_NOPTS_VALUE ? 0 : int(context->duration / AV_TIME_BASE);

    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            PreAudio(stream);
        // A cover picture in an audio file is not a video to play.
        else if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                 && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            PreVideo(stream);
    }

    // Downloaded seconds follow the audio stream's index, or the video stream's when there
    // is no audio.
    AVStream *indexed = audioStream ? audioStream : videoStream;
    {
        QMutexLocker hold(&progress);
        index.clear();
        cursor = 0;
        if (indexed) {
            const int count = avformat_index_get_entries_count(indexed);
            index.reserve(size_t(qMax(count, 0)));
            for (int i = 0; i < count; ++i) {
                const AVIndexEntry *entry = avformat_index_get_entry(indexed, i);
                index.emplace_back(entry->pos, entry->timestamp);
            }
            indexBase[0] = indexed->time_base.num;
            indexBase[1] = indexed->time_base.den;
        }
    }

    // Started once for all streams: with several sound streams the last one wins, and a
    // start per stream would wait for the Player this very session had started.
    if (audioStream || videoStream)
        Present();
}

void Decoder::Decode()
{
    while (!stop) {
        if (seekPending) {
            // The whole request is taken before the seek: the demuxer's reads during it wait
            // for data not yet downloaded, and give way only to a newer request.
            const int64_t second = qMax(0, target.load());
            const int flags = seekFlags.load();
            // The jump back to a passage's start is exact; frames decoded before it still
            // belong to the turn that ended.
            const bool back = again;
            const double exact = back ? loopFrom : exactAt.load();
            seekPending = false;
            seeking = true;
            again = false;
            ending = false;
            reached = 0;
            inside = false;
            Unland();
            landing = exact >= 0 ? exact : -1;
            fresh = true;
            if (videoStream) {
                // An exact seek goes to the key picture at or before its moment.
                int64_t ts = exact >= 0 ? int64_t(std::llround(exact * videoBase[1] / videoBase[0]))
                                        : second * videoBase[1] / videoBase[0];
                if (videoStream->duration != AV_NOPTS_VALUE)
                    ts = qMin(ts, videoStream->duration);
                av_seek_frame(format.get(), videoStream->index, qMax<int64_t>(ts, 0),
                              exact >= 0 ? AVSEEK_FLAG_BACKWARD : flags);
                if (videoCodec)
                    avcodec_flush_buffers(videoCodec.get());
                // Drops what was decoded before the seek and wakes a paused Player for one picture.
                player->Seeked();
            } else if (audioStream) {
                // An exact seek starts a little before its moment: the sound decoder's first
                // frame after a flush has no overlap to add, and the frames up to the moment
                // are cut off anyway.
                int64_t ts = exact >= 0 ? int64_t(std::llround((exact - 0.1) * audioBase[1] / audioBase[0]))
                                        : second * audioBase[1] / audioBase[0];
                if (audioStream->duration != AV_NOPTS_VALUE)
                    ts = qMin(ts, audioStream->duration);
                av_seek_frame(format.get(), audioStream->index, qMax<int64_t>(ts, 0),
                              exact >= 0 ? AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD : AVSEEK_FLAG_ANY);
                // Sound decoded between the request and the seek belongs to the old position.
                player->Seeked(false, exact >= 0 ? exact : double(second));
            }
            if (audioCodec)
                avcodec_flush_buffers(audioCodec.get());
            avformat_flush(format.get());
            // The input's buffer is kept: a demuxer that reads on from where its seek put it
            // (Matroska) may have been put inside it, and dropping it would move that place.
            // A read interrupted for this seek left its error on the input context.
            format->pb->error = 0;
            format->pb->eof_reached = 0;
            pictures = 0;
            soundEnd = -1;
            soundMoment = -1;
            ClearPackets();
            seeking = false;
            Raise();
        }

        TakePassage();

        // The graph's shape was fixed when the session began; the setting may have changed since.
        if (resize && videoStream && scaled) {
            if (videoGraph) {
                int r = avfilter_graph_send_command(videoGraph.get(), "vscale", "w",
                                                    QByteArray::number(width.load()).constData(), nullptr, 0, 0);
                if (r < 0)
                    throw EX(ErrorCode::ScaleWidth, r);
                r = avfilter_graph_send_command(videoGraph.get(), "vscale", "h",
                                                QByteArray::number(height.load()).constData(), nullptr, 0, 0);
                if (r < 0)
                    throw EX(ErrorCode::ScaleHeight, r);
            }
            resize = false;
        }
        if (ratePending && audioGraph) {
            const int r = avfilter_graph_send_command(audioGraph.get(), "atempo", "tempo",
                                                      Number(rate).constData(), nullptr, 0, 0);
            if (r < 0)
                throw EX(ErrorCode::TempoCommand, r);
        }
        if (gainPending && audioGraph) {
            const int r = avfilter_graph_send_command(audioGraph.get(), "avolume", "volume",
                                                      Number(gain).constData(), nullptr, 0, 0);
            if (r < 0)
                throw EX(ErrorCode::VolumeCommand, r);
        }
        ratePending = false;
        gainPending = false;

        av_packet_unref(packet.get());
        const int got = NextPacket();
        if (got < 0) {
            /* the read gave way to a seek or a stop */
            format->pb->error = 0;
            format->pb->eof_reached = 0;
            continue;
        }
        if (got == 0) {
            if (stop)
                break;
            // Nothing more to pace by: once the device has played what it holds, the clock
            // runs on by itself through the last pictures.
            player->soundDone = true;
            DrainVideo();
            // An exact seek into the last picture: it was on screen at the moment.
            if (landing >= 0)
                Land();
            /* let everything decoded so far be presented first */
            while (player->running && !stop && !seekPending && player->Queued() > 0)
                msleep(5);
            // A seek asked for while the last frames were queued supersedes the end.
            if (seekPending && !stop)
                continue;
            // A passage that runs to the end of the item repeats from there.
            if (!stop && player->running && loopTo > loopFrom && inside) {
                ending = true;
                Again();
                continue;
            }
            emit Playing(-2, false);
            if (!player->running) {
                /* nothing presents this item: reading it again and again would only spin */
                while (!stop && !seekPending)
                    msleep(10);
                continue;
            }
            if (!stop)
                player->playing = false;
            if (seekPending || !started)
                continue;
            // Rewind: the item shows its first picture again, paused.
            target = 0;
            if (downloaded >= 0) {
                seekFlags = 0;
                exactAt = -1;
                seekPending = true;
                player->Flush();
            }
            continue;
        }
        if (audioStream && packet->stream_index == audioStream->index)
            DecAudio();
        else if (videoStream && packet->stream_index == videoStream->index)
            DecVideo();
        if (ending)
            Again();
    }
}

void Decoder::TakePassage()
{
    if (passageSet == passageSeen)
        return;
    QMutexLocker hold(&passageLock);
    passageSeen = passageSet;
    loopFrom = passageFrom;
    loopTo = passageTo;
    ending = false;
    reached = 0;
    // The end is set at the clock the learner saw, which decoding may have passed since: the
    // position counts as inside up to a second beyond it.
    const double shown = Clock();
    const double at = shown >= 0 ? shown : decoded.load();
    inside = loopTo > loopFrom && at >= loopFrom && at < loopTo + 1;
}

bool Decoder::Held(double at, bool clocked, bool sound)
{
    if (loopTo <= loopFrom)
        return false;
    if (ending)
        return true;
    if (at >= loopTo) {
        // Reached from outside (a seek past the end): plays on.
        if (!inside)
            return false;
        reached |= sound ? 1 : 2;
        const int all = (audioStream ? 1 : 0) | (videoStream ? 2 : 0);
        // Sound well past the end: pictures that never come (a still picture) do not hold it.
        if ((reached & all) == all || (clocked && at >= loopTo + 0.5))
            ending = true;
        return true;
    }
    if (clocked && at >= loopFrom)
        inside = true;
    return false;
}

void Decoder::Again()
{
    /* let everything decoded before the end be presented first */
    const unsigned set = passageSeen;
    // The sound of this turn ends here: the pictures after its last frame still come at their
    // time, on a clock that runs on by itself.
    player->soundDone = true;
    // Once the last picture is up, the sound after it may wait for room in the device for a
    // while: it gets one picture's time, no more, so that the jump back is as quick as a seek.
    const double step = player->step / qMax(rate.load(), 0.01);
    QElapsedTimer shown;
    while (player->running && !stop && !seekPending && passageSet == set && player->Queued() > 0) {
        if (videoStream && player->QueuedPictures() == 0) {
            if (!shown.isValid())
                shown.start();
            else if (shown.elapsed() >= step * 1000)
                break;
        }
        msleep(2);
    }
    TakePassage();
    if (stop || seekPending || passageSeen != set || loopTo <= loopFrom) {
        // A seek of the learner's own, asked for meanwhile, comes first.
        ending = false;
        reached = 0;
        if (!seekPending)
            player->soundDone = false; // the passage was cleared: the sound goes on
        return;
    }
    again = true;
    target = int(loopFrom);
    jumpedBack = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now().time_since_epoch()).count();
    seekPending = true;
    player->Flush();
}

// Stream steps: player/DecoderAudio.cpp and player/DecoderVideo.cpp.

AVFilterContext *Decoder::Filter(AVFilterGraph *graph, const char *kind, const char *name, const QString &args,
                                 int alloc, int init)
{
    const AVFilter *filter = avfilter_get_by_name(kind);
    AVFilterContext *context = filter ? avfilter_graph_alloc_filter(graph, filter, name) : nullptr;
    if (!context)
        throw EX(alloc, 0);
    const int r = avfilter_init_str(context, args.isEmpty() ? nullptr : args.toUtf8().constData());
    if (r < 0)
        throw EX(init, r);
    return context;
}

void Decoder::Link(AVFilterContext *from, AVFilterContext *to, int code)
{
    const int r = avfilter_link(from, 0, to, 0);
    if (r < 0)
        throw EX(code, r);
}

void Decoder::Decoded(int64_t ts, int num, int den)
{
    if (ts != AV_NOPTS_VALUE && den != 0)
        decoded = double(qMax<int64_t>(ts, 0)) * num / den;
}

void Decoder::Report(double seconds)
{
    const int second = int(qMax(seconds, 0.0));
    if (second != position) {
        position = second;
        emit Playing(second, afterSeek.exchange(false));
    }
}

int Decoder::NextPacket()
{
    // Enough read ahead: one stream has no packet for this long (a sound track that ends
    // before the pictures, a file of loose streams), or the lines hold this much.
    constexpr double AheadSeconds = 5;
    constexpr qint64 AheadBytes = 64 << 20;
    const auto seconds = [this](const FF::Packet &p) {
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        const AVStream *stream = audioStream && p->stream_index == audioStream->index ? audioStream : videoStream;
        return ts == AV_NOPTS_VALUE ? -1e18 : double(ts) * av_q2d(stream->time_base);
    };
    for (;;) {
        const bool wantSound = audioStream && lines[0].empty();
        const bool wantPictures = videoStream && lines[1].empty();
        if (readEnd || (!wantSound && !wantPictures))
            break;
        const std::deque<FF::Packet> &held = lines[wantSound ? 1 : 0];
        if (!held.empty()
            && (lineBytes > AheadBytes || seconds(held.back()) - seconds(held.front()) > AheadSeconds))
            break;
        FF::Packet next(av_packet_alloc());
        if (!next)
            throw EX(ErrorCode::PacketRead, AVERROR(ENOMEM));
        const int r = av_read_frame(format.get(), next.get());
        Raise();
        if (r == AVERROR(EAGAIN))
            return -1;
        if (r == AVERROR_EOF) {
            readEnd = true;
            break;
        }
        if (r < 0)
            throw EX(ErrorCode::PacketRead, r);
        int kind = -1;
        if (audioStream && next->stream_index == audioStream->index) {
            kind = 0;
            // How far the sound goes: pictures beyond it have no sound to pace them.
            const int64_t at = next->pts != AV_NOPTS_VALUE ? next->pts : next->dts;
            if (at != AV_NOPTS_VALUE && audioBase[1] != 0)
                soundEnd = qMax(soundEnd, double(at + qMax<int64_t>(next->duration, 0)) * audioBase[0] / audioBase[1]);
        } else if (videoStream && next->stream_index == videoStream->index) {
            kind = 1;
        }
        if (kind < 0)
            continue;
        lineBytes += next->size;
        lines[kind].push_back(std::move(next));
    }
    int kind;
    if (lines[0].empty() && lines[1].empty())
        return 0;
    if (lines[0].empty())
        kind = 1;
    else if (lines[1].empty())
        kind = 0;
    else
        kind = seconds(lines[1].front()) < seconds(lines[0].front()) ? 1 : 0;
    FF::Packet taken = std::move(lines[kind].front());
    lines[kind].pop_front();
    lineBytes -= taken->size;
    av_packet_move_ref(packet.get(), taken.get());
    return 1;
}

void Decoder::ClearPackets()
{
    lines[0].clear();
    lines[1].clear();
    lineBytes = 0;
    readEnd = false;
}

void Decoder::Present()
{
    // The previous session's Player reads its set-up while it runs.
    player->wait();
    player->audio = audioStream != nullptr;
    player->format = audioFormat;
    player->device = audioDevice;
    player->base = 0;
    player->step = 0.04;
    if (videoStream && videoOut) {
        player->base = av_q2d(av_buffersink_get_time_base(videoOut));
        const AVRational fps = videoStream->avg_frame_rate;
        if (fps.num > 0 && fps.den > 0)
            player->step = av_q2d(av_inv_q(fps));
    }
    player->video = videoStream != nullptr;
    player->silent = false;
    player->soundDone = false;
    player->first = false;
    player->fed = 0;
    player->dryAt = -1;
    player->running = true;
    player->playing = true;
    player->start(QThread::TimeCriticalPriority);
}

void Decoder::Show(AVFrame *frame)
{
    // Nobody to own the picture: it would be lost in the signal.
    static const QMetaMethod paint = QMetaMethod::fromSignal(&Decoder::Paint);
    if (isSignalConnected(paint))
        emit Paint(frame);
    else
        av_frame_free(&frame);
}

// --- Media source

int Decoder::Read(void *opaque, uint8_t *buffer, int size)
{
    auto *self = static_cast<Decoder *>(opaque);
    if (self->failed)
        return AVERROR_EXTERNAL;
    try {
        return self->ReadAt(buffer, size);
    } catch (const EX &e) {
        self->failure = e;
    } catch (...) {
        self->failure = EX(ErrorCode::FileRead, 0);
    }
    self->failed = true;
    return AVERROR_EXTERNAL;
}

int Decoder::ReadAt(uint8_t *buffer, int size)
{
    // A demuxer that looks for its index at the end of a file still coming (Matroska's cues)
    // finds nothing there yet and seeks by the data it has read; waiting for the whole file
    // would hold every seek until the download ends.
    if (seeking && readPos > downloader->Present())
        return AVERROR_EOF;
    if (downloader->Present() - readPos <= IOBuffer - 1) {
        /* a stall shows only once the sound decoded so far has been played, and the
           pictures it paces with it */
        while (player->running && !stop && player->Queued() > 0 && player->SoundQueued())
            msleep(5);
        if (stop)
            return seekPending ? AVERROR(EAGAIN) : AVERROR_EOF;

        const qint64 base = downloader->Present();
        const int megabytes = CONFS ? qBound(1, CONFS->cache.load(), 100) : 2;
        qint64 need = qMax<qint64>(readPos - base, 0) + qint64(megabytes) * 1048576;
        need = qMin(need, fileSize - base);
        Reports reports;
        bool shown = false;
        while (!seekPending) {
            const qint64 covered = downloader->Present() - base;
            if (covered >= need)
                break;
            if (const int code = downloader->Error())
                throw EX(code, downloader->FileError());
            if (reports.Due()) {
                emit Loading(qBound(0.0, double(covered) / double(need), 1.0), downloader->Message());
                shown = true;
            }
            msleep(WaitStep);
            if (stop)
                return seekPending ? AVERROR(EAGAIN) : AVERROR_EOF;
        }
        // Playback moves on: the overlay goes. A picture would hide it too, but sound has none.
        // (While the item opens, Started hides it.)
        if (shown && started)
            emit Loading(1, QString());
        if (seekPending)
            return AVERROR(EAGAIN);
    }

    // Never past the bytes counted present: only those are known to be the file's.
    const qint64 want = qMin<qint64>(size, downloader->Present() - readPos);
    if (want <= 0)
        return AVERROR_EOF;
    qint64 count;
    {
        QMutexLocker hold(&downloader->lock);
        if (!file.seek(readPos))
            throw EX(ErrorCode::FileRead, int(file.error()));
        count = file.read(reinterpret_cast<char *>(buffer), want);
        if (count < 0)
            throw EX(ErrorCode::FileRead, int(file.error()));
    }
    readPos += count;
    return count ? int(count) : AVERROR_EOF;
}

int64_t Decoder::Seek(void *opaque, int64_t offset, int whence)
{
    auto *self = static_cast<Decoder *>(opaque);
    if (whence & AVSEEK_SIZE)
        return self->containerSize;
    qint64 to;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = self->readPos + offset; break;
    case SEEK_END: to = self->containerSize + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0)
        return AVERROR(EINVAL);
    self->readPos = to;
    return to;
}

void Decoder::Raise()
{
    if (failed) {
        failed = false;
        throw failure;
    }
}

// --- Downloaded seconds

int Decoder::DownloadedSeconds()
{
    const qint64 have = downloader->Present();
    if (have >= fileSize)
        return duration;
    const int n = int(index.size());
    const auto seconds = [this](size_t entry) {
        return double(qMax<qint64>(index[entry].second, 0)) * indexBase[0] / indexBase[1];
    };
    int i = cursor;
    while (i < n && index[size_t(i)].first < have)
        ++i;
    cursor = qMax(i - 1, 0);
    if (i < n)
        return i == 0 ? 0 : int(seconds(size_t(i - 1)));
    // Past the last entry known. An index may stop short of the end: Matroska reads its cues
    // from the end of the file only at its first seek, and until then knows only the entries
    // of the data it probed. Beyond it, the bytes present tell how far the file reaches.
    const qint64 fromByte = n ? index.back().first : 0;
    const double fromSecond = n ? seconds(size_t(n - 1)) : 0;
    if (duration <= fromSecond || fileSize <= fromByte)
        return int(fromSecond);
    const double share = double(have - fromByte) / double(fileSize - fromByte);
    return int(fromSecond + (duration - fromSecond) * share);
}

void Decoder::DownloadedNow()
{
    // One report at a time, so the values reach the receivers in growing order.
    QMutexLocker hold(&progress);
    if (!started)
        return;
    // Until the session's first report (a file whole from the start, of unknown length, may
    // never make one) the file only says where it starts.
    const bool first = downloaded < 0;
    const int value = DownloadedSeconds();
    if (value > downloaded) {
        downloaded = value;
        emit Downloading(value);
    }
    const bool have = downloader->Present() >= fileSize;
    if (first) {
        whole = have;
    } else if (have && !whole) {
        whole = true;
        emit Whole();
    }
}
