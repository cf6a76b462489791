#pragma once
#include "library/CoursePackage.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// Unpacks a course package that comes as one archive file (zip, tar, tar.gz) into a new folder
// under the library's root, on a thread of its own. The archive is read twice as a stream:
// first its entry headers (every name and type checked, "course.json" read and checked, the
// sizes added up against the free space), then the data, written into a temporary folder that
// is renamed into place only once it is whole (Library::Install). A lesson's media file that
// the course's current library folder holds with the same name and size is not written again
// but kept; every other file is written anew.
//
// Threads: the constructor, Cancel() and the getters run on the interface thread; run() on the
// import's own thread. `cancelled` is the only field both touch while the thread runs; the
// results (package, unpacked, kept, problem) are written by run() before Unpacked is emitted
// and read only after it arrives.
class PackageImport : public QThread
{
    Q_OBJECT
public:
    enum Problem {
        None,
        Cancelled,
        Unreadable, // not an archive, corrupt or truncated
        Hostile,    // an entry that is not a plain file or folder inside the course
        NoCourse,   // "course.json" missing or failing its checks: see PackageProblem()
        NoSpace,
        NotWritable,
        WriteFailed,
    };

    PackageImport(const QString &file, QObject *parent);
    ~PackageImport() override;

    // Stops the work at the next block; Unpacked(Cancelled) follows.
    void Cancel() { cancelled = true; }

    // Valid after Unpacked.
    const CoursePackage &Package() const { return package; }
    CoursePackage::Problem PackageProblem() const { return packageProblem; }
    QString Folder() const { return unpacked; } // the whole, unpacked folder
    QString Target() const { return target; }     // the name it takes in the library
    QStringList Kept() const { return kept; }     // files of the target folder to keep
    QString Detail() const { return detail; }     // the entry or reason behind a problem
    // Gives up the unpacked folder without installing it.
    void Discard();

    static QString Message(Problem problem);

    // Free bytes assumed instead of asking the file system (tests); negative: ask.
    qint64 available = -1;

signals:
    void Progress(qint64 done, qint64 total);
    // The work ended: None leaves the whole course in Unpacked(); any other problem leaves
    // nothing behind.
    void Unpacked(int problem);

protected:
    void run() override;

private:
    struct Entry
    {
        QString name; // relative to the course folder
        qint64 size = 0;
        bool folder = false;
    };

    Problem Check(const QString &path);
    Problem Extract(const QString &folder, const QHash<QString, Entry> &expected, qint64 total);
    Problem Fail(Problem problem, const QString &why);
    bool Next(struct archive *a, struct archive_entry **entry, Problem *stop);

    const QString file;
    std::atomic<bool> cancelled{false};
    CoursePackage package;
    CoursePackage::Problem packageProblem = CoursePackage::None;
    QByteArray json; // the checked "course.json"
    QString prefix; // a single top folder the whole package sits in, stripped from every name
    QList<Entry> entries;
    QString unpacked, target, detail;
    QStringList kept;
};
