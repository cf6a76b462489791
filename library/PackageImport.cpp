#include "library/PackageImport.h"

#include "library/Library.h"
#include "platform/FreeSpace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>

namespace {
const QString CourseJson = QStringLiteral("course.json");

struct ArchiveFree
{
    void operator()(archive *a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;

// Zip, tar and compressed tar; nothing that would run an outside program.
Archive Open(const QString &file)
{
    Archive a(archive_read_new());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_zstd(a.get());
    // Blocks that stay in the processor cache between the read and the write that follows it.
    if (archive_read_open_filename(a.get(), QFile::encodeName(file).constData(), 64 << 10) != ARCHIVE_OK)
        return Archive();
    return a;
}

QString Error(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QString();
}

// The entry's name as a plain relative path ("./" and a folder's trailing "/" dropped), or an
// empty string for one that could leave the course folder: absolute, "..", backslashes, drive
// letters, empty parts.
QString Plain(archive_entry *entry, QString *raw)
{
    const char *utf8 = archive_entry_pathname_utf8(entry);
    const char *bytes = archive_entry_pathname(entry);
    *raw = utf8 ? QString::fromUtf8(utf8) : bytes ? QString::fromLocal8Bit(bytes) : QString();
    QString name = *raw;
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QChar(0)) || name.size() > 1024)
        return QString();
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (name.isEmpty() || name == QLatin1String("."))
        return QStringLiteral("."); // the package's own top folder
    for (const QString &part : name.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
    return name;
}

// A lesson's media file: the lesson's id in lower-case hex, "L" for the small variant, ".dorv",
// directly in the course folder.
bool Lesson(const QString &name)
{
    static const QRegularExpression media(QStringLiteral("^[0-9a-f]{24}L?\\.dorv$"));
    return media.match(name).hasMatch();
}

QString Megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1 << 20), 'f', bytes < (qint64(10) << 20) ? 1 : 0);
}
}

PackageImport::PackageImport(const QString &file, QObject *parent) : QThread(parent), file(file)
{
}

PackageImport::~PackageImport()
{
    Cancel();
    wait();
    Discard();
}

void PackageImport::Discard()
{
    if (!unpacked.isEmpty() && !isRunning())
        Library::Discard(unpacked);
    unpacked.clear();
}

PackageImport::Problem PackageImport::Fail(Problem problem, const QString &why)
{
    detail = why;
    return problem;
}

QString PackageImport::Message(Problem problem)
{
    switch (problem) {
    case Cancelled:
        return QCoreApplication::translate("PackageImport", "Course Add Cancelled.");
    case Unreadable:
        return QCoreApplication::translate("PackageImport", "Package Unreadable.");
    case Hostile:
        return QCoreApplication::translate("PackageImport", "Package Unsafe Entry.");
    case NoCourse:
        return QCoreApplication::translate("PackageImport", "Package No Course.");
    case NoSpace:
        return QCoreApplication::translate("PackageImport", "Package Needs More Space.");
    case NotWritable:
        return QCoreApplication::translate("PackageImport", "Library Not Writable.");
    case WriteFailed:
        return QCoreApplication::translate("PackageImport", "Package Write Failed.");
    case None:
        break;
    }
    return QString();
}

void PackageImport::run()
{
    Problem problem = None;
    QString folder;
    {
        problem = Check(file);
        if (problem == None) {
            // The temporary folder sits beside its final place, so putting it there is a rename.
            QTemporaryDir temporary(QDir(Library::Root()).absoluteFilePath(QStringLiteral(".part-XXXXXX")));
            temporary.setAutoRemove(false);
            if (!QDir().mkpath(Library::Root()) || !temporary.isValid())
                problem = Fail(NotWritable, Library::Root());
            else
                folder = temporary.path();
        }
        if (problem == None) {
            QHash<QString, Entry> byName;
            qint64 total = 0;
            for (const Entry &e : std::as_const(entries)) {
                byName.insert(e.name, e);
                if (!e.folder && !kept.contains(e.name))
                    total += e.size;
            }
            problem = Extract(folder, byName, total);
        }
        if (problem == None) {
            QFile marker(QDir(folder).absoluteFilePath(Library::Marker));
            const QByteArray text = Library::MarkerText(package.lid, package.cid);
            if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate) || marker.write(text) != text.size())
                problem = Fail(WriteFailed, marker.fileName());
        }
    }
    if (problem != None) {
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    } else {
        unpacked = folder;
    }
    emit Unpacked(problem);
}

