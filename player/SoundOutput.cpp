#include "player/SoundOutput.h"

#include <QSysInfo>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QAudioSink>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <atomic>
#include <chrono>
#include <limits>
#if defined(Q_OS_LINUX)
#include <pulse/context.h>
#include <pulse/mainloop.h>
#endif
#else
#include <QAudioOutput>
#endif

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

namespace {
// Hands every write on to Qt's device and counts it in the tally.
class Counted : public QIODevice
{
public:
    Counted(QIODevice *target, SoundTally *tally) : target(target), tally(tally) { open(WriteOnly | Unbuffered); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 done = target->write(data, length);
        if (done > 0)
            tally->Wrote(done);
        return done;
    }

private:
    QIODevice *target;
    SoundTally *tally;
};

// Qt's PulseAudio back end connects once, at the first question about devices, and never again
// when no sound server answered then; Qt 6 has no other back end on Linux to fall back on. So
// Qt is asked nothing until a server answers this program's own brief connection, and sound
// comes with the first session after the server does.
bool SoundServer()
{
#if defined(Q_OS_LINUX)
    static std::atomic<bool> answered{false};
    if (answered)
        return true;
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "OsmiraPlayer");
    bool ready = false;
    // Qt's flags: a server the client library would start is started.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
        // A server that does not answer in time counts as none.
        const QDeadlineTimer deadline(2000);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            ready = state == PA_CONTEXT_READY;
            if (ready || !PA_CONTEXT_IS_GOOD(state) || deadline.hasExpired())
                break;
            if (pa_mainloop_prepare(loop, int(qMin<qint64>(deadline.remainingTime(), 100)) * 1000) < 0
                || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    if (ready)
        answered = true;
    return ready;
#else
    return true;
#endif
}
}

SoundSample SampleOf(const QAudioFormat &format)
{
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        return SoundSample::UInt8;
    case QAudioFormat::Int16:
        return SoundSample::Int16;
    case QAudioFormat::Int32:
        return SoundSample::Int32;
    case QAudioFormat::Float:
        return SoundSample::Float;
    default:
        return SoundSample::Unknown;
    }
}

void SetSample(QAudioFormat &format, SoundSample sample)
{
    // Qt 6 writes every format in the machine's own byte order, FFmpeg's too.
    static const QAudioFormat::SampleFormat formats[] = {QAudioFormat::Unknown, QAudioFormat::UInt8,
                                                         QAudioFormat::Int16, QAudioFormat::Int32,
                                                         QAudioFormat::Float};
    format.setSampleFormat(formats[int(sample)]);
}

int SampleBits(const QAudioFormat &format)
{
    return format.bytesPerSample() * 8;
}

SoundDevice SoundDevice::Default()
{
    if (!SoundServer())
        return SoundDevice();
    return SoundDevice(QMediaDevices::defaultAudioOutput());
}

QList<SoundDevice> SoundDevice::Outputs()
{
    QList<SoundDevice> list;
    if (!SoundServer())
        return list;
    const auto devices = QMediaDevices::audioOutputs();
    for (const QAudioDevice &device : devices)
        list.append(SoundDevice(device));
    return list;
}

SoundDevice SoundDevice::Named(const QString &name)
{
    if (!SoundServer())
        return SoundDevice();
    if (!name.isEmpty()) {
        const auto devices = QMediaDevices::audioOutputs();
        for (const QAudioDevice &device : devices)
            if (device.id() == name.toUtf8())
                return SoundDevice(device);
    }
    return Default();
}

QString SoundDevice::name() const
{
    return QString::fromUtf8(info.id());
}

#else

SoundSample SampleOf(const QAudioFormat &format)
{
    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
        return format.sampleSize() == 32 ? SoundSample::Int32 : SoundSample::Int16;
    case QAudioFormat::UnSignedInt:
        return SoundSample::UInt8;
    case QAudioFormat::Float:
        return SoundSample::Float;
    default:
        return SoundSample::Unknown;
    }
}

void SetSample(QAudioFormat &format, SoundSample sample)
{
    format.setCodec(QStringLiteral("audio/pcm"));
    // FFmpeg's sample formats are in the machine's own byte order.
    format.setByteOrder(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QAudioFormat::LittleEndian
                                                                      : QAudioFormat::BigEndian);
    switch (sample) {
    case SoundSample::UInt8:
        format.setSampleType(QAudioFormat::UnSignedInt);
        format.setSampleSize(8);
        break;
    case SoundSample::Int16:
        format.setSampleType(QAudioFormat::SignedInt);
        format.setSampleSize(16);
        break;
    case SoundSample::Int32:
        format.setSampleType(QAudioFormat::SignedInt);
        format.setSampleSize(32);
        break;
    case SoundSample::Float:
        format.setSampleType(QAudioFormat::Float);
        format.setSampleSize(32);
        break;
    case SoundSample::Unknown:
        format.setSampleType(QAudioFormat::Unknown);
        break;
    }
}

int SampleBits(const QAudioFormat &format)
{
    return format.sampleSize();
}

SoundDevice SoundDevice::Default()
{
    return SoundDevice(QAudioDeviceInfo::defaultOutputDevice());
}

