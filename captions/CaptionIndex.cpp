/*
 * Keeps, for each lesson of an open course, its caption tracks folded for search, and answers text
 * searches and "which line is showing at this second". Course and Rescan hand lessons to Read,
 * which on a worker thread lists the sidecars, reads them and the media's streams, and posts each
 * lesson's result back to Took on this object's thread. A counter named opening and a shared
 * cancel flag make results from a closed course be dropped. Find and LineAt read the entries
 * there; Find rebuilds one flat text of every track through Flatten whenever an update marked it
 * dirty.
 */
#include "captions/CaptionIndex.h"

#include "captions/CaptionFiles.h"
#include "captions/CaptionReader.h"
#include "captions/Captions.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {
// The lesson's caption files as they are now, and the media file whose streams are read.
QString Stamp(const QVector<CaptionTrack> &sidecars, const QString &media)
{
    // One line per file with name, size and modification time, plus the media path and size; a
    // change to any of them gives a different stamp.
    QString stamp;
    for (const CaptionTrack &track : sidecars) {
        const QFileInfo file(track.path);
        stamp += QStringLiteral("%1 %2 %3\n")
                     .arg(file.fileName())
                     .arg(file.size())
                     .arg(file.lastModified().toMSecsSinceEpoch());
    }
    if (!media.isEmpty())
        stamp += media + QLatin1Char(' ') + QString::number(QFileInfo(media).size()) + QLatin1Char('\n');
    return stamp;
}

// The lesson's tracks: its caption files, then the streams of its media file in languages
// the files do not have (one track per language: the same words twice would be found twice).
QVector<CaptionTrack> Readable(const QVector<CaptionTrack> &sidecars, const QString &media,
                             const std::atomic<bool> *cancel)
{
    // File tracks come first, so a file wins over a stream of the same language.
    QVector<CaptionTrack> tracks = sidecars;
    if (media.isEmpty())
        return tracks;
    for (const CaptionTrack &stream : CaptionReader::Streams(media, cancel)) {
        const bool had = std::any_of(tracks.begin(), tracks.end(), [&](const CaptionTrack &track) {
            return track.language.compare(stream.language, Qt::CaseInsensitive) == 0;
        });
        if (!had)
            tracks.append(stream);
    }
    return tracks;
}
}

// The worker object lives on the index thread and is deleted there once the thread finishes;
// queued lambdas sent to it run on that thread.
CaptionIndex::CaptionIndex() : worker(new QObject)
{
    qRegisterMetaType<CaptionIndex::Lesson>();
    qRegisterMetaType<QVector<CaptionIndex::Track>>();
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.setObjectName(QStringLiteral("caption index"));
    thread.start(QThread::LowestPriority);

    // Changes to the folder or to watched files restart a 500 ms timer, so a burst of changes
    // leads to one rescan.
    settle.setSingleShot(true);
    settle.setInterval(500);
    connect(&settle, &QTimer::timeout, this, &CaptionIndex::Rescan);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &settle, qOverload<>(&QTimer::start));
    connect(&watcher, &QFileSystemWatcher::fileChanged, &settle, qOverload<>(&QTimer::start));
}

CaptionIndex::~CaptionIndex()
{
    // Clear raises the cancel flag, so a read in progress stops at its next check and the wait
    // below does not sit through a whole course.
    Clear();
    thread.quit();
    thread.wait();
}

void CaptionIndex::Clear()
{
    if (stop)
        *stop = true;
    stop.reset();
    // Results still queued from the earlier course carry the old number, and Took drops them.
    ++opening;
    settle.stop();
    if (!watcher.directories().isEmpty())
        watcher.removePaths(watcher.directories());
    if (!watcher.files().isEmpty())
        watcher.removePaths(watcher.files());
    entries.clear();
    byId.clear();
    waiting = 0;
    ready = false;
    dirty = true;
    text.clear();
    begins.clear();
    refs.clear();
}

void CaptionIndex::Course(const QDir &courseFolder, const QVector<Lesson> &lessons, const QString &setting)
{
    Clear();
    stop = std::make_shared<std::atomic<bool>>(false);
    folder = courseFolder;
    charset = setting;
    for (const Lesson &lesson : lessons) {
        // A lesson id that appears twice is kept only once, at its first place.
        if (byId.contains(lesson.id))
            continue;
        byId.insert(lesson.id, entries.size());
        entries.append({lesson.id, lesson.hex, lesson.media, QString(), {}});
    }
    if (folder.exists())
        watcher.addPath(folder.absolutePath());
    // Built is emitted once every first read has come back; a course without lessons is built at
    // once.
    waiting = entries.size();
    ready = waiting == 0;
    QVector<Lesson> order;
    for (const Entry &entry : std::as_const(entries))
        order.append({entry.id, entry.hex, entry.media});
    if (ready)
        emit Built();
    else
        Read(order, true);
}

