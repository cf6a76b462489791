#pragma once
#include <QByteArray>
#include <QList>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <optional>

// The "courses" table and "course_extras", which holds the per-course data (access token,
// server stamp, content key, learner record, download-page token) that the course rows have
// no columns for. A course is keyed by its lid and cid in both.
namespace Store::Courses {
// A course as it is added to the library.
struct Added
{
    QByteArray lid, cid;
    QByteArray data;  // the item list, compact JSON
    QString info;     // the course document, compact JSON
    QString path;     // the course's storage folder
    qint64 last = 0;  // when it was added: it sorts first in the list
    QByteArray token;
    QString ckey;
    QByteArray learner; // compact JSON
    QString dltoken;
};

// A stored course as it is opened.
struct Opened
{
    QByteArray data;
    QString info;
    QString path;
    qint64 sync = 0;
    QByteArray token, stamp;
    QString ckey;
    QByteArray learner;
};

bool Exists(const QByteArray &lid, const QByteArray &cid);
// Both rows or neither, in one commit; a course already there is replaced.
bool Add(const Added &course);
// False, with the reason, when the read failed; `course` is empty when there is no such course.
bool Open(const QByteArray &lid, const QByteArray &cid, std::optional<Opened> *course, QSqlError *error);
// The course list, the course opened last first: lid, cid, path, info and dltoken. `error`
// holds the query's last error (no error when it ran).
QList<QSqlRecord> List(QSqlError *error);
// The item list and learner record; false where the course is missing or the read failed.
bool Items(const QByteArray &lid, const QByteArray &cid, QByteArray *data, QByteArray *learner);
// The item list and course document; false where the course is missing or the read failed.
bool Document(const QByteArray &lid, const QByteArray &cid, QByteArray *data, QString *info);
// The storage folder and content key; false where the course is missing or the read failed.
bool Folder(const QByteArray &lid, const QByteArray &cid, QString *path, QString *ckey);

// The document and items the server sent, with its sync stamp.
void Refresh(const QByteArray &lid, const QByteArray &cid, const QString &info, const QByteArray &data, qint64 sync);
// The server's stamp and the learner record, in course_extras.
void KeepStamp(const QByteArray &lid, const QByteArray &cid, const QByteArray &stamp, const QByteArray &learner);
// The learner record alone, in course_extras.
void KeepLearner(const QByteArray &lid, const QByteArray &cid, const QByteArray &learner);
// When the course was last opened.
void Opening(const QByteArray &lid, const QByteArray &cid, qint64 when);
void Move(const QByteArray &lid, const QByteArray &cid, const QString &path);
// Its row and then its extras, each on its own.
void Delete(const QByteArray &lid, const QByteArray &cid);
}
