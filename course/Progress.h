#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>

// What the learner has covered of each item, kept in `metas` beside the remembered position
// (key 0). Media coverage is a bitmap of 5-second units: bit i (byte i / 8, bit i % 8) is set
// once [5i, 5i + 5) was watched. A text page that was opened has num 1 under the same key.
// A course's share of done items is kept in its own table for the course list.
//
// All of it runs on the interface thread, over the default database connection.
class Progress
{
public:
    enum Key { Coverage = 1, Pending = 2 };
    static constexpr int Unit = 5;          // seconds, the viewing record's unit
    static constexpr int DonePercent = 90;  // a media item counts as watched from here

    // Units of an item `seconds` long: the last, partial unit is a unit of its own.
    static int Units(int seconds);
    // `buf` as a bitmap of exactly `units` bits: a longer one is cut, a shorter one padded,
    // bits past the end cleared. Stored rows are never trusted for a length.
    static QByteArray Fit(const QByteArray &buf, int units);
    // Sets units [start, end) within the bitmap's `units`; true when a bit was new.
    static bool Mark(QByteArray &map, int units, int start, int end);
    static int Count(const QByteArray &map, int units);
    // Covered share of the item, 0-100, rounded down so that 100 means everything.
    static int Percent(const QByteArray &map, int units);
    // Covered seconds, no more than the item's length.
    static int Seconds(const QByteArray &map, int seconds);

    // The stored bitmap of an item, fitted to its length.
    static QByteArray Load(const QByteArray &id, int seconds);
    // Adds watched spans (start and end in units, as the viewing record holds them) to an
    // item's coverage; it only grows. True when the stored row changed: new units, or a
    // damaged row put back in shape.
    static bool Add(const QByteArray &id, int seconds, const QList<QPair<int, int>> &spans);
    // A text page was opened.
    static void Read(const QByteArray &id);
    // Every stored coverage row of the given items, in a few queries whatever their number:
    // media bitmaps as stored (fit them before use), text pages as a non-empty marker.
    static QHash<QByteArray, QByteArray> LoadMany(const QList<QByteArray> &ids);
    // Forgets coverage, remembered positions and pending spans of the given items.
    static void Reset(const QList<QByteArray> &ids);

    // Forgets the coverage and positions of the course's lessons and pages; its exams keep
    // their passes and retake waits, and its figure in the course list counts the passes.
    static void ResetCourse(const QByteArray &lid, const QByteArray &cid);

    // The course list's figure: done items of all items of the course.
    static void Summary(const QByteArray &lid, const QByteArray &cid, int done, int total);
    // Every course's percentage, keyed by CourseKey.
    static QHash<QByteArray, int> Summaries();
    static QByteArray CourseKey(const QByteArray &lid, const QByteArray &cid);
};
