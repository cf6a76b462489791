#pragma once
#include "course/SearchText.h"

#include <QByteArray>
#include <QDir>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <memory>

// The caption text of every lesson of the open course, for the course search and the notes
// export. The lessons' caption files and the caption streams of their complete media files
// are read with CaptionReader on a thread of the index's own when the course opens, and again
// for a lesson whose files change (a file loaded with "Load Captions...", or anything the
// watcher on the course folder sees).
//
// Threads: the interface thread owns everything below and calls every method; the index's
// thread only reads files and folds their text, and hands each lesson back queued with the
// number of the course opening it was read for (see docs/architecture.md, stale work). The
// FFmpeg objects of a read stay inside CaptionReader on that thread.
//
// A search folds the query as SearchFold does and scans one contiguous copy of every cue's
// folded text, each cue after the one before it and ended by '\n' (which folded text never
// holds), in course order: lessons as given, within a lesson its tracks, within a track the
// cues by start.
class CaptionIndex : public QObject
{
    Q_OBJECT
public:
    // A lesson of the course: its id, its files' name, and its media file when that is
    // complete (its caption streams are read too; a file still coming has no end to read to).
    struct Lesson
    {
        QByteArray id;
        QString hex;
        QString media;
    };
    // One track of a lesson as the index keeps it.
    struct Track
    {
        QString language;
        QVector<double> starts, ends; // by start
        QStringList texts;            // as read, lines apart by '\n'
        QString folded;               // every cue's folded text, each ended by '\n'
        QVector<int> begins;          // where each cue starts in `folded`
    };

    CaptionIndex();
    ~CaptionIndex() override;

    // Forgets the previous course and reads the lessons of this one, in order.
    void Course(const QDir &folder, const QVector<Lesson> &lessons, const QString &charset);
    // The course closed: nothing is kept, nothing more is read.
    void Clear();
    // Reads one lesson again (its captions changed); `media` as in Lesson. A media file the
    // lesson already had is not read again.
    void Refresh(const QByteArray &id, const QString &media = QString());

    // The cues whose text holds `query` (folded), at most `limit` of them, in course order;
    // `total` gets how many there are in all. An empty query (once folded) finds nothing.
    QVector<CaptionHit> Find(const QString &query, int limit, int *total = nullptr);
    // The text of the cue spoken in the second from `second` in the lesson's track of the
    // first of `languages` it has (else its first track): the last to start of those showing
    // in that second. Empty when there is none.
    QString LineAt(const QByteArray &id, int second, const QStringList &languages) const;

    // Every lesson of the course has been read once.
    bool Ready() const { return ready; }
    int Cues() const;
    const QVector<Track> &Tracks(const QByteArray &id) const;

    // Sets the text of a lesson directly, as a read would (benchmarks and tests).
    void Put(const QByteArray &id, const QVector<Track> &tracks);
    // Builds a lesson's tracks from read cues; runs on any thread.
    static Track Make(const QString &language, const QVector<double> &starts, const QVector<double> &ends,
                      const QStringList &texts);

signals:
    // Every lesson has been read once since the course opened.
    void Built();
    // A lesson's text was replaced after the first reading (its captions changed).
    void Updated(const QByteArray &id);

private:
    struct Entry
    {
        QByteArray id;
        QString hex;
        QString media;
        QString stamp; // the caption files as last read: names, sizes, times
        QVector<Track> tracks;
    };
    // Reads `lessons` on the index's thread; with `known` (their stamps as last read) only
    // those whose caption files changed since.
    void Read(const QVector<Lesson> &lessons, bool first, const QStringList &known = QStringList());
    void Took(quint64 of, const Lesson &lesson, const QString &stamp, const QStringList &files,
              const QVector<Track> &tracks, bool first);
    void Rescan();
    void Watch(const QStringList &files);
    void Flatten();

    QThread thread;
    QObject *worker; // lives on `thread`
    std::shared_ptr<std::atomic<bool>> stop; // the reading of the course under way
    quint64 opening = 0;
    QDir folder;
    QString charset;
    QVector<Entry> entries;
    QHash<QByteArray, int> byId;
    int waiting = 0; // lessons of the first reading not back yet
    bool ready = false;

    // --- the contiguous copy, made again at the first search after a change
    bool dirty = true;
    QString text;
    QVector<int> begins; // where each cue starts in `text`
    struct Ref
    {
        int entry, track, cue;
    };
    QVector<Ref> refs;

    QFileSystemWatcher watcher;
    QTimer settle; // changes come in bursts: one look after they stop
};

Q_DECLARE_METATYPE(CaptionIndex::Lesson)
Q_DECLARE_METATYPE(QVector<CaptionIndex::Track>)
