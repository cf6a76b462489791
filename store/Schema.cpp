#include "store/Schema.h"

#include "store/NoteRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

namespace {
const char *const Statements[] = {
    "CREATE TABLE courses (lid BLOB, cid BLOB, data BLOB, info TEXT, path TEXT, sync INTEGER, star INTEGER, "
    "last INTEGER, PRIMARY KEY (lid, cid))",
    "CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, lid BLOB, cid BLOB, mid BLOB, low INTEGER, "
    "size INTEGER, name TEXT)",
    "CREATE UNIQUE INDEX uniq ON downloads (lid, cid, mid, low)",
    "CREATE TABLE uploads (id INTEGER PRIMARY KEY AUTOINCREMENT, body BLOB)",
    "CREATE TABLE metas (id BLOB, key INTEGER, num INTEGER, buf BLOB, PRIMARY KEY (id, key))",
    "CREATE TABLE configs (key TEXT PRIMARY KEY, val BLOB)",
    "INSERT INTO configs (key, val) VALUES ('ver', '1')",
};

// The learner's library is private: the database file is readable by its owner only, also
// one that an older version or a copy left open to others. SQLite gives its journal the same.
void MakePrivate(const QString &path)
{
    QFile file(path);
    if (!file.exists() && !file.open(QIODevice::WriteOnly))
        return;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (file.permissions() & others)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
}

namespace Store::Schema {
bool Open(const QString &path, QSqlError *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    MakePrivate(path);
    db.setDatabaseName(path);
    if (db.open())
        return true;
    *error = db.lastError();
    return false;
}

bool Version(int *version, QSqlError *error)
{
    *version = 0;
    QSqlQuery query;
    if (query.exec(QStringLiteral("SELECT val FROM configs WHERE key='ver'"))) {
        if (query.next())
            *version = query.value(0).toString().toInt();
    } else if (!query.lastError().text().contains(QLatin1String("no such table"))) {
        // Not a missing table but an unreadable file: never lay a schema over it.
        *error = query.lastError();
        return false;
    }
    return true;
}

void Create(const QSqlDatabase &db)
{
    for (const char *statement : Statements)
        QSqlQuery(QString::fromLatin1(statement), db); // a table that already exists stays as it is
}

void Import(const QDir &dir)
{
    const QString old = dir.absoluteFilePath(QStringLiteral("dv.db"));
    if (!QFile::exists(old))
        return;
    bool opened = false;
    {
        QSqlDatabase dv4 = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dv4"));
        dv4.setDatabaseName(old);
        // Read-only: a broken old file must never be changed by the import.
        dv4.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (dv4.open()) {
            QSqlQuery rows(QStringLiteral("SELECT * FROM courses"), dv4);
            // SQLite opens any file lazily; a file that is no database fails here and is kept for a later try.
            opened = rows.isActive();
            QSqlQuery insert;
            insert.prepare(QStringLiteral("INSERT INTO courses (lid, cid, info, path) VALUES (?, ?, ?, ?)"));
            while (rows.next()) {
                insert.addBindValue(rows.value(QStringLiteral("lid")));
                insert.addBindValue(rows.value(QStringLiteral("cid")));
                insert.addBindValue(rows.value(QStringLiteral("info")));
                insert.addBindValue(rows.value(QStringLiteral("path")));
                insert.exec(); // a course already present keeps its row
            }
        }
        dv4.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dv4"));
    if (!opened)
        return;
    // The first free name: an earlier "dv4.db" must not leave "dv.db" in place to be imported
    // again at every start, bringing back the courses the learner has deleted since.
    for (int n = 0; n < 1000; ++n) {
        const QString aside = n ? QStringLiteral("dv4-%1.db").arg(n) : QStringLiteral("dv4.db");
        const QString target = dir.absoluteFilePath(aside);
        if (!QFileInfo(target).isSymLink() && QFile::rename(old, target))
            return;
    }
}

// A library of another version is used as it stands: it gets the table for this session only,
// unless it has a usable one.
void Extras(bool temporary, const QSqlDatabase &db)
{
    if (temporary && QSqlQuery(db).exec(QStringLiteral("SELECT lid, cid, token, stamp, ckey, learner, dltoken "
                                                       "FROM course_extras LIMIT 0")))
        return;
    QSqlQuery(QStringLiteral("CREATE %1TABLE IF NOT EXISTS course_extras (lid BLOB, cid BLOB, token BLOB, "
                             "stamp BLOB, ckey TEXT, learner TEXT, dltoken TEXT, PRIMARY KEY (lid, cid))")
                  .arg(temporary ? QStringLiteral("TEMP ") : QString()),
              db);
}

// A library from before this table has none. One already in sight (a library of another
// version gets one for the session only) is used as it is.
void ProgressTable()
{
    if (QSqlQuery().exec(QStringLiteral("SELECT lid, cid, done, total FROM progress LIMIT 0")))
        return;
    QSqlQuery().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS progress (lid BLOB, cid BLOB, done INTEGER, total INTEGER, PRIMARY KEY (lid, cid))"));
}

// One already in sight (a session table of another version's library) is used as it is.
bool NotesTable(QString *error)
{
    if (QSqlQuery().exec(QStringLiteral("SELECT id, lid, cid, %1 FROM notes LIMIT 0").arg(NoteRows::Columns())))
        return true;
    QSqlQuery create;
    if (create.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY AUTOINCREMENT, lid BLOB, cid BLOB, mid BLOB, "
            "at INTEGER, text TEXT, name TEXT, created INTEGER, changed INTEGER)")))
        return true;
    NoteRows::Reason(create.lastError(), error);
    return false;
}

namespace {
const char *const CaptionColumns = "lid BLOB, cid BLOB, shown INTEGER, language TEXT, PRIMARY KEY (lid, cid)";
bool CaptionsThere()
{
    return QSqlQuery().exec(QStringLiteral("SELECT lid, cid, shown, language FROM caption_choices LIMIT 0"));
}
}

// One already in sight (a session table of another version's library) is used as it is.
bool CaptionsTable()
{
    return CaptionsThere() ||
           QSqlQuery().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS caption_choices (%1)").arg(QLatin1String(CaptionColumns)));
}

void SessionCaptions()
{
    if (!CaptionsThere())
        QSqlQuery().exec(QStringLiteral("CREATE TEMP TABLE caption_choices (%1)").arg(QLatin1String(CaptionColumns)));
}

void SessionProgress()
{
    if (QSqlQuery().exec(QStringLiteral("SELECT lid, cid, done, total FROM progress LIMIT 0")))
        return;
    QSqlQuery(QStringLiteral("CREATE TEMP TABLE progress (lid BLOB, cid BLOB, done INTEGER, total INTEGER, "
                             "PRIMARY KEY (lid, cid))"));
}

void SessionNotes()
{
    if (QSqlQuery().exec(QStringLiteral("SELECT id, lid, cid, %1 FROM notes LIMIT 0").arg(NoteRows::Columns())))
        return;
    QSqlQuery().exec(QStringLiteral(
        "CREATE TEMP TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, lid BLOB, cid BLOB, mid BLOB, "
        "at INTEGER, text TEXT, name TEXT, created INTEGER, changed INTEGER)"));
}

bool SessionOnly(const QString &table)
{
    QSqlQuery temporary;
    temporary.prepare(QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE type = 'table' AND name = ?"));
    temporary.addBindValue(table);
    return temporary.exec() && temporary.next();
}
}
