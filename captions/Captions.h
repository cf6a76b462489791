#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// Bold or italic over a part of a cue's text (character positions in `Cue::text`).
struct CueStyle
{
    int from = 0;
    int length = 0;
    bool bold = false;
    bool italic = false;
};

// One caption: its moments in seconds of the lesson and its text as plain characters, lines
// apart by '\n'. Bold and italic are all that is kept of the file's markup; everything else
// in the text is text, never markup.
struct Cue
{
    double start = 0;
    double end = 0;
    QString text;
    QVector<CueStyle> styles;

    // The text for a rich-text label: escaped, with <b> and <i> around its styled parts and
    // <br> between its lines.
    QString Html() const;
};

// Where a lesson's captions can be read from: a file beside its media in the course folder,
// or a caption stream inside the media file.
struct CaptionTrack
{
    QString language; // as the file names it ("fa", "en"), or the stream's tag; empty: not said
    QString path;     // the caption file, or the media file for a stream inside it
    int stream = -1;  // the stream's index in the media file; -1 for a caption file

    bool Embedded() const { return stream >= 0; }
    bool operator==(const CaptionTrack &other) const
    {
        return language == other.language && path == other.path && stream == other.stream;
    }
};

// The captions of one lesson: the tracks it has and the cues of the track chosen, ordered by
// start. Several cues may overlap; the moment's cues are found by binary search over the
// spans in which the same cues show. No widgets; one thread at a time.
class Captions
{
public:
    // At most this many cues show at once; more overlapping ones wait for a free place.
    static constexpr int MaxShown = 4;

    // Takes the cues of a track: drops those without text or with an end not after their
    // start, orders them by start (equal starts keep the file's order).
    void Set(QVector<Cue> cues);
    void Clear();

    const QVector<Cue> &Cues() const { return cues; }
    bool IsEmpty() const { return cues.isEmpty(); }

    // The cue showing at `seconds` that started last, -1 for none.
    int At(double seconds) const;
    // Every cue showing at `seconds` (at most MaxShown), in order of start.
    QVector<int> Shown(double seconds) const;
    // The moments the shown cues change at, in order: a test's and a view's look-up table.
    QVector<double> Changes() const;

    QVector<CaptionTrack> tracks; // the lesson's, as found

private:
    // From `start` until the next span's start, `cues` show (none for an empty list).
    struct Span
    {
        double start;
        QVector<int> cues;
    };
    int SpanAt(double seconds) const;

    QVector<Cue> cues;
    QVector<Span> spans;
};

// The first strong direction of a line, as a page's dir="auto" takes it: right to left for
// a line whose first letter is Persian, Arabic or Hebrew, left to right otherwise (also for
// a line without letters). Characters inside isolates are not looked at.
Qt::LayoutDirection FirstStrong(const QString &line);
