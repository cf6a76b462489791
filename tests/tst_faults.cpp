// Faults from outside the program: a disk that fills up, a process killed in the middle of a
// download or before a report went out, a database that is locked or damaged, damaged media,
// and content hosts that send too much or never finish. Each uses the real parts: a real
// tmpfs, a real child process killed with SIGKILL, real SQLite files, a real HTTP server.
#include "app/Main.h"
#include "app/Win.h"
#include "downloads/SDownloader.h"
#include "downloads/SDownloads.h"
#include "downloads/WDownload.h"
#include "overlays/MError.h"
#include "player/Downloader.h"
#include "store/Configs.h"
#include "tests/engine_fixture.h"
#include "tests/support/HttpServer.h"
#include "tests/support/LocalServer.h"
#include "tests/support/TestSupport.h"
#include "ui/WDialog.h"

#include <BuildConfig.h>
#include <QLabel>
#include <QMutex>
#include <QNetworkProxy>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/mount.h>

using namespace Engine;
using R = Recorder;
using Test::Request;
using Test::Response;

namespace {

using Test::DownloadPath;
using Test::Hex;
const QString FileName = Hex + QStringLiteral(".dorv");
const QByteArray Lid = "lid";
const QByteArray Cid = "cid";

QByteArray Noise(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (char &c : data)
        c = char(random.generate());
    return data;
}

qint64 SizeOf(const QString &path) { return QFileInfo(path).size(); }

// A tmpfs of `bytes` mounted on a temporary folder for as long as it lives.
class TinyDisk
{
public:
    explicit TinyDisk(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        mounted = dir.isValid()
                  && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~TinyDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    bool mounted = false;
    QString Path(const QString &name) const { return dir.filePath(name); }
    QString Root() const { return dir.path(); }

    // Takes all the room that is left with a file of its own.
    void Fill() const
    {
        QFile hog(Path(QStringLiteral("hog")));
        if (!hog.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(65536, 'h');
        while (hog.write(block) == block.size()) {
        }
    }

private:
    QTemporaryDir dir;
};

// The course tables the download list reads, with one course whose folder is `path`.
bool CourseDatabase(const QString &path, const QString &connection = QSqlDatabase::defaultConnection)
{
    const QDir data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    data.mkpath(QStringLiteral("."));
    if (!Test::Library(data.filePath(QStringLiteral("dv5.db")), connection))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection);
    const bool ok =
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO course_extras (lid, cid, ckey) VALUES (x'6c6964', x'636964', 'key')"));
    QSqlQuery course(db);
    course.prepare(QStringLiteral("INSERT INTO courses (lid, cid, path) VALUES (?, ?, ?)"));
    course.addBindValue(Lid);
    course.addBindValue(Cid);
    course.addBindValue(path);
    return course.exec() && ok;
}

// One queued download of the item, as the list's Add leaves it.
bool Queue(qint64 size, const QString &connection = QSqlDatabase::defaultConnection)
{
    QSqlQuery add(QSqlDatabase::database(connection));
    add.prepare(QStringLiteral("INSERT INTO downloads (lid, cid, mid, low, size, name) VALUES (?, ?, ?, 0, ?, 'x')"));
    add.addBindValue(Lid);
    add.addBindValue(Cid);
    add.addBindValue(QByteArray::fromHex(Hex.toLatin1()));
    add.addBindValue(size);
    return add.exec();
}

// A count from the database file, read through a connection of its own.
int Count(const QString &sql)
{
    int n = -1;
    {
        QSqlDatabase peek = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        peek.setDatabaseName(
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("dv5.db")));
        if (peek.open()) {
            QSqlQuery q(sql, peek);
            if (q.next())
                n = q.value(0).toInt();
        }
        peek.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return n;
}

// The decoder, with a look at whether its download still runs.
class Watched : public Decoder
{
public:
    bool Fetching() const { return downloader && downloader->Running(); }
};

QString Translated(const char *context, const char *key) { return QCoreApplication::translate(context, key); }

}

class TstFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    QByteArray movie; // 8 s, about 3 MB, index at the front
    std::unique_ptr<Test::HttpServer> server;
    std::unique_ptr<Test::Sandbox> sandbox;
    QMutex lock;
    std::function<Response(const Request &)> answer; // --- protected by lock