// The next entry's header; false at the end of the archive, or with `stop` set when the work
// was cancelled or the archive cannot be read on.
bool PackageImport::Next(archive *a, archive_entry **entry, Problem *stop)
{
    if (cancelled) {
        *stop = Cancelled;
        return false;
    }
    const int read = archive_read_next_header(a, entry);
    if (read < ARCHIVE_WARN)
        *stop = Fail(Unreadable, Error(a));
    return read >= ARCHIVE_WARN && read != ARCHIVE_EOF;
}

// First reading: the headers only. Every entry is checked and "course.json" read before
// anything is written.
PackageImport::Problem PackageImport::Check(const QString &path)
{
    Archive a = Open(path);
    if (!a)
        return Fail(Unreadable, QFileInfo(path).fileName());
    QSet<QString> seen;
    QByteArray rootJson, nestedJson;
    QString nestedTop;
    QSet<QString> tops;
    archive_entry *entry = nullptr;
    Problem stop = None;
    while (Next(a.get(), &entry, &stop)) {
        QString raw;
        const QString name = Plain(entry, &raw);
        if (name.isEmpty())
            return Fail(Hostile, raw);
        const mode_t type = archive_entry_filetype(entry);
        // Links, devices, pipes: none belongs in a course, and a link could lead the writes out.
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return Fail(Hostile, raw);
        if (name == QLatin1String(".")) {
            if (type != AE_IFDIR)
                return Fail(Hostile, raw);
            archive_read_data_skip(a.get());
            continue;
        }
        if (seen.contains(name)) // a second copy could overwrite what was checked
            return Fail(Hostile, raw);
        seen.insert(name);
        Entry e;
        e.name = name;
        e.folder = type == AE_IFDIR;
        if (!e.folder) {
            if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0)
                return Fail(Unreadable, raw);
            e.size = archive_entry_size(entry);
        }
        entries.append(e);
        tops.insert(name.section(QLatin1Char('/'), 0, 0));

        const int depth = name.count(QLatin1Char('/'));
        if (!e.folder && name.section(QLatin1Char('/'), -1) == CourseJson && depth <= 1) {
            if (e.size > CoursePackage::MaxSize) {
                packageProblem = CoursePackage::TooLarge;
                return NoCourse;
            }
            QByteArray bytes(int(e.size), Qt::Uninitialized);
            if (archive_read_data(a.get(), bytes.data(), size_t(bytes.size())) != la_ssize_t(bytes.size()))
                return Fail(Unreadable, Error(a.get()));
            if (depth == 0) {
                rootJson = bytes;
            } else if (nestedTop.isEmpty()) {
                nestedJson = bytes;
                nestedTop = name.section(QLatin1Char('/'), 0, 0);
            }
        } else if (archive_read_data_skip(a.get()) < ARCHIVE_WARN) {
            return Fail(Unreadable, Error(a.get()));
        }
    }
    if (stop != None)
        return stop;

    // A package may sit in one top folder, as zipping a course folder makes it.
    QByteArray json = rootJson;
    if (json.isNull() && tops.size() == 1 && !nestedTop.isEmpty() && tops.contains(nestedTop)) {
        json = nestedJson;
        prefix = nestedTop + QLatin1Char('/');
        QList<Entry> inside;
        for (Entry e : std::as_const(entries)) {
            if (e.name == nestedTop)
                continue;
            e.name = e.name.mid(prefix.size());
            inside.append(e);
        }
        entries = inside;
    }
    this->json = json;
    if (json.isNull()) {
        packageProblem = CoursePackage::NoFile;
        return NoCourse;
    }
    packageProblem = CoursePackage::Parse(json, &package);
    if (packageProblem != CoursePackage::None)
        return NoCourse;

    // The lessons the course's library folder already holds are kept, not written again: a
    // lesson's file is named after the lesson and never changes, so the same size is the same
    // file. Anything else (a picture, a text) may be corrected without changing its size, and
    // is written anew.
    target = Library::Folder(package.lid, package.cid);
    const bool replacing = Library::Owned(target, package.lid, package.cid);
    qint64 needed = 0;
    for (const Entry &e : std::as_const(entries)) {
        if (e.folder)
            continue;
        const QFileInfo old(QDir(target).absoluteFilePath(e.name));
        if (replacing && Lesson(e.name) && old.isFile() && !old.isSymLink() && old.size() == e.size)
            kept.append(e.name);
        else
            needed += e.size;
        if (needed < 0)
            return Fail(Hostile, e.name); // sizes that add up past 64 bits
    }
    QDir().mkpath(Library::Root());
    // Unknown only when the file system cannot say: then the writes will.
    const qint64 free = available >= 0 ? available : Platform::FreeBytes(Library::Root());
    if (free >= 0 && needed > free)
        return Fail(NoSpace, QStringLiteral("%1 MB > %2 MB").arg(Megabytes(needed), Megabytes(free)));
    return None;
}

