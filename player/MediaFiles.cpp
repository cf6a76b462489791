/*
 * Keeps one table, shared by all threads under one mutex, from a canonical file name to the holder
 * writing it. Take claims a name unless another holder has it, Release drops it only for its own
 * holder and then emits Released, and HeldBy reads the table.
 */
#include "player/MediaFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

MediaFiles *MediaFiles::Instance()
{
    // Never destroyed: sessions and the worker may still let go of files while the program ends.
    static MediaFiles *files = [] {
        auto *made = new MediaFiles;
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return files;
}

QString MediaFiles::Key(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = QDir(file.absolutePath()).canonicalPath();
    // Only the folder is resolved, so a file not yet created still gets its name. When the folder
    // does not exist, canonicalPath is empty and the cleaned absolute path stands in.
    return (folder.isEmpty() ? QDir::cleanPath(file.absolutePath()) : folder) + QLatin1Char('/') + file.fileName();
}

bool MediaFiles::Take(const QString &path, Holder holder)
{
    MediaFiles *self = Instance();
    const QString key = Key(path);
    QMutexLocker hold(&self->lock);
    const Holder now = self->held.value(key, Nobody);
    // The same holder taking a file again succeeds.
    if (now != Nobody && now != holder)
        return false;
    self->held.insert(key, holder);
    return true;
}

void MediaFiles::Release(const QString &path, Holder holder)
{
    MediaFiles *self = Instance();
    const QString key = Key(path);
    {
        QMutexLocker hold(&self->lock);
        if (self->held.value(key, Nobody) != holder)
            return;
        self->held.remove(key);
    }
    // Emitted after the lock is released, so a directly connected receiver may call Take without
    // waiting on this mutex.
    emit self->Released(key, int(holder));
}

MediaFiles::Holder MediaFiles::HeldBy(const QString &path)
{
    MediaFiles *self = Instance();
    const QString key = Key(path);
    QMutexLocker hold(&self->lock);
    return self->held.value(key, Nobody);
}
