#pragma once
#include "store/NoteRows.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// The notes of one item, for the pane and the export. An item the course no longer lists
// (a refresh removed it) keeps its notes, under the name they were written with.
struct NoteGroup
{
    QByteArray mid;
    QString name;
    bool removed = false;
    QList<Note> notes;
};

// The learner's notes, in a table of their own keyed by course and item. They are not part of
// the course's rows, so a course refresh leaves them alone; deleting the course deletes them.
//
// Runs on the interface thread over the default database connection. A failed write returns
// false or -1, with the database's reason in `error` where one is asked for, and changes
// nothing else: playback never depends on it.
class Notes
{
public:
    static constexpr int MaxText = 2000; // characters, as the editor counts them

    // The text cut to MaxText characters without splitting a surrogate pair.
    static QString Fit(const QString &text);
    // m:ss below an hour, h:mm:ss from there.
    static QString Clock(int seconds);

    // The new note's id, or -1 when it could not be stored.
    static qint64 Add(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int at,
                      const QString &text, const QString &name, QString *error = nullptr);
    static bool Edit(qint64 id, const QString &text, QString *error = nullptr);
    static bool Remove(qint64 id);
    static bool Get(qint64 id, Note *note);

    // Every note of a course, by item and then by time.
    static QList<Note> Course(const QByteArray &lid, const QByteArray &cid);
    // One item's notes, by time.
    static QList<Note> Item(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid);
    // The course's note texts per item, lower case and joined, for the contents search.
    static QHash<QByteArray, QString> Texts(const QByteArray &lid, const QByteArray &cid);
    // Groups a course's notes by item in the order of `items` (id and name, as the contents
    // list them); groups of items missing from it come last, marked removed.
    static QList<NoteGroup> Grouped(const QList<Note> &notes, const QList<QPair<QByteArray, QString>> &items);
    static void DeleteCourse(const QByteArray &lid, const QByteArray &cid);
};
