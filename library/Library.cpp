#include "library/Library.h"

#include "store/Courses.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

const QString Library::Marker = QStringLiteral(".osmira-course");

namespace {
const QString Parts = QStringLiteral(".part-");
const QString Olds = QStringLiteral(".old-");

// A name from a course document stays a plain path below "data".
bool Plain(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')))
        return false;
    for (const QString &part : name.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

void Collect(const QJsonArray &items, QStringList *files)
{
    static const QRegularExpression id(QStringLiteral("^[0-9a-fA-F]{24}$"));
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString hex = item.value(QStringLiteral("_id")).toString();
        if (id.match(hex).hasMatch()) {
            files->append(hex.toLower() + QStringLiteral(".dorv"));
            files->append(hex.toLower() + QStringLiteral("L.dorv"));
        }
        const QString img = item.value(QStringLiteral("img")).toString();
        if (Plain(img))
            files->append(QStringLiteral("data/") + img);
        for (const QJsonValue &name : item.value(QStringLiteral("imgs")).toArray())
            if (Plain(name.toString()))
                files->append(QStringLiteral("data/") + name.toString());
        Collect(item.value(QStringLiteral("items")).toArray(), files);
    }
}

QString Canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Removes a folder the library made, or only the link when something else put a link in its
// place: emptying a folder through a link would empty whatever it leads to.
bool RemoveFolder(const QString &path)
{
    const QFileInfo folder(path);
    if (folder.isSymLink() || !folder.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}
}

QString Library::Root()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .absoluteFilePath(QStringLiteral("courses"));
}

QByteArray Library::MarkerText(const QByteArray &lid, const QByteArray &cid)
{
    return lid.toHex() + ' ' + cid.toHex() + '\n';
}

QString Library::Folder(const QByteArray &lid, const QByteArray &cid)
{
    const QDir root(Root());
    const QString plain = root.absoluteFilePath(QString::fromLatin1(cid.toHex()));
    if (!QFileInfo::exists(plain) || Owned(plain, lid, cid))
        return plain;
    return root.absoluteFilePath(QString::fromLatin1(cid.toHex() + '-' + lid.toHex()));
}

bool Library::Owned(const QString &path, const QByteArray &lid, const QByteArray &cid)
{
    // The place as well as the marker: a folder package could carry a marker of its own.
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir() || folder.isSymLink())
        return false;
    const QString canonical = folder.canonicalFilePath();
    const QString root = Canonical(Root());
    if (root.isEmpty() || QFileInfo(canonical).path() != root)
        return false;
    const QString name = QFileInfo(canonical).fileName();
    if (name != QString::fromLatin1(cid.toHex()) && name != QString::fromLatin1(cid.toHex() + '-' + lid.toHex()))
        return false;
    QFile marker(QDir(canonical).absoluteFilePath(Marker));
    if (QFileInfo(marker.fileName()).isSymLink() || !marker.open(QIODevice::ReadOnly))
        return false;
    return marker.read(256) == MarkerText(lid, cid);
}

QStringList Library::Files(const QJsonArray &data, const QJsonObject &info)
{
    QStringList files;
    Collect(data, &files);
    const QString img = info.value(QStringLiteral("img")).toString();
    if (Plain(img))
        files.append(QStringLiteral("data/") + img);
    files.removeDuplicates();
    return files;
}

bool Library::DeleteFiles(const QString &path, const QByteArray &lid, const QByteArray &cid)
{
    QJsonArray data;
    QJsonObject info;
    QByteArray items;
    QString document;
    if (Store::Courses::Document(lid, cid, &items, &document)) {
        data = QJsonDocument::fromJson(items).array();
        info = QJsonDocument::fromJson(document.toUtf8()).object();
    }
    return RemoveFiles(path, lid, cid, data, info);
}