    void Answer(std::function<Response(const Request &)> a)
    {
        QMutexLocker hold(&lock);
        answer = std::move(a);
    }
    // The file from the request's offset, in pieces of `chunk` bytes every `delay` ms.
    void Serve(const QByteArray &content, int chunk = 0, int delay = 0)
    {
        Answer([content, chunk, delay](const Request &request) {
            Response response = Response::FileFrom(content, request);
            response.chunkBytes = chunk;
            response.chunkDelayMs = delay;
            return response;
        });
    }
    QList<Request> Gets() const
    {
        QList<Request> gets;
        for (const Request &r : server->Requests())
            if (r.method == "GET" && r.path.endsWith(FileName))
                gets << r;
        return gets;
    }

    struct Session
    {
        QString folder;
        Watched decoder;
        std::unique_ptr<R> rec;
        std::unique_ptr<WMedia> item;
        QString Target() const { return QDir(folder).filePath(FileName); }
    };
    std::unique_ptr<Session> Begin(const QString &folder, const QByteArray &prefix, qint64 size)
    {
        auto s = std::make_unique<Session>();
        s->folder = folder;
        Write(s->Target(), prefix);
        s->decoder.Init();
        s->decoder.Open(QDir(folder), DownloadPath);
        s->rec = std::make_unique<R>(&s->decoder);
        s->item = Item(Hex, size, 1, QDir(folder), 8000);
        return s;
    }

    // Stops a session the way the window does at exit; false when that took too long.
    static bool StopsWithin(Session &s, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        s.decoder.Stop(true);
        return clock.elapsed() < ms;
    }

    // The message the error overlay shows for an error triple.
    static QString Shown(int code, int sub, const QString &text)
    {
        MError overlay(nullptr);
        overlay.Show(code, sub, text);
        return overlay.MessageLabel()->text();
    }

    // The download list inside its window, over the course folder `folder`, with the item queued.
    std::unique_ptr<SDownloads> List(const QString &folder, qint64 size)
    {
        if (!CourseDatabase(folder) || !Queue(size))
            return nullptr;
        auto pane = std::make_unique<SDownloads>();
        pane->Worker()->RetryWait(5);
        SDownloads::Now = [] { return QDateTime(QDate::currentDate(), QTime(3, 0)); };
        pane->Set(2, 6);
        return pane;
    }

    static QProcess *Child(const QStringList &args)
    {
        auto *child = new QProcess;
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QStringLiteral(FAULT_CHILD_EXE), args);
        return child;
    }
    static void Kill(QProcess *child)
    {
        ::kill(pid_t(child->processId()), SIGKILL);
        child->waitForFinished(10000);
    }

    Win *win = nullptr;
    void Launch() { win = new Win(new Test::FakeDecoder); }
    void Quit()
    {
        delete win;
        win = nullptr;
        Test::EndProgram();
    }
    QList<QByteArray> Posted() const
    {
        QList<QByteArray> bodies;
        for (const Request &r : server->Requests())
            if (r.method == "POST")
                bodies << r.body;
        return bodies;
    }

