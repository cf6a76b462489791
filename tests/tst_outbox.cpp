/*
 * Tests the outbox for reports from end to end. Each test sets up a sandbox and a local HTTP
 * server, points CourseServer at that server, opens a Win and calls Upload. The server answers GET
 * with a fixed body and answers POST with whatever `status` holds. Stored reads the uploads table
 * directly and Posted collects the POST bodies the server recorded, so a test can compare what is
 * queued with what was sent. Quit deletes the window and ends the program, so the next Launch in
 * the same test starts over with the same table.
 */
#include "app/Main.h"
#include "app/Win.h"
#include "server/CourseServer.h"
#include "store/Configs.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"

#include <QSqlQuery>
#include <QtTest>

// Reports waiting in the outbox: stored before they are sent, removed only when the course
// server has them, and sent again at the next start.
class TstOutbox : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    std::unique_ptr<Test::HttpServer> server;
    Win *win = nullptr;
    // The handler reads this on every POST, so a test can change the answer between two starts. It
    // is atomic so that read needs no lock of its own.
    std::atomic<int> status{200};

    void Launch()
    {
        // Launch overwrites win, so a second Launch needs Quit in between.
        win = new Win(new Test::FakeDecoder);
    }

    void Quit()
    {
        delete win;
        win = nullptr;
        Test::EndProgram();
    }

    static QList<QByteArray> Stored()
    {
        QList<QByteArray> rows;
        // Rows come back in id order, so index 0 is the first report that was queued.
        QSqlQuery q(QStringLiteral("SELECT body FROM uploads ORDER BY id"));
        while (q.next())
            rows << q.value(0).toByteArray();
        return rows;
    }

    QList<QByteArray> Posted() const
    {
        QList<QByteArray> bodies;
        // GET requests are answered too, but only POST bodies count as sent reports.
        for (const auto &r : server->Requests())
            if (r.method == "POST")
                bodies << r.body;
        return bodies;
    }

private slots:
    void initTestCase()
    {
        Test::PrepareProgram();
    }

    void init()
    {
        box = std::make_unique<Test::Sandbox>();
        server = std::make_unique<Test::HttpServer>();
        // The status is reset for each test, because a row of the data-driven test may have left a
        // failing answer.
        status = 200;
        server->Handle([this](const Test::Request &r) {
            if (r.method == "GET")
                return Test::Response(200, "20-28");
            return Test::Response(status);
        });
        // The template keeps %1 to %3 for CourseServer to fill in; the tests read the v item back
        // from the request's query.
        CourseServer::SetApi(server->Url(QStringLiteral("/")).toString() + QStringLiteral("?p=%1&v=%2&u=%3"));
    }

    void cleanup()
    {
        // A test that fails between Launch and Quit leaves a window open, and cleanup closes it
        // here.
        if (win)
            Quit();
        server.reset();
        box.reset();
        Test::NameApplication();
    }

    void deliveredReportLeavesOutbox()
    {
        Launch();
        const QByteArray payload = QByteArray::fromHex("00112233445566778899aabb0000000c");
        // The third argument false sends at once; storeOnlySendsNothingUntilNextStart passes true
        // to only store.
        win->Upload(-1, payload, false);
        // The row is already in the table when Upload returns, before any reply has come back.
        QCOMPARE(Stored().size(), 1);
        // The stored body is a two-byte prefix followed by the payload. The prefix depends on the
        // code: -1 gives 6e02, and -2 gives 6f02 in the next test.
        QCOMPARE(Stored()[0].left(2), QByteArray::fromHex("6e02"));
        QVERIFY(Stored()[0].endsWith(payload));
        QTRY_COMPARE(Posted().size(), 1);
        QCOMPARE(Posted()[0], QByteArray::fromHex("6e02") + payload); // no course open: empty token, lid, cid
        const auto request = server->Requests().last();
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(request.query.queryItemValue("v"), QStringLiteral("28"));
        // The row goes only once the successful reply has been handled, so this waits for it.
        QTRY_VERIFY(Stored().isEmpty());
    }

    void failedReportStaysAndGoesAtNextStart_data()
    {
        QTest::addColumn<int>("answer");
        // Every answer outside 2xx in this table keeps the report, a redirect included.
        QTest::newRow("server error") << 500;
        QTest::newRow("not found") << 404;
        QTest::newRow("redirect") << 302;
    }

    void failedReportStaysAndGoesAtNextStart()
    {
        QFETCH(int, answer);
        status = answer;
        Launch();
        win->Upload(-2, QByteArray("mark"), false);
        QTRY_COMPARE(Posted().size(), 1);
        QTest::qWait(200); // let the reply's handler run
        QCOMPARE(Stored().size(), 1);
        Quit();

        status = 200;
        // Clearing drops the failed POST, so Posted counts only the resend made at the next start.
        server->Clear();
        Launch();
        QTRY_COMPARE(Posted().size(), 1);
        QCOMPARE(Posted()[0], QByteArray::fromHex("6f02") + "mark");
        QTRY_VERIFY(Stored().isEmpty());
    }

    void storeOnlySendsNothingUntilNextStart()
    {
        Launch();
        for (int i = 0; i < 10; ++i)
            win->Upload(-1, QByteArray::number(i), true);
        QTest::qWait(300);
        QVERIFY(Posted().isEmpty());
        QCOMPARE(Stored().size(), 10);
        Quit();

        Launch();
        QTRY_COMPARE(Posted().size(), 10);
        const QList<QByteArray> posted = Posted();
        // Ten distinct bodies among ten posts means each stored report went exactly once.
        const QSet<QByteArray> sent(posted.begin(), posted.end());
        QCOMPARE(sent.size(), 10);
        QTRY_VERIFY(Stored().isEmpty());
    }

    void unreachableServerKeepsReports()
    {
        // The test expects this local address to refuse the connection; with no reply at all, the
        // report must stay queued.
        CourseServer::SetApi(QStringLiteral("http://127.0.0.1:9/?p=%1&v=%2&u=%3"));
        Launch();
        win->Upload(-1, QByteArray("span"), false);
        QTest::qWait(500);
        QCOMPARE(Stored().size(), 1);
    }
};

QTEST_MAIN(TstOutbox)
#include "tst_outbox.moc"