// Second reading: the data, into `folder`, checked against what the first reading saw.
PackageImport::Problem PackageImport::Extract(const QString &folder, const QHash<QString, Entry> &expected,
                                              qint64 total)
{
    Archive a = Open(file);
    if (!a)
        return Fail(Unreadable, QFileInfo(file).fileName());
    const QDir dir(folder);
    const QSet<QString> keep(kept.begin(), kept.end());
    qint64 done = 0, shown = -1;
    QElapsedTimer clock;
    clock.start();
    const auto progress = [&](bool force) {
        if (force || clock.elapsed() >= 40) {
            clock.restart();
            if (done != shown)
                emit Progress(done, total);
            shown = done;
        }
    };
    progress(true);

    // Every entry of the first reading once, in any order: the count alone would let a copy of
    // one entry stand in for another.
    QSet<QString> met;
    archive_entry *entry = nullptr;
    Problem stop = None;
    while (Next(a.get(), &entry, &stop)) {
        QString raw;
        QString name = Plain(entry, &raw);
        if (name == QLatin1String(".") || (!prefix.isEmpty() && name == prefix.chopped(1))) {
            archive_read_data_skip(a.get());
            continue;
        }
        if (!prefix.isEmpty())
            name = name.startsWith(prefix) ? name.mid(prefix.size()) : QString();
        // The file changed since the first reading.
        const auto it = expected.constFind(name);
        const mode_t type = archive_entry_filetype(entry);
        if (name.isEmpty() || it == expected.constEnd() || it->folder != (type == AE_IFDIR) ||
            archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
            (!it->folder && (type != AE_IFREG || archive_entry_size(entry) != it->size)) || met.contains(name))
            return Fail(Unreadable, raw);
        met.insert(name);
        const QString path = dir.absoluteFilePath(name);
        if (it->folder) {
            if (!dir.mkpath(name))
                return Fail(WriteFailed, name);
            continue;
        }
        if (keep.contains(name)) {
            if (archive_read_data_skip(a.get()) < ARCHIVE_WARN)
                return Fail(Unreadable, Error(a.get()));
            continue;
        }
        if (!dir.mkpath(QFileInfo(name).path()))
            return Fail(WriteFailed, name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return Fail(WriteFailed, name);
        if (name == CourseJson) {
            // Exactly the bytes that were checked, whatever the file holds by now.
            if (archive_read_data_skip(a.get()) < ARCHIVE_WARN)
                return Fail(Unreadable, Error(a.get()));
            if (out.write(json) != json.size())
                return Fail(WriteFailed, name);
            done += json.size();
            continue;
        }
#ifdef __linux__
        // The whole size at once: one extent to fill, and a full disk says so before the data.
        if (it->size > 0 && posix_fallocate(out.handle(), 0, off_t(it->size)) == ENOSPC)
            return Fail(WriteFailed, name + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(ENOSPC)));
#endif
        qint64 at = 0;
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(a.get(), &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                break;
            if (r < ARCHIVE_WARN)
                return Fail(Unreadable, Error(a.get()));
            if (offset < at || offset + qint64(size) > it->size)
                return Fail(Unreadable, raw);
            if (offset > at && !out.seek(offset)) // a sparse entry's hole
                return Fail(WriteFailed, name);
            if (out.write(static_cast<const char *>(block), qint64(size)) != qint64(size))
                return Fail(WriteFailed, name + QStringLiteral(": ") + out.errorString());
            at = offset + qint64(size);
            done += qint64(size);
            if (cancelled)
                return Cancelled;
            progress(false);
        }
        if (at < it->size && !out.resize(it->size))
            return Fail(WriteFailed, name);
        if (!out.flush())
            return Fail(WriteFailed, name);
        out.close();
        if (out.error() != QFileDevice::NoError)
            return Fail(WriteFailed, name + QStringLiteral(": ") + out.errorString());
    }
    if (stop != None)
        return stop;
    if (met.size() != expected.size())
        return Fail(Unreadable, QFileInfo(file).fileName());
    done = total;
    progress(true);
    return None;
}
