// The video path: decoder, the filter graph that fits pictures to the surface in use, and
// the thinning of pictures by rate and by a starving queue. Decoder thread.
#include "player/Decoder.h"

#include "player/ErrorCodes.h"
#include "player/Player.h"
#include "store/Configs.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
}

namespace {
// Queued frames that end the filling after a start or a seek, once a whole device buffer of
// sound has been written: the decoder then runs ahead of the sound.
constexpr int FillLevel = 8;
// A machine that cannot fill the queue in this time (ms) is too slow for the file: from then
// on pictures give way to the sound.
constexpr qint64 FillMs = 2000;
// Seconds of sound in hand, per unit of rate, below which a picture could make the sound
// wait: beyond twice the usual conversion time, the decoder needs time to read and decode
// the next sound (more of it at a higher rate), and the Player thread may be scheduled late.
constexpr double StarveMargin = 0.05;
// A picture this far (s) past the sound read so far is past the end of the sound; less
// is the ordinary interleaving of the two in the file.
constexpr double SoundGap = 0.2;
// After an exact seek, pictures that start this long (s) before its moment, or more, are
// decoded only when other pictures refer to them: the rest can neither be the picture on
// screen at the moment nor be needed to decode it. Three pictures at the least.
constexpr double WholeBefore = 0.3;
// An exact seek whose key picture lies this far (s) or more before its moment decodes with
// frame threads, on every core: the pictures up to the moment are what the learner waits
// for. At the next key picture after it the rate decides again.
constexpr double ThreadsFrom = 0.3;
// A picture this close (s) to an exact seek's moment counts as at it (timestamps in ms and
// rounded time bases).
constexpr double AtMoment = 0.0005;

// The OpenGL surface draws three 8-bit planes: full, half and half size.
bool Planar420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}
}

void Decoder::PreVideo(AVStream *stream)
{
    videoStream = stream;
    videoBase[0] = stream->time_base.num;
    videoBase[1] = stream->time_base.den;

    // Frame threads give the first picture sooner (the pictures of the reorder delay are
    // decoded side by side); from the next key frame on the rate decides.
    OpenVideo(true);
    AVCodecContext *context = videoCodec.get();

    videoIn = videoOut = nullptr;
    videoGraph.reset(avfilter_graph_alloc());
    if (!videoGraph)
        throw EX(ErrorCode::VideoGraphAlloc, 0);
    AVFilterGraph *graph = videoGraph.get();

    AVFilterContext *in = Filter(graph, "buffer", "vin",
                                 QStringLiteral("width=%1:height=%2:pix_fmt=%3:sar=%4/%5:time_base=%6/%7")
                                     .arg(context->width)
                                     .arg(context->height)
                                     .arg(int(context->pix_fmt))
                                     .arg(context->sample_aspect_ratio.num)
                                     .arg(context->sample_aspect_ratio.den)
                                     .arg(stream->time_base.num)
                                     .arg(stream->time_base.den),
                                 ErrorCode::VideoInAlloc, ErrorCode::VideoInInit);
    AVFilterContext *out = Filter(graph, "buffersink", "vout", QString(), ErrorCode::VideoOutAlloc,
                                  ErrorCode::VideoOutInit);

    const bool painter = !(CONFS && CONFS->gpu);
    if (painter) {
        const int quality = CONFS ? CONFS->quality.load() : 1;
        const char *algorithm = quality == 3 ? "neighbor" : quality == 2 ? "bilinear" : "bicubic";
        AVFilterContext *scale = Filter(graph, "scale", "vscale",
                                        QStringLiteral("w=%1:h=%2:force_original_aspect_ratio=decrease:flags=%3")
                                            .arg(width.load())
                                            .arg(height.load())
                                            .arg(QLatin1String(algorithm)),
                                        ErrorCode::VideoScaleAlloc, ErrorCode::VideoScaleInit);
        AVFilterContext *rgb = Filter(graph, "format", "vformat", QStringLiteral("pix_fmts=rgb32"),
                                      ErrorCode::VideoFormatAlloc, ErrorCode::VideoFormatInit);
        Link(in, scale, ErrorCode::VideoLinkInScale);
        Link(scale, rgb, ErrorCode::VideoLinkScaleFormat);
        Link(rgb, out, ErrorCode::VideoLinkFormatOut);
    } else if (Planar420(context->pix_fmt)) {
        Link(in, out, ErrorCode::VideoLinkIn);
    } else {
        // 10-bit, 4:2:2, 4:4:4 and RGB sources: the surface would read their planes as 8-bit
        // 4:2:0 and show wrong colours, or read past them.
        AVFilterContext *yuv = Filter(graph, "format", "vformat", QStringLiteral("pix_fmts=yuv420p"),
                                      ErrorCode::VideoFormatAlloc, ErrorCode::VideoFormatInit);
        Link(in, yuv, ErrorCode::VideoLinkIn);
        Link(yuv, out, ErrorCode::VideoLinkFormatOut);
    }
    const int r = avfilter_graph_config(graph, nullptr);
    if (r < 0)
        throw EX(ErrorCode::VideoGraphConfig, r);
    videoIn = in;
    videoOut = out;
    scaled = painter;
}

