// osmira-sink-probe: opens the default sound device the way the player's sound output does
// (SoundOutput, 44.1 kHz stereo 16-bit, the same buffer size), keeps it full of silence, and
// watches its free space every millisecond. The device takes sound in blocks: the free space
// grows by a block at once and then stays put until the next one. Prints "key value" lines:
//
//   osmira-sink-probe [--seconds S] [--frames N]
//
//   buffer_ms        the buffer the device granted
//   block_median_ms  the median growth of the free space at one look (one block taken)
//   block_max_ms     the largest
//   gap_median_ms    the median time between two growths
//   gap_max_ms       the longest
//   growths_per_s    how often the free space grew
//
// The screen benchmark runs it in each sound-server configuration it compares, to show what
// block size the configuration really gives a client.
#include "player/SoundOutput.h"

#include <QAudioFormat>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Max(const std::vector<double> &values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 4;
    int frames = 10240; // the player's own buffer, in sample frames
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--frames"))
            frames = args[i + 1].toInt();
    }

    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    SetSample(format, SoundSample::Int16);
    SoundOutput output(SoundDevice::Default(), format);
    output.setBufferSize(frames * format.bytesPerFrame());
    QIODevice *sink = output.start();
    if (!sink || (output.error() != QAudio::NoError && output.error() != QAudio::UnderrunError)) {
        std::fprintf(stderr, "osmira-sink-probe: no sound device (%d)\n", int(output.error()));
        return 1;
    }
    const double bytesPerMs = format.bytesForDuration(1000);
    const QByteArray silence(output.bufferSize(), '\0');

    // The first second fills the buffer and lets the device start; only the steady state
    // after it counts.
    QElapsedTimer clock;
    clock.start();
    std::vector<double> blocks, gaps;
    double lastGrowth = -1;
    int growths = 0;
    double measuredFrom = -1;
    while (clock.nsecsElapsed() < qint64((seconds + 1) * 1e9)) {
        const int free = output.bytesFree();
        if (free < 0)
            break;
        const double now = clock.nsecsElapsed() / 1e6;
        if (free >= format.bytesPerFrame()) {
            const qint64 chunk = free - free % format.bytesPerFrame();
            sink->write(silence.constData(), qMin<qint64>(chunk, silence.size()));
            if (now > 1000) {
                if (measuredFrom < 0)
                    measuredFrom = now;
                else {
                    blocks.push_back(chunk / bytesPerMs);
                    if (lastGrowth >= 0)
                        gaps.push_back(now - lastGrowth);
                    ++growths;
                }
                lastGrowth = now;
            }
        }
        QCoreApplication::processEvents();
        QThread::usleep(1000);
    }
    const double span = (clock.nsecsElapsed() / 1e6 - measuredFrom) / 1000;
    output.stop();
    std::printf("buffer_ms %.1f\n", output.bufferSize() / bytesPerMs);
    std::printf("block_median_ms %.1f\n", Median(blocks));
    std::printf("block_max_ms %.1f\n", Max(blocks));
    std::printf("gap_median_ms %.1f\n", Median(gaps));
    std::printf("gap_max_ms %.1f\n", Max(gaps));
    std::printf("growths_per_s %.1f\n", span > 0 ? growths / span : 0.0);
    return blocks.empty() ? 1 : 0;
}