void CaptionIndex::Refresh(const QByteArray &id, const QString &media)
{
    const int at = byId.value(id, -1);
    // Nothing is done for an unknown id, when no course is open (stop is empty), or when the media
    // given is the one already known.
    if (at < 0 || !stop || (!media.isEmpty() && entries[at].media == media))
        return;
    if (!media.isEmpty())
        entries[at].media = media;
    const Entry &entry = entries[at];
    Read({{entry.id, entry.hex, entry.media}}, false);
}

void CaptionIndex::Rescan()
{
    if (!stop)
        return;
    QVector<Lesson> lessons;
    QStringList known;
    for (const Entry &entry : std::as_const(entries)) {
        lessons.append({entry.id, entry.hex, entry.media});
        // Stamps line up with lessons by index, so the worker can skip any lesson whose files have
        // not changed.
        known.append(entry.stamp);
    }
    Read(lessons, false, known);
}

void CaptionIndex::Read(const QVector<Lesson> &lessons, bool first, const QStringList &known)
{
    // Copies of the members are captured, so the worker never reads them while this thread changes
    // them.
    const auto cancel = stop;
    const quint64 of = opening;
    const QDir dir = folder;
    const QString setting = charset;
    QMetaObject::invokeMethod(
        worker,
        [this, cancel, of, dir, setting, lessons, first, known] {
            for (int i = 0; i < lessons.size() && !*cancel; ++i) {
                const Lesson &lesson = lessons[i];
                const QVector<CaptionTrack> sidecars = CaptionFiles::Sidecars(dir, lesson.hex);
                const QString stamp = Stamp(sidecars, lesson.media);
                // On a first read known is empty and every lesson is read; value(i) gives an empty
                // stamp past the end.
                if (!known.isEmpty() && known.value(i) == stamp)
                    continue;
                QStringList files;
                for (const CaptionTrack &track : sidecars)
                    files.append(track.path);
                QVector<Track> tracks;
                for (const CaptionTrack &track : Readable(sidecars, lesson.media, cancel.get())) {
                    const CaptionRead read = CaptionReader::Read(track, dir, setting, cancel.get());
                    // A cancelled read gives up on the whole batch without posting anything more.
                    if (*cancel)
                        return;
                    // A track that could not be read is left out, and the lesson keeps its other
                    // tracks.
                    if (read.fault != CaptionRead::None)
                        continue;
                    // Ordered and cleaned as the overlay takes them.
                    Captions cues;
                    cues.Set(read.cues);
                    QVector<double> starts, ends;
                    QStringList texts;
                    for (const Cue &cue : cues.Cues()) {
                        starts.append(cue.start);
                        ends.append(cue.end);
                        texts.append(cue.text);
                    }
                    // A track without cues is not kept.
                    if (!texts.isEmpty())
                        tracks.append(Make(track.language, starts, ends, texts));
                }
                // One result per lesson, queued to this object's thread, where Took applies it.
                QMetaObject::invokeMethod(
                    this, [this, of, lesson, stamp, files, tracks, first] { Took(of, lesson, stamp, files, tracks, first); },
                    Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
}

void CaptionIndex::Took(quint64 of, const Lesson &lesson, const QString &stamp, const QStringList &files,
                        const QVector<Track> &tracks, bool first)
{
    const int at = byId.value(lesson.id, -1);
    // A result from an earlier course, or for a lesson no longer listed, is dropped.
    if (of != opening || at < 0)
        return;
    Entry &entry = entries[at];
    entry.stamp = stamp;
    entry.tracks = tracks;
    dirty = true;
    Watch(files);
    // During a first read each result counts down waiting, and Built is emitted only by the last;
    // later reads report each lesson through Updated.
    if (first && waiting > 0 && --waiting == 0) {
        ready = true;
        emit Built();
    } else if (!first) {
        emit Updated(lesson.id);
    }
}

void CaptionIndex::Watch(const QStringList &files)
{
    // A file written in place changes no folder entry; one replaced by a rename does, and the
    // watch on the old file ends with it.
    QStringList fresh;
    const QStringList watched = watcher.files();
    for (const QString &file : files)
        if (!watched.contains(file))
            fresh.append(file);
    if (!fresh.isEmpty())
        watcher.addPaths(fresh);
}

void CaptionIndex::Put(const QByteArray &id, const QVector<Track> &tracks)
{
    // An id not in the course gets a new entry with no hex or media, so it is found by search but
    // has no files of its own.
    int at = byId.value(id, -1);
    if (at < 0) {
        at = entries.size();
        byId.insert(id, at);
        entries.append({id, QString(), QString(), QString(), {}});
    }
    entries[at].tracks = tracks;
    dirty = true;
}

CaptionIndex::Track CaptionIndex::Make(const QString &language, const QVector<double> &starts,
                                       const QVector<double> &ends, const QStringList &texts)
{
    Track track;
    track.language = language;
    track.starts = starts;
    track.ends = ends;
    track.texts = texts;
    // Only an estimate for the reserve: the original lengths plus one newline per cue.
    int size = 0;
    for (const QString &cue : texts)
        size += cue.size() + 1;
    track.folded.reserve(size);
    track.begins.reserve(texts.size());
    for (const QString &cue : texts) {
        // Each cue's offset in folded, for example 0 and 3 when the first folded cue is two
        // characters long and followed by its newline.
        track.begins.append(track.folded.size());
        track.folded += SearchFold(cue);
        track.folded += QLatin1Char('\n');
    }
    return track;
}

void CaptionIndex::Flatten()
{
    int size = 0;
    for (const Entry &entry : std::as_const(entries))
        for (const Track &track : entry.tracks)
            size += track.folded.size();
    text.clear();
    text.reserve(size);
    begins.clear();
    refs.clear();
    // Tracks are joined in entry order; begins gets each cue's global offset and refs, at the same
    // index, says which entry, track and cue it is.
    for (int e = 0; e < entries.size(); ++e)
        for (int t = 0; t < entries[e].tracks.size(); ++t) {
            const Track &track = entries[e].tracks[t];
            const int base = text.size();
            for (int c = 0; c < track.begins.size(); ++c) {
                begins.append(base + track.begins[c]);
                refs.append({e, t, c});
            }
            text += track.folded;
        }
    dirty = false;
}

QVector<CaptionHit> CaptionIndex::Find(const QString &query, int limit, int *total)
{
    QVector<CaptionHit> hits;
    int count = 0;
    // The query is folded the same way as the cues, so matches are made on folded text; an empty
    // or all-blank query finds nothing.
    const QString needle = SearchFold(query).trimmed();
    if (!needle.isEmpty()) {
        if (dirty)
            Flatten();
        int from = 0;
        for (;;) {
            const int at = text.indexOf(needle, from);
            if (at < 0)
                break;
            // The cue it is in, and on to the next cue: one hit per cue.
            const int cue = int(std::upper_bound(begins.begin(), begins.end(), at) - begins.begin()) - 1;
            // Hits past the limit are still counted, so total reports every matching cue.
            ++count;
            if (hits.size() < limit) {
                const Ref &ref = refs[cue];
                const Track &track = entries[ref.entry].tracks[ref.track];
                hits.append({entries[ref.entry].id, track.starts[ref.cue], track.texts[ref.cue], track.language});
            }
            if (cue + 1 >= begins.size())
                break;
            // The search goes on from the next cue's start, so further matches in the same cue are
            // not counted.
            from = begins[cue + 1];
        }
    }
    if (total)
        *total = count;
    return hits;
}

QString CaptionIndex::LineAt(const QByteArray &id, int second, const QStringList &languages) const
{
    const int at = byId.value(id, -1);
    if (at < 0 || entries[at].tracks.isEmpty())
        return QString();
    const QVector<Track> &tracks = entries[at].tracks;
    const Track *track = nullptr;
    // The first language of the list that has a track wins; an empty language in the list is
    // passed over.
    for (const QString &language : languages)
        for (const Track &candidate : tracks)
            if (!track && !language.isEmpty() && candidate.language.compare(language, Qt::CaseInsensitive) == 0)
                track = &candidate;
    if (!track)
        track = &tracks.first();
    // The cues that start before the second ends, latest first; one that is still showing in
    // it wins. Longer than a minute a cue is not looked back for.
    const double end = second + 1.0;
    // Starts at the last cue starting before second + 1. With starts [2, 8, 12], ends [9, 10.5,
    // 14] and second 10, it starts at cue 1, whose end 10.5 is past 10, so that cue's text is
    // returned.
    for (int i = int(std::lower_bound(track->starts.begin(), track->starts.end(), end) - track->starts.begin()) - 1;
         i >= 0 && track->starts[i] > second - 60; --i)
        if (track->ends[i] > second)
            return track->texts[i];
    return QString();
}

int CaptionIndex::Cues() const
{
    // Counts the cues of every track of every lesson.
    int count = 0;
    for (const Entry &entry : entries)
        for (const Track &track : entry.tracks)
            count += track.starts.size();
    return count;
}

const QVector<CaptionIndex::Track> &CaptionIndex::Tracks(const QByteArray &id) const
{
    // An unknown id gets a reference to this empty vector, which stays valid for the caller.
    static const QVector<Track> none;
    const int at = byId.value(id, -1);
    return at < 0 ? none : entries[at].tracks;
}
