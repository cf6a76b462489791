// The night-download list and its worker against a real HTTP server standing in for the
// content hosts (reached through an application proxy), a real SQLite database and real
// widgets: the requests the worker builds, resuming, the answers of the hosts, retries and
// stops, the daily window judged by an injected clock, pausing for playback, and the rows.
#include "app/Main.h"
#include "downloads/SDownloader.h"
#include "downloads/SDownloads.h"
#include "downloads/WDownload.h"
#include "settings/SSettings.h"
#include "store/Configs.h"
#include "tests/engine_fixture.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UrlSink.h"
#include "ui/BButton.h"
#include "ui/LElide.h"
#include "ui/WLoad.h"

#include <BuildConfig.h>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>

using Test::Request;
using Test::Response;

namespace {

const QByteArray Lid = "lid";
const QByteArray Cid = "cid";

QByteArray Mid(int n)
{
    return QByteArray::fromHex(QByteArray("0123456789abcdef012345") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

QString FileName(int n, bool low = false)
{
    return QString::fromLatin1(Mid(n).toHex()) + (low ? "L.dorv" : ".dorv");
}

// The address a request for item n should carry, without its query.
QString Address(const QString &scheme, int host, int n, bool low = false)
{
    return scheme + "://dl" + QString::number(host) + QString::fromLatin1(Build::ContentDomain) + "6c6964/key/636964/"
           + FileName(n, low);
}

QByteArray Content(int n, int size)
{
    QRandomGenerator random(quint32(1000 + n));
    QByteArray data(size, Qt::Uninitialized);
    for (char &c : data)
        c = char(random.generate());
    return data;
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void Write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), qint64(data.size()));
}

QDateTime Today(int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate::currentDate(), QTime(hour, minute, second, ms));
}

QImage Picture(const QIcon &icon)
{
    return icon.pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32);
}

// One request as the hosts saw it, with when it came.
struct Seen
{
    QByteArray method;
    QByteArray target;
    QString host;
    QString file; // the last path segment
    QUrlQuery query;
    qint64 at;
};

// The content hosts: every file of `files` served from the offset in its query, unless the
// test's script answers first. HTTPS attempts arrive as CONNECT and are refused.
class Hosts
{
public:
    using Script = std::function<std::optional<Response>(const Request &, int index)>;

    Hosts()
    {
        clock.start();
        server.Handle([this](const Request &request) { return Answer(request); });
    }
    quint16 Port() const { return server.Port(); }

    void Serve(const QString &file, const QByteArray &content)
    {
        QMutexLocker hold(&lock);
        files[file] = content;
    }
    void Run(Script s)
    {
        QMutexLocker hold(&lock);
        script = std::move(s);
    }
    void Reset()
    {
        QMutexLocker hold(&lock);
        files.clear();
        script = nullptr;
        log.clear();
    }
    QList<Seen> Log()
    {
        QMutexLocker hold(&lock);
        return log;
    }
    QList<Seen> Gets()
    {
        QList<Seen> gets;
        for (const Seen &seen : Log())
            if (seen.method == "GET")
                gets << seen;
        return gets;
    }
    int Count() { return Log().size(); }

private:
    Response Answer(const Request &request)
    {
        QMutexLocker hold(&lock);
        const QString file = request.path.section('/', -1);
        log.append({request.method, request.target, request.host, file, request.query, clock.elapsed()});
        if (script) {
            const Script run = script;
            const int index = log.size() - 1;
            hold.unlock();
            if (std::optional<Response> answer = run(request, index))
                return *answer;
            hold.relock();
        }
        if (request.method == "CONNECT")
            return Response(502);
        if (!files.contains(file))
            return Response(404);
        return Response::FileFrom(files.value(file), request);
    }

    Test::HttpServer server;
    QMutex lock;
    QElapsedTimer clock;
    QMap<QString, QByteArray> files;
    Script script;
    QList<Seen> log;
};

}

