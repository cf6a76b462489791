/*
 * Keeps library courses in the courses table and their extra data in course_extras, both keyed by
 * lid and cid, through the default connection. Add writes both rows in one transaction. The reads
 * join course_extras with a LEFT JOIN, so a course with no extras row still reads, with its extra
 * fields empty. The Keep writers each upsert only their own columns of course_extras. The update
 * and delete writers report nothing, so a failed write or a missing course goes unnoticed by the
 * caller.
 */
#include "store/Courses.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace Store::Courses {
bool Exists(const QByteArray &lid, const QByteArray &cid)
{
    QSqlQuery exists;
    exists.prepare(QStringLiteral("SELECT 1 FROM courses WHERE lid = ? AND cid = ?"));
    exists.addBindValue(lid);
    exists.addBindValue(cid);
    // A query that fails reads the same as a course that is absent.
    return exists.exec() && exists.next();
}

bool Add(const Added &added)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery course;
    // REPLACE removes an existing row first, so a course added again loses its old sync stamp (set
    // back to 0) and takes the new last.
    course.prepare(QStringLiteral("REPLACE INTO courses (lid, cid, data, info, path, sync, last) VALUES (?, ?, ?, ?, ?, 0, ?)"));
    course.addBindValue(added.lid);
    course.addBindValue(added.cid);
    course.addBindValue(added.data);
    course.addBindValue(added.info);
    course.addBindValue(added.path);
    course.addBindValue(added.last);
    QSqlQuery extras;
    // A stamp kept earlier is cleared to NULL here; KeepStamp fills it in later.
    extras.prepare(QStringLiteral("REPLACE INTO course_extras (lid, cid, token, stamp, ckey, learner, dltoken) "
                                  "VALUES (?, ?, ?, NULL, ?, ?, ?)"));
    extras.addBindValue(added.lid);
    extras.addBindValue(added.cid);
    extras.addBindValue(added.token);
    extras.addBindValue(added.ckey);
    extras.addBindValue(added.learner);
    extras.addBindValue(added.dltoken);
    // The extras row is only written once the course row succeeds, and a failed commit rolls back
    // too, so a failure never leaves just one of the two rows.
    if (!course.exec() || !extras.exec() || !db.commit()) {
        db.rollback();
        return false;
    }
    return true;
}

bool Open(const QByteArray &lid, const QByteArray &cid, std::optional<Opened> *course, QSqlError *error)
{
    // Clearing first lets the caller tell the cases apart: false means the read failed, true with
    // an empty course means no such course.
    course->reset();
    QSqlQuery row;
    row.prepare(QStringLiteral(
        "SELECT c.data, c.info, c.path, c.sync, e.token, e.stamp, e.ckey, e.learner FROM courses c "
        "LEFT JOIN course_extras e ON e.lid = c.lid AND e.cid = c.cid WHERE c.lid = ? AND c.cid = ?"));
    row.addBindValue(lid);
    row.addBindValue(cid);
    if (!row.exec()) {
        *error = row.lastError();
        return false;
    }
    // With no extras row the joined columns are NULL, which gives an empty token, stamp, ckey and
    // learner; a NULL sync gives 0.
    if (row.next())
        *course = Opened{row.value(0).toByteArray(), row.value(1).toString(),  row.value(2).toString(),
                         row.value(3).toLongLong(),  row.value(4).toByteArray(), row.value(5).toByteArray(),
                         row.value(6).toString(),    row.value(7).toByteArray()};
    return true;
}

QList<QSqlRecord> List(QSqlError *error)
{
    QList<QSqlRecord> rows;
    // Never opened courses (no "last") sort after the others.
    QSqlQuery query;
    // The rows are read once, front to back, so a forward-only query is enough.
    query.setForwardOnly(true);
    query.exec(QStringLiteral(
        "SELECT c.lid, c.cid, c.path, c.info, e.dltoken FROM courses c "
        "LEFT JOIN course_extras e ON e.lid = c.lid AND e.cid = c.cid ORDER BY c.last DESC"));
    *error = query.lastError();
    if (error->isValid())
        return rows;
    while (query.next())
        rows.append(query.record());
    return rows;
}

