#include "course/Progress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {
// Made when needed: a library from before this table has none. One already in sight (a
// library of another version gets one for the session only) is used as it is.
void SummaryTable()
{
    if (QSqlQuery().exec(QStringLiteral("SELECT lid, cid, done, total FROM progress LIMIT 0")))
        return;
    QSqlQuery().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS progress (lid BLOB, cid BLOB, done INTEGER, total INTEGER, PRIMARY KEY (lid, cid))"));
}
}

int Progress::Units(int seconds)
{
    return seconds <= 0 ? 0 : (seconds + Unit - 1) / Unit;
}

QByteArray Progress::Fit(const QByteArray &buf, int units)
{
    if (units <= 0)
        return {};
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
    return units > 0 ? Count(map, units) * 100 / units : 0;
}

int Progress::Seconds(const QByteArray &map, int seconds)
{
    const int units = Units(seconds);
    int covered = Count(map, units) * Unit;
    // The last unit is shorter than the others.
    const QByteArray fitted = Fit(map, units);
    if (units > 0 && (uchar(fitted[(units - 1) / 8]) & (1u << ((units - 1) % 8))))
        covered -= units * Unit - seconds;
    return covered;
}

QByteArray Progress::Load(const QByteArray &id, int seconds)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT buf FROM metas WHERE id = ? AND key = ?"));
    q.addBindValue(id);
    q.addBindValue(int(Coverage));
    const QByteArray stored = q.exec() && q.next() ? q.value(0).toByteArray() : QByteArray();
    return Fit(stored, Units(seconds));
}

bool Progress::Add(const QByteArray &id, int seconds, const QList<QPair<int, int>> &spans)
{
    const int units = Units(seconds);
    QSqlQuery stored;
    stored.prepare(QStringLiteral("SELECT buf FROM metas WHERE id = ? AND key = ?"));
    stored.addBindValue(id);
    stored.addBindValue(int(Coverage));
    const QByteArray raw = stored.exec() && stored.next() ? stored.value(0).toByteArray() : QByteArray();
    QByteArray map = Fit(raw, units);
    bool grew = false;
    for (const auto &span : spans)
        grew = Mark(map, units, span.first, span.second) || grew;
    // A damaged row is written back in shape even when nothing was added.
    if (!grew && (raw == map || raw.isEmpty()))
        return false;
    QSqlQuery q;
    q.prepare(QStringLiteral("REPLACE INTO metas (id, key, num, buf) VALUES (?, ?, ?, ?)"));
    q.addBindValue(id);
    q.addBindValue(int(Coverage));
    q.addBindValue(Count(map, units));
    q.addBindValue(map);
    return q.exec();
}

void Progress::Read(const QByteArray &id)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, ?, 1)"));
    q.addBindValue(id);
    q.addBindValue(int(Coverage));
    q.exec();
}

QHash<QByteArray, QByteArray> Progress::LoadMany(const QList<QByteArray> &ids)
{
    QHash<QByteArray, QByteArray> rows;
    // Well below SQLite's limit on bound parameters in older builds.
    constexpr int Batch = 500;
    for (int from = 0; from < ids.size(); from += Batch) {
        const int n = qMin(Batch, int(ids.size()) - from);
        QString marks = QStringLiteral("?");
        for (int i = 1; i < n; ++i)
            marks += QStringLiteral(",?");
        QSqlQuery q;
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT id, num, buf FROM metas WHERE key = %1 AND id IN (%2)").arg(int(Coverage)).arg(marks));
        for (int i = 0; i < n; ++i)
            q.addBindValue(ids[from + i]);
        if (!q.exec())
            continue;
        while (q.next()) {
            QByteArray buf = q.value(2).toByteArray();
            // A page's marker has no bitmap; any non-empty value says "opened".
            if (buf.isEmpty() && q.value(1).toInt() > 0)
                buf = QByteArray(1, '\1');
            rows.insert(q.value(0).toByteArray(), buf);
        }
    }
    return rows;
}

void Progress::Reset(const QList<QByteArray> &ids)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("DELETE FROM metas WHERE id = ? AND key IN (0, ?, ?)"));
    for (const QByteArray &id : ids) {
        q.addBindValue(id);
        q.addBindValue(int(Coverage));
        q.addBindValue(int(Pending));
        q.exec();
    }
}

void Progress::Summary(const QByteArray &lid, const QByteArray &cid, int done, int total)
{
    SummaryTable();
    QSqlQuery q;
    q.prepare(QStringLiteral("REPLACE INTO progress (lid, cid, done, total) VALUES (?, ?, ?, ?)"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    q.addBindValue(done);
    q.addBindValue(total);
    q.exec();
}

QHash<QByteArray, int> Progress::Summaries()
{
    // Read only: a library where no progress was ever written has no table, and no figures.
    QHash<QByteArray, int> out;
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT lid, cid, done, total FROM progress")))
        return out;
    while (q.next()) {
        const int total = q.value(3).toInt();
        if (total > 0)
            out.insert(CourseKey(q.value(0).toByteArray(), q.value(1).toByteArray()),
                       qBound(0, q.value(2).toInt(), total) * 100 / total);
    }
    return out;
}

QByteArray Progress::CourseKey(const QByteArray &lid, const QByteArray &cid)
{
    return lid.toHex() + '/' + cid.toHex();
}

void Progress::ResetCourse(const QByteArray &lid, const QByteArray &cid)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT c.data, e.learner FROM courses c LEFT JOIN course_extras e "
                             "ON e.lid = c.lid AND e.cid = c.cid WHERE c.lid = ? AND c.cid = ?"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    if (!q.exec() || !q.next())
        return;
    const QJsonArray items = QJsonDocument::fromJson(q.value(0).toByteArray()).array();
    QSet<QString> passed;
    for (const QJsonValue &exam :
         QJsonDocument::fromJson(q.value(1).toByteArray()).object().value(QLatin1String("exams")).toArray())
        passed.insert(exam.toString());
    // The items the contents pane lists, counted as it counts them.
    QList<QByteArray> ids;
    int total = 0, done = 0;
    for (const QJsonValue &element : items) {
        const QJsonObject item = element.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        const QString hex = item.value(QLatin1String("_id")).toString();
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
    Summary(lid, cid, done, total);
}
