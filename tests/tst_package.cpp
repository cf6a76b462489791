// Course packages that come as one archive file: unpacked into the library's own folder
// (made with the real zip and bsdtar commands, or written here with libarchive when an entry
// must be hostile), refused whole when anything is wrong, cancelled half-way, replaced keeping
// the media that did not change; and "Delete Files" that removes a whole folder only when the
// library made it.
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/SCourses.h"
#include "library/CoursePackage.h"
#include "library/Library.h"
#include "library/PackageImport.h"
#include "library/WUnpack.h"
#include "tests/engine_fixture.h"
#include "tests/support/LocalServer.h"
#include "tests/support/TestSupport.h"
#include "ui/WDialog.h"
#include "ui/WLoad.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Course id as 24 hex digits (12 bytes). The unpacked course lands in a library folder of exactly
// this name, and its bytes (fromHex) are what ownership is checked against.
const QString CidHex = QStringLiteral("00112233445566778899aabb");
// Id of the video lesson. Its media file is this id plus ".dorv", both in the packages and in the
// library folder.
const QString VideoHex = QStringLiteral("a1a2a3a4a5a6a7a8a9aaabac");
// Id of the audio lesson, named the same way as the video's file.
const QString AudioHex = QStringLiteral("b1b2b3b4b5b6b7b8b9babbbc");
// Passed unchanged to Decoder::Open together with the course folder when the imported course is
// played. Its form is taken as the engine needs it.
const QString EnginePath = QStringLiteral(".osmira.example/6c6964/key/636964/");

// Builds the bytes of a course.json. `data` is the item list (empty by default) and `cid` replaces
// the course id. A second course or a malformed id is made by changing only `cid`, and everything
// else stays equal.
QByteArray Json(const QJsonArray &data = {}, const QString &cid = CidHex)
{
    return QJsonDocument(QJsonObject{
                             {"lid", "0a1b2c"},
                             {"cid", cid},
                             {"token", "secret-token"},
                             {"key", "0123456789abcdef0123456789abcdef"},
                             {"dltoken", "page"},
                             {"info", QJsonObject{{"name", "Packed"}, {"img", "cover.png"}}},
                             {"data", data},
                             {"learner", QJsonObject{{"exams", QJsonArray()}}},
                         })
        .toJson();
}

// Three items: a segment with no media file, a 2000-long video and a 2000-long audio lesson whose
// picture is voice.png. Folder() writes one ".dorv" file for each of the two lessons and none for
// the segment.
QJsonArray Items()
{
    return QJsonArray{QJsonObject{{"_id", "5e5e5e5e5e5e5e5e5e5e5e5e"}, {"type", "seg"}, {"stat", 1}, {"name", "S"}},
                      QJsonObject{{"_id", VideoHex}, {"type", "vid"}, {"stat", 1}, {"name", "V"}, {"time", 2000}},
                      QJsonObject{{"_id", AudioHex}, {"type", "aud"}, {"stat", 1}, {"name", "A"}, {"time", 2000},
                                  {"img", "voice.png"}}};
}

// One entry of an archive written here: a file (bytes, `zeros` bytes of zeros, or `hole`
// bytes stored as a sparse file, all hole but the last: any size in a tiny archive), a folder,
// a link or a device.
struct Entry
{
    // Path stored in the archive, taken as is. Absolute paths, ".." and backslashes are written
    // unchanged, which is how the hostile rows build their entries.
    QByteArray name;
    // Content of a regular file. It is ignored when `zeros` or `hole` is set.
    QByteArray data;
    // Entry kind as an AE_IF* value. Pack() also accepts -1, which it writes as a regular entry
    // carrying a hard-link target.
    int type = AE_IFREG;
    QByteArray link; // symbolic (type AE_IFLNK) or hard link target
    // When non-zero, the entry is this many zero bytes, written in 1 MiB blocks. Zeros compress
    // well, so the archive stays small while the unpacked size is large.
    qint64 zeros = 0;
    // When non-zero, the logical size of a sparse entry. Only its final byte is stored, so 1 << 50
    // still gives a tiny archive.
    qint64 hole = 0;
};

// Writes `entries` with libarchive. "zip" selects the zip format, and any other format selects
// restricted pax tar, gzipped only for "tgz". The result is true only if opening, every header,
// every data write and the final close all succeed. After the first failure the remaining entries
// are skipped, but the archive is still closed and freed.
bool Pack(const QString &path, const QByteArray &format, const QList<Entry> &entries)
{
    archive *a = archive_write_new();
    if (format == "zip")
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_pax_restricted(a);
    if (format == "tgz")
        archive_write_add_filter_gzip(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry &e : entries) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        // A hard link (-1) is written with the regular-file type plus a hardlink name.
        archive_entry_set_filetype(entry, e.type == -1 ? AE_IFREG : e.type);
        // Folders get 0755 and everything else 0644.
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.constData());
        else if (e.type == -1)
            archive_entry_set_hardlink(entry, e.link.constData());
        // A character device needs a device number in its header. These two numbers are simply
        // what is written.
        if (e.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        // Only regular entries have a size. `zeros` takes precedence over `data`, and links,
        // folders and devices are 0.
        const qint64 size = e.type == AE_IFREG ? (e.zeros ? e.zeros : e.data.size()) : 0;
        // A sparse entry declares its full logical size. For hole = 1 << 50 the header says
        // 1125899906842624 bytes, while one data byte follows.
        archive_entry_set_size(entry, e.hole ? e.hole : size);
        if (e.hole)
            archive_entry_sparse_add_entry(entry, e.hole - 1, 1); // only the last byte is data
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && e.hole) {
            // The single stored byte of the sparse entry, at offset hole - 1.
            ok = archive_write_data(a, "\0", 1) == 1;
        } else if (ok && e.zeros) {
            // Example: 8 << 20 zeros is eight full 1 MiB writes, and 64 << 20 is sixty-four.
            const QByteArray block(1 << 20, '\0');
            for (qint64 left = e.zeros; ok && left > 0; left -= block.size())
                ok = archive_write_data(a, block.constData(), size_t(qMin<qint64>(left, block.size()))) > 0;
        } else if (ok && size) {
            ok = archive_write_data(a, e.data.constData(), size_t(e.data.size())) == e.data.size();
        }
        archive_entry_free(entry);
    }
    // Close is called even after a failure, so the file is finished and the handle released. The
    // result needs both the close and all writes to have succeeded.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Runs an external tool (zip, bsdtar) inside `in`, with stdout and stderr merged. The result is
