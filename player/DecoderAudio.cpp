// The audio path: decoder, the five-filter graph (tempo, volume, device format) and the
// choice of the sound device and its format. Decoder thread.
#include "player/Decoder.h"

#include "player/ErrorCodes.h"
#include "player/Player.h"
#include "store/Configs.h"


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>

namespace {
// Filter arguments: shortest of fixed and scientific notation, 6 significant digits.
QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

// The default layout of `channels`: its mask when it has one.
uint64_t Layout(int channels)
{
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

// Sound packets that end this long (s) before an exact seek's moment are not decoded: the
// decoder needs only the frame before the moment's for its overlap.
constexpr double SoundLead = 0.1;
// Sound held back this long (s) past an exact seek's moment with no picture after it: the
// pictures pause or have ended, and the last one before the moment is shown with it. Frame
// threads on many cores hold back up to half a second of pictures.
constexpr double PictureWait = 1;

// Cuts the first `skip` sample frames off a decoded frame, in place: its planes start later.
// The buffers stay the decoder's; a filter given the frame reads from the new start.
void Cut(AVFrame *frame, int skip)
{
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const int step = av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    const int planes = planar ? channels : 1;
    for (int i = 0; i < planes; ++i)
        frame->extended_data[i] += qint64(skip) * step;
    if (frame->extended_data != frame->data)
        for (int i = 0; i < qMin(planes, AV_NUM_DATA_POINTERS); ++i)
            frame->data[i] = frame->extended_data[i];
    frame->linesize[0] -= skip * step;
    frame->nb_samples -= skip;
}
}

QAudioFormat Decoder::OutputFormat(QAudioFormat format, const QString &sample, int sampleRate, bool mono,
                                   int channels, QByteArray *name)
{
    format.setChannelCount(mono ? 1 : channels);
    if (sampleRate != 0)
        format.setSampleRate(sampleRate);
    SoundSample chosen = SampleOf(format);
    if (sample == QLatin1String("Int16"))
        chosen = SoundSample::Int16;
    else if (sample == QLatin1String("Int32"))
        chosen = SoundSample::Int32;
    else if (sample == QLatin1String("Float"))
        chosen = SoundSample::Float;
    else if (sample == QLatin1String("UInt8"))
        chosen = SoundSample::UInt8;

    QByteArray fmt;
    switch (chosen) {
    case SoundSample::Int32:
        fmt = "s32";
        break;
    case SoundSample::UInt8:
        fmt = "u8";
        break;
    case SoundSample::Float:
        fmt = "flt";
        break;
    default:
        chosen = SoundSample::Int16;
        fmt = "s16";
        break;
    }
    SetSample(format, chosen);
    if (name)
        *name = fmt;
    return format;
}

SoundDevice Decoder::OutputDevice(const QString &name)
{
    // The settings' first entry chooses none; a device of that very name could not be told
    // apart from it there.
    return SoundDevice::Named(name == Configs::DefaultDevice() ? QString() : name);
}

void Decoder::LookUpDevice()
{
    const QString name = CONFS ? CONFS->ADevice() : QString();
    try {
        deviceLookup = std::async(std::launch::async, [name] { return OutputDevice(name); }).share();
    } catch (const std::system_error &) {
        deviceName = name; // no thread to spare: Device() looks it up itself
    }
}

SoundDevice Decoder::Device()
{
    if (deviceLookup.valid())
        return deviceLookup.get();
    return OutputDevice(deviceName);
}

void Decoder::PreAudio(AVStream *stream)
{
    audioStream = stream;
    audioBase[0] = stream->time_base.num;
    audioBase[1] = stream->time_base.den;

    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw EX(ErrorCode::AudioDecoderMissing, 0);
    audioCodec.reset(avcodec_alloc_context3(codec));
    if (!audioCodec)
        throw EX(ErrorCode::AudioCodecAlloc, 0);
    AVCodecContext *context = audioCodec.get();
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = QThread::idealThreadCount();
    int r = avcodec_parameters_to_context(context, stream->codecpar);
    if (r < 0)
        throw EX(ErrorCode::AudioCodecParams, r);
    r = avcodec_open2(context, codec, nullptr);
    if (r < 0)
        throw EX(ErrorCode::AudioCodecOpen, r);

    // A graph of an earlier sound stream of this container is replaced, with its filters.
    audioIn = audioOut = nullptr;
    audioGraph.reset(avfilter_graph_alloc());
    if (!audioGraph)
        throw EX(ErrorCode::AudioGraphAlloc, 0);
    AVFilterGraph *graph = audioGraph.get();

    const int channels = context->ch_layout.nb_channels;
    const uint64_t inLayout = Layout(channels);
    // Channel counts without a standard layout are described by their count alone.
    const QString layoutArg = inLayout ? QStringLiteral("channel_layout=0x%1").arg(inLayout, 0, 16)
                                       : QStringLiteral("channels=%1").arg(channels);
    const char *sampleName = av_get_sample_fmt_name(context->sample_fmt);
    AVFilterContext *in = Filter(graph, "abuffer", "ain",
                                 QStringLiteral("sample_rate=%1:sample_fmt=%2:%3:time_base=%4/%5")
                                     .arg(context->sample_rate)
                                     .arg(QString::fromLatin1(sampleName ? sampleName : ""))
                                     .arg(layoutArg)
                                     .arg(stream->time_base.num)
                                     .arg(stream->time_base.den),
                                 ErrorCode::AudioInAlloc, ErrorCode::AudioInInit);
    AVFilterContext *tempo = Filter(graph, "atempo", "atempo", QStringLiteral("tempo=%1").arg(Number(rate)),
                                    ErrorCode::AudioTempoAlloc, ErrorCode::AudioTempoInit);
    AVFilterContext *volume =
        Filter(graph, "volume", "avolume", QStringLiteral("volume=%1").arg(Number(gain)),
               ErrorCode::AudioVolumeAlloc, ErrorCode::AudioVolumeInit);

    const QString sample = CONFS ? CONFS->ASample() : QStringLiteral("Auto");
    audioDevice = Device();
    // No device at all: the graph still gets a format it can produce, and the Player, which
    // cannot open the device, plays the pictures without sound (or ends a sound-only item).
    QAudioFormat preferred = audioDevice.preferredFormat();
    if (!preferred.isValid()) {
        preferred.setSampleRate(44100);
        SetSample(preferred, SoundSample::Int16);
    }
    QByteArray fmt;
    audioFormat = OutputFormat(preferred, sample, CONFS ? CONFS->arate.load() : 0, CONFS && CONFS->amono != 0,
                               channels, &fmt);

    const uint64_t outLayout = Layout(audioFormat.channelCount());
    AVFilterContext *convert =
        Filter(graph, "aformat", "aformat",
               QStringLiteral("sample_rates=%1:sample_fmts=%2:channel_layouts=%3")
                   .arg(audioFormat.sampleRate())
                   .arg(QString::fromLatin1(fmt))
                   .arg(outLayout ? QString::number(outLayout) : QStringLiteral("%1c").arg(audioFormat.channelCount())),
               ErrorCode::AudioFormatAlloc, ErrorCode::AudioFormatInit);
    AVFilterContext *out = Filter(graph, "abuffersink", "aout", QString(), ErrorCode::AudioOutAlloc,
                                  ErrorCode::AudioOutInit);

    Link(in, tempo, ErrorCode::AudioLinkInTempo);
    Link(tempo, volume, ErrorCode::AudioLinkTempoVolume);
    Link(volume, convert, ErrorCode::AudioLinkVolumeFormat);
    Link(convert, out, ErrorCode::AudioLinkFormatOut);
    r = avfilter_graph_config(graph, nullptr);
    if (r < 0)
        throw EX(ErrorCode::AudioGraphConfig, r);
    audioIn = in;
    audioOut = out;
}

void Decoder::DecAudio()
{
    AVCodecContext *context = audioCodec.get();
    const int64_t packetTs = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (landing >= 0 && packetTs != AV_NOPTS_VALUE && packet->duration > 0 && audioBase[1] != 0
        && double(packetTs + packet->duration) * audioBase[0] / audioBase[1] < landing - SoundLead)
        return;
    int sent = avcodec_send_packet(context, packet.get());
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return;
    // Every frame the packet yields: some decoders give several per packet, and one left
    // behind would make the decoder refuse the next packet.
    for (;;) {
        const int r = avcodec_receive_frame(context, audioFrame.get());
        if (r == 0) {
            int64_t ts = packetTs;
            if (landing >= 0 && ts != AV_NOPTS_VALUE && audioBase[1] != 0 && audioFrame->sample_rate > 0) {
                // After an exact seek: nothing of the sound before its moment is played.
                AVFrame *frame = audioFrame.get();
                const double from = double(ts) * audioBase[0] / audioBase[1];
                const double to = from + double(frame->nb_samples) / frame->sample_rate;
                if (to <= landing) {
                    av_frame_unref(frame);
                    continue;
                }
                const int skip = qBound(0, int(std::lround((landing - from) * frame->sample_rate)), frame->nb_samples - 1);
                if (skip > 0) {
                    Cut(frame, skip);
                    ts += av_rescale_q(skip, AVRational{1, frame->sample_rate}, AVRational{audioBase[0], audioBase[1]});
                }
                // Without pictures there is nothing more to wait for.
                if (!videoStream)
                    landing = -1;
            }
            if (ts != AV_NOPTS_VALUE && audioBase[1] != 0
                && Held(double(ts) * audioBase[0] / audioBase[1], true, true)) {
                av_frame_unref(audioFrame.get());
                continue;
            }
            Decoded(ts, audioBase[0], audioBase[1]);
            // The moments this sound plays: from its own timestamp after a start or a seek,
            // then on by the samples the tempo filter gives out, at the rate they were made
            // for (the filter's own timestamps count output samples).
            if (soundMoment < 0 && ts != AV_NOPTS_VALUE && audioBase[1] != 0)
                soundMoment = double(qMax<int64_t>(ts, 0)) * audioBase[0] / audioBase[1];
            const int fed = av_buffersrc_add_frame_flags(
                audioIn, audioFrame.get(), AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_NO_CHECK_FORMAT);
            av_frame_unref(audioFrame.get());
            if (fed < 0)
                continue;
            for (;;) {
                AVFrame *filtered = av_frame_alloc();
                if (!filtered)
                    break;
                if (av_buffersink_get_frame(audioOut, filtered) < 0) {
                    av_frame_free(&filtered);
                    break;
                }
                const double from = qMax(soundMoment, 0.0);
                soundMoment = from + double(filtered->nb_samples) / audioFormat.sampleRate() * rate.load();
                Player::SetSpan(filtered, from, soundMoment);
                if (landing >= 0)
                    heldSound.emplace_back(filtered); // until the picture at the moment is queued
                else
                    player->Push(filtered);
            }
            if (landing >= 0 && soundMoment >= landing + PictureWait)
                Land();
            continue;
        }
        // Output drained: a packet refused for want of room goes in now, once.
        if (r == AVERROR(EAGAIN) && sent == AVERROR(EAGAIN)) {
            sent = avcodec_send_packet(context, packet.get());
            if (sent == 0)
                continue;
        }
        return;
    }
}
