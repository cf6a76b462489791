/*
 * Keeps and measures the learner's coverage of each item. Fit reshapes any stored buffer to
 * exactly the item's bit count before Mark, Count or Seconds reads it. Add reads the stored row,
 * marks the new spans and writes the map back only when it changed. LoadMany reads a whole course
 * at once, and Reset and ResetCourse forget rows. Summaries turns the stored done and total
 * figures into percentages.
 */
#include "course/Progress.h"

#include "store/Courses.h"
#include "store/Metas.h"
#include "store/Summaries.h"


#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

int Progress::Units(int seconds)
{
    // Rounds up: 12 and 15 seconds both give 3 units, 16 gives 4, and zero or negative lengths
    // give 0.
    return seconds <= 0 ? 0 : (seconds + Unit - 1) / Unit;
}

QByteArray Progress::Fit(const QByteArray &buf, int units)
{
    if (units <= 0)
        return {};
    // Example: 10 units need 2 bytes; a 1-byte buffer gets a zero byte added, and since 10 % 8 is
    // 2, the last byte keeps only its two low bits.
    QByteArray map = buf.left((units + 7) / 8);
    map.append(QByteArray((units + 7) / 8 - map.size(), '\0'));
    if (units % 8)
        map[map.size() - 1] = char(uchar(map.back()) & uchar((1u << (units % 8)) - 1));
    return map;
}

bool Progress::Mark(QByteArray &map, int units, int start, int end)
{
    map = Fit(map, units);
    bool grew = false;
    // Start and end are clamped to the map, so a span reaching past either end only sets the units
    // inside it, and an empty or reversed span sets nothing.
    for (int i = qMax(0, start); i < qMin(end, units); ++i) {
        const uchar bit = uchar(1u << (i % 8));
        if (!(uchar(map[i / 8]) & bit)) {
            map[i / 8] = char(uchar(map[i / 8]) | bit);
            grew = true;
        }
    }
    return grew;
}

int Progress::Count(const QByteArray &map, int units)
{
    int count = 0;
    for (const char byte : Fit(map, units))
        count += __builtin_popcount(uchar(byte));
    return count;
}

int Progress::Percent(const QByteArray &map, int units)
{
    // Integer division rounds down: 7 of 10 units gives 70, and 99.9 percent shows as 99.
    return units > 0 ? Count(map, units) * 100 / units : 0;
}

int Progress::Seconds(const QByteArray &map, int seconds)
{
    const int units = Units(seconds);
    int covered = Count(map, units) * Unit;
    // The last unit is shorter than the others.
    const QByteArray fitted = Fit(map, units);
    // Example: 12 seconds make 3 units, 15 seconds in all; with the last unit covered, 3 seconds
    // are taken off, so the total never passes 12.
    if (units > 0 && (uchar(fitted[(units - 1) / 8]) & (1u << ((units - 1) % 8))))
        covered -= units * Unit - seconds;
    return covered;
}

QByteArray Progress::Load(const QByteArray &id, int seconds)
{
    return Fit(Store::Metas::Buf(id, Coverage), Units(seconds));
}

bool Progress::Add(const QByteArray &id, int seconds, const QList<QPair<int, int>> &spans)
{
    const int units = Units(seconds);
    const QByteArray raw = Store::Metas::Buf(id, Coverage);
    QByteArray map = Fit(raw, units);
    bool grew = false;
    for (const auto &span : spans)
        grew = Mark(map, units, span.first, span.second) || grew;
    // A damaged row is written back in shape even when nothing was added.
    if (!grew && (raw == map || raw.isEmpty()))
        return false;
    // The row's number holds the count of covered units beside the bitmap.
    return Store::Metas::Put(id, Coverage, Count(map, units), map);
}

void Progress::Read(const QByteArray &id)
{
    Store::Metas::PutMarker(id, Coverage);
}

QHash<QByteArray, QByteArray> Progress::LoadMany(const QList<QByteArray> &ids)
{
    QHash<QByteArray, QByteArray> rows;
    for (const Store::Metas::Row &row : Store::Metas::Many(Coverage, ids)) {
        QByteArray buf = row.buf;
        // A page's marker has no bitmap; any non-empty value says "opened".
        if (buf.isEmpty() && row.num > 0)
            buf = QByteArray(1, '\1');
        rows.insert(row.id, buf);
    }
    return rows;
}

void Progress::Reset(const QList<QByteArray> &ids)
{
    // Both the coverage key and the pending key are passed to Forget.
    Store::Metas::Forget(ids, Coverage, Pending);
}

void Progress::Summary(const QByteArray &lid, const QByteArray &cid, int done, int total)
{
    Store::Summaries::Put(lid, cid, done, total);
}

QHash<QByteArray, int> Progress::Summaries()
{
    // Read only: a library where no progress was ever written has no table, and no figures.
    QHash<QByteArray, int> out;
    for (const Store::Summaries::Row &row : Store::Summaries::All())
        if (row.total > 0)
            out.insert(CourseKey(row.lid, row.cid), qBound(0, row.done, row.total) * 100 / row.total);
    return out;
}

QByteArray Progress::CourseKey(const QByteArray &lid, const QByteArray &cid)
{
    // Hex digits never contain '/', so every pair of ids yields its own key.
    return lid.toHex() + '/' + cid.toHex();
}

void Progress::ResetCourse(const QByteArray &lid, const QByteArray &cid)
{
    QByteArray data, learner;
    // When the course's items cannot be read, nothing is reset or summarized.
    if (!Store::Courses::Items(lid, cid, &data, &learner))
        return;
    const QJsonArray items = QJsonDocument::fromJson(data).array();
    QSet<QString> passed;
    for (const QJsonValue &exam :
         QJsonDocument::fromJson(learner).object().value(QLatin1String("exams")).toArray())
        passed.insert(exam.toString());
    // The items the contents pane lists, counted as it counts them.
    QList<QByteArray> ids;
    int total = 0, done = 0;
    for (const QJsonValue &element : items) {
        const QJsonObject item = element.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        const QString hex = item.value(QLatin1String("_id")).toString();
        // Segments, items with stat 0, media without cdn entries and other types are skipped,
        // matching the items the contents pane counts.
        if (type == QLatin1String("seg") || item.value(QLatin1String("stat")).toInt() == 0)
            continue;
        const bool media = type == QLatin1String("vid") || type == QLatin1String("aud");
        if (media && item.value(QLatin1String("cdn")).toArray().isEmpty())
            continue;
        if (!media && type != QLatin1String("txt") && type != QLatin1String("dls") && type != QLatin1String("exm"))
            continue;
        ++total;
        // An exam's own row is its retake wait, which a reset must not lift.
        if (type == QLatin1String("exm"))
            done += passed.contains(hex) ? 1 : 0;
        else
            ids.append(QByteArray::fromHex(hex.toLatin1()));
    }
    Reset(ids);
    // After the reset the course figure counts only the passed exams as done.
    Summary(lid, cid, done, total);
}