bool Library::RemoveFiles(const QString &path, const QByteArray &lid, const QByteArray &cid,
                          const QJsonArray &data, const QJsonObject &info)
{
    if (!Removable(path)) {
        qWarning("Refused to delete the storage folder %s", qUtf8Printable(path));
        return false;
    }
    const QString folder = Canonical(path);
    if (Owned(folder, lid, cid))
        return QDir(folder).removeRecursively();

    // Someone else's folder: only what the course names, and only where the file really is
    // at that place inside the folder. A link anywhere on the way ("data" itself, a sub-folder,
    // the file) leads elsewhere, and what is there is not the course's.
    const QDir dir(folder);
    bool removed = false;
    QStringList names = Files(data, info);
    // A lesson's caption files go with it: "<id>.vtt", "<id>.srt", "<id>.<language>.vtt".
    QSet<QString> lessons;
    for (const QString &name : std::as_const(names))
        if (name.endsWith(QLatin1String(".dorv")) && !name.contains(QLatin1Char('/')))
            lessons.insert(name.section(QLatin1Char('.'), 0, 0));
    static const QRegularExpression caption(QStringLiteral("^([0-9a-f]{24})(\\.[A-Za-z]{2,3}(-[A-Za-z0-9]+)?)?\\.(vtt|srt)$"));
    for (const QString &name : dir.entryList({QStringLiteral("*.vtt"), QStringLiteral("*.srt")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = caption.match(name);
        if (match.hasMatch() && lessons.contains(match.captured(1)))
            names.append(name);
    }
    for (const QString &name : std::as_const(names)) {
        const QString place = dir.absoluteFilePath(name);
        const QFileInfo file(place);
        if (file.isSymLink() || !file.isFile() || file.canonicalFilePath() != place)
            continue;
        removed |= QFile::remove(place);
    }
    dir.rmdir(QStringLiteral("data")); // only when empty
    QDir(QFileInfo(folder).path()).rmdir(QFileInfo(folder).fileName());
    return removed;
}

bool Library::Install(const QString &unpacked, const QString &target, const QStringList &kept, QString *backup)
{
    backup->clear();
    const QDir from(target), to(unpacked);
    for (const QString &name : kept) {
        // A hard link keeps the old folder whole until the swap; a file system without links
        // gets the file moved instead.
        const QByteArray source = QFile::encodeName(from.absoluteFilePath(name));
        const QByteArray destination = QFile::encodeName(to.absoluteFilePath(name));
        QDir().mkpath(QFileInfo(to.absoluteFilePath(name)).path());
        if (::link(source.constData(), destination.constData()) != 0 &&
            !QFile::rename(from.absoluteFilePath(name), to.absoluteFilePath(name)))
            return false;
    }
    QDir root(QFileInfo(target).path());
    if (QFileInfo::exists(target)) {
        *backup = root.absoluteFilePath(Olds + QFileInfo(target).fileName());
        if (QFileInfo::exists(*backup) || QFileInfo(*backup).isSymLink())
            RemoveFolder(*backup);
        if (!root.rename(QFileInfo(target).fileName(), QFileInfo(*backup).fileName())) {
            backup->clear();
            return false;
        }
    }
    if (!root.rename(QFileInfo(unpacked).fileName(), QFileInfo(target).fileName())) {
        if (!backup->isEmpty())
            root.rename(QFileInfo(*backup).fileName(), QFileInfo(target).fileName());
        backup->clear();
        return false;
    }
    return true;
}

void Library::Commit(const QString &backup)
{
    if (!backup.isEmpty())
        Discard(backup);
}

void Library::Restore(const QString &target, const QString &backup)
{
    Discard(target);
    if (!backup.isEmpty())
        QDir(QFileInfo(target).path()).rename(QFileInfo(backup).fileName(), QFileInfo(target).fileName());
}

bool Library::Discard(const QString &path)
{
    // Only ever inside the library's own root, and a link there is removed, not followed.
    const QString root = Canonical(Root());
    if (root.isEmpty())
        return false;
    if (QFileInfo(path).isSymLink())
        return Canonical(QFileInfo(path).path()) == root && QFile::remove(path);
    const QString folder = Canonical(path);
    if (folder.isEmpty() || QFileInfo(folder).path() != root)
        return false;
    return RemoveFolder(folder);
}

void Library::Sweep()
{
    QDir root(Root());
    for (const QString &name : root.entryList({Parts + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        Discard(root.absoluteFilePath(name));
    // A swap cut short between its two renames: the old course goes back in place.
    // A link under that name was never the library's: it goes, and nothing takes its place.
    for (const QString &name : root.entryList({Olds + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = name.mid(Olds.size());
        if (!QFileInfo(root.absoluteFilePath(name)).isSymLink() && !QFileInfo::exists(root.absoluteFilePath(target)))
            root.rename(name, target);
        else
            Discard(root.absoluteFilePath(name));
    }
}

bool Library::Removable(const QString &path)
{
    // QDir("") is the working directory: an empty path must never reach removeRecursively.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    const QString target = QFileInfo(path).canonicalFilePath(); // "..", "." and links resolved
    if (target.isEmpty() || QDir(target).isRoot())
        return false;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    return home.isEmpty() || (home != target && !home.startsWith(target + QLatin1Char('/')));
}

bool Library::RemoveStorage(const QString &path)
{
    if (!Removable(path)) {
        qWarning("Refused to delete the storage folder %s", qUtf8Printable(path));
        return false;
    }
    return QDir(QFileInfo(path).canonicalFilePath()).removeRecursively();
}
