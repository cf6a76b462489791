#pragma once
#include "captions/Captions.h"

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

// What reading a track gave: its cues, how many of the file's entries could not be read and
// were left out, or why nothing could be read.
struct CaptionRead
{
    enum Fault { None, Missing, Outside, TooLarge, Unreadable, Empty, Cancelled };
    Fault fault = None;
    QString detail; // FFmpeg's words, for the log
    QVector<Cue> cues;
    int skipped = 0;
};

// Reads captions with FFmpeg's own subtitle demuxers (srt, webvtt, and the streams of MP4 and
// Matroska files) and decoders, which parse the timings, the entities and the tags; what
// comes out is the decoders' text, of which bold and italic are kept. Runs on any thread; the
// FFmpeg objects of a read belong to it and go with it.
class CaptionReader
{
public:
    // A read stops there and says so: no lesson has more, and a damaged or hostile file must
    // not take the memory of the program.
    static constexpr int MaxCues = 100000;
    static constexpr int MaxCharacters = 8 * 1024 * 1024;

    // The text caption streams of a media file (images of text, such as DVD captions, are
    // not read). `cancel` may stop the look.
    static QVector<CaptionTrack> Streams(const QString &media, const std::atomic<bool> *cancel = nullptr);

    // The cues of a track. A caption file must be inside `folder` (CaptionFiles::Inside) and
    // no larger than CaptionFiles::MaxBytes. `charset` is the caption files' encoding as the
    // settings give it: empty or "Auto" reads UTF-8 (and UTF-16 with its byte-order mark)
    // as such and anything else as Windows-1256, the usual encoding of Persian files.
    static CaptionRead Read(const CaptionTrack &track, const QDir &folder, const QString &charset = QString(),
                            const std::atomic<bool> *cancel = nullptr);

    // The encoding to read a caption file's bytes with: empty for UTF-8 (or text with a
    // UTF-16 byte-order mark, which the demuxer converts itself).
    static QString Charset(const QByteArray &bytes, const QString &setting);

    // A decoded caption as the decoders write it (an ASS dialogue line: eight fields, then the
    // text with override blocks) made a cue's text and styles.
    static void FromAss(const QString &dialogue, Cue *cue);
};

// Finds and reads a lesson's captions on a thread of its own, one request at a time; a newer
// request makes the one under way stop. Answers come back on the thread the loader lives on
// (the interface thread) with the number of their request, so that a late answer for an
// earlier lesson can be told apart (see docs/architecture.md, stale work).
class CaptionLoader : public QObject
{
    Q_OBJECT
public:
    CaptionLoader();
    ~CaptionLoader() override;

    // The tracks of a lesson: its caption files, then the streams of its media file (looked
    // at only when `media` is complete: a file still coming has no end to read to).
    quint64 Find(const QDir &folder, const QString &hex, const QString &media);
    quint64 Load(const CaptionTrack &track, const QDir &folder, const QString &charset);
    // Copies a chosen caption file into the course folder (CaptionFiles::Copy); numbered
    // apart from the others, as a copy never stops for a newer request.
    quint64 Copy(const QString &source, const QDir &folder, const QString &hex, const QString &language);
    // Stops what is under way; its answer is not sent.
    void Cancel();

    // The number of the latest request.
    quint64 Latest() const { return latest; }

signals:
    void Found(quint64 request, const QVector<CaptionTrack> &tracks);
    void Loaded(quint64 request, const CaptionTrack &track, const CaptionRead &read);
    void Copied(quint64 request, int result, const QString &path);

private:
    // Stops the request under way and gives the new one its flag.
    std::shared_ptr<std::atomic<bool>> Begin();

    QThread thread;
    QObject *worker; // lives on `thread`
    quint64 latest = 0; // interface thread
    quint64 copies = 0;
    // Set when a newer request comes: the read under way stops at its next packet.
    std::shared_ptr<std::atomic<bool>> stop;
};

Q_DECLARE_METATYPE(CaptionTrack)
Q_DECLARE_METATYPE(CaptionRead)
