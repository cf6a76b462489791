#pragma once
#include "notes/Notes.h"

#include <QCoreApplication>
#include <QString>

// A course's notes as one HTML page: the course name, then each item with its notes and their
// times. Every text is escaped, so markup a learner typed reads as typed.
class NotesExport
{
    Q_DECLARE_TR_FUNCTIONS(NotesExport)
public:
    static QString Html(const QString &course, const QList<NoteGroup> &groups);
    // Writes the page to `path` whole or not at all; false with the reason in `error`.
    static bool Save(const QString &path, const QString &html, QString *error);
};
