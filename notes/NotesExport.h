#pragma once
#include "notes/Notes.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>

// A course's notes as one HTML page: the course name, then each item with its notes and their
// times, and where `spoken` has one for a note (by its id), the caption line spoken at its
// moment. Every text is escaped, so markup a learner typed, or a caption file holds, reads as
// written.
class NotesExport
{
    Q_DECLARE_TR_FUNCTIONS(NotesExport)
public:
    static QString Html(const QString &course, const QList<NoteGroup> &groups,
                        const QHash<qint64, QString> &spoken = {});
    // Writes the page to `path` whole or not at all; false with the reason in `error`.
    static bool Save(const QString &path, const QString &html, QString *error);
};