QList<SoundDevice> SoundDevice::Outputs()
{
    QList<SoundDevice> list;
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo &device : devices)
        if (device.realm() == QLatin1String("default"))
            list.append(SoundDevice(device));
    return list;
}

SoundDevice SoundDevice::Named(const QString &name)
{
    QAudioDeviceInfo chosen = QAudioDeviceInfo::defaultOutputDevice();
    // Qt's PulseAudio back end connects once per process and never again when that failed
    // (no sound server yet at the first use), so it gives no device for the rest of the run.
    // ALSA opens a new connection for every stream: through its "pulse" device where there is
    // one, so that sound comes back with the server, else through its own default device.
    if (chosen.isNull() || !chosen.preferredFormat().isValid()) {
        QAudioDeviceInfo alsaDefault;
        const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
        for (const QAudioDeviceInfo &device : devices) {
            if (device.realm() == QLatin1String("default") || !device.preferredFormat().isValid())
                continue;
            if (device.deviceName() == QLatin1String("pulse"))
                return SoundDevice(device);
            if (device.deviceName() == QLatin1String("default"))
                alsaDefault = device;
        }
        return SoundDevice(alsaDefault.isNull() ? chosen : alsaDefault);
    }
    // Listing every device takes several times as long as finding the default (the ALSA
    // back end parses its whole configuration, about 40 ms of processor time), and it runs
    // beside every start: only a device chosen by name needs the list.
    if (name.isEmpty())
        return SoundDevice(chosen);
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo &device : devices)
        if (device.realm() == QLatin1String("default") && device.deviceName() == name)
            chosen = device;
    return SoundDevice(chosen);
}

QString SoundDevice::name() const
{
    return info.deviceName();
}

#endif

SoundOutput::SoundOutput(const SoundDevice &device, const QAudioFormat &format) : format(format)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 would ask its sound back end for a default in place of a null device, and so tie the
    // back end to a server that may not be there yet.
    if (device.isNull())
        return;
#endif
    stream = std::make_unique<SoundStream>(device.info, format);
}

SoundOutput::~SoundOutput() = default;

void SoundOutput::setBufferSize(int bytes)
{
    if (stream)
        stream->setBufferSize(bytes);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

qint64 SoundTally::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 SoundTally::MostPlayed(qint64 now) const
{
    // In floating point: before the first write the anchor lies at the clock's origin.
    const double most = double(anchorBytes) + double(now - anchorNs) * double(perSecond) / 1e9;
    return most >= double(std::numeric_limits<qint64>::max() / 2) ? std::numeric_limits<qint64>::max() / 2 : qint64(most);
}

void SoundTally::Wrote(qint64 bytes)
{
    const qint64 now = Now();
    // Played out by now even at the device's full pace: it starts again from this write.
    if (MostPlayed(now) >= written) {
        anchorBytes = written;
        anchorNs = now;
    }
    written += bytes;
}

// Qt 6 lets PulseAudio adjust the latency: the server takes sound into a buffer of its own,
// which bytesFree does not count, and after the device ran dry it takes far more than the
// buffer asked for, at once; what Qt reports as processed is what the server took, not what
// it played. A device plays no faster than its rate from the first write after it ran dry, so
// the sound it holds is at least what was written less that much (and less what Qt handed
// over), and at least what Qt's own buffer holds. The buffer's size is that and the room
// left, so that bufferSize() less bytesFree() stays the sound not yet played.

int SoundOutput::bufferSize() const
{
    if (!stream)
        return 0;
    const qint64 size = stream->bufferSize();
    const qint64 free = stream->bytesFree();
    if (!counted || free < 0)
        return int(size);
    const qint64 handed = format.bytesForDuration(stream->processedUSecs());
    const qint64 played = qMin(handed, tally.MostPlayed(SoundTally::Now()));
    const qint64 held = qMax(tally.written - played, size - free);
    return int(free + qBound<qint64>(0, held, tally.written));
}

int SoundOutput::bytesFree() const
{
    return stream ? int(stream->bytesFree()) : 0;
}

QIODevice *SoundOutput::start()
{
    if (!stream)
        return nullptr;
    QIODevice *device = stream->start();
    tally = SoundTally{};
    tally.perSecond = format.bytesForDuration(1000000);
    counted = device ? std::make_unique<Counted>(device, &tally) : nullptr;
    return counted.get();
}

#else

int SoundOutput::bufferSize() const
{
    return stream ? int(stream->bufferSize()) : 0;
}

int SoundOutput::bytesFree() const
{
    return stream ? int(stream->bytesFree()) : 0;
}

QIODevice *SoundOutput::start()
{
    return stream ? stream->start() : nullptr;
}

#endif

QAudio::Error SoundOutput::error() const
{
    return stream ? stream->error() : QAudio::OpenError;
}

void SoundOutput::suspend()
{
    if (stream)
        stream->suspend();
}

void SoundOutput::resume()
{
    if (stream)
        stream->resume();
}

void SoundOutput::reset()
{
    if (stream)
        stream->reset();
}

void SoundOutput::stop()
{
    if (stream)
        stream->stop();
}
