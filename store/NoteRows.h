#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

class QSqlError;

// A learner's note at a moment of a media item; one without text is a bookmark.
struct Note
{
    qint64 id = 0;
    QByteArray mid; // the item's 12-byte identifier
    int at = 0;     // seconds into the item
    QString text;
    QString name;   // the item's title when the note was last written, for items a refresh removed
    qint64 created = 0, changed = 0; // seconds since the epoch
};

// The "notes" table. Reads find nothing in a library where no note was ever written (it has
// no table); the first insert makes the table. A failed write returns false or -1, with the
// database's reason in `error` where one is asked for.
namespace Store::NoteRows {
// The columns a note is read with; the table is usable only where they are all there.
QString Columns();
// The database's own words for why a statement failed.
void Reason(const QSqlError &failure, QString *error);

// The new row's id, or -1.
qint64 Insert(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int at, const QString &text,
              const QString &name, qint64 now, QString *error);
// True when exactly that row took the new text.
bool Update(qint64 id, const QString &text, qint64 changed, QString *error);
// True when exactly that row went.
bool Remove(qint64 id);
void RemoveCourse(const QByteArray &lid, const QByteArray &cid);

// By item, then by time, then in the order they were written.
QList<Note> ById(qint64 id);
QList<Note> OfCourse(const QByteArray &lid, const QByteArray &cid);
QList<Note> OfItem(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid);
}
