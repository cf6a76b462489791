#pragma once
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

// Which media files are being written, and by whom. A playback session and the download
// list's worker fetch the same files under the same names, and each appends at the end it
// counted itself: two of them on one file would tear it. Each takes a file before it opens
// it and lets go of it once it has closed it. Any thread.
class MediaFiles : public QObject
{
    Q_OBJECT
public:
    enum Holder { Nobody = 0, Playback = 1, Worker = 2 };

    static MediaFiles *Instance();

    // Takes `path` for `holder`; false while someone else holds it.
    static bool Take(const QString &path, Holder holder);
    // Lets go of `path` if `holder` holds it, and tells the receivers of Released.
    static void Release(const QString &path, Holder holder);
    static Holder HeldBy(const QString &path);

signals:
    // Emitted on the thread that let go; receivers elsewhere get it queued.
    void Released(const QString &path, int holder);

private:
    MediaFiles() = default;
    // One name per file, however the folder was spelled.
    static QString Key(const QString &path);

    QMutex lock;
    QHash<QString, Holder> held; // --- protected by lock
};