bool Decoder::FrameThreads(double rate)
{
    return rate >= 2;
}

void Decoder::OpenVideo(bool frames)
{
    const AVCodec *codec = avcodec_find_decoder(videoStream->codecpar->codec_id);
    if (!codec)
        throw EX(ErrorCode::VideoDecoderMissing, 0);
    videoCodec.reset(avcodec_alloc_context3(codec));
    if (!videoCodec)
        throw EX(ErrorCode::VideoCodecAlloc, 0);
    AVCodecContext *context = videoCodec.get();
    int r = avcodec_parameters_to_context(context, videoStream->codecpar);
    if (r < 0)
        throw EX(ErrorCode::VideoCodecParams, r);
    // Slices alone leave a single-slice H.264 stream on one core: enough up to 2x, but 1080p
    // cannot keep up at 4x. Frames in parallel use every core, at the cost of one picture of
    // delay per extra thread and of about 8 % more work, so they are taken only when needed.
    context->thread_type = frames ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
    context->thread_count = QThread::idealThreadCount();
    r = avcodec_open2(context, codec, nullptr);
    if (r < 0)
        throw EX(ErrorCode::VideoCodecOpen, r);
    frameThreads = frames;
}

void Decoder::DecVideo()
{
    // The threading changes with the rate at a key frame, where a new decoder needs nothing
    // from the old one; the old one first gives up the pictures it still holds. Right after
    // the start or a seek the decoder is left as it is, so that the first picture comes soon.
    if ((packet->flags & AV_PKT_FLAG_KEY) && pictures > 0 && FrameThreads(rate) != frameThreads) {
        DrainVideo();
        OpenVideo(!frameThreads);
    }
    const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const double second = at != AV_NOPTS_VALUE && videoBase[1] != 0 ? double(at) * videoBase[0] / videoBase[1] : -1;
    // An exact seek's key packet, the first since the seek: a new decoder needs nothing of the
    // flushed one.
    if (fresh && landing >= 0 && !frameThreads && (packet->flags & AV_PKT_FLAG_KEY) && second >= 0
        && landing - second >= ThreadsFrom)
        OpenVideo(true);
    fresh = false;
    AVCodecContext *context = videoCodec.get();
    // Frame threads take this along with the packet.
    context->skip_frame = landing >= 0 && second >= 0 && second < landing - qMax(WholeBefore, 3 * player->step)
                              ? AVDISCARD_NONREF
                              : AVDISCARD_DEFAULT;
    int sent = avcodec_send_packet(context, packet.get());
    const bool refused = sent == AVERROR(EAGAIN);
    if (sent < 0 && !refused)
        return;
    for (;;) {
        const int r = avcodec_receive_frame(context, videoFrame.get());
        if (r == 0)
            Picture();
        else if (r != AVERROR(EAGAIN))
            return;
        // Accepted at once: one picture per packet. Refused earlier and taken now: this
        // was the one more picture after it.
        if (!refused || sent == 0)
            return;
        sent = avcodec_send_packet(context, packet.get());
        if (sent == 0)
            continue;
        // Refused again with no picture given: neither side moves, so the packet is dropped.
        if (sent != AVERROR(EAGAIN) || r == AVERROR(EAGAIN))
            return;
    }
}

void Decoder::DrainVideo()
{
    // Frame threads hold back one picture per extra thread (and B-frames their reorder
    // delay): at the end of the file they are asked for, so the last pictures are shown too.
    // The seek that follows the end flushes the decoder back into its decoding state.
    if (!videoCodec || avcodec_send_packet(videoCodec.get(), nullptr) < 0)
        return;
    while (!stop && avcodec_receive_frame(videoCodec.get(), videoFrame.get()) == 0)
        Picture();
}