class TstDownloads : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> sandbox;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<Hosts> hosts;
    std::unique_ptr<SDownloads> pane;
    rlimit oldLimit{};

    QString Local(int n, bool low = false) const { return folder->filePath(FileName(n, low)); }

    void Database(const QString &coursePath)
    {
        QDir().mkpath(sandbox->DataDir());
        QVERIFY(Test::Library(sandbox->Path(QStringLiteral("dv5.db"))));
        QSqlQuery course;
        course.prepare(QStringLiteral("INSERT INTO courses (lid, cid, path) VALUES (?, ?, ?)"));
        course.addBindValue(Lid);
        course.addBindValue(Cid);
        course.addBindValue(coursePath);
        QVERIFY(course.exec());
        QVERIFY(QSqlQuery().exec(QStringLiteral("INSERT INTO course_extras (lid, cid, ckey) VALUES (x'6c6964', "
                                                "x'636964', 'key')")));
    }

    // Queued downloads, as the table holds them.
    static int Stored()
    {
        QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM downloads"));
        count.next();
        return count.value(0).toInt();
    }

    void Make()
    {
        pane = std::make_unique<SDownloads>();
        pane->Worker()->RetryWait(10);
        pane->resize(350, 500);
    }

    void Clock(const QDateTime &now)
    {
        SDownloads::Now = [now] { return now; };
    }
    // A clock that starts at `now` and runs with real time.
    void Ticking(const QDateTime &now)
    {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        SDownloads::Now = [now, elapsed] { return now.addMSecs(elapsed->elapsed()); };
    }

    // A list inside the window 2 to 6, the clock at 03:00, with one row per item.
    void Active(const QList<QPair<int, int>> &items)
    {
        Make();
        for (const auto &item : items)
            pane->Add(Lid, Cid, Mid(item.first), 0, item.second, QStringLiteral("درس %1").arg(item.first));
        Clock(Today(3, 0));
        pane->Set(2, 6);
    }

    WDownload *Row(int i) const { return pane->Rows().value(i); }
    static bool Spinning(WDownload *row) { return row->spinner && row->spinner->isVisibleTo(row); }
    static bool Marked(WDownload *row) { return row->icon && row->icon->isVisibleTo(row); }

    bool Idle() { return !pane->Worker()->Busy(); }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        Prepare();
        qRegisterMetaType<WMedia *>();
        qRegisterMetaType<AVFrame *>();
        hosts = std::make_unique<Hosts>();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", hosts->Port()));
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the test
    }

    void init()
    {
        sandbox = std::make_unique<Test::Sandbox>();
        folder = std::make_unique<QTemporaryDir>();
        Database(folder->path());
        hosts->Reset();
    }

    void cleanup()
    {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        pane.reset();
        Test::EndProgram();
        SDownloads::Now = [] { return QDateTime::currentDateTime(); };
    }

    void cleanupTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // A file that is missing or empty is fetched whole with the first query; a complete
    // download removes its row and its record.
    void freshFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("extra"); // bytes the host has beyond the size the course gives
        QTest::newRow("empty file") << true << 0;
        QTest::newRow("no file") << false << 0;
        QTest::newRow("longer on the host") << true << 50000;
    }
    void freshFile()
    {
        QFETCH(bool, exists);
        QFETCH(int, extra);
        const QByteArray content = Content(1, 300000);
        hosts->Serve(FileName(1), content + Content(9, extra));
        if (exists)
            Write(Local(1), {});
        Active({{1, content.size()}});

        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 10000);
        QCOMPARE(Read(Local(1)), content);
        const QList<Seen> gets = hosts->Gets();
        QCOMPARE(gets.size(), 1);
        QCOMPARE(QString::fromLatin1(gets[0].target), Address("http", 0, 1) + "?r=0&f=3&v=28&bytes=0");
        QCOMPARE(Stored(), 0);
        QVERIFY(!pane->empty->isHidden());
        QTRY_VERIFY(Idle());
    }

    // A partial file resumes at its length and shows what it has at once; pausing stops the
    // transfer and resuming asks for the rest from what is on disk.
    void partialFileResumes()
    {
        const QByteArray content = Content(1, 1200000);
        Write(Local(1), content.left(1000000));
        hosts->Run([](const Request &request, int) -> std::optional<Response> {
            Response response;
            response.hang = request.method == "GET";
            return response;
        });
        Active({{1, content.size()}});

        QTRY_COMPARE(Row(0)->percent->text(), QStringLiteral("83%"));
        QTRY_COMPARE(hosts->Gets().size(), 1);
        QCOMPARE(QString::fromLatin1(hosts->Gets()[0].target), Address("http", 0, 1) + "?r=0&f=3&v=28&bytes=1000000");
        QVERIFY(Spinning(Row(0)));

        QTest::mouseClick(pane->pause, Qt::LeftButton);
        QTRY_COMPARE(Row(0)->error, -1);
        QVERIFY(Idle());
        QVERIFY(!Spinning(Row(0)));
        QVERIFY(!Marked(Row(0)));
        QCOMPARE(QFileInfo(Local(1)).size(), qint64(1000000));

        hosts->Run(nullptr);
        hosts->Serve(FileName(1), content);
        QTest::mouseClick(pane->pause, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 10000);
        QCOMPARE(Read(Local(1)), content);
        QCOMPARE(hosts->Gets().size(), 2);
        QCOMPARE(hosts->Gets()[1].query.queryItemValue("bytes"), QStringLiteral("1000000"));
    }

    void completeFileSendsNothing()
    {
        const QByteArray content = Content(1, 50000);
        Write(Local(1), content);
        Active({{1, content.size()}});
        QTRY_VERIFY(pane->Rows().isEmpty());
        QCOMPARE(Stored(), 0);
        QTest::qWait(200);
        QCOMPARE(hosts->Count(), 0);
        QCOMPARE(Read(Local(1)), content);
    }

    // Answers that send the worker on: another host, or a fresh start of the file.
    void moves_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("next"); // the second request, whole

        QTest::newRow("305 to host 5") << 305 << QByteArray() << 0 << Address("http", 5, 1) + "?r=0&f=3&v=28&bytes=0";
        // Followed, this would leave the content hosts altogether.
        QTest::newRow("307 is not followed") << 307 << QByteArray("http://elsewhere.example/x") << 40000
                                             << Address("http", 7, 1) + "?r=0&f=3&v=28&bytes=40000";
        QTest::newRow("400 starts over") << 400 << QByteArray() << 40000
                                         << Address("http", 0, 1) + "?r=0&f=0&v=28&bytes=0";
    }
    void moves()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(int, prefix);
        QFETCH(QString, next);
        const QByteArray content = Content(1, 200000);
        if (prefix)
            Write(Local(1), content.left(prefix));
        hosts->Serve(FileName(1), content);
        hosts->Run([status, location](const Request &, int index) -> std::optional<Response> {
            if (index > 0)
                return std::nullopt;
            Response response(status, "refused");
            if (!location.isEmpty())
                response.headers["Location"] = location;
            return response;
        });
        Active({{1, content.size()}});

        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 10000);
        const QList<Seen> gets = hosts->Gets();
        QCOMPARE(gets.size(), 2);
        QCOMPARE(QString::fromLatin1(gets[1].target), next);
        QVERIFY(gets[1].at - gets[0].at < 900); // at once, not after a retry's pause
        QCOMPARE(Read(Local(1)), content);
    }

    // Refusals end the row with the host's status; the queue goes on with the next row.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("404") << 404 << QString();
        QTest::newRow("403") << 403 << QString();
        QTest::newRow("498") << 498 << QCoreApplication::translate("WDownload", "DL Expired.");
        QTest::newRow("499") << 499 << QCoreApplication::translate("WDownload", "DL Limited.");
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QString, tooltip);
        const QByteArray second = Content(2, 100000);
        hosts->Serve(FileName(2), second);
        const QString refused = FileName(1);
        hosts->Run([status, refused](const Request &request, int) -> std::optional<Response> {
            if (request.path.endsWith(refused))
                return Response(status, "no");
            return std::nullopt;
        });
        Active({{1, 100000}, {2, second.size()}});

        QTRY_COMPARE_WITH_TIMEOUT(pane->Rows().size(), 1, 10000);
        WDownload *row = Row(0);
        QCOMPARE(row->mid, Mid(1));
        QCOMPARE(row->error, status);
        QVERIFY(Marked(row));
        QCOMPARE(row->icon->toolTip(), tooltip);
        QVERIFY(!Spinning(row));
        QVERIFY(!pane->reset->isHidden());
        QCOMPARE(Read(Local(2)), second);
        int asked = 0;
        for (const Seen &seen : hosts->Gets())
            asked += seen.file == refused;
        QCOMPARE(asked, 1);
        QCOMPARE(Stored(), 1);
    }

    // Failures on this side: no room on the volume, no folder to open the file in.
    void localFailures_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("missingFolder");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("tooltip");
        // A petabyte: also a size far past 32 bits on its way through the table and the worker.
        QTest::newRow("space") << Q_INT64_C(1000000000000000) << false << 1
                               << QCoreApplication::translate("WDownload", "File Space.");
        QTest::newRow("open") << qint64(1000) << true << 2
                              << QCoreApplication::translate("WDownload", "File Open %1.")
                                     .arg(int(QFileDevice::OpenError));
    }
    void localFailures()
    {
        QFETCH(qint64, size);
        QFETCH(bool, missingFolder);
        QFETCH(int, code);
        QFETCH(QString, tooltip);
        if (Test::Confined()) // what the run in a chroot is about
            QVERIFY(!QStorageInfo(folder->path()).isValid());
        if (missingFolder) {
            QSqlQuery move;
            QVERIFY(move.exec(QStringLiteral("UPDATE courses SET path = '") + folder->filePath("gone") + "'"));
        }
        Make();
        pane->Add(Lid, Cid, Mid(1), 0, size, QStringLiteral("big"));
        Clock(Today(3, 0));
        pane->Set(2, 6);

        QTRY_COMPARE(Row(0)->error, code);
        QCOMPARE(Row(0)->icon->toolTip(), tooltip);
        QVERIFY(Idle());
        QCOMPARE(hosts->Count(), 0);
        QSqlQuery stored(QStringLiteral("SELECT size FROM downloads"));
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toLongLong(), size);
    }

    // No room where the folder's volume is missing from the mount table.
    void localFailuresInAChroot()
    {
        TEST_CONFINED(QStringList{"localFailures:space"});
    }

    // A cut-off transfer keeps what came, waits, and asks again over HTTPS, then over HTTP.
    void cutOffRetries()
    {
        const QByteArray content = Content(1, 300000);
        hosts->Serve(FileName(1), content);
        hosts->Run([content](const Request &request, int index) -> std::optional<Response> {
            if (index > 0)
                return std::nullopt;
            Response response = Response::FileFrom(content, request);
            response.closeAfter = 100000;
            return response;
        });
        QList<QUrl> asked;
        Active({{1, content.size()}});
        // Only the worker knows the address of an HTTPS attempt; the proxy sees the host.
        QTRY_VERIFY_WITH_TIMEOUT(hosts->Count() >= 2, 5000);
        asked << pane->Worker()->Address();
        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 10000);

        const QList<Seen> log = hosts->Log();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[1].method, QByteArray("CONNECT"));
        QCOMPARE(log[1].target, QByteArray("dl0.osmira.example:443"));
        QCOMPARE(asked[0].toString(), Address("https", 0, 1) + "?r=1&f=3&v=28&bytes=100000");
        QCOMPARE(QString::fromLatin1(log[2].target), Address("http", 0, 1) + "?r=2&f=3&v=28&bytes=100000");
        // The pause between attempts (one second here).
        QVERIFY2(log[1].at - log[0].at >= 900, qPrintable(QString::number(log[1].at - log[0].at)));
        QVERIFY(log[2].at - log[1].at >= 900);
        QCOMPARE(Read(Local(1)), content);
    }

    // A stop while the worker waits to retry ends the job at once, with the error it had.
    void stopDuringWait_data()
    {
        QTest::addColumn<qint64>("limit"); // largest file the process may write; 0: none
        QTest::addColumn<int>("code");
        QTest::newRow("cut off") << qint64(0) << -1;
        QTest::newRow("write failed") << qint64(150000) << 3;
    }
    void stopDuringWait()
    {
        QFETCH(qint64, limit);
        QFETCH(int, code);
        const QByteArray content = Content(1, 300000);
        hosts->Serve(FileName(1), content);
        hosts->Run([content](const Request &request, int index) -> std::optional<Response> {
            if (index > 0)
                return std::nullopt;
            Response response = Response::FileFrom(content, request);
            response.closeAfter = 200000;
            return response;
        });
        if (limit) {
            rlimit small = oldLimit;
            small.rlim_cur = rlim_t(limit);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        Make();
        pane->Worker()->RetryWait(150);
        pane->Add(Lid, Cid, Mid(1), 0, content.size(), QStringLiteral("one"));
        Clock(Today(3, 0));
        pane->Set(2, 6);
        QTRY_COMPARE(hosts->Count(), 1);
        QTest::qWait(1000); // well into the 15-second wait
        QCOMPARE(hosts->Count(), 1);
        QVERIFY(!Idle());

        QElapsedTimer stop;
        stop.start();
        pane->Pause(true, QByteArray());
        QVERIFY(QTest::qWaitFor([&] { return Row(0)->error == code; }, 2000));
        QVERIFY2(stop.elapsed() < 300, qPrintable(QString::number(stop.elapsed())));
        QVERIFY(Idle());
        QTest::qWait(300);
        QCOMPARE(hosts->Count(), 1);

        // What is on disk is the start of the file, whatever failed.
        const QByteArray kept = Read(Local(1));
        QVERIFY(!kept.isEmpty());
        QCOMPARE(kept, content.left(kept.size()));
        if (code == 3) {
            QVERIFY(kept.size() <= limit);
            QVERIFY(Marked(Row(0)));
            QCOMPARE(Row(0)->icon->toolTip(), QCoreApplication::translate("WDownload", "File Write %1.")
                                                   .arg(int(QFileDevice::WriteError)));
        } else {
            QCOMPARE(kept.size(), 200000);
            QVERIFY(!Marked(Row(0)));
        }
    }

    // A host that closes early without an error: what came is kept and the rest is asked for
    // at once; one that sent nothing at all is given the pause of a failed attempt.
    void earlyClose_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("paused");
        QTest::newRow("part of the file") << 120000 << Address("http", 0, 1) + "?r=0&f=3&v=28&bytes=120000" << false;
        QTest::newRow("nothing") << 0 << Address("https", 0, 1) + "?r=1&f=3&v=28&bytes=0" << true;
    }
    void earlyClose()
    {
        QFETCH(int, sent);
        QFETCH(QString, next);
        QFETCH(bool, paused);
        const QByteArray content = Content(1, 300000);
        hosts->Serve(FileName(1), content);
        hosts->Run([content, sent](const Request &, int index) -> std::optional<Response> {
            if (index > 0)
                return std::nullopt;
            Response response;
            response.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + content.left(sent);
            return response;
        });
        Active({{1, content.size()}});
        QTRY_VERIFY_WITH_TIMEOUT(hosts->Count() >= 2, 5000);
        const QList<Seen> log = hosts->Log();
        QCOMPARE(pane->Worker()->Address().toString(), next);
        QCOMPARE(log[1].at - log[0].at >= 900, paused);
        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 10000);
        QCOMPARE(Read(Local(1)), content);
    }

    // The window, judged at fixed moments: inside or not, and when the timer looks again.
    void window_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("till");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<int>("interval");
        QTest::newRow("2-6 at 01:59:59") << 2 << 6 << QTime(1, 59, 59) << false << 2000;
        QTest::newRow("2-6 at 02:00:00.000") << 2 << 6 << QTime(2, 0) << false << 1000;
        QTest::newRow("2-6 at 02:00:00.001") << 2 << 6 << QTime(2, 0, 0, 1) << true << 4 * 3600000 - 1 + 1000;
        QTest::newRow("2-6 at 05:59") << 2 << 6 << QTime(5, 59) << true << 61000;
        QTest::newRow("2-6 at 06:00:00.000") << 2 << 6 << QTime(6, 0) << false << 20 * 3600000 + 1000;
        QTest::newRow("2-24 at 23:30") << 2 << 24 << QTime(23, 30) << true << 30 * 60000 + 1000;
        QTest::newRow("2-6 at 07:00") << 2 << 6 << QTime(7, 0) << false << 19 * 3600000 + 1000;
        QTest::newRow("0-24 at 00:00:00.000") << 0 << 24 << QTime(0, 0) << false << 1000;
    }
    void window()
    {
        QFETCH(int, from);
        QFETCH(int, till);
        QFETCH(QTime, now);
        QFETCH(bool, inside);
        QFETCH(int, interval);
        const QByteArray content = Content(1, 10000);
        hosts->Serve(FileName(1), content);
        Make();
        pane->Add(Lid, Cid, Mid(1), 0, content.size(), QStringLiteral("one"));
        Clock(QDateTime(QDate::currentDate(), now));
        pane->Set(from, till);

        QCOMPARE(pane->InWindow(), inside);
        QVERIFY(pane->timer->isActive());
        QVERIFY(pane->timer->isSingleShot());
        QCOMPARE(pane->timer->interval(), interval);
        QVERIFY(pane->off->isHidden());
        QVERIFY(!pane->pause->isHidden());
        if (inside) {
            QTRY_VERIFY(pane->Rows().isEmpty());
        } else {
            QTest::qWait(200);
            QCOMPARE(hosts->Count(), 0);
            QCOMPARE(pane->Rows().size(), 1);
        }
    }

    // With the clock running, the timer alone carries the list into the window and out of it.
    void timerOpensWindow()
    {
        const QByteArray content = Content(1, 10000);
        hosts->Serve(FileName(1), content);
        Make();
        pane->Add(Lid, Cid, Mid(1), 0, content.size(), QStringLiteral("one"));
        Ticking(Today(1, 59, 58, 500));
        pane->Set(2, 6);
        QVERIFY(!pane->InWindow());
        QTRY_VERIFY_WITH_TIMEOUT(pane->InWindow(), 6000);
        QTRY_VERIFY(pane->Rows().isEmpty());
        QCOMPARE(Read(Local(1)), content);
    }
    void timerClosesWindow()
    {
        hosts->Run([](const Request &, int) -> std::optional<Response> {
            Response response;
            response.hang = true;
            return response;
        });
        Make();
        pane->Add(Lid, Cid, Mid(1), 0, 10000, QStringLiteral("one"));
        Ticking(Today(5, 59, 58, 500));
        pane->Set(2, 6);
        QVERIFY(pane->InWindow());
        QTRY_COMPARE(hosts->Count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!pane->InWindow(), 6000);
        QTRY_COMPARE(Row(0)->error, -1);
        QVERIFY(Idle());
        // Next look: at 02:00 tomorrow.
        QVERIFY(pane->timer->isActive());
        QVERIFY(pane->timer->interval() > 19 * 3600000);
    }

    // "Off" in the settings stops the download that runs.
    void offStopsDownload()
    {
        QVERIFY(QSqlQuery().exec(
            QStringLiteral("INSERT INTO configs (key, val) VALUES ('dlfrom', '2'), ('dltill', '6')")));
        hosts->Run([](const Request &, int) -> std::optional<Response> {
            Response response;
            response.hang = true;
            return response;
        });
        Make();
        pane->Add(Lid, Cid, Mid(1), 0, 10000, QStringLiteral("one"));
        Clock(Today(3, 0));
        SSettings settings(pane.get());
        QCOMPARE(pane->From(), 2);
        QTRY_COMPARE(hosts->Count(), 1);
        QVERIFY(!Idle());
        QVERIFY(pane->off->isHidden());

        settings.from->setCurrentText(QStringLiteral("Off"));
        QTRY_COMPARE(Row(0)->error, -1);
        QVERIFY(Idle());
        QVERIFY(!pane->off->isHidden());
        QVERIFY(pane->pause->isHidden());
        QVERIFY(!pane->timer->isActive());
        QVERIFY(!Spinning(Row(0)));
    }

    void pauseIcon_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("icon");
        QTest::newRow("inside, running") << QTime(3, 0) << false << "pause_on";
        QTest::newRow("inside, paused") << QTime(3, 0) << true << "play_on";
        QTest::newRow("outside, running") << QTime(9, 0) << false << "pause";
        QTest::newRow("outside, paused") << QTime(9, 0) << true << "play";
    }
    void pauseIcon()
    {
        QFETCH(QTime, now);
        QFETCH(bool, paused);
        QFETCH(QString, icon);
        Make();
        Clock(QDateTime(QDate::currentDate(), now));
        pane->Set(2, 6);
        if (paused)
            QTest::mouseClick(pane->pause, Qt::LeftButton);
        QCOMPARE(pane->Paused(), paused);
        QCOMPARE(Picture(pane->pause->icon()), Picture(QIcon(":/img/" + icon + ".svg")));
    }

    // Playing the item being downloaded: the worker has let go of the file before Pause returns.
    void playbackWaitsForWorker()
    {
        const QByteArray content = Content(1, 400000);
        hosts->Run([content](const Request &request, int) -> std::optional<Response> {
            Response response = Response::FileFrom(content, request);
            response.chunkBytes = 4096;
            response.chunkDelayMs = 20;
            return response;
        });
        Active({{1, content.size()}});
        QTRY_VERIFY(QFileInfo(Local(1)).size() > 0);

        pane->Pause(true, Mid(1));
        QVERIFY(Idle()); // no event has run since: the wait was in Pause itself
        const qint64 kept = QFileInfo(Local(1)).size();
        QTest::qWait(300);
        QCOMPARE(QFileInfo(Local(1)).size(), kept);
        QCOMPARE(Row(0)->error, -1);

        // Playback over: the download continues from the bytes on disk.
        hosts->Run(nullptr);
        hosts->Serve(FileName(1), content);
        pane->Pause(false, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 10000);
        QCOMPARE(hosts->Gets().last().query.queryItemValue("bytes"), QString::number(kept));
        QCOMPARE(Read(Local(1)), content);
    }

    // A lesson the hosts serve slowly: a played item whose session keeps writing its file.
    QByteArray Lesson()
    {
        static QByteArray made;
        if (made.isEmpty()) {
            QTemporaryDir dir;
            const QString path = dir.filePath("lesson.mp4");
            if (Engine::Make(path, Engine::Picture("160x120") + Engine::H264() + Engine::Seconds(8) + Engine::FastStart))
                made = Read(path);
        }
        return made;
    }
    std::unique_ptr<Decoder> Session()
    {
        auto decoder = std::make_unique<Decoder>();
        decoder->Init();
        decoder->Open(QDir(folder->path()), QString::fromLatin1(Build::ContentDomain) + "6c6964/key/636964/");
        return decoder;
    }
    // Requests of the download worker, which ask "r" first; a session asks "bytes" first.
    QList<Seen> WorkerGets()
    {
        QList<Seen> gets;
        for (const Seen &seen : hosts->Gets())
            if (seen.query.query().startsWith("r="))
                gets << seen;
        return gets;
    }

    // The file of the item being played is its session's: resuming the list during playback,
    // or right after the stop while the session still closes, starts no second writer on it.
    // The row waits until the session has let go of the file, then downloads the rest.
    void playedFileIsSkipped()
    {
        const QByteArray content = Lesson();
        QVERIFY(!content.isEmpty());
        const QString played = FileName(1);
        hosts->Run([content, played](const Request &request, int) -> std::optional<Response> {
            if (!request.path.endsWith(played))
                return std::nullopt;
            Response response = Response::FileFrom(content, request);
            response.chunkBytes = 2048;
            response.chunkDelayMs = 100;
            return response;
        });
        Write(Local(1), content.left(content.size() / 2));
        const QByteArray other = Content(2, 30000);
        hosts->Serve(FileName(2), other);
        Make();
        pane->Add(Lid, Cid, Mid(1), 0, content.size(), QStringLiteral("one"));
        pane->Add(Lid, Cid, Mid(2), 0, other.size(), QStringLiteral("two"));
        Clock(Today(3, 0));
        pane->Pause(true, Mid(1)); // as the window does before it plays an item
        pane->Set(2, 6);

        auto decoder = Session();
        Engine::Recorder rec(decoder.get());
        auto item = Engine::Item(QString::fromLatin1(Mid(1).toHex()), content.size(), 1, QDir(folder->path()), 8000);
        decoder->Start(item.get());
        QVERIFY(rec.Wait(Engine::Recorder::Started));

        // The learner resumes the list with its button while the item plays.
        QTest::mouseClick(pane->pause, Qt::LeftButton);
        QVERIFY(!pane->Paused());
        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().size() == 1, 10000); // the other row went through
        QCOMPARE(Row(0)->mid, Mid(1));
        QTest::qWait(500);
        QVERIFY2(WorkerGets().size() == 1, qPrintable(QString::number(WorkerGets().size())));
        QCOMPARE(WorkerGets()[0].file, FileName(2));
        QVERIFY(Idle());
        QVERIFY(!Spinning(Row(0)));

        // Playback ends; the list resumes at once, as the window does after a stop.
        decoder->Stop(false);
        pane->Pause(false, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 30000);
        QCOMPARE(Read(Local(1)), content);
        QCOMPARE(rec.Count(Engine::Recorder::Error), 0);
        Engine::Finish(*decoder);
    }

    // A session asked to play a file that the worker still writes (its stop not yet answered)
    // waits for the worker to let go of it before it opens it.
    void playerWaitsForWorkerFile()
    {
        const QByteArray content = Lesson();
        QVERIFY(!content.isEmpty());
        hosts->Run([](const Request &, int) -> std::optional<Response> {
            Response response;
            response.hang = true;
            return response;
        });
        Write(Local(1), content.left(content.size() / 2));
        Active({{1, content.size()}});
        QTRY_COMPARE(hosts->Count(), 1);
        QVERIFY(!Idle());

        auto decoder = Session();
        Engine::Recorder rec(decoder.get());
        auto item = Engine::Item(QString::fromLatin1(Mid(1).toHex()), content.size(), 1, QDir(folder->path()), 8000);
        decoder->Start(item.get());
        QVERIFY(rec.Wait(Engine::Recorder::Loading));
        QTest::qWait(700);
        QCOMPARE(rec.Count(Engine::Recorder::Started), 0);
        QCOMPARE(hosts->Count(), 1); // the session has sent nothing either

        hosts->Run(nullptr);
        hosts->Serve(FileName(1), content);
        pane->Pause(true, Mid(1));
        QVERIFY(rec.Wait(Engine::Recorder::Started));
        QCOMPARE(rec.Count(Engine::Recorder::Error), 0);
        Engine::Finish(*decoder);
    }

    // A pause and a resume before the stopped job's last report arrives: that report is
    // about a job that is over and must not mark the row that downloads again.
    void lateReportIgnored()
    {
        const QByteArray content = Content(1, 400000);
        hosts->Run([content](const Request &request, int) -> std::optional<Response> {
            Response response = Response::FileFrom(content, request);
            response.chunkBytes = 4096;
            response.chunkDelayMs = 20;
            return response;
        });
        Active({{1, content.size()}});
        QTRY_VERIFY(QFileInfo(Local(1)).size() > 0);
        pane->Pause(true, Mid(1));
        pane->Pause(false, QByteArray());
        QTest::qWait(100);
        QCOMPARE(Row(0)->error, 0);
        QVERIFY(Spinning(Row(0)));
        QVERIFY(!Idle());
        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 20000);
        QCOMPARE(Read(Local(1)), content);
    }

    // Deleting another row only removes it; deleting the row being downloaded stops it and
    // moves on to the next.
    void deleteRows()
    {
        const QString hanging = FileName(1);
        hosts->Run([hanging](const Request &request, int) -> std::optional<Response> {
            Response response;
            response.hang = request.path.endsWith(hanging);
            return response.hang ? std::optional<Response>(response) : std::nullopt;
        });
        const QByteArray third = Content(3, 20000);
        hosts->Serve(FileName(3), third);
        Active({{1, 10000}, {2, 10000}, {3, third.size()}});
        QTRY_COMPARE(hosts->Count(), 1);

        QTest::mouseClick(Row(1)->remove, Qt::LeftButton);
        QCOMPARE(pane->Rows().size(), 2);
        QCOMPARE(Stored(), 2);
        QTest::qWait(200);
        QVERIFY(!Idle());
        QCOMPARE(hosts->Count(), 1);

        QTest::mouseClick(Row(0)->remove, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pane->Rows().isEmpty(), 10000);
        QCOMPARE(hosts->Gets().size(), 2);
        QCOMPARE(hosts->Gets()[1].file, FileName(3));
        QCOMPARE(Read(Local(3)), third);
        QVERIFY(!QFile::exists(Local(2)));
        QVERIFY(!pane->empty->isHidden());
        QCOMPARE(Stored(), 0);
    }

    // Outside the window an item is only queued, once per variant; the rows come back in order.
    void addQueues()
    {
        Make();
        Clock(Today(12, 0));
        pane->Set(2, 6);
        QVERIFY(!pane->empty->isHidden());
        pane->Add(Lid, Cid, Mid(1), 1, 5000, QStringLiteral("کم‌حجم"));
        pane->Add(Lid, Cid, Mid(1), 1, 5000, QStringLiteral("again"));
        pane->Add(Lid, Cid, Mid(1), 0, 9000, QStringLiteral("کامل"));
        QCOMPARE(pane->Rows().size(), 2);
        QVERIFY(pane->empty->isHidden());
        QCOMPARE(Stored(), 2);
        QTest::qWait(200);
        QCOMPARE(hosts->Count(), 0);
        QVERIFY(Idle());

        pane.reset();
        Make();
        QCOMPARE(pane->Rows().size(), 2);
        QVERIFY(pane->empty->isHidden());
        QCOMPARE(Row(0)->low, 1);
        QCOMPARE(Row(0)->name->Full(), QStringLiteral("کم‌حجم"));
        QCOMPARE(Row(1)->low, 0);
        QCOMPARE(Row(1)->size, qint64(9000));

        const QByteArray low = Content(7, 5000);
        hosts->Serve(FileName(1, true), low);
        hosts->Serve(FileName(1), Content(8, 9000));
        Clock(Today(3, 0));
        pane->Set(2, 6);
        QTRY_VERIFY(pane->Rows().isEmpty());
        QCOMPARE(QString::fromLatin1(hosts->Gets()[0].target), Address("http", 0, 1, true) + "?r=0&f=3&v=28&bytes=0");
        QCOMPARE(Read(Local(1, true)), low);
    }

    // When every row has failed nothing starts until "Reset Errors"; then they go in order.
    void resetErrors()
    {
        hosts->Run([](const Request &, int) -> std::optional<Response> { return Response(404); });
        Active({{1, 5000}, {2, 6000}});
        QTRY_VERIFY(Row(0)->error == 404 && Row(1)->error == 404);
        QTest::qWait(200);
        QCOMPARE(hosts->Count(), 2);
        QVERIFY(!pane->reset->isHidden());

        hosts->Run(nullptr);
        hosts->Serve(FileName(1), Content(1, 5000));
        hosts->Serve(FileName(2), Content(2, 6000));
        QTest::mouseClick(pane->reset, Qt::LeftButton);
        QVERIFY(pane->reset->isHidden());
        QTRY_VERIFY(pane->Rows().isEmpty());
        const QList<Seen> gets = hosts->Gets();
        QCOMPARE(gets.size(), 4);
        QCOMPARE(gets[2].file, FileName(1));
        QCOMPARE(gets[3].file, FileName(2));
        QCOMPARE(Read(Local(2)), Content(2, 6000));
    }

    void help()
    {
        Test::UrlSink browser;
        QDesktopServices::setUrlHandler("https", &browser, "Open");
        Make();
        QTest::mouseClick(pane->help, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(QString::fromLatin1(Build::HelpSite) + "player/help/downloads")});
    }

    // The pane as the side bar shows it, with a row in each state.
    void screenshot()
    {
        hosts->Run([](const Request &request, int) -> std::optional<Response> {
            if (request.path.endsWith(FileName(2)))
                return Response(498);
            Response response;
            response.hang = true;
            return response;
        });
        Write(Local(1), Content(1, 300000));
        Make();
        pane->Add(Lid, Cid, Mid(2), 0, 900000, QStringLiteral("جلسه دوم: طراحی"));
        pane->Add(Lid, Cid, Mid(1), 0, 700000, QStringLiteral("جلسه اول: آشنایی با محیط برنامه و ابزارهای اصلی"));
        pane->Add(Lid, Cid, Mid(3), 1, 500000, QStringLiteral("جلسه سوم: تمرین"));
        Clock(Today(3, 0));
        pane->Set(2, 6);
        QTRY_COMPARE(Row(0)->error, 498);
        QTRY_COMPARE(Row(1)->percent->text(), QStringLiteral("42%"));

        QFile style(QStringLiteral(":/style/app.qss"));
        QVERIFY(style.open(QIODevice::ReadOnly));
        QFrame side;
        side.setObjectName(QStringLiteral("side"));
        // The side bar's own colour, which the panes show through.
        side.setStyleSheet(QString::fromUtf8(style.readAll()) + "#side {background: #110022;}");
        side.setFixedSize(350, 520);
        auto *box = new QVBoxLayout(&side);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(pane.get());
        pane->show();
        side.show();
        QVERIFY(QTest::qWaitForWindowExposed(&side));
        QTest::qWait(300);
        QVERIFY(side.grab().save(QDir::temp().filePath("osmira-downloads.png")));

        // Switched off and emptied: both messages under the head.
        pane->Set(-1, 0);
        while (!pane->Rows().isEmpty())
            pane->Delete(Row(0));
        QTest::qWait(300);
        QVERIFY(!pane->off->isHidden() && !pane->empty->isHidden());
        QVERIFY(pane->reset->isHidden()); // its failed row went with the others
        QVERIFY(side.grab().save(QDir::temp().filePath("osmira-downloads-off.png")));
        box->removeWidget(pane.get());
        pane->setParent(nullptr);
    }
};

QTEST_MAIN(TstDownloads)
#include "tst_downloads.moc"
