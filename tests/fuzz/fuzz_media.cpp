// Arbitrary bytes as the media file of an item, read through the decoder's own media source
// (its read and seek callbacks over the shared file) into the demuxer, the decoders and the
// filter graphs of a session: open, then a bounded number of packets decoded and filtered,
// then one seek back into the middle and a few more packets, then the session's teardown.
#include "player/Decoder.h"
#include "player/Downloader.h"
#include "player/Player.h"
#include "store/Configs.h"
#include "tests/fuzz/Fuzz.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

class Source : public Decoder
{
public:
    // One session over `path` (complete on disk), run on the calling thread.
    void Session(const QString &path, qint64 size)
    {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            abort();
        fileSize = size;
        containerSize = size;
        readPos = 0;
        pictures = 0;
        failed = false;
        downloaded = -1;
        position = -1;
        duration = -1;
        stop = false;
        try {
            downloader->Start(QStringLiteral("fuzz"), size, 1);
            Prepare();
            // Nobody presents: the Player ends at once and frees what it is given. Without a
            // sound device it may have ended the session first; decoding goes on regardless.
            player->running = false;
            player->WakeAll();
            player->wait();
            stop = false;
            started = true;
            DownloadedNow();
            Packets(48);
            if (format && duration > 0) {
                // A jump as Decode performs it, to the middle of the item.
                const int64_t ts = int64_t(duration / 2) * AV_TIME_BASE;
                av_seek_frame(format.get(), -1, ts, AVSEEK_FLAG_BACKWARD);
                Raise();
                avformat_flush(format.get());
                avio_flush(format->pb);
                format->pb->error = 0;
                format->pb->eof_reached = 0;
                Packets(16);
            }
        } catch (const EX &) {
            // A failure of the item is a value: the session ends as it would in the player.
        }
        stop = true;
        Teardown();
    }

private:
    void Packets(int count)
    {
        for (int n = 0; n < count && !stop; ++n) {
            av_packet_unref(packet.get());
            const int r = av_read_frame(format.get(), packet.get());
            Raise();
            if (r < 0)
                return;
            if (audioStream && packet->stream_index == audioStream->index)
                DecAudio();
            else if (videoStream && packet->stream_index == videoStream->index)
                DecVideo();
        }
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::App();
    // No sound plugin: asking the system for its devices costs a second per input, and the
    // sound device is not what is fuzzed here (the sessions fall back to no device).
    static const bool quiet = [] {
        QCoreApplication::setLibraryPaths({});
        // Settings without a database: defaults, with a fixed output rate since there is no
        // device to take it from, so the sound filter graph is still built.
        CONFS = new Configs;
        CONFS->arate = 44100;
        return true;
    }();
    (void)quiet;
    static QTemporaryDir folder;
    static Source *source = [] {
        auto *created = new Source;
        created->Init();
        return created;
    }();
    const QString path = QDir(folder.path()).filePath(QStringLiteral("0123456789abcdef01234567.dorv"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    source->Session(path, qint64(size));
    return 0;
}
