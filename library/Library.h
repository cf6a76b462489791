#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The course folders the library makes for itself, and what may be deleted from any course's
// storage folder. Package files are unpacked under Root(), one folder per course, each holding
// a marker that names the course it was made for; only such a folder is ever removed whole.
// A folder the learner chose (a course added in place, a changed storage location) may hold
// anything else, so there only the course's own files are removed. No widgets; interface
// thread, except Root(), Folder() and the checks, which any thread may call.
class Library
{
public:
    // The marker file inside a folder the library made: "<lid hex> <cid hex>".
    static const QString Marker;

    // Where the library keeps the course folders it made (under the application-data folder).
    static QString Root();
    // The folder a course unpacked from a package file lives in: named from its cid, or from
    // cid and lid when another course with the same cid already holds that name.
    static QString Folder(const QByteArray &lid, const QByteArray &cid);
    static QByteArray MarkerText(const QByteArray &lid, const QByteArray &cid);
    // True when `path` is a folder the library made under Root() for exactly this course.
    static bool Owned(const QString &path, const QByteArray &lid, const QByteArray &cid);

    // The files of a course relative to its storage folder: the media files of every item of
    // the item list (normal and low-quality) and the pictures the course document and the
    // items name in "data/". Names that would leave the folder are left out.
    static QStringList Files(const QJsonArray &data, const QJsonObject &info);

    // Whether a storage folder may be deleted: not an empty or relative path, not the
    // file-system root, the home folder or a folder that holds the home folder.
    static bool Removable(const QString &path);
    // Deletes a removable storage folder with everything in it.
    static bool RemoveStorage(const QString &path);

    // "Delete Files": the whole folder when the library made it for this course; otherwise the
    // course's own files, then "data" and the folder only if they are left empty. Reads the
    // item list and document from the course's row. False when nothing could be removed.
    static bool DeleteFiles(const QString &path, const QByteArray &lid, const QByteArray &cid);
    static bool RemoveFiles(const QString &path, const QByteArray &lid, const QByteArray &cid,
                            const QJsonArray &data, const QJsonObject &info);

    // Puts an unpacked course in place: `kept` files of the folder it replaces are linked (or
    // moved) into `unpacked`, then `unpacked` takes the name `target`; the folder it replaces
    // is kept under `*backup` until Commit or Restore. False leaves `target` as it was.
    static bool Install(const QString &unpacked, const QString &target, const QStringList &kept,
                        QString *backup);
    // After the course's row was stored: the replaced folder is no longer needed.
    static void Commit(const QString &backup);
    // The row could not be stored: `target` goes back to what it was before Install.
    static void Restore(const QString &target, const QString &backup);
    // Removes a folder the library made under Root() (an unpacked course not installed).
    static bool Discard(const QString &path);
    // Removes what interrupted imports left under Root().
    static void Sweep();
};
