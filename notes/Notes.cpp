#include "notes/Notes.h"

#include <QDateTime>
#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
const QString Columns = QStringLiteral("id, mid, at, text, name, created, changed");

// The database's own words for why a statement failed.
void Reason(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
}

// Made when first needed; one already in sight (a session table of another version's library)
// is used as it is.
bool Table(QString *error)
{
    if (QSqlQuery().exec(QStringLiteral("SELECT id, lid, cid, %1 FROM notes LIMIT 0").arg(Columns)))
        return true;
    QSqlQuery create;
    if (create.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY AUTOINCREMENT, lid BLOB, cid BLOB, mid BLOB, "
            "at INTEGER, text TEXT, name TEXT, created INTEGER, changed INTEGER)")))
        return true;
    Reason(create, error);
    return false;
}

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
    q.prepare(QStringLiteral("SELECT %1 FROM notes WHERE %2 ORDER BY mid, at, id").arg(Columns, where));
    for (const QVariant &value : values)
        q.addBindValue(value);
    if (!q.exec())
        return out;
    while (q.next())
        out.append(Row(q));
    return out;
}
}

QString Notes::Fit(const QString &text)
{
    if (text.size() <= MaxText)
        return text;
    int end = MaxText;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString Notes::Clock(int seconds)
{
    seconds = qMax(0, seconds);
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qint64 Notes::Add(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int at, const QString &text,
                  const QString &name, QString *error)
{
    if (!Table(error))
        return -1;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO notes (lid, cid, mid, at, text, name, created, changed) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    q.addBindValue(mid);
    q.addBindValue(qMax(0, at));
    q.addBindValue(Fit(text));
    q.addBindValue(name);
    q.addBindValue(now);
    q.addBindValue(now);
    if (!q.exec()) {
        Reason(q, error);
        return -1;
    }
    return q.lastInsertId().toLongLong();
}

bool Notes::Edit(qint64 id, const QString &text, QString *error)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("UPDATE notes SET text = ?, changed = ? WHERE id = ?"));
    q.addBindValue(Fit(text));
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    q.addBindValue(id);
    if (!q.exec()) {
        Reason(q, error);
        return false;
    }
    return q.numRowsAffected() == 1;
}

bool Notes::Remove(qint64 id)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("DELETE FROM notes WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() && q.numRowsAffected() == 1;
}

bool Notes::Get(qint64 id, Note *note)
{
    const QList<Note> found = Select(QStringLiteral("id = ?"), {id});
    if (found.isEmpty())
        return false;
    *note = found.first();
    return true;
}

QList<Note> Notes::Course(const QByteArray &lid, const QByteArray &cid)
{
    return Select(QStringLiteral("lid = ? AND cid = ?"), {lid, cid});
}

QList<Note> Notes::Item(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid)
{
    return Select(QStringLiteral("lid = ? AND cid = ? AND mid = ?"), {lid, cid, mid});
}

QHash<QByteArray, QString> Notes::Texts(const QByteArray &lid, const QByteArray &cid)
{
    QHash<QByteArray, QString> out;
    for (const Note &note : Course(lid, cid)) {
        QString &joined = out[note.mid];
        // A line break between notes keeps a query from matching across two of them.
        joined += note.text.toLower() + QLatin1Char('\n');
    }
    return out;
}

QList<NoteGroup> Notes::Grouped(const QList<Note> &notes, const QList<QPair<QByteArray, QString>> &items)
{
    QHash<QByteArray, QList<Note>> byItem;
    QList<QByteArray> seen; // first appearance, for a steady order of the removed ones
    for (const Note &note : notes) {
        if (!byItem.contains(note.mid))
            seen.append(note.mid);
        byItem[note.mid].append(note);
    }
    for (auto &list : byItem)
        std::stable_sort(list.begin(), list.end(), [](const Note &a, const Note &b) { return a.at < b.at; });
    QList<NoteGroup> out;
    for (const auto &item : items) {
        const auto found = byItem.find(item.first);
        if (found == byItem.end())
            continue;
        out.append({item.first, item.second, false, found.value()});
        byItem.erase(found);
    }
    for (const QByteArray &mid : std::as_const(seen)) {
        const auto found = byItem.find(mid);
        if (found == byItem.end())
            continue;
        const QList<Note> &list = found.value();
        // The latest name it was written with.
        QString name;
        qint64 latest = -1;
        for (const Note &note : list)
            if (note.changed >= latest && !note.name.isEmpty()) {
                latest = note.changed;
                name = note.name;
            }
        out.append({mid, name, true, list});
    }
    return out;
}

void Notes::DeleteCourse(const QByteArray &lid, const QByteArray &cid)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("DELETE FROM notes WHERE lid = ? AND cid = ?"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    q.exec(); // no table: no notes to delete
}

void Notes::SessionTable()
{
    if (QSqlQuery().exec(QStringLiteral("SELECT id, lid, cid, %1 FROM notes LIMIT 0").arg(Columns)))
        return;
    QSqlQuery().exec(QStringLiteral(
        "CREATE TEMP TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, lid BLOB, cid BLOB, mid BLOB, "
        "at INTEGER, text TEXT, name TEXT, created INTEGER, changed INTEGER)"));
}