bool Items(const QByteArray &lid, const QByteArray &cid, QByteArray *data, QByteArray *learner)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT c.data, e.learner FROM courses c LEFT JOIN course_extras e "
                             "ON e.lid = c.lid AND e.cid = c.cid WHERE c.lid = ? AND c.cid = ?"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    // A failed read and a missing course both give false, and the out values are left untouched.
    if (!q.exec() || !q.next())
        return false;
    *data = q.value(0).toByteArray();
    *learner = q.value(1).toByteArray();
    return true;
}

bool Document(const QByteArray &lid, const QByteArray &cid, QByteArray *data, QString *info)
{
    QSqlQuery row;
    row.prepare(QStringLiteral("SELECT data, info FROM courses WHERE lid = ? AND cid = ?"));
    row.addBindValue(lid);
    row.addBindValue(cid);
    if (!row.exec() || !row.next())
        return false;
    *data = row.value(0).toByteArray();
    *info = row.value(1).toString();
    return true;
}

bool Folder(const QByteArray &lid, const QByteArray &cid, QString *path, QString *ckey)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT c.path, e.ckey FROM courses c LEFT JOIN course_extras e "
                                 "ON e.lid = c.lid AND e.cid = c.cid WHERE c.lid = ? AND c.cid = ?"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    if (!query.exec() || !query.next())
        return false;
    *path = query.value(0).toString();
    *ckey = query.value(1).toString();
    return true;
}

void Refresh(const QByteArray &lid, const QByteArray &cid, const QString &info, const QByteArray &data, qint64 sync)
{
    QSqlQuery update;
    // Only info, data and sync change; path and last stay. With no matching row nothing is
    // written, and nothing is reported.
    update.prepare(QStringLiteral("UPDATE courses SET info=?, data=?, sync=? WHERE lid = ? AND cid = ?"));
    update.addBindValue(info);
    update.addBindValue(data);
    update.addBindValue(sync);
    update.addBindValue(lid);
    update.addBindValue(cid);
    update.exec();
}

void KeepStamp(const QByteArray &lid, const QByteArray &cid, const QByteArray &stamp, const QByteArray &learner)
{
    QSqlQuery extras;
    // ON CONFLICT needs (lid, cid) to be unique in course_extras. A new row gets a NULL token,
    // ckey and dltoken; on an existing row those three are kept.
    extras.prepare(QStringLiteral("INSERT INTO course_extras (lid, cid, stamp, learner) VALUES (?, ?, ?, ?) "
                                  "ON CONFLICT (lid, cid) DO UPDATE SET stamp = excluded.stamp, "
                                  "learner = excluded.learner"));
    extras.addBindValue(lid);
    extras.addBindValue(cid);
    extras.addBindValue(stamp);
    extras.addBindValue(learner);
    extras.exec();
}

void KeepLearner(const QByteArray &lid, const QByteArray &cid, const QByteArray &learner)
{
    QSqlQuery store;
    // Only learner is set; on a new row every other extra column is NULL.
    store.prepare(QStringLiteral("INSERT INTO course_extras (lid, cid, learner) VALUES (?, ?, ?) "
                                 "ON CONFLICT (lid, cid) DO UPDATE SET learner = excluded.learner"));
    store.addBindValue(lid);
    store.addBindValue(cid);
    store.addBindValue(learner);
    store.exec();
}

void Opening(const QByteArray &lid, const QByteArray &cid, qint64 when)
{
    QSqlQuery last;
    // List sorts by this value, so a larger when than any other course's puts this course first.
    last.prepare(QStringLiteral("UPDATE courses SET last = ? WHERE lid = ? AND cid = ?"));
    last.addBindValue(when);
    last.addBindValue(lid);
    last.addBindValue(cid);
    last.exec();
}

void Move(const QByteArray &lid, const QByteArray &cid, const QString &path)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("UPDATE courses SET path = ? WHERE lid = ? AND cid = ?"));
    query.addBindValue(path);
    query.addBindValue(lid);
    query.addBindValue(cid);
    query.exec();
}

void Delete(const QByteArray &lid, const QByteArray &cid)
{
    // Extras are deleted even when there was no course row, so an extras row made by KeepStamp or
    // KeepLearner alone is removed as well.
    for (const char *statement : {"DELETE FROM courses WHERE lid=? AND cid=?",
                                  "DELETE FROM course_extras WHERE lid=? AND cid=?"}) {
        QSqlQuery query;
        query.prepare(QString::fromLatin1(statement));
        query.addBindValue(lid);
        query.addBindValue(cid);
        query.exec();
    }
}
}