void Decoder::Picture()
{
    AVFrame *frame = videoFrame.get();
    if (landing >= 0) {
        const int64_t ts = frame->best_effort_timestamp;
        const double at = ts != AV_NOPTS_VALUE && videoBase[1] != 0 ? double(ts) * videoBase[0] / videoBase[1] : -1;
        if (at >= 0 && at < landing - AtMoment) {
            // Before the moment: the latest of these is the one on screen at it.
            av_frame_unref(candidate.get());
            av_frame_move_ref(candidate.get(), frame);
            return;
        }
        if (at < 0 || at <= landing + AtMoment) {
            // At the moment itself (or a picture without a time, which cannot be placed).
            av_frame_unref(candidate.get());
            Queue(frame);
            Land();
            return;
        }
        // The first one after the moment: the one before it was on screen then.
        Land();
    }
    Queue(frame);
}

void Decoder::Land()
{
    AVFrame *frame = candidate.get();
    if (frame->buf[0]) {
        // Shown from the moment on: the clock starts there, not at the picture's own start.
        const int64_t ts = int64_t(std::llround(landing * videoBase[1] / videoBase[0]));
        frame->best_effort_timestamp = ts;
        frame->pts = ts;
        Queue(frame);
    }
    landing = -1;
    for (FF::Frame &sound : heldSound) {
        if (stop || seekPending)
            break; // the next seek drops the rest
        player->Push(sound.release());
    }
    heldSound.clear();
}

void Decoder::Unland()
{
    landing = -1;
    av_frame_unref(candidate.get());
    heldSound.clear();
}

void Decoder::Queue(AVFrame *frame)
{
    const bool unpaced = audioStream && PastSound(frame->best_effort_timestamp);
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE && videoBase[1] != 0
        && Held(double(frame->best_effort_timestamp) * videoBase[0] / videoBase[1], !audioStream || unpaced,
                false)) {
        av_frame_unref(frame);
        return;
    }
    if (!audioStream || unpaced)
        Decoded(frame->best_effort_timestamp, videoBase[0], videoBase[1]);

    const bool firstPicture = pictures == 0;
    pictures += 1;
    if (firstPicture) {
        filling = true;
        fillClock.start();
    } else {
        // Thinned in proportion to the rate, before any conversion work.
        if (std::fmod(pictures, rate.load()) >= 1) {
            av_frame_unref(frame);
            return;
        }
        if (filling && ((player->Primed() && player->Queued() >= FillLevel) || fillClock.elapsed() > FillMs))
            filling = false;
        // Only sound can starve: without it nothing waits for these pictures. While the queue
        // first fills the sound is in no danger; later the picture gives way only when the
        // sound in hand would not outlast its conversion with room to spare (a machine too
        // slow for the file). A short queue alone is no danger: the device may hold plenty.
        if (audioStream && !unpaced && !player->silent && !player->first && !filling
            && player->SoundInHand() < StarveMargin * qMax(rate.load(), 1.0) + 2 * convertSeconds) {
            av_frame_unref(frame);
            return;
        }
    }

    QElapsedTimer converting;
    converting.start();
    const int r = av_buffersrc_add_frame_flags(videoIn, frame,
                                               AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_NO_CHECK_FORMAT);
    av_frame_unref(frame);
    if (r < 0)
        throw EX(ErrorCode::VideoFeed, r);
    AVFrame *filtered = av_frame_alloc();
    if (!filtered)
        return;
    if (av_buffersink_get_frame(videoOut, filtered) < 0) {
        av_frame_free(&filtered);
        return;
    }
    // A running average: one slow picture (a key frame's page faults) should not set it.
    convertSeconds += (converting.nsecsElapsed() / 1e9 - convertSeconds) / 8;
    Player::SetOwnPace(filtered, unpaced);
    player->Push(filtered);
}

bool Decoder::PastSound(int64_t ts) const
{
    if (ts == AV_NOPTS_VALUE || videoBase[1] == 0)
        return false;
    double end = soundEnd;
    // Nothing read since the seek: it may have landed after the end of the sound.
    if (end < 0 && audioStream->duration != AV_NOPTS_VALUE && audioBase[1] != 0) {
        const int64_t start = audioStream->start_time != AV_NOPTS_VALUE ? audioStream->start_time : 0;
        end = double(start + audioStream->duration) * audioBase[0] / audioBase[1];
    }
    return end >= 0 && double(ts) * videoBase[0] / videoBase[1] > end + SoundGap;
}