// false if the tool does not start, runs longer than 120 s, or exits non-zero, and its output is
// then printed to help read the failure.
bool Run(const QString &program, const QStringList &args, const QString &in)
{
    QProcess p;
    p.setWorkingDirectory(in);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning() << program << args << p.readAll();
        return false;
    }
    return true;
}

// Every file under `root`, relative, with its size.
QMap<QString, qint64> Tree(const QString &root)
{
    // Hidden and System entries are included so dotfiles, links and leftovers show up in
    // before/after comparisons.
    QMap<QString, qint64> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Folders are stored as -1, so only files carry a size and a folder whose contents change
        // does not count as changed.
        files.insert(QDir(root).relativeFilePath(it.filePath()), it.fileInfo().isDir() ? -1 : it.fileInfo().size());
    }
    return files;
}

// Number of courses in the library's table, queried on the application's default database
// connection.
int Rows()
{
    QSqlQuery q(QStringLiteral("SELECT count(*) FROM courses"));
    q.next();
    return q.value(0).toInt();
}

// Path of the first row, or an empty string when the table is empty. The tests call it when
// exactly one course is listed.
QString RowPath()
{
    QSqlQuery q(QStringLiteral("SELECT path FROM courses"));
    return q.next() ? q.value(0).toString() : QString();
}

// First visible WDialog among the top-level widgets, or null. A hidden dialog is not returned, so
// a dismissed question no longer counts.
WDialog *Dialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<WDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Inode of `path`, or 0 when stat fails. The tests treat 0 as "file missing" before comparing
// inodes.
ino_t Inode(const QString &path)
{
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? s.st_ino : 0;
}

// A package file that is rewritten between the import's two readings: a named pipe that gives
// each opening the next of `versions`, once the reader has closed the one before (inotify
// tells; the pipe itself cannot say whether a reader left or the next one came).
class Rewritten
{
public:
    Rewritten(const QString &fifo, const QList<QByteArray> &versions)
    {
        ::signal(SIGPIPE, SIG_IGN); // a reader may stop before the archive's last padding
        const QByteArray path = QFile::encodeName(fifo);
        // The watch reports closes made by readers, which cannot write. That close is the sign
        // that the import's reading of one version has ended.
        closes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(closes, path.constData(), IN_CLOSE_NOWRITE);
        // A separate thread, because opening and writing a FIFO block until the reader in the
        // import is there and draining.
        writer = std::thread([this, path, versions] {
            for (const QByteArray &bytes : versions) {
                int fd = -1;
                // Opening a FIFO write-only with O_NONBLOCK fails while no reader has it open. The
                // loop retries every 5 ms, so each version starts only once a new reading has
                // begun.
                while (!stop && (fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK)) < 0)
                    ::usleep(5000); // no reader yet
                // Stopped before any reader came, so the remaining versions are dropped.
                if (fd < 0)
                    return;
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                // write() may take only part of the data, so the loop advances `at` until the
                // whole version is written.
                for (qint64 at = 0; at < bytes.size();) {
                    const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
                    // An error, such as EPIPE once the reader has gone (SIGPIPE is ignored), ends
                    // this version early and moves on to the wait for the close.
                    if (n <= 0)
                        break;
                    at += n;
                }
                ::close(fd); // the reader's end of file
                // Waits in 20 ms steps for any close event, checking `stop` between steps. Any
                // event read counts, and the next version is offered only after it.
                char events[4096];
                pollfd closed{closes, POLLIN, 0};
                while (!stop && !(::poll(&closed, 1, 20) > 0 && ::read(closes, events, sizeof events) > 0)) {
                }
            }
        });
    }
    // Sets `stop` and joins. The thread leaves at its next check of `stop`, either while waiting
    // for a reader or while waiting for a close.
    ~Rewritten()
    {
        stop = true;
        writer.join();
        ::close(closes);
    }

private:
    // inotify descriptor for the FIFO's reader closes. It is read by the writer thread and closed
    // only after that thread has been joined.
    int closes = -1;
    // Written by the test thread in the destructor and read by the writer thread, hence atomic.
    std::atomic<bool> stop{false};
    std::thread writer;
};

}

// QList<Entry> is a QTest data column, which requires Entry to be a declared metatype.
Q_DECLARE_METATYPE(Entry)

class TstPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir made; // media made once with ffmpeg
    // Bytes of the two media made once in initTestCase. Folder() writes them as the lessons, and
    // imports are compared against them byte for byte.
    QByteArray video, audio;

    // A fresh sandbox for each test, made in init and dropped last in cleanup.
    std::unique_ptr<Test::Sandbox> box;
    // Per-test scratch folder for package folders, archives, FIFOs and link targets. It lies
    // outside the library's root.
    std::unique_ptr<QTemporaryDir> work;
    // Main window, made anew in init with a FakeDecoder and deleted in cleanup before the program
    // ends.
    Win *win = nullptr;

    // A package folder: course.json, the two lessons, the pictures.
    QString Folder(const QString &name, const QByteArray &json)
    {
        // Builds work/<name> with a "data" subfolder, holding the two lessons named by their ids,
        // both pictures and `json` as course.json. Callers zip or tar its contents or the folder
        // itself.
        QDir dir(work->filePath(name));
        dir.mkpath("data");
        Engine::Write(dir.filePath(VideoHex + ".dorv"), video);
        Engine::Write(dir.filePath(AudioHex + ".dorv"), audio);
        // The pictures hold short words instead of images, so a later read shows which package's
        // copy is in place.
        Engine::Write(dir.filePath("data/cover.png"), "cover");
        Engine::Write(dir.filePath("data/voice.png"), "voice");
        Engine::Write(dir.filePath("course.json"), json);
        return dir.path();
    }

    // Adds a package file and waits until the import has ended; the import's result.
    int Import(const QString &file, int ms = 60000)
    {
        // Every failure returns -1: the window refused the file, no PackageImport was made, or
        // Unpacked did not come within `ms`. Otherwise the result is Unpacked's first argument, a
        // PackageImport problem value.
        if (!win->AddCourse(file))
            return -1;
        auto *import = win->findChild<PackageImport *>();
        if (!import)
            return -1;
        Test::Heard ended(import, &PackageImport::Unpacked);
        if (!ended.wait(ms))
            return -1;
        return ended.first().first().toInt();
    }

    // Label text of the dialog on show, or an empty string when none is visible.
    QString Shown() const { return Dialog() ? Dialog()->Label()->text() : QString(); }
    static QString Text(const QString &message)
    {
        // The dialog's label starts with "<div>" and then the HTML-escaped message. Tests compare
        // only that prefix, so text that follows the message does not matter.
        return QStringLiteral("<div>") + message.toHtmlEscaped();
    }

