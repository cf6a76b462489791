/*
 * Wraps Store::NoteRows with the rules the interface needs: texts are cut to MaxText before every
 * insert or update, times are clamped to zero or more, and each write is stamped with the current
 * seconds since the epoch. Reads return rows as stored. Texts() and Grouped() reshape a course's
 * notes for the contents search and for the pane and export, and Clock() formats a note's time.
 */
#include "notes/Notes.h"

#include "store/NoteRows.h"

#include <QDateTime>
#include <algorithm>

QString Notes::Fit(const QString &text)
{
    if (text.size() <= MaxText)
        return text;
    int end = MaxText;
    // Index end-1 is the last kept character; a high surrogate there would lose its low half, so
    // the pair is dropped whole and the result has 1999 characters.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString Notes::Clock(int seconds)
{
    // Negative seconds read as 0; 75 gives "1:15", 3725 gives "1:02:05".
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
    return Store::NoteRows::Insert(lid, cid, mid, qMax(0, at), Fit(text), name, QDateTime::currentSecsSinceEpoch(),
                                   error);
}

bool Notes::Edit(qint64 id, const QString &text, QString *error)
{
    return Store::NoteRows::Update(id, Fit(text), QDateTime::currentSecsSinceEpoch(), error);
}

bool Notes::Remove(qint64 id)
{
    return Store::NoteRows::Remove(id);
}

bool Notes::Get(qint64 id, Note *note)
{
    // Only the first row is used if more come back; no row returns false and leaves *note
    // untouched.
    const QList<Note> found = Store::NoteRows::ById(id);
    if (found.isEmpty())
        return false;
    *note = found.first();
    return true;
}

QList<Note> Notes::Course(const QByteArray &lid, const QByteArray &cid)
{
    return Store::NoteRows::OfCourse(lid, cid);
}

QList<Note> Notes::Item(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid)
{
    return Store::NoteRows::OfItem(lid, cid, mid);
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
    // Stable, so notes at the same moment keep the order they came in.
    for (auto &list : byItem)
        std::stable_sort(list.begin(), list.end(), [](const Note &a, const Note &b) { return a.at < b.at; });
    QList<NoteGroup> out;
    for (const auto &item : items) {
        const auto found = byItem.find(item.first);
        if (found == byItem.end())
            continue;
        out.append({item.first, item.second, false, found.value()});
        // Erased so the loop over `seen` finds only items missing from `items`, and an id listed
        // twice in `items` yields just one group.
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
    Store::NoteRows::RemoveCourse(lid, cid);
}