private slots:
    void initTestCase()
    {
        // The sandboxes move HOME; the children that play still find the sound server.
        Test::KeepSoundServer();
        Test::PrepareProgram();
        qRegisterMetaType<WMedia *>();
        qRegisterMetaType<AVFrame *>();
        std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(media.isValid());
        QVERIFY(Make(media.filePath("movie.mp4"),
                     {"-f", "lavfi", "-i", "testsrc2=size=240x180:rate=25", "-f", "lavfi", "-i",
                      "sine=frequency=300:sample_rate=44100", "-vf", "noise=alls=20:allf=t", "-t", "8", "-c:v",
                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac",
                      "-movflags", "+faststart"}));
        movie = Read(media.filePath("movie.mp4"));
        QVERIFY(movie.size() > 2 * 1048576);
    }

    void init()
    {
        sandbox = std::make_unique<Test::Sandbox>();
        server = std::make_unique<Test::HttpServer>();
        Serve(movie);
        server->Handle([this](const Request &request) {
            QMutexLocker hold(&lock);
            const auto a = answer;
            hold.unlock();
            return a ? a(request) : Response(404);
        });
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server->Port()));
        CONFS = new Configs;
    }

    void cleanup()
    {
        if (win)
            Quit();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        server.reset();
        Test::EndProgram();
        SDownloads::Now = [] { return QDateTime::currentDateTime(); };
        sandbox.reset();
        Test::NameApplication();
    }

    // --- a disk that is or becomes full

    // A real, small file system: no room for the rest of the file from the start, or the
    // room taken by another file in the middle of the transfer. What is on disk stays the
    // start of the real file.
    void diskFills_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<bool>("midway");
        QTest::newRow("progressive, no room") << false << false;
        QTest::newRow("progressive, fills midway") << false << true;
        QTest::newRow("scheduled, no room") << true << false;
        QTest::newRow("scheduled, fills midway") << true << true;
    }
    void diskFills()
    {
        QFETCH(bool, scheduled);
        QFETCH(bool, midway);
        TinyDisk disk(midway ? 8 * 1048576 : 1048576);
        if (!disk.mounted)
            QSKIP("mounting a tmpfs is not allowed here");
        const QByteArray content = scheduled ? Noise(movie.size(), 7) : movie;
        const QString target = disk.Path(FileName);
        Serve(content, 32768, 25);

        if (!scheduled) {
            auto s = Begin(disk.Root(), QByteArray(), content.size());
            const qint64 room = QStorageInfo(disk.Root()).bytesAvailable();
            s->decoder.Start(s->item.get());
            if (midway) {
                QVERIFY(QTest::qWaitFor([&] { return SizeOf(target) >= 300000; }, 20000));
                disk.Fill();
            }
            QVERIFY(s->rec->Wait(R::Error, nullptr, 30000));
            const R::Event error = s->rec->Of(R::Error)[0];
            if (midway) {
                QCOMPARE(error.a, 13);
                QVERIFY(error.b != 0);
                QCOMPARE(Shown(error.a, error.b, error.text), Translated("MError", "File Write %1.").arg(error.b));
            } else {
                QCOMPARE(error.a, 14);
                QCOMPARE(error.b, int((content.size() - room + 1048575) / 1048576));
                QCOMPARE(error.text, QStorageInfo(disk.Root()).displayName() + QChar(0x200E));
                QVERIFY(Shown(error.a, error.b, error.text)
                            .contains(Translated("MError", "File Space %1 < %2.").arg(error.text).arg(error.b)));
                QCOMPARE(Gets().size(), 0);
            }
            QVERIFY(StopsWithin(*s, 5000));
        } else {
            auto pane = List(disk.Root(), content.size());
            QVERIFY(pane);
            if (midway) {
                QVERIFY(QTest::qWaitFor([&] { return SizeOf(target) >= 300000; }, 20000));
                disk.Fill();
                // The worker retries against the full disk until the list stops it.
                QTest::qWait(1500);
                QVERIFY(pane->Worker()->Busy());
                pane->Pause(true, QByteArray());
            }
            WDownload *row = pane->Rows().value(0);
            QVERIFY(row);
            QTRY_VERIFY_WITH_TIMEOUT(row->error == (midway ? 3 : 1), 10000);
            QVERIFY(!pane->Worker()->Busy());
            QVERIFY(row->icon && row->icon->isVisibleTo(row));
            if (midway) {
                const QStringList tips{Translated("WDownload", "File Write %1.").arg(int(QFileDevice::ResourceError)),
                                       Translated("WDownload", "File Write %1.").arg(int(QFileDevice::WriteError))};
                QVERIFY2(tips.contains(row->icon->toolTip()), qPrintable(row->icon->toolTip()));
            } else {
                QCOMPARE(row->icon->toolTip(), Translated("WDownload", "File Space."));
                QCOMPARE(Gets().size(), 0);
            }
            pane.reset();
        }
        const QByteArray kept = Read(target);
        if (midway)
            QVERIFY(kept.size() >= 300000);
        QVERIFY(kept.size() < content.size());
        QVERIFY(content.startsWith(kept));
    }

    // --- killed in the middle

    // The process dies with SIGKILL in the middle of a transfer; the next run asks for the
    // rest from the file's length and ends with the whole file.
    void killedMidDownload_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("progressive") << false;
        QTest::newRow("scheduled") << true;
    }
    void killedMidDownload()
    {
        QFETCH(bool, scheduled);
        QTemporaryDir folder;
        const QString target = folder.filePath(FileName);
        const QByteArray content = scheduled ? Noise(2500000, 11) : movie;
        QStringList args;
        if (scheduled) {
            QVERIFY(CourseDatabase(folder.path(), QStringLiteral("setup")) && Queue(content.size(), "setup"));
            QSqlDatabase::database(QStringLiteral("setup")).close();
            QSqlDatabase::removeDatabase(QStringLiteral("setup"));
            args << "scheduled" << QString::number(server->Port());
        } else {
            args << "progressive" << QString::number(server->Port()) << folder.path() << Hex
                 << QString::number(content.size()) << DownloadPath;
        }

        Serve(content, 16384, 20);
        std::unique_ptr<QProcess> first(Child(args));
        QVERIFY(QTest::qWaitFor([&] { return SizeOf(target) >= 200000; }, 30000));
        Kill(first.get());
        QCOMPARE(first->exitStatus(), QProcess::CrashExit);
        const qint64 kept = SizeOf(target);
        QVERIFY2(kept < content.size(), qPrintable(QString::number(kept)));
        QVERIFY(content.startsWith(Read(target)));
        QCOMPARE(Gets().size(), 1);
        QCOMPARE(Gets()[0].query.queryItemValue("bytes"), QStringLiteral("0"));
        if (scheduled)
            QCOMPARE(Count(QStringLiteral("SELECT COUNT(*) FROM downloads")), 1);

        server->Clear();
        Serve(content);
        std::unique_ptr<QProcess> second(Child(args));
        QVERIFY2(second->waitForFinished(60000),
                 qPrintable(QStringLiteral("%1 of %2 bytes").arg(SizeOf(target)).arg(content.size())));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(!Gets().isEmpty());
        QCOMPARE(Gets()[0].query.queryItemValue("bytes"), QString::number(kept));
        QCOMPARE(Read(target), content);
        if (scheduled)
            QCOMPARE(Count(QStringLiteral("SELECT COUNT(*) FROM downloads")), 0);
    }

    // A report stored in the outbox and not yet answered when the process dies goes out at
    // the next start, once; one the server already has is not sent again.
    void killedBeforeDelivery_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("viewing record, unanswered") << -1 << false;
        QTest::newRow("exam mark, unanswered") << -2 << false;
        QTest::newRow("viewing record, delivered") << -1 << true;
        QTest::newRow("exam mark, delivered") << -2 << true;
    }
    void killedBeforeDelivery()
    {
        QFETCH(int, code);
        QFETCH(bool, delivered);
        const QByteArray payload = QByteArray::fromHex("00112233445566778899aabb0002000c");
        const QByteArray body = QByteArray(1, char(109 - code)) + char(2) + payload; // no course open
        Answer([delivered](const Request &request) {
            Response response(request.method == "GET" ? 404 : 200);
            response.hang = request.method == "POST" && !delivered;
            return response;
        });
        const QString api = server->Url(QStringLiteral("/")).toString() + QStringLiteral("?p=%1&v=%2&u=%3");
        std::unique_ptr<QProcess> child(Child({"outbox", api, QString::number(code), QString::fromLatin1(payload.toHex())}));
        QVERIFY(QTest::qWaitFor([&] { return Posted().size() == 1; }, 20000));
        QCOMPARE(Posted()[0], body);
        if (delivered)
            QVERIFY(QTest::qWaitFor([&] { return Count(QStringLiteral("SELECT COUNT(*) FROM uploads")) == 0; }, 5000));
        Kill(child.get());
        QCOMPARE(Count(QStringLiteral("SELECT COUNT(*) FROM uploads")), delivered ? 0 : 1);

        server->Clear();
        Answer([](const Request &request) { return Response(request.method == "GET" ? 404 : 200); });
        CourseServer::SetApi(api);
        Launch();
        if (!delivered) {
            QTRY_COMPARE(Posted().size(), 1);
            QCOMPARE(Posted()[0], body);
            QTRY_COMPARE(Count(QStringLiteral("SELECT COUNT(*) FROM uploads")), 0);
        }
        Quit();
        Launch(); // a start after delivery sends nothing
        QTest::qWait(500);
        QCOMPARE(Posted().size(), delivered ? 0 : 1);
    }

    // A lesson is playing when the process dies: the next start resumes near where it was,
    // and the spans watched since the start reach the server exactly once.
    void killedWhilePlaying()
    {
        const QByteArray lid = QByteArray::fromHex("0a1b"), cid = QByteArray::fromHex("ff00");
        const QByteArray token = "T0KEN", lesson = QByteArray::fromHex("bbbbbbbbbbbbbbbbbbbbbbb1");
        Answer([](const Request &request) { return Response(request.method == "GET" ? 404 : 200); });
        const QString api = server->Url(QStringLiteral("/")).toString() + QStringLiteral("?p=%1&v=%2&u=%3");
        CourseServer::SetApi(api);
        Launch();
        QSqlQuery q;
        q.prepare("INSERT INTO courses (lid, cid, data, info, path, sync) VALUES (?, ?, ?, ?, ?, 0)");
        q.addBindValue(lid);
        q.addBindValue(cid);
        q.addBindValue(QByteArray(R"([{"_id":"bbbbbbbbbbbbbbbbbbbbbbb1","type":"vid","stat":1,"name":"Lesson",)"
                                  R"("time":60000,"size":[1000,0],"cdn":[1,0]}])"));
        q.addBindValue(QStringLiteral(R"({"name":"Course"})"));
        q.addBindValue(sandbox->Path("course"));
        QVERIFY(q.exec());
        q.prepare("INSERT INTO course_extras (lid, cid, token) VALUES (?, ?, ?)");
        q.addBindValue(lid);
        q.addBindValue(cid);
        q.addBindValue(token);
        QVERIFY(q.exec());
        Quit();
        server->Clear();

        std::unique_ptr<QProcess> child(Child({"session", api, QString::fromLatin1(lid.toHex()), QString::fromLatin1(cid.toHex())}));
        QByteArray said;
        QVERIFY(QTest::qWaitFor([&] {
            said += child->readAllStandardOutput();
            return said.contains("at 25\n");
        }, 30000));
        Kill(child.get());
        const auto viewing = [this] {
            QList<QByteArray> records;
            for (const QByteArray &body : Posted())
                if (body.startsWith(char(110)))
                    records << body;
            return records;
        };
        QVERIFY(viewing().isEmpty()); // nothing was reported while it played

        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "look");
        db.setDatabaseName(sandbox->Path("dv5.db"));
        QVERIFY(db.open());
        int position = -1;
        {
            QSqlQuery kept(db);
            kept.prepare("SELECT num FROM metas WHERE id = ? AND key = 0");
            kept.addBindValue(lesson);
            QVERIFY(kept.exec() && kept.next());
            position = kept.value(0).toInt();
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("look");
        QVERIFY2(position >= 15 && position <= 25, qPrintable(QString::number(position)));

        // Framing, token, course key, item, then the one span from 0 to the last position kept.
        const QByteArray record = QByteArray::fromHex("6e02") + token + lid + cid + lesson +
                                  QByteArray::fromHex("0000") + CourseServer::Num2Buf(qint32(qRound(position / 5.0))).right(2);
        server->Clear();
        Launch();
        QTRY_COMPARE(viewing().size(), 1);
        QCOMPARE(viewing()[0].toHex(), record.toHex());
        QTRY_COMPARE(Count(QStringLiteral("SELECT COUNT(*) FROM uploads")), 0);
        Quit();
        Launch(); // once delivered, never again
        QTest::qWait(500);
        QCOMPARE(viewing().size(), 1);
    }

    // Asked to end while a lesson plays (the session ends, `kill`): the process ends as when its
    // window is closed, keeping the position to the last second and the spans watched since the
    // start for the server, which the next start sends once.
    void terminatedWhilePlaying()
    {
        const QByteArray lid = QByteArray::fromHex("0a1b"), cid = QByteArray::fromHex("ff00");
        const QByteArray token = "T0KEN", lesson = QByteArray::fromHex("bbbbbbbbbbbbbbbbbbbbbbb1");
        Answer([](const Request &request) { return Response(request.method == "GET" ? 404 : 200); });
        const QString api = server->Url(QStringLiteral("/")).toString() + QStringLiteral("?p=%1&v=%2&u=%3");
        CourseServer::SetApi(api);
        Launch();
        QSqlQuery q;
        q.prepare("INSERT INTO courses (lid, cid, data, info, path, sync) VALUES (?, ?, ?, ?, ?, 0)");
        q.addBindValue(lid);
        q.addBindValue(cid);
        q.addBindValue(QByteArray(R"([{"_id":"bbbbbbbbbbbbbbbbbbbbbbb1","type":"vid","stat":1,"name":"Lesson",)"
                                  R"("time":60000,"size":[1000,0],"cdn":[1,0]}])"));
        q.addBindValue(QStringLiteral(R"({"name":"Course"})"));
        q.addBindValue(sandbox->Path("course"));
        QVERIFY(q.exec());
        q.prepare("INSERT INTO course_extras (lid, cid, token) VALUES (?, ?, ?)");
        q.addBindValue(lid);
        q.addBindValue(cid);
        q.addBindValue(token);
        QVERIFY(q.exec());
        Quit();

        std::unique_ptr<QProcess> child(Child({"session", api, QString::fromLatin1(lid.toHex()), QString::fromLatin1(cid.toHex())}));
        QByteArray said;
        QVERIFY(QTest::qWaitFor([&] {
            said += child->readAllStandardOutput();
            return said.contains("at 23\n");
        }, 30000));
        child->terminate();
        QVERIFY(child->waitForFinished(20000));
        said += child->readAllStandardOutput();
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
        const QList<QByteArray> lines = said.trimmed().split('\n');
        const int last = lines.last().mid(3).toInt();
        QVERIFY2(lines.last().startsWith("at ") && last >= 23, lines.last().constData());

        int position = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "look");
            db.setDatabaseName(sandbox->Path("dv5.db"));
            QVERIFY(db.open());
            QSqlQuery kept(db);
            kept.prepare("SELECT num FROM metas WHERE id = ? AND key = 0");
            kept.addBindValue(lesson);
            QVERIFY(kept.exec() && kept.next());
            position = kept.value(0).toInt();
        }
        QSqlDatabase::removeDatabase("look");
        // The last second the window heard of, not the last one kept on the way.
        QVERIFY2(position >= last - 1 && position <= last, qPrintable(QString::number(position)));

        const auto viewing = [this] {
            QList<QByteArray> records;
            for (const QByteArray &body : Posted())
                if (body.startsWith(char(110)))
                    records << body;
            return records;
        };
        const QByteArray record = QByteArray::fromHex("6e02") + token + lid + cid + lesson +
                                  QByteArray::fromHex("0000") + CourseServer::Num2Buf(qint32(qRound(position / 5.0))).right(2);
        server->Clear();
        Launch();
        QTRY_COMPARE(viewing().size(), 1);
        QCOMPARE(viewing()[0].toHex(), record.toHex());
        QTRY_COMPARE(Count(QStringLiteral("SELECT COUNT(*) FROM uploads")), 0);
        Quit();
    }

    // --- the database

    // A database file that another connection holds locked, that was cut short, or whose
    // pages were overwritten: the error dialog with its one button, and a reset that works.
    void damagedDatabase_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("locked by another connection") << "locked";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("page overwritten") << "overwritten";
        QTest::newRow("header garbled") << "header";
    }
    void damagedDatabase()
    {
        QFETCH(QString, damage);
        Launch();
        for (int i = 0; i < 200; ++i) // a few pages of courses before the settings' table
            QSqlQuery(QStringLiteral("INSERT INTO courses (lid, cid, info) VALUES (randomblob(8), randomblob(8), "
                                     "hex(randomblob(200)))"));
        QSqlQuery root(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'configs'"));
        QVERIFY(root.next());
        const qint64 page = root.value(0).toLongLong();
        QSqlQuery size(QStringLiteral("PRAGMA page_size"));
        QVERIFY(size.next());
        const qint64 pageSize = size.value(0).toLongLong();
        Quit();
        const QString path = sandbox->Path(QStringLiteral("dv5.db"));
        QVERIFY(QFileInfo(path).size() > page * pageSize - 1);

        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (damage == "truncated")
                QVERIFY(file.resize((page - 1) * pageSize));
            else if (damage == "overwritten")
                QVERIFY(file.seek((page - 1) * pageSize) && file.write(QByteArray(int(pageSize), '\xa5')) == pageSize);
            else if (damage == "header")
                QVERIFY(file.seek(0) && file.write(QByteArray(100, '\x5a')) == 100);
        }
        std::unique_ptr<QSqlDatabase> holder;
        if (damage == "locked") {
            holder = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder"));
            holder->setDatabaseName(path);
            holder->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            QVERIFY(holder->open());
            QVERIFY(QSqlQuery(QStringLiteral("BEGIN EXCLUSIVE"), *holder).isActive());
        }

        int restarts = 0;
        Configs::Restart = [&] { ++restarts; };
        Launch();
        WDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<WDialog *>(w); d && d->parent() == win)
                dialog = d;
        QVERIFY(dialog);
        const auto buttons = dialog->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->text(), Translated("Win", "Reset APP"));
        bool named = false; // the error type, whichever SQLite reported
        for (int type = 1; type <= 4; ++type)
            named = named || dialog->Label()->text().contains(Translated("Win", "DB %1 Error.").arg(type));
        QVERIFY2(named, qPrintable(dialog->Label()->text()));
        buttons[0]->click();
        QCOMPARE(restarts, 1);
        QVERIFY(!QFileInfo::exists(path));
        Configs::Restart = [] {};
        Quit();
        if (holder) {
            QSqlQuery(QStringLiteral("ROLLBACK"), *holder);
            holder->close();
            holder.reset();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        }

        Launch(); // the restarted program starts with an empty library
        QSqlQuery ver(QStringLiteral("SELECT val FROM configs WHERE key = 'ver'"));
        QVERIFY(ver.next());
        QCOMPARE(ver.value(0).toString(), QStringLiteral("1"));
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<WDialog *>(w) && w->parent() == win));
        Quit();
    }

    // --- damaged media and lying sizes

    // Damaged files end in an error code or play to their end, within a bound, and the
    // session can always be stopped.
    void damagedMedia_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("bytes flipped in the middle") << "flipped";
        QTest::newRow("garbage in the middle") << "garbage";
        QTest::newRow("size larger than the file") << "larger";
    }
    void damagedMedia()
    {
        QFETCH(QString, damage);
        QTemporaryDir folder;
        QByteArray content = movie;
        qint64 size = content.size();
        if (damage == "flipped") {
            for (int i = content.size() / 2; i < content.size() / 2 + 4096; ++i)
                content[i] = char(~content[i]);
        } else if (damage == "garbage") {
            content.replace(content.size() / 3, 200000, Noise(200000, 3));
        } else {
            size += 300000;
        }
        Serve(content);
        auto s = Begin(folder.path(), content, size);
        s->decoder.Start(s->item.get());
        const bool ended = QTest::qWaitFor(
            [&] { return s->rec->Count(R::Error) > 0 || s->rec->Find(R::Playing, [](const R::Event &e) { return e.a == -2; }) >= 0; },
            damage == "larger" ? 12000 : 30000);
        if (damage == "larger") {
            // The host has nothing past its file: the session waits for the missing bytes,
            // showing the wait, and is never past the bytes that exist.
            QVERIFY(!ended || s->rec->Count(R::Error) > 0);
            QVERIFY(s->rec->Count(R::Loading) > 0);
        } else {
            QVERIFY(ended);
            for (const R::Event &e : s->rec->Of(R::Error))
                QVERIFY2(e.a >= 600, qPrintable(QString::number(e.a)));
        }
        QVERIFY(StopsWithin(*s, 5000));
        QCOMPARE(Read(s->Target()), content);
    }

    // --- no sound output

    // No sound server when the program starts (the sound client is pointed at a socket nobody
    // listens on), or no sound device at all: a lesson's pictures still play, paced by their
    // timestamps, with one note that there is no sound, however many lessons follow; a lesson
    // with nothing but sound ends with the sound error. Once a sound server listens there, the
    // next lesson is heard again.
    void noSoundOutput_data()
    {
        QTest::addColumn<bool>("devices"); // the sound library's own device list is there
        QTest::newRow("no sound server") << true;
        QTest::newRow("no sound device at all") << false;
    }
    void noSoundOutput()
    {
        QFETCH(bool, devices);
        QTemporaryDir folder, sound;
        const QString video = QStringLiteral("00112233445566778899aabb");
        const QString audio = QStringLiteral("aabbccddeeff001122334455");
        const QStringList mp4{"-f", "mp4"};
        QVERIFY(Make(folder.filePath(video + ".dorv"),
                     Picture("160x120") + Tone() + H264() + Aac() + Seconds(3) + FastStart + mp4));
        QVERIFY(Make(folder.filePath(audio + ".dorv"), Tone() + Aac() + Seconds(2) + mp4));
        const QString socket = sound.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        if (!devices) {
            const QString empty = sound.filePath(QStringLiteral("alsa.conf"));
            QVERIFY(Write(empty, QByteArray()));
            env.insert(QStringLiteral("ALSA_CONFIG_PATH"), empty);
        }
        std::unique_ptr<QProcess> child(new QProcess);
        child->setProcessEnvironment(env);
        child->start(QStringLiteral(FAULT_CHILD_EXE), {QStringLiteral("play"), folder.path()});
        const auto line = [&] {
            QElapsedTimer clock;
            clock.start();
            while (!child->canReadLine() && clock.elapsed() < 20000 * Slowdown)
                child->waitForReadyRead(100);
            return QString::fromLatin1(child->readLine()).trimmed();
        };
        QCOMPARE(line(), QStringLiteral("ready"));
        // pictures, span, media, written, silent, error of the item played
        const auto play = [&](const QString &hex) {
            child->write((hex + ' ' + QString::number(SizeOf(folder.filePath(hex + ".dorv"))) + '\n').toLatin1());
            const QStringList words = line().split(' ');
            QMap<QString, qint64> values;
            for (int i = 0; i + 1 < words.size(); i += 2)
                values[words[i]] = words[i + 1].toLongLong();
            return values;
        };

        for (int round = 1; round <= 2; ++round) {
            const auto got = play(video);
            QCOMPARE(got.value("error", -1), 0);
            QCOMPARE(got.value("written"), 0);
            QCOMPARE(got.value("silent"), 1); // said once
            // Three seconds at 25 pictures a second, shown at their times, not all at once.
            QVERIFY2(got.value("pictures") >= 65, qPrintable(QString::number(got.value("pictures"))));
            QVERIFY2(got.value("span") >= got.value("media") * 8 / 10,
                     qPrintable(QStringLiteral("%1 ms of pictures shown in %2 ms").arg(got.value("media")).arg(got.value("span"))));
        }
        QCOMPARE(play(audio).value("error"), 4);

        if (!devices) {
            child->closeWriteChannel();
            QVERIFY(child->waitForFinished(10000));
            return;
        }
        // The sound server comes (back): the next lesson is heard.
        QTemporaryDir home;
        QProcess server;
        QProcessEnvironment serverEnv = QProcessEnvironment::systemEnvironment();
        serverEnv.insert(QStringLiteral("HOME"), home.path());
        serverEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        serverEnv.remove(QStringLiteral("PULSE_SERVER"));
        server.setProcessEnvironment(serverEnv);
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QStringLiteral("pulseaudio"),
                     {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "--load=module-null-sink",
                      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        const auto listening = [&] {
            QProcess pactl;
            pactl.setProcessEnvironment(env);
            pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            return pactl.waitForFinished(5000) && pactl.exitCode() == 0;
        };
        const bool up = server.waitForStarted(5000) && QTest::qWaitFor(listening, 10000);
        if (up) {
            const auto got = play(video);
            QCOMPARE(got.value("error", -1), 0);
            QVERIFY2(got.value("written") > 0, "no sound reached the server that came back");
            QCOMPARE(got.value("silent"), 1);
        }
        child->closeWriteChannel();
        QVERIFY(child->waitForFinished(10000));
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        if (!up)
            QSKIP("could not start a sound server of the test's own");
    }

    // --- hosts that send too much or never finish

    // A host that sends more than the file, ends or never ends its body, or stops in the
    // middle without closing: the file never grows past its size, a whole file ends the
    // transfer at once, and a stop is answered within a bound.
    void endlessHost_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<int>("extra");  // bytes the host sends past the file
        QTest::addColumn<bool>("ends");  // the body ends
        QTest::newRow("progressive, longer body") << false << 500000 << true;
        QTest::newRow("progressive, body never ends") << false << 500000 << false;
        QTest::newRow("progressive, stalls halfway") << false << -1 << false;
        QTest::newRow("scheduled, body never ends") << true << 500000 << false;
        QTest::newRow("scheduled, stalls halfway") << true << -1 << false;
    }
    void endlessHost()
    {
        QFETCH(bool, scheduled);
        QFETCH(int, extra);
        QFETCH(bool, ends);
        QTemporaryDir folder;
        const QByteArray content = scheduled ? Noise(1500000, 5) : movie;
        const QString target = folder.filePath(FileName);
        Answer([content, extra, ends](const Request &request) {
            const qint64 from = request.query.queryItemValue("bytes").toLongLong();
            Response response(200, content.mid(int(from)) + Noise(qMax(extra, 0) + 1000000, 9));
            const qint64 rest = content.size() - from;
            if (!ends)
                response.stallAfter = extra >= 0 ? rest + extra : rest / 2;
            else
                response.body.truncate(int(rest + extra));
            return response;
        });
        const bool whole = extra >= 0;

        if (!scheduled) {
            auto s = Begin(folder.path(), QByteArray(), content.size());
            s->decoder.Start(s->item.get());
            QVERIFY(QTest::qWaitFor([&] { return SizeOf(target) >= (whole ? content.size() : content.size() / 2); }, 20000));
            if (whole) {
                // Complete: the transfer is over, with no further request.
                QVERIFY(QTest::qWaitFor([&] { return !s->decoder.Fetching(); }, 3000));
                QTest::qWait(1500);
                QCOMPARE(Gets().size(), 1);
            }
            QVERIFY(StopsWithin(*s, 5000));
        } else {
            auto pane = List(folder.path(), content.size());
            QVERIFY(pane);
            if (whole) {
                QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 10000);
                QCOMPARE(Gets().size(), 1);
            } else {
                QVERIFY(QTest::qWaitFor([&] { return SizeOf(target) >= content.size() / 2; }, 20000));
                QTest::qWait(300);
                QVERIFY(pane->Worker()->Busy());
                QElapsedTimer clock;
                clock.start();
                pane->Pause(true, QByteArray());
                QVERIFY(QTest::qWaitFor([&] { return !pane->Worker()->Busy(); }, 5000));
                QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
                QTRY_COMPARE(pane->Rows().value(0)->error, -1);
            }
            pane.reset();
        }
        const QByteArray kept = Read(target);
        QVERIFY(kept.size() <= content.size());
        QCOMPARE(kept, whole ? content : content.left(kept.size()));
    }
};

QTEST_MAIN(TstFaults)
#include "tst_faults.moc"
