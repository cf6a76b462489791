#pragma once
// The sound device and the stream the Player writes to, the same on Qt 5 and Qt 6. Qt 6 renamed
// the push-mode output (Qt 5's QAudioOutput is its QAudioSink; in Qt 6 a QAudioOutput is a media
// player's output), replaced QAudioDeviceInfo by QAudioDevice found through QMediaDevices, and
// names a sample by one format where Qt 5 gave a type and a size. What differs lives here and in
// SoundOutput.cpp, nowhere else.
#include <QAudio>
#include <QAudioFormat>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QAudioDevice>
class QAudioSink;
using SoundDeviceInfo = QAudioDevice;
using SoundStream = QAudioSink;
#else
#include <QAudioDeviceInfo>
class QAudioOutput;
using SoundDeviceInfo = QAudioDeviceInfo;
using SoundStream = QAudioOutput;
#endif

class QIODevice;

// How a sample is written, in the terms both versions share.
enum class SoundSample { Unknown, UInt8, Int16, Int32, Float };

// The format's samples. On Qt 5 a signed sample of any size but 32 bits counts as Int16 and an
// unsigned one as UInt8: the nearest FFmpeg produces.
SoundSample SampleOf(const QAudioFormat &format);
// Sets how the format's samples are written: linear PCM in this machine's byte order.
void SetSample(QAudioFormat &format, SoundSample sample);
// Bits of one sample of the format.
int SampleBits(const QAudioFormat &format);

// A sound output device; null when there is none.
class SoundDevice
{
public:
    SoundDevice() = default;
    // The system's default output.
    static SoundDevice Default();
    // The outputs a learner can choose by name, as the settings list them.
    static QList<SoundDevice> Outputs();
    // The output of Outputs() named `name`, else the default (also for an empty name). On Qt 5,
    // when the sound service gives no default, a device of another back end that reaches the
    // sound server anew each time it is opened.
    static SoundDevice Named(const QString &name);

    bool isNull() const { return info.isNull(); }
    // The name the settings show and store (PulseAudio's name of the sink).
    QString name() const;
    QAudioFormat preferredFormat() const { return info.preferredFormat(); }

private:
    explicit SoundDevice(const SoundDeviceInfo &info) : info(info) {}
    SoundDeviceInfo info;
    friend class SoundOutput;
};

// What was written to a stream, and from when on it can have been playing: the device plays
// no faster than `perSecond` bytes a second from the first write after it ran dry.
struct SoundTally
{
    qint64 written = 0;
    qint64 perSecond = 0;
    qint64 anchorBytes = 0;
    qint64 anchorNs = 0;

    static qint64 Now();
    void Wrote(qint64 bytes);
    // The most the device can have played by `now` (steady clock, ns).
    qint64 MostPlayed(qint64 now) const;
};

// A stream to a device in push mode: start() gives the device to write to, which takes what fits
// in the buffer now. The calls and their meaning are Qt 5's QAudioOutput's: bufferSize() less
// bytesFree() is the sound written and not yet played. Used by one thread.
class SoundOutput
{
public:
    SoundOutput(const SoundDevice &device, const QAudioFormat &format);
    ~SoundOutput();

    void setBufferSize(int bytes);
    int bufferSize() const;
    int bytesFree() const;
    QIODevice *start();
    QAudio::Error error() const;
    void suspend();
    void resume();
    void reset();
    void stop();

private:
    std::unique_ptr<SoundStream> stream;
    // Qt 6 only: the device handed out, which counts in `tally` what Qt's device took.
    std::unique_ptr<QIODevice> counted;
    SoundTally tally;
    QAudioFormat format;
};