private slots:
    void initTestCase()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        // Registers WMedia* so values of this pointer type can pass through queued signals and be
        // recorded.
        qRegisterMetaType<WMedia *>();
        QVERIFY(made.isValid());
        using namespace Engine;
        // The 160-pixel width given here is what the played video's Started event must report.
        QVERIFY(Make(made.filePath("v.mp4"), Picture("160x120") + Tone() + H264() + Aac() + Seconds(2) + FastStart));
        QVERIFY(Make(made.filePath("a.m4a"), Tone() + Aac() + Seconds(2)));
        video = Read(made.filePath("v.mp4"));
        audio = Read(made.filePath("a.m4a"));
    }

    // Each test gets a new sandbox, scratch folder and window, so no course, dialog or import
    // carries over to the next.
    void init()
    {
        box = std::make_unique<Test::Sandbox>();
        work = std::make_unique<QTemporaryDir>();
        win = new Win(new Test::FakeDecoder);
    }

    // Torn down in the reverse order of init: dialogs, window and program first, then the scratch
    // folder, and the sandbox last.
    void cleanup()
    {
        // Deleting a dialog removes it from the top-level list, so the loop ends once none is
        // visible.
        while (WDialog *d = Dialog())
            delete d;
        delete win;
        Test::EndProgram();
        work.reset();
        box.reset();
    }

    void packageAddedListedPlayed_data()
    {
        QTest::addColumn<QString>("kind");
        // The zip holds the package's files at its root, listed with course.json last.
        QTest::newRow("zip, course.json last") << "zip";
        // The entries all sit under "course/", so the import must find course.json one folder down
        // and still store the files at the course folder's top.
        QTest::newRow("zip of the course folder") << "zip folder";
        QTest::newRow("tar.gz") << "tgz";
    }

    void packageAddedListedPlayed()
    {
        QFETCH(QString, kind);
        const QString folder = Folder("course", Json(Items()));
        // Only the tar.gz row uses the ".tar.gz" name.
        const QString file = work->filePath(kind == "tgz" ? "course.tar.gz" : "course.zip");
        // Order of the entries for the two root-level kinds. course.json comes after the media.
        const QStringList names{VideoHex + ".dorv", AudioHex + ".dorv", "data", "course.json"};
        if (kind == "zip")
            QVERIFY(Run("zip", QStringList{"-q", "-r", file} + names, folder));
        else if (kind == "zip folder")
            QVERIFY(Run("zip", {"-q", "-r", file, "course"}, work->path()));
        else
            QVERIFY(Run("bsdtar", QStringList{"-czf", file} + names, folder));

        QCOMPARE(Import(file), int(PackageImport::None));
        // The row appears after Unpacked, hence the retry.
        QTRY_COMPARE(Rows(), 1);
        const QString stored = RowPath();
        // Stored under the library's root in a folder named by the cid from course.json, whatever
        // the archive's layout.
        QCOMPARE(stored, QDir(Library::Root()).filePath(CidHex));
        // The stored folder counts as the library's own for this lid and cid, the condition for
        // deleting the folder whole.
        QVERIFY(Library::Owned(stored, QByteArray::fromHex("0a1b2c"), QByteArray::fromHex(CidHex.toLatin1())));
        QCOMPARE(Engine::Read(stored + "/" + VideoHex + ".dorv"), video);
        QCOMPARE(Engine::Read(stored + "/data/voice.png"), QByteArray("voice"));
        QVERIFY(QFile::exists(stored + "/course.json"));
        // Nothing left beside it: no temporary folder.
        QCOMPARE(QDir(Library::Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{CidHex});

        // Listed.
        const QList<WCourse *> rows = win->Side()->Courses()->findChildren<WCourse *>();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]->path, stored);
        // The name in course.json is "Packed", and the list shows the lower-case form.
        QCOMPARE(rows[0]->name, QStringLiteral("packed"));

        // Played from the library folder by the real engine.
        Decoder decoder;
        // Uses the real Decoder instead of the window's fake one, so the unpacked bytes must
        // really decode.
        decoder.Init();
        decoder.Open(QDir(stored), EnginePath);
        Engine::Recorder rec(&decoder);
        auto item = Engine::Item(VideoHex, video.size(), 1, QDir(stored), 2000);
        decoder.Start(item.get());
        // Waits up to 20 s for a Playing event whose field a is -2. No Error event may have come,
        // and Started must report the 160 width made in initTestCase.
        QVERIFY(rec.Wait(Engine::Recorder::Playing, [](const auto &e) { return e.a == -2; }, 20000));
        QCOMPARE(rec.Count(Engine::Recorder::Error), 0);
        QCOMPARE(rec.Of(Engine::Recorder::Started).value(0).a, 160);
        decoder.Stop(true);
    }

    void hostilePackagesRefused_data()
    {
        // "zip" and "tar" go to Pack(). "truncated" and "garbage" are built inside the test
        // itself.
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QList<Entry>>("entries");
        // Expected PackageImport problem. The CoursePackage problem in the next column is read
        // only when this one is NoCourse, and is 0 otherwise.
        QTest::addColumn<int>("problem");
        QTest::addColumn<int>("packageProblem");

        const QByteArray json = Json(Items());
        const Entry course{"course.json", json};
        const Entry media{(VideoHex + ".dorv").toLatin1(), "media"};
        // Absolute path in the temp folder, removed before each run and required not to exist
        // after it.
        const QByteArray outside = QFile::encodeName(QDir::tempPath()) + "/osmira-outside-victim";
        using P = PackageImport;
        QTest::newRow("absolute path") << QByteArray("zip") << QList<Entry>{course, {outside, "x"}} << int(P::Hostile) << 0;
        // Starts inside "data" and climbs three levels up, out of any folder the package would be
        // unpacked into.
        QTest::newRow("..") << QByteArray("zip") << QList<Entry>{course, {"data/../../../osmira-victim", "x"}}
                            << int(P::Hostile) << 0;
        QTest::newRow(".. in tar") << QByteArray("tar") << QList<Entry>{{"../osmira-victim", "x"}, course}
                                   << int(P::Hostile) << 0;
        QTest::newRow("link to a file outside")
            << QByteArray("tar") << QList<Entry>{course, {"data/cover.png", {}, AE_IFLNK, "/etc/passwd"}}
            << int(P::Hostile) << 0;
        // Each entry alone may look harmless: "up" points to "..", and the next file is written
        // through it.
        QTest::newRow("link, then a file through it")
            << QByteArray("tar")
            << QList<Entry>{{"up", {}, AE_IFLNK, ".."}, {"up/osmira-victim", "x"}, course} << int(P::Hostile) << 0;
        // Pack() turns -1 into a hard link with an absolute target.
        QTest::newRow("hard link") << QByteArray("tar") << QList<Entry>{course, {"x.dorv", {}, -1, "/etc/passwd"}}
                                   << int(P::Hostile) << 0;
        QTest::newRow("device") << QByteArray("tar") << QList<Entry>{course, {"null", {}, AE_IFCHR}}
                                << int(P::Hostile) << 0;
        QTest::newRow("fifo") << QByteArray("tar") << QList<Entry>{course, {"pipe", {}, AE_IFIFO}} << int(P::Hostile)
                              << 0;
        // Backslashes count as separators when the name is judged, so this climbs out too.
        QTest::newRow("backslash") << QByteArray("zip") << QList<Entry>{course, {"..\\..\\victim", "x"}}
                                   << int(P::Hostile) << 0;
        // A second course.json with a different cid is refused as hostile, rather than one of the
        // two being picked.
        QTest::newRow("course.json twice")
            << QByteArray("zip") << QList<Entry>{course, {"course.json", Json({}, "ffffffffffffffffffffffff")}}
            << int(P::Hostile) << 0;
        QTest::newRow("no course.json") << QByteArray("zip") << QList<Entry>{media} << int(P::NoCourse)
                                        << int(CoursePackage::NoFile);
        QTest::newRow("course.json not json") << QByteArray("zip") << QList<Entry>{media, {"course.json", "{nope"}}
                                              << int(P::NoCourse) << int(CoursePackage::NotJson);
        // A cid of four hex digits instead of 24 is reported as BadKey.
        QTest::newRow("course.json with a bad key")
            << QByteArray("zip") << QList<Entry>{{"course.json", Json({}, "0011")}, media} << int(P::NoCourse)
            << int(CoursePackage::BadKey);
        // 64 KiB of random bytes do not compress, so this entry makes up most of the zip. Cutting
        // the file in half then removes its data and the zip's index.
        QByteArray noise(64 << 10, Qt::Uninitialized);
        for (char &c : noise)
            c = char(QRandomGenerator::global()->generate());
        QTest::newRow("truncated") << QByteArray("truncated") << QList<Entry>{media, course, {"big.dorv", noise}}
                                   << int(P::Unreadable) << 0;
        // 4096 'g' bytes, which no archive format reads.
        QTest::newRow("not an archive") << QByteArray("garbage") << QList<Entry>{} << int(P::Unreadable) << 0;
    }

    void hostilePackagesRefused()
    {
        QFETCH(QByteArray, format);
        QFETCH(QList<Entry>, entries);
        QFETCH(int, problem);
        QFETCH(int, packageProblem);

        // The same name without an extension serves for zip and tar alike.
        const QString file = work->filePath("package");
        if (format == "garbage") {
            QVERIFY(Engine::Write(file, QByteArray(4096, 'g')));
        } else if (format == "truncated") {
            // A whole zip cut short: the last entry's data and the index are gone.
            QVERIFY(Pack(file, "zip", entries));
            QFile cut(file);
            QVERIFY(cut.resize(cut.size() / 2));
        } else {
            QVERIFY(Pack(file, format, entries));
        }
        // Any file at this path must come from this run, so it is removed before the import.
        const QString outside = QDir::tempPath() + "/osmira-outside-victim";
        QFile::remove(outside);
        const QString home = qEnvironmentVariable("HOME");
        // Snapshot of the sandbox's home, so any file the refused import writes there shows up
        // afterwards.
        const QMap<QString, qint64> before = Tree(home);

        QCOMPARE(Import(file), problem);
        QTRY_VERIFY(Dialog());
        // A missing or broken course.json is reported with CoursePackage's own message, and every
        // other refusal with PackageImport's.
        const QString message = problem == PackageImport::NoCourse
                                    ? CoursePackage::Message(CoursePackage::Problem(packageProblem))
                                    : PackageImport::Message(PackageImport::Problem(problem));
        QVERIFY2(Shown().startsWith(Text(message)), qPrintable(Shown()));
        QVERIFY(!Shown().contains("Package")); // in Persian

        QCOMPARE(Rows(), 0);
        QVERIFY(!QFile::exists(outside));
        QVERIFY(!QFile::exists(QDir::tempPath() + "/osmira-victim"));
        // No file written anywhere under the sandbox's home, nothing left in the library's root.
        const QMap<QString, qint64> after = Tree(home);
        // A file that is new since the snapshot fails the test unless it is the database journal.
        // Folders, marked -1, are not checked.
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.value() != -1 && !before.contains(it.key()))
                QVERIFY2(it.key().endsWith("dv5.db-journal"), qPrintable(it.key()));
        // An empty list also holds when the root does not exist, so this passes whether the root
        // was never made or was emptied.
        QCOMPARE(QDir(Library::Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void notEnoughSpaceOrNoPlaceToWrite()
    {
        const QString file = work->filePath("course.zip");
        // The lesson unpacks to 8 MiB of zeros.
        QVERIFY(Pack(file, "zip", {{"course.json", Json(Items())}, {(VideoHex + ".dorv").toLatin1(), {}, AE_IFREG, {}, 8 << 20}}));

        // The sizes are added up before anything is written.
        PackageImport small(file, nullptr);
        // 4 MiB claimed free against 8 MiB needed. The refusal comes before anything is written,
        // and Detail names the 8.0 MB needed.
        small.available = 4 << 20;
        Test::Heard ended(&small, &PackageImport::Unpacked);
        small.start();
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended[0][0].toInt(), int(PackageImport::NoSpace));
        QVERIFY(small.Detail().contains("8.0 MB"));
        QVERIFY(small.Folder().isEmpty());
        QCOMPARE(QDir(Library::Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        // The library's root cannot be made (a file holds its name; a read-only folder acts alike).
        QVERIFY(QDir().mkpath(QFileInfo(Library::Root()).path()));
        QDir(Library::Root()).removeRecursively();
        QVERIFY(Engine::Write(Library::Root(), "in the way"));
        PackageImport blocked(file, nullptr);
        Test::Heard refused(&blocked, &PackageImport::Unpacked);
        blocked.start();
        QVERIFY(refused.wait(30000));
        QCOMPARE(refused[0][0].toInt(), int(PackageImport::NotWritable));
        // The file in the way is left as it was.
        QCOMPARE(Engine::Read(Library::Root()), QByteArray("in the way"));
    }

    void cancelHalfWayLeavesNothing()
    {
        // Zeros pack small and unpack big: the work takes long enough to be stopped half-way.
        const QString file = work->filePath("course.zip");
        // course.json, then eight lessons of 64 MiB of zeros each: 512 MiB unpacked from a small
        // zip.
        QList<Entry> entries{{"course.json", Json(Items())}};
        for (int i = 0; i < 8; ++i)
            entries.append({QStringLiteral("%1%2.dorv").arg(VideoHex.left(22)).arg(i, 2, 10, QChar('0')).toLatin1(),
                            {}, AE_IFREG, {}, 64 << 20});
        QVERIFY(Pack(file, "zip", entries));

        QVERIFY(win->AddCourse(file));
        auto *import = win->findChild<PackageImport *>();
        QVERIFY(import);
        WUnpack *view = win->findChild<WUnpack *>();
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        Test::Heard ended(import, &PackageImport::Unpacked);
        // Cancel from the dialog once some of the work is shown as done.
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() || view->Spinner()->Progress() > 0.05, 30000);
        if (!ended.isEmpty())
            QSKIP("the package was unpacked before the test could cancel it");
        QVERIFY(view->Spinner()->Progress() < 1);
        // Compares only the part of the label from "512" on, the total as WUnpack words it. The
        // amount already done varies from run to run.
        QVERIFY(view->Bytes()->text().endsWith(WUnpack::Text(0, 512 << 20).mid(WUnpack::Text(0, 512 << 20).indexOf("512"))));
        // The label starts with U+200F, the right-to-left mark.
        QVERIFY(view->Bytes()->text().startsWith(QChar(0x200F)));
        QDir().mkpath(OSMIRA_SCREENS_DIR);
        // Saves the dialog half-way as an image in the screens folder.
        view->grab().save(QStringLiteral(OSMIRA_SCREENS_DIR "/unpack.png"));
        QTest::mouseClick(view->CancelButton(), Qt::LeftButton);
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended[0][0].toInt(), int(PackageImport::Cancelled));
        QTRY_VERIFY(Dialog());
        QVERIFY(Shown().startsWith(Text(PackageImport::Message(PackageImport::Cancelled))));
        QCOMPARE(Rows(), 0);
        QCOMPARE(QDir(Library::Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // The import object is removed once the cancel has been handled.
        QTRY_VERIFY(!win->findChild<PackageImport *>());
    }

    // A package that comes while another is being unpacked, or while the question about a
    // course already there is open (a later start hands it over), waits its turn and is added
    // after that one.
    void packageWaitsItsTurn_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("while unpacking") << false;
        QTest::newRow("while a question is open") << true;
    }

    void packageWaitsItsTurn()
    {
        QFETCH(bool, question);
        // Cid of the second course, so both can be in the library at once.
        const QString other = QStringLiteral("ffeeddccbbaa998877665544");
        const QString first = work->filePath("first.zip"), second = work->filePath("second.zip");
        // Zipping "." from inside the folder puts the package's files at the archive's root.
        QVERIFY(Run("zip", {"-q", "-r", first, "."}, Folder("first", Json(Items()))));
        QVERIFY(Run("zip", {"-q", "-r", second, "."}, Folder("second", Json(Items(), other))));
        if (question) {
            // The second import of the same course finishes its unpack and then asks whether to
            // replace, so the question dialog is open when the second package comes.
            QCOMPARE(Import(first), int(PackageImport::None));
            QTRY_COMPARE(Rows(), 1);
            QCOMPARE(Import(first), int(PackageImport::None));
            QTRY_VERIFY(Dialog());
        } else {
            // Not waited for: the first package is still unpacking when the second is added.
            QVERIFY(win->AddCourse(first));
        }
        QVERIFY(win->AddCourse(second));
        if (question) {
            // For half a second nothing may be added while the question is open.
            QTest::qWait(500);
            QCOMPARE(Rows(), 1); // nothing moves behind the question
            Dialog()->findChildren<QPushButton *>()[0]->click(); // "Cancel"
        }
        // After the first package's turn ends, the second is unpacked and listed too.
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 2, 60000);
        QTRY_VERIFY(!win->findChild<PackageImport *>());
        // Sorted by name: both course folders and nothing else, so no working folder is left.
        QCOMPARE(QDir(Library::Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{CidHex, other}));
    }

    void replaceKeepsUnchangedMedia()
    {
        const QString v1 = Folder("v1", Json(Items()));
        // These two files exist only in the first version of the package.
        Engine::Write(v1 + "/old.dorv", "only in the first");
        Engine::Write(v1 + "/readme.txt", "first");
        const QString first = work->filePath("v1.zip");
        QVERIFY(Run("zip", {"-q", "-r", first, "."}, v1));
        QCOMPARE(Import(first), int(PackageImport::None));
        QTRY_COMPARE(Rows(), 1);
        const QString stored = RowPath();
        const QString kept = stored + "/" + VideoHex + ".dorv";
        // Inode and modification time of the video, used to tell "kept" from "written again" after
        // the replace.
        const ino_t inode = Inode(kept);
        const QDateTime modified = QFileInfo(kept).lastModified();
        QVERIFY(inode);

        // The update: the video the same, the audio changed, a lesson more, a file less; a
        // picture and a text corrected without changing their size.
        const QString v2 = Folder("v2", Json(Items()));
        // The audio changes in content and size.
        Engine::Write(v2 + "/" + AudioHex + ".dorv", audio + "changed");
        Engine::Write(v2 + "/c1c2c3c4c5c6c7c8c9cacbcc.dorv", "new");
        // "COVER" and "cover" have the same length, as do "fixed" and "first", so the replace must
        // notice changes without a size change.
        Engine::Write(v2 + "/data/cover.png", "COVER");
        Engine::Write(v2 + "/readme.txt", "fixed");
        const QString second = work->filePath("v2.zip");
        QVERIFY(Run("zip", {"-q", "-r", second, "."}, v2));

        // Asked first; "Cancel" leaves the library as it was.
        QCOMPARE(Import(second), int(PackageImport::None));
        QTRY_VERIFY(Dialog());
        // Exactly two buttons: the first cancels and the second replaces.
        QCOMPARE(Dialog()->findChildren<QPushButton *>().size(), 2);
        Dialog()->findChildren<QPushButton *>()[0]->click();
        QTRY_VERIFY(!win->findChild<PackageImport *>());
        // After "Cancel" the stored audio is still the first version's.
        QCOMPARE(Engine::Read(stored + "/" + AudioHex + ".dorv"), audio);
        QCOMPARE(QDir(Library::Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{CidHex});

        QCOMPARE(Import(second), int(PackageImport::None));
        QTRY_VERIFY(Dialog());
        Dialog()->findChildren<QPushButton *>()[1]->click(); // replace
        QTRY_VERIFY(!win->findChild<PackageImport *>());
        QCOMPARE(Rows(), 1);
        QCOMPARE(RowPath(), stored);
        // The same inode and time mean the unchanged video was carried over, not unpacked anew.
        QCOMPARE(Inode(kept), inode); // not written again
        QCOMPARE(QFileInfo(kept).lastModified(), modified);
        QCOMPARE(Engine::Read(kept), video);
        QCOMPARE(Engine::Read(stored + "/" + AudioHex + ".dorv"), audio + "changed");
        QCOMPARE(Engine::Read(stored + "/c1c2c3c4c5c6c7c8c9cacbcc.dorv"), QByteArray("new"));
        QCOMPARE(Engine::Read(stored + "/data/cover.png"), QByteArray("COVER"));
        QCOMPARE(Engine::Read(stored + "/readme.txt"), QByteArray("fixed"));
        // voice.png is unchanged in both versions and is still there.
        QCOMPARE(Engine::Read(stored + "/data/voice.png"), QByteArray("voice"));
        // A file only in the old package does not survive the replace.
        QVERIFY(!QFile::exists(stored + "/old.dorv"));
        QVERIFY(Library::Owned(stored, QByteArray::fromHex("0a1b2c"), QByteArray::fromHex(CidHex.toLatin1())));
        // Only the course folder remains, so no backup of the old version is left behind.
        QCOMPARE(QDir(Library::Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{CidHex});
    }

    void deleteFilesInAFolderOfTheLearner()
    {
        // A package folder unpacked into a folder that holds the learner's own files too, and a
        // marker copied from a library folder: neither makes the folder the library's.
        const QString downloads = Folder("Downloads", Json(Items()));
        // The learner's own files sit beside the course, one of them inside the course's "data"
        // folder and one in a subfolder of its own.
        for (const char *mine : {"notes.txt", "film.mp4", "other.dorv", "data/holiday.png", "sub/deep.txt"}) {
            QDir(downloads).mkpath(QFileInfo(mine).path());
            QVERIFY(Engine::Write(downloads + "/" + mine, "mine"));
        }
        // A library marker for this very lid and cid, which must still not make the folder
        // deletable whole.
        Engine::Write(downloads + "/" + Library::Marker,
                      Library::MarkerText(QByteArray::fromHex("0a1b2c"), QByteArray::fromHex(CidHex.toLatin1())));
        // The link is made before its target exists. The target is written on the next line and
        // must be untouched afterwards.
        QVERIFY(QFile::link(work->filePath("elsewhere.dorv"), downloads + "/" + VideoHex + "L.dorv"));
        Engine::Write(work->filePath("elsewhere.dorv"), "not the course's");
        // The lessons' caption files are the course's; another's are not.
        const QStringList captions{VideoHex + ".vtt", VideoHex + ".fa.vtt", AudioHex + ".en.srt"};
        for (const QString &name : captions)
            QVERIFY(Engine::Write(downloads + "/" + name, "WEBVTT\n"));
        QVERIFY(Engine::Write(downloads + "/film.vtt", "WEBVTT\n"));
        // A folder, not a package, is added at once, so the row is there without waiting.
        QVERIFY(win->AddCourse(downloads));
        QCOMPARE(Rows(), 1);

        // Removes only what belongs to the course: lessons, pictures and captions named by lesson
        // ids.
        QVERIFY(Library::DeleteFiles(downloads, QByteArray::fromHex("0a1b2c"), QByteArray::fromHex(CidHex.toLatin1())));
        QVERIFY(!QFile::exists(downloads + "/" + VideoHex + ".dorv"));
        QVERIFY(!QFile::exists(downloads + "/" + AudioHex + ".dorv"));
        QVERIFY(!QFile::exists(downloads + "/data/cover.png"));
        QVERIFY(!QFile::exists(downloads + "/data/voice.png"));
        for (const QString &name : captions)
            QVERIFY2(!QFile::exists(downloads + "/" + name), qPrintable(name));
        // course.json stays as well, and film.vtt stays because film is no lesson's id.
        for (const char *mine : {"notes.txt", "film.mp4", "other.dorv", "data/holiday.png", "sub/deep.txt", "course.json", "film.vtt"})
            QVERIFY2(QFile::exists(downloads + "/" + mine), mine);
        QCOMPARE(Engine::Read(work->filePath("elsewhere.dorv")), QByteArray("not the course's"));
        QCOMPARE(Rows(), 1); // the course stays listed

        // Once only the course's files were there, the emptied folder goes too.
        const QString alone = work->filePath("alone");
        QDir(alone).mkpath("data");
        Engine::Write(alone + "/" + VideoHex + ".dorv", "v");
        Engine::Write(alone + "/" + VideoHex + "L.dorv", "v");
        Engine::Write(alone + "/data/voice.png", "p");
        // lid "x" and cid "y" with an empty info object. The folder holds only the lessons' files
        // (the "L" file of the video id included) and a picture, so once they are removed the
        // emptied "data" and the folder itself go too.
        QVERIFY(Library::RemoveFiles(alone, "x", "y", Items(), {}));
        QVERIFY(!QFileInfo::exists(alone));
    }

    void deleteFilesOfALibraryFolder()
    {
        const QString folder = Folder("course", Json(Items()));
        const QString file = work->filePath("course.tar");
        // bsdtar on "." stores the entries as "./...".
        QVERIFY(Run("bsdtar", {"-cf", file, "."}, folder));
        QCOMPARE(Import(file), int(PackageImport::None));
        QTRY_COMPARE(Rows(), 1);
        const QString stored = RowPath();
        // A leftover file the item list does not name, which disappears only if the whole folder
        // is removed.
        Engine::Write(stored + "/" + VideoHex + ".dorv.part", "whatever the player left");

        // The same course's marker does not make another course's folder whole-deletable.
        QVERIFY(!Library::Owned(stored, QByteArray::fromHex("0a1b2c"), QByteArray::fromHex("ffffffffffffffffffffffff")));

        // The stored folder is the library's own, so the whole folder goes, leftover file
        // included.
        QVERIFY(Library::DeleteFiles(stored, QByteArray::fromHex("0a1b2c"), QByteArray::fromHex(CidHex.toLatin1())));
        QVERIFY(!QFileInfo::exists(stored));
        // The library's root stays even when its last course folder is removed.
        QVERIFY(QFileInfo::exists(Library::Root()));
        QCOMPARE(Rows(), 1); // "Delete Files" keeps the course
    }

    // A course folder the learner unpacked with a tool that keeps links: what a link leads to is
    // not the course's, whether the link is the "data" folder or one of the course's files.
    void deleteFilesNeverThroughALink_data()
    {
        QTest::addColumn<QString>("link");   // inside the course folder
        QTest::addColumn<QString>("target"); // what it leads to, relative to where it sits
        // The whole "data" folder is a link to a folder outside the course.
        QTest::newRow("data folder") << "data" << "../elsewhere";
        QTest::newRow("picture") << "data/cover.png" << "../../elsewhere/cover.png";
        QTest::newRow("lesson") << VideoHex + ".dorv" << "../elsewhere/film.dorv";
    }
    void deleteFilesNeverThroughALink()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        const QString course = Folder("course", Json(Items()));
        const QString elsewhere = work->filePath("elsewhere");
        QVERIFY(QDir(elsewhere).mkpath("."));
        const QStringList theirs{"cover.png", "voice.png", "film.dorv"};
        for (const QString &name : theirs)
            QVERIFY(Engine::Write(elsewhere + "/" + name, "not the course's"));
        const QString place = course + "/" + link;
        // Removes the real file or folder first, since symlink() will not replace an existing
        // name.
        QVERIFY(QFileInfo(place).isDir() ? QDir(place).removeRecursively() : QFile::remove(place));
        // The target is relative to the link's own place, e.g. "../../elsewhere/cover.png" from
        // inside data.
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(place).constData()), 0);

        // The info object names cover.png as the course's picture, so that name is one the removal
        // looks for.
        QVERIFY(Library::RemoveFiles(course, "x", "y", Items(), QJsonObject{{"img", "cover.png"}}));
        // All three files the links could reach are still there unchanged.
        for (const QString &name : theirs)
            QCOMPARE(Engine::Read(elsewhere + "/" + name), QByteArray("not the course's"));
        QVERIFY(QFileInfo(place).isSymLink()); // the learner's link itself stays too
        // The audio, a real file in every row, is removed.
        QVERIFY(!QFile::exists(course + "/" + AudioHex + ".dorv"));
        // course.json is not deleted, so the folder stays.
        QVERIFY(QFile::exists(course + "/course.json"));
    }

    // A ".old-" folder left beside a course that is a link (the library only ever makes real
    // folders there): replacing the course or sweeping the library removes the link, never
    // what it leads to, be it a folder of the learner's or another course's.
    void leftoverOldFolderThatIsALink_data()
    {
        QTest::addColumn<bool>("install"); // replacing the course; otherwise the sweep at start
        QTest::addColumn<bool>("current"); // the course's folder is there beside it
        QTest::addColumn<bool>("library"); // it leads to another course's folder, not outside
        QTest::newRow("replace, leading outside") << true << true << false;
        QTest::newRow("replace, leading to another course") << true << true << true;
        QTest::newRow("sweep, leading outside") << false << true << false;
        QTest::newRow("sweep, leading to another course") << false << true << true;
        QTest::newRow("sweep, no course beside") << false << false << true;
    }
    void leftoverOldFolderThatIsALink()
    {
        QFETCH(bool, install);
        QFETCH(bool, current);
        QFETCH(bool, library);
        const QDir root(Library::Root());
        QVERIFY(root.mkpath("."));
        // The link leads either to another course's folder inside the root or to a folder in the
        // scratch area.
        const QString victim = library ? root.filePath("ffffffffffffffffffffffff") : work->filePath("victim");
        QVERIFY(QDir(victim).mkpath("."));
        QVERIFY(Engine::Write(victim + "/mine.txt", "mine"));
        // The course's own folder, named by the cid.
        const QString target = root.filePath(CidHex);
        if (current) {
            QVERIFY(root.mkpath(CidHex));
            QVERIFY(Engine::Write(target + "/course.json", "old"));
        }
        const QString leftover = root.filePath(".old-" + CidHex);
        // The leftover is a symbolic link named like the library's backup of a replaced course.
        QVERIFY(QFile::link(victim, leftover));

        if (install) {
            // A finished unpack as a ".part-" folder in the root, ready to be put in the course's
            // place.
            const QString unpacked = root.filePath(".part-test");
            QVERIFY(root.mkpath(".part-test"));
            QVERIFY(Engine::Write(unpacked + "/course.json", "new"));
            QString backup;
            // Install puts `unpacked` at `target` and returns in `backup` where the old folder
            // went. The link occupying the old-folder name must not serve as that backup.
            QVERIFY(Library::Install(unpacked, target, {}, &backup));
            QCOMPARE(Engine::Read(target + "/course.json"), QByteArray("new"));
            QCOMPARE(Engine::Read(backup + "/course.json"), QByteArray("old"));
            // Commit(backup) ends the replace with the backup.
            Library::Commit(backup);
        } else {
            Library::Sweep();
        }
        QCOMPARE(Engine::Read(victim + "/mine.txt"), QByteArray("mine"));
        // The link itself is gone, and nothing exists at its name.
        QVERIFY(!QFileInfo(leftover).isSymLink() && !QFileInfo::exists(leftover));
        QVERIFY(!QFileInfo(target).isSymLink());
        // course.json exists when the course was there before or has just been installed; in the
        // sweep with no course it does not.
        QCOMPARE(QFileInfo::exists(target + "/course.json"), current || install);
    }

    // The package file changes between the header reading and the data reading: the second
    // reading must meet exactly the entries of the first, each once, whatever their order.
    void archiveRewrittenBetweenReadings_data()
    {
        QTest::addColumn<QList<Entry>>("second");
        QTest::addColumn<int>("problem");
        const Entry course{"course.json", Json(Items())};
        const Entry video{(VideoHex + ".dorv").toLatin1(), "vvvv"}, audio{(AudioHex + ".dorv").toLatin1(), "aaaa"};
        // Identical bytes, so the two readings agree.
        QTest::newRow("the same") << QList<Entry>{course, video, audio} << int(PackageImport::None);
        // The same entries in a different order are still accepted.
        QTest::newRow("another order") << QList<Entry>{course, audio, video} << int(PackageImport::None);
        // Three entries as before, but one name twice and one missing.
        QTest::newRow("an entry replaced by a copy of another")
            << QList<Entry>{course, video, video} << int(PackageImport::Unreadable);
        // One byte more in the audio than the first reading saw.
        QTest::newRow("an entry grown") << QList<Entry>{course, video, {audio.name, "aaaaa"}}
                                        << int(PackageImport::Unreadable);
        QTest::newRow("an entry dropped") << QList<Entry>{course, video} << int(PackageImport::Unreadable);
        QTest::newRow("an entry added") << QList<Entry>{course, video, audio, {"more.txt", "x"}}
                                        << int(PackageImport::Unreadable);
    }
    void archiveRewrittenBetweenReadings()
    {
        QFETCH(QList<Entry>, second);
        QFETCH(int, problem);
        const Entry course{"course.json", Json(Items())};
        // What the first reading sees: course.json and two four-byte lessons.
        const QList<Entry> first{course, {(VideoHex + ".dorv").toLatin1(), "vvvv"}, {(AudioHex + ".dorv").toLatin1(), "aaaa"}};
        QList<QByteArray> versions;
        // Each version is packed into a regular file and read back as bytes. The same file is
        // reused for both.
        for (const QList<Entry> &entries : {first, second}) {
            QVERIFY(Pack(work->filePath("version"), "tar", entries));
            versions.append(Engine::Read(work->filePath("version")));
        }
        // The FIFO carries a ".tar" name, and the import opens it like any package file.
        const QString fifo = work->filePath("course.tar");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The writer thread feeds the first version to the first opening and the second version to
        // the next.
        Rewritten package(fifo, versions);

        // Run without the window, so the unpacked folder is left in place and can be read through
        // Folder().
        PackageImport import(fifo, nullptr);
        Test::Heard ended(&import, &PackageImport::Unpacked);
        import.start();
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended[0][0].toInt(), problem);
        if (problem == PackageImport::None) {
            const QString unpacked = import.Folder();
            // On success the folder holds the contents both readings agreed on.
            QCOMPARE(Engine::Read(unpacked + "/" + VideoHex + ".dorv"), QByteArray("vvvv"));
            QCOMPARE(Engine::Read(unpacked + "/" + AudioHex + ".dorv"), QByteArray("aaaa"));
        } else {
            // A disagreement leaves no folder anywhere in the library's root.
            QVERIFY(import.Folder().isEmpty());
            QCOMPARE(QDir(Library::Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        }
    }

    // The free space of the library's own volume, asked of the file system: a lesson of a
    // petabyte (a hole, so the package is tiny) does not fit anywhere.
    void noRoomOnTheLibrarysVolume()
    {
        const QString file = work->filePath("course.tar");
        // The lesson is a hole of 1 << 50 bytes, one stored byte in a tiny tar.
        QVERIFY(Pack(file, "tar",
                     {{"course.json", Json(Items())}, {(VideoHex + ".dorv").toLatin1(), {}, AE_IFREG, {}, 0, qint64(1) << 50}}));
        QVERIFY(QDir().mkpath(Library::Root()));
        // In the confined run the library's volume is missing from the mount table, so
        // QStorageInfo cannot describe it.
        if (Test::Confined()) // what the run in a chroot is about
            QVERIFY(!QStorageInfo(Library::Root()).isValid());
        PackageImport import(file, nullptr);
        Test::Heard ended(&import, &PackageImport::Unpacked);
        import.start();
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended[0][0].toInt(), int(PackageImport::NoSpace));
        // 1 << 50 bytes is 1 << 30 MiB, so the needed size reads "1073741824 MB", followed by what
        // is free.
        QVERIFY2(import.Detail().startsWith("1073741824 MB > "), qPrintable(import.Detail()));
    }

    // The same where the library's volume is missing from the mount table.
    void noRoomOnTheLibrarysVolumeInAChroot()
    {
        TEST_CONFINED(QStringList{"noRoomOnTheLibrarysVolume"});
    }
};

// QTEST_MAIN provides main() with an application object, which the widgets and dialogs these tests
// drive require.
QTEST_MAIN(TstPackage)
#include "tst_package.moc"
