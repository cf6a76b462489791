#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

class QDir;

// The library's tables: the layout this version lays on a new library, the tables it adds
// when first needed, and the session-only tables a library of another version gets, so that
// its file stays as it is. Statements run on the default connection unless one is given.
namespace Store::Schema {
// Opens `path` as the default connection, the file kept readable by its owner only.
bool Open(const QString &path, QSqlError *error);
// The library's version from its "configs" table: 0 where there is no such table yet. False,
// with the reason, when the file cannot be read at all.
bool Version(int *version, QSqlError *error);
// Lays this version's tables and its version row; a table already present stays as it is.
void Create(const QSqlDatabase &db = QSqlDatabase());
// Copies the courses of an older "dv.db" in `dir` once, then renames that file.
void Import(const QDir &dir);

// Per-course data the course rows have no columns for ("course_extras"). Temporary: for this
// session only, and not at all where a usable table is there.
void Extras(bool temporary, const QSqlDatabase &db = QSqlDatabase());
// The courses' progress figures ("progress"), made when first written.
void ProgressTable();
// The learner's notes ("notes"), made when first written; false with the reason if not.
bool NotesTable(QString *error);
// The learner's caption choice per course ("caption_choices"), made when first written;
// false if it could not be.
bool CaptionsTable();
// Another version's library: progress figures, notes and caption choices for this session only.
void SessionProgress();
void SessionNotes();
void SessionCaptions();
// Whether `table` lives for this session only.
bool SessionOnly(const QString &table);
}
