/*
 * Reads and writes the notes table on the default connection. Insert first makes sure the table
 * exists through Schema::NotesTable. Update, Remove and the reads run against whatever is there,
 * and they fail or find nothing when the table is missing. Every read goes through Select, which
 * builds each Note from the columns that Columns lists, so the positions read in Row must match
 * that list.
 */
#include "store/NoteRows.h"

#include "store/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// Indexes 0 to 6 follow the order of Columns(): id, mid, at, text, name, created, changed.
Note Row(const QSqlQuery &q)
{
    Note note;
    note.id = q.value(0).toLongLong();
    note.mid = q.value(1).toByteArray();
    note.at = q.value(2).toInt();
    note.text = q.value(3).toString();
    note.name = q.value(4).toString();
    note.created = q.value(5).toLongLong();
    note.changed = q.value(6).toLongLong();
    return note;
}

QList<Note> Select(const QString &where, const QList<QVariant> &values)
{
    QList<Note> out;
    QSqlQuery q;
    q.setForwardOnly(true);
    // Read only: a library where no note was ever written has no table, and no notes.
    q.prepare(QStringLiteral("SELECT %1 FROM notes WHERE %2 ORDER BY mid, at, id").arg(Store::NoteRows::Columns(), where));
    for (const QVariant &value : values)
        q.addBindValue(value);
    if (!q.exec())
        return out;
    while (q.next())
        out.append(Row(q));
    return out;
}
}

namespace Store::NoteRows {
QString Columns()
{
    return QStringLiteral("id, mid, at, text, name, created, changed");
}

void Reason(const QSqlError &failure, QString *error)
{
    if (error)
        *error = failure.databaseText().isEmpty() ? failure.text() : failure.databaseText();
}

qint64 Insert(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int at, const QString &text,
              const QString &name, qint64 now, QString *error)
{
    if (!Schema::NotesTable(error))
        return -1;
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO notes (lid, cid, mid, at, text, name, created, changed) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    q.addBindValue(mid);
    q.addBindValue(at);
    q.addBindValue(text);
    q.addBindValue(name);
    q.addBindValue(now);
    // created and changed both start at now, so a note that has never been edited has the two
    // equal.
    q.addBindValue(now);
    if (!q.exec()) {
        Reason(q.lastError(), error);
        return -1;
    }
    return q.lastInsertId().toLongLong();
}

bool Update(qint64 id, const QString &text, qint64 changed, QString *error)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("UPDATE notes SET text = ?, changed = ? WHERE id = ?"));
    q.addBindValue(text);
    q.addBindValue(changed);
    q.addBindValue(id);
    if (!q.exec()) {
        Reason(q.lastError(), error);
        return false;
    }
    // An id that matches no row still executes without error but affects zero rows, so it gives
    // false and leaves error untouched.
    return q.numRowsAffected() == 1;
}

bool Remove(qint64 id)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("DELETE FROM notes WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() && q.numRowsAffected() == 1;
}

void RemoveCourse(const QByteArray &lid, const QByteArray &cid)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("DELETE FROM notes WHERE lid = ? AND cid = ?"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    q.exec(); // no table: no notes to delete
}

QList<Note> ById(qint64 id)
{
    return Select(QStringLiteral("id = ?"), {id});
}

QList<Note> OfCourse(const QByteArray &lid, const QByteArray &cid)
{
    return Select(QStringLiteral("lid = ? AND cid = ?"), {lid, cid});
}

QList<Note> OfItem(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid)
{
    return Select(QStringLiteral("lid = ? AND cid = ? AND mid = ?"), {lid, cid, mid});
}
}
