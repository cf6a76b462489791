// Progressive download against a real HTTP server: the content-host requests and the rules
// for their answers, resuming, waiting for data, seeking and stopping while a read waits,
// downloaded seconds, write and space failures, and a file past 2 GiB.
#include "player/ContentHost.h"
#include "tests/engine_fixture.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"

#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <csignal>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>

using namespace Engine;
using R = Recorder;
using Test::Request;
using Test::Response;
using Verdict = ContentHost::Verdict;
using Answer = ContentHost::Answer;
Q_DECLARE_METATYPE(Verdict)

namespace {
using Test::DownloadPath;
using Test::Hex;
const QString FilePath = QStringLiteral("/6c6964/key/636964/") + Hex + QStringLiteral(".dorv");

int HostOf(const Request &request)
{
    // "dl<n>.osmira.example"
    return request.host.mid(2, request.host.indexOf('.') - 2).toInt();
}

bool IsEnd(const R::Event &e) { return e.a == -2; }

// When each request of a download first arrived, by its "r"; written on the server's thread.
// (Qt sends a request again by itself when a kept-alive connection closes under it.)
class Clock
{
public:
    Clock() { clock.start(); }
    void Mark(const Request &request)
    {
        QMutexLocker hold(&lock);
        const int r = request.query.queryItemValue("r").toInt();
        if (!times.contains(r))
            times.insert(r, clock.elapsed());
    }
    QList<qint64> Times()
    {
        QMutexLocker hold(&lock);
        return times.values();
    }

private:
    QMutex lock;
    QElapsedTimer clock;
    QMap<int, qint64> times;
};
}

class TstDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    QByteArray big;   // 8 s, about 3 MB, index at the front
    QByteArray small; // 4 s, index at the front
    QByteArray tail;  // 4 s, index at the end
    std::unique_ptr<Test::HttpServer> server;

    // A course folder with the item's file holding `prefix`, and a decoder on it. Members are
    // destroyed in reverse order: the decoder ends before its folder goes.
    struct Session
    {
        QTemporaryDir dir;
        Decoder decoder;
        std::unique_ptr<R> rec;
        std::unique_ptr<WMedia> item;
        QString Target() const { return dir.filePath(Hex + ".dorv"); }
        void Start() { decoder.Start(item.get()); }
    };
    std::unique_ptr<Session> Begin(const QByteArray &prefix, qint64 size, int mask = 1, int milliseconds = 8000)
    {
        auto s = std::make_unique<Session>();
        Write(s->Target(), prefix);
        s->decoder.Init();
        s->decoder.Open(QDir(s->dir.path()), DownloadPath);
        s->rec = std::make_unique<R>(&s->decoder);
        s->item = Item(Hex, size, mask, QDir(s->dir.path()), milliseconds);
        return s;
    }

    void Serve(const QByteArray &content, int chunk = 0, int delay = 0)
    {
        server->Handle([content, chunk, delay](const Request &request) {
            Response response = Response::FileFrom(content, request);
            response.chunkBytes = chunk;
            response.chunkDelayMs = delay;
            return response;
        });
    }

    // Waits until the file on disk is `content`.
    static bool Holds(const QString &path, const QByteArray &content)
    {
        return QTest::qWaitFor([&] { return QFileInfo(path).size() == content.size(); }, 20000)
               && Read(path) == content;
    }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        qRegisterMetaType<WMedia *>();
        qRegisterMetaType<AVFrame *>();
        CONFS = new Configs;
        QVERIFY(media.isValid());
        QVERIFY(Make(media.filePath("big.mp4"),
                     {"-f", "lavfi", "-i", "testsrc2=size=240x180:rate=25", "-f", "lavfi", "-i",
                      "sine=frequency=300:sample_rate=44100", "-vf", "noise=alls=20:allf=t", "-t", "8", "-c:v",
                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac",
                      "-movflags", "+faststart"}));
        QVERIFY(Make(media.filePath("small.mp4"), Picture("160x120") + Tone() + H264() + Aac() + Seconds(4) + FastStart));
        QVERIFY(Make(media.filePath("tail.mp4"), Picture("160x120") + Tone() + H264() + Aac() + Seconds(4)));
        big = Read(media.filePath("big.mp4"));
        small = Read(media.filePath("small.mp4"));
        tail = Read(media.filePath("tail.mp4"));
        QVERIFY(big.size() > 2 * 1048576);
    }

    void cleanupTestCase() { Test::EndProgram(); }

    void init()
    {
        server = std::make_unique<Test::HttpServer>();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server->Port()));
    }

    void cleanup()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        server.reset();
    }

    // --- the request contract

    void pairs_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QList<int>>("pairs");
        QTest::newRow("0 counts as 1") << 0 << QList<int>{0};
        QTest::newRow("negative") << -7 << QList<int>{0};
        QTest::newRow("1") << 1 << QList<int>{0};
        QTest::newRow("0b101") << 0b101 << QList<int>{0, 2};
        QTest::newRow("all ten") << 0x3ff << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("bits above 9 ignored") << (1 << 12 | 1 << 3) << QList<int>{3};
        QTest::newRow("only bits above 9") << (1 << 10) << QList<int>{0};
    }

    void pairs()
    {
        QFETCH(int, mask);
        QFETCH(QList<int>, pairs);
        QCOMPARE(ContentHost::Pairs(mask), pairs);
    }

    void hostNumbers()
    {
        // Shuffled pairs 3, 0, 7: even hosts in the first pass, odd in the second, and so on.
        QList<int> hosts;
        for (int k = 0; k < 8; ++k)
            hosts.append(ContentHost::Host({3, 0, 7}, k));
        QCOMPARE(hosts, (QList<int>{6, 0, 14, 7, 1, 15, 6, 0}));
    }

    void addresses()
    {
        // The fourth request for a low-quality file, resuming at 1 MiB on host 5.
        QCOMPARE(ContentHost::Stream(ContentHost::Base(5), DownloadPath + Hex + "L.dorv", 1048576, 3).toString(),
                 "http://dl5.osmira.example/6c6964/key/636964/" + Hex + "L.dorv?bytes=1048576&r=3&f=3&v=28");
        QCOMPARE(ContentHost::Stream(ContentHost::Base(12), DownloadPath + Hex + ".dorv", 3000000000LL, 0).toString(),
                 "http://dl12.osmira.example/6c6964/key/636964/" + Hex + ".dorv?bytes=3000000000&r=0&f=3&v=28");
        QCOMPARE(ContentHost::Scheduled(0, DownloadPath + Hex + ".dorv", 3, 0, 0).toString(),
                 "http://dl0.osmira.example/6c6964/key/636964/" + Hex + ".dorv?r=0&f=3&v=28&bytes=0");
        QCOMPARE(ContentHost::Scheduled(5, DownloadPath + Hex + ".dorv", 0, 1, 3000000000LL).toString(),
                 "https://dl5.osmira.example/6c6964/key/636964/" + Hex + ".dorv?r=1&f=0&v=28&bytes=3000000000");
    }

    void timing_data()
    {
        QTest::addColumn<int>("issued");
        QTest::addColumn<int>("pairs");
        QTest::addColumn<int>("timeout"); // of request number `issued` (0-based)
        QTest::addColumn<int>("steps");   // back-off after `issued` requests
        QTest::addColumn<bool>("failing");
        QTest::newRow("first") << 0 << 1 << 500 << 2 << false;
        QTest::newRow("1 of 1") << 1 << 1 << 500 << 2 << false;
        QTest::newRow("2 of 1") << 2 << 1 << 1000 << 4 << false;
        QTest::newRow("9 of 1") << 9 << 1 << 2500 << 10 << false;
        QTest::newRow("10 of 1") << 10 << 1 << 3000 << 12 << true;
        QTest::newRow("19 of 2") << 19 << 2 << 2500 << 10 << false;
        QTest::newRow("20 of 2") << 20 << 2 << 3000 << 12 << true;
        QTest::newRow("capped") << 1000 << 1 << 15000 << 20 << true;
    }

    void timing()
    {
        QFETCH(int, issued);
        QFETCH(int, pairs);
        QFETCH(int, timeout);
        QFETCH(int, steps);
        QFETCH(bool, failing);
        QCOMPARE(ContentHost::TransferTimeout(issued, pairs), timeout);
        QCOMPARE(ContentHost::BackoffSteps(issued, pairs), steps);
        QCOMPARE(ContentHost::Failing(issued, pairs), failing);
    }

    void verdicts_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<int>("kind"); // of the scheduled worker's answer
        QTest::addColumn<int>("value");
        const int found = QNetworkReply::ContentNotFoundError;
        const int server = QNetworkReply::InternalServerError;
        QTest::newRow("200") << 0 << 200 << Verdict::Done << int(Answer::Done) << 0;
        QTest::newRow("302 without error") << 0 << 302 << Verdict::DropHost << int(Answer::Redirect) << 2;
        QTest::newRow("305") << 0 << 305 << Verdict::DropHost << int(Answer::Redirect) << 5;
        QTest::newRow("cut off 200") << 2 << 200 << Verdict::Retry << int(Answer::Retry) << 0;
        QTest::newRow("no answer") << 99 << 0 << Verdict::Retry << int(Answer::Retry) << 0;
        QTest::newRow("400") << 302 << 400 << Verdict::Retry << int(Answer::Restart) << 0;
        QTest::newRow("404") << found << 404 << Verdict::Retry << int(Answer::Fail) << 404;
        QTest::newRow("498") << 299 << 498 << Verdict::Retry << int(Answer::Fail) << 498;
        QTest::newRow("500") << server << 500 << Verdict::Restart << int(Answer::Fail) << 500;
        QTest::newRow("501") << 401 << 501 << Verdict::Fail << int(Answer::Fail) << 501;
        QTest::newRow("583") << 499 << 583 << Verdict::Fail << int(Answer::Fail) << 583;
    }

    void verdicts()
    {
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(Verdict, verdict);
        QFETCH(int, kind);
        QFETCH(int, value);
        QCOMPARE(ContentHost::Stream(error, status), verdict);
        const Answer answer = ContentHost::Scheduled(error, status);
        QCOMPARE(int(answer.kind), kind);
        QCOMPARE(answer.value, value);
    }

    // --- sessions

    void completeFileSendsNoRequest()
    {
        auto s = Begin(small, small.size(), 1, 4000);
        s->Start();
        QVERIFY(s->rec->Wait(R::Playing, IsEnd));
        QCOMPARE(s->rec->Count(R::Error), 0);
        QCOMPARE(server->Requests().size(), 0);
        QCOMPARE(s->decoder.Downloaded(), 4);
        QCOMPARE(s->rec->Count(R::Whole), 0); // it was whole from the start
    }

    void partialFileResumes()
    {
        const int have = big.size() * 2 / 5;
        auto s = Begin(big.left(have), big.size());
        Serve(big, 65536, 10);
        s->Start();
        QVERIFY(s->rec->Wait(R::Started));
        // Ready at once: no wait for a first chunk before the start.
        QVERIFY(s->rec->Find(R::Loading) < 0 || s->rec->Find(R::Loading) > s->rec->Find(R::Started));
        QVERIFY(Holds(s->Target(), big));
        const QList<Request> requests = server->Requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].host, QStringLiteral("dl0.osmira.example"));
        QCOMPARE(requests[0].path, FilePath);
        QCOMPARE(requests[0].query.toString(), QStringLiteral("bytes=%1&r=0&f=3&v=28").arg(have));
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    void emptyFileWaitsForFirstChunk()
    {
        auto s = Begin(QByteArray(), small.size(), 1, 4000);
        Serve(small, 32768, 300);
        s->Start();
        QVERIFY(s->rec->Wait(R::Started));
        // Loading 0 while no data has come, then the share of the read-ahead covered.
        const int started = s->rec->Find(R::Started);
        int waits = 0, reports = 0;
        double last = 0;
        for (int i = 0; i < started; ++i)
            if (s->rec->events[i].kind == R::Loading) {
                ++reports;
                const R::Event &e = s->rec->events[i];
                QCOMPARE(e.text, QString());
                QVERIFY(e.fraction >= last && e.fraction < 1);
                last = e.fraction;
                waits += e.fraction == 0;
            }
        QVERIFY2(waits >= 2, qPrintable(QString::number(waits)));
        // The waits look at the download often, but report to the view at most every 100 ms
        // (and once at the start of each of the two waits).
        QVERIFY2(reports <= s->rec->events[started].at / 100 + 3,
                 qPrintable(QStringLiteral("%1 reports in %2 ms").arg(reports).arg(s->rec->events[started].at)));
        QVERIFY(Holds(s->Target(), small));
        QCOMPARE(server->Requests()[0].query.queryItemValue("bytes"), QStringLiteral("0"));
        QVERIFY(s->rec->Wait(R::Playing, IsEnd));
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    void hostOrder_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QList<int>>("pairs");
        QTest::newRow("mask 0") << 0 << QList<int>{0};
        QTest::newRow("pairs 0 and 2") << 0b101 << QList<int>{0, 2};
        QTest::newRow("three pairs") << (1 << 1 | 1 << 4 | 1 << 9) << QList<int>{1, 4, 9};
    }

    void hostOrder()
    {
        QFETCH(int, mask);
        QFETCH(QList<int>, pairs);
        const int failures = 6;
        auto count = std::make_shared<std::atomic<int>>(0);
        const QByteArray content = small;
        server->Handle([count, content](const Request &request) {
            if (++*count <= failures)
                return Response(404);
            return Response::FileFrom(content, request);
        });
        auto s = Begin(QByteArray(), small.size(), mask, 4000);
        s->Start();
        QVERIFY(s->rec->Wait(R::Started));
        QVERIFY(Holds(s->Target(), small));

        const QList<Request> requests = server->Requests();
        QCOMPARE(requests.size(), failures + 1);
        const int n = pairs.size();
        QList<int> order;
        for (int k = 0; k < n; ++k) {
            QCOMPARE(HostOf(requests[k]) % 2, 0); // the first pass uses even hosts
            order.append(HostOf(requests[k]) / 2);
        }
        QList<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, pairs);
        for (int k = 0; k < requests.size(); ++k) {
            const Request &r = requests[k];
            QCOMPARE(HostOf(r), 2 * order[k % n] + (k / n) % 2);
            QCOMPARE(r.path, FilePath);
            QCOMPARE(r.query.toString(), QStringLiteral("bytes=0&r=%1&f=3&v=28").arg(k));
        }
    }

    void redirectDropsHost()
    {
        auto toPairOne = std::make_shared<std::atomic<int>>(0);
        const QByteArray content = small;
        server->Handle([toPairOne, content](const Request &request) {
            if (HostOf(request) / 2 == 0) {
                Response moved(302);
                moved.headers["Location"] = "http://elsewhere.example/";
                return moved;
            }
            if (++*toPairOne <= 2)
                return Response(404);
            return Response::FileFrom(content, request);
        });
        auto s = Begin(QByteArray(), small.size(), 0b11, 4000);
        s->Start();
        QVERIFY(Holds(s->Target(), small));
        int toPairZero = 0;
        for (const Request &r : server->Requests())
            toPairZero += HostOf(r) / 2 == 0;
        QCOMPARE(toPairZero, 1);
        QVERIFY(s->rec->Wait(R::Playing, IsEnd));
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    void everyHostRedirects()
    {
        server->Handle([](const Request &) { return Response(301); });
        auto s = Begin(QByteArray(), small.size(), 0b11, 4000);
        s->Start();
        QVERIFY(s->rec->Wait(R::Error));
        QCOMPARE(s->rec->Of(R::Error)[0].a, 580);
        QCOMPARE(s->rec->Of(R::Error)[0].b, 0);
        QCOMPARE(server->Requests().size(), 2);
        QCOMPARE(s->rec->Count(R::Started), 0);
    }

    void status500StartsOver()
    {
        const int have = big.size() * 2 / 5;
        auto first = std::make_shared<std::atomic<bool>>(true);
        const QByteArray content = big;
        server->Handle([first, content](const Request &request) {
            if (first->exchange(false))
                return Response(500);
            return Response::FileFrom(content, request);
        });
        auto s = Begin(big.left(have), big.size());
        s->Start();
        QVERIFY(s->rec->Wait(R::Started));
        QVERIFY(Holds(s->Target(), big));
        const QList<Request> requests = server->Requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].query.toString(), QStringLiteral("bytes=%1&r=0&f=3&v=28").arg(have));
        QCOMPARE(requests[1].query.toString(), QStringLiteral("bytes=0&r=1&f=3&v=28"));
        // All 8 s of it from the start, on a machine that may be busy.
        QVERIFY(s->rec->Wait(R::Playing, IsEnd, 20000));
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    void backoffThenMessage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("atOnce"); // requests followed by the next one without a pause
        QTest::newRow("404") << 0 << int(QNetworkReply::ContentNotFoundError) << 0;
        QTest::newRow("connection closed") << 1 << int(QNetworkReply::RemoteHostClosedError) << 0;
        // Qt gives up on an answer that is no HTTP as on a closed connection.
        QTest::newRow("garbage") << 2 << int(QNetworkReply::RemoteHostClosedError) << 0;
        // Each host's first 500 starts over at once; a host that says it again is in trouble.
        QTest::newRow("500 again and again") << 3 << int(QNetworkReply::InternalServerError) << 2;
    }

    void backoffThenMessage()
    {
        QFETCH(int, kind);
        QFETCH(int, error);
        QFETCH(int, atOnce);
        auto clock = std::make_shared<Clock>();
        server->Handle([clock, kind](const Request &request) {
            clock->Mark(request);
            Response response(kind == 3 ? 500 : 404);
            if (kind == 1)
                response.raw = QByteArray();
            else if (kind == 2)
                response.raw = QByteArray("SPEAK FRIEND\r\n\r\n");
            return response;
        });
        auto s = Begin(QByteArray(), small.size(), 1, 4000);
        s->Start();
        QVERIFY(s->rec->Wait(R::Loading, [](const R::Event &e) { return !e.text.isEmpty(); }, 15000));
        const R::Event shown = s->rec->events[s->rec->Find(R::Loading, [](const R::Event &e) { return !e.text.isEmpty(); })];
        // The tenth request (r = 9, the odd host of the only pair) is the one that failed.
        QCOMPARE(shown.text, QStringLiteral("Error %1 while downloading from http://dl1").arg(error));
        QCOMPARE(shown.fraction, 0.0);
        const QList<qint64> times = clock->Times();
        QVERIFY2(times.size() == 10 || times.size() == 11, qPrintable(QString::number(times.size())));
        // Waits of 100 ms growing by 100 ms every two requests.
        for (int i = 1 + atOnce; i < 10; ++i) {
            const qint64 least = 50 * ContentHost::BackoffSteps(i, 1) * 9 / 10;
            QVERIFY2(times[i] - times[i - 1] >= least,
                     qPrintable(QStringLiteral("gap %1: %2 < %3").arg(i).arg(times[i] - times[i - 1]).arg(least)));
        }
        for (const Request &r : server->Requests())
            QCOMPARE(r.query.queryItemValue("bytes"), QStringLiteral("0"));

        // A stop while waiting ends the session without an error, and the requests stop.
        s->decoder.Stop(false);
        QTest::qWait(300);
        const int after = clock->Times().size();
        QTest::qWait(800);
        QCOMPARE(clock->Times().size(), after);
        QCOMPARE(s->rec->Count(R::Error), 0);
        QCOMPARE(s->rec->Count(R::Started), 0);
        QCOMPARE(QFileInfo(s->Target()).size(), 0);
    }

    void silentHostIsGivenUp()
    {
        auto clock = std::make_shared<Clock>();
        server->Handle([clock](const Request &request) {
            clock->Mark(request);
            Response response;
            response.hang = true;
            return response;
        });
        auto s = Begin(QByteArray(), small.size(), 1, 4000);
        s->Start();
        QVERIFY(QTest::qWaitFor([&] { return clock->Times().size() >= 2; }, 5000));
        const QList<qint64> times = clock->Times();
        // 500 ms without data, then 100 ms of back-off.
        QVERIFY2(times[1] - times[0] >= 550, qPrintable(QString::number(times[1] - times[0])));
        QCOMPARE(server->Requests()[1].query.queryItemValue("r"), QStringLiteral("1"));
        QElapsedTimer stopping;
        stopping.start();
        s.reset();
        QVERIFY(stopping.elapsed() < 2000);
    }

    void hostStatusEndsSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("percent"); // of the file on disk before the start
        QTest::newRow("583 before any data") << 583 << 0;
        QTest::newRow("582 while playing") << 582 << 50;
        QTest::newRow("599 while playing") << 599 << 50;
    }

    void hostStatusEndsSession()
    {
        QFETCH(int, status);
        QFETCH(int, percent);
        server->Handle([status](const Request &) { return Response(status, "refused"); });
        const QByteArray prefix = big.left(big.size() * percent / 100);
        auto s = Begin(prefix, big.size());
        s->Start();
        QVERIFY(s->rec->Wait(R::Error));
        const R::Event error = s->rec->Of(R::Error)[0];
        QCOMPARE(error.a, status);
        QCOMPARE(error.b, 0);
        QCOMPARE(s->rec->Count(R::Started), percent ? 1 : 0);
        QCOMPARE(Read(s->Target()), prefix);
        QCOMPARE(server->Requests().size(), 1);
    }

    void seekWhileReadWaits()
    {
        server->Handle([](const Request &) {
            Response response;
            response.hang = true;
            return response;
        });
        auto s = Begin(big.left(big.size() * 3 / 5), big.size());
        s->Start();
        QVERIFY(s->rec->Wait(R::Started));
        QVERIFY(s->rec->Wait(R::Loading, nullptr, 10000, s->rec->Find(R::Started)));
        const R::Event waiting = s->rec->events[s->rec->Find(R::Loading, nullptr, s->rec->Find(R::Started))];
        QVERIFY(waiting.fraction >= 0 && waiting.fraction < 1);
        QCOMPARE(waiting.text, QString());
        QVERIFY2(s->decoder.Downloaded() >= 2 && s->decoder.Downloaded() < 8,
                 qPrintable(QString::number(s->decoder.Downloaded())));

        const int before = s->rec->events.size();
        const qint64 asked = s->rec->clock.elapsed();
        s->decoder.Jump(1, Decoder::JTO);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.b == 1; }, 5000, before));
        const R::Event landed = s->rec->events[s->rec->Find(R::Playing, [](const R::Event &e) { return e.b == 1; }, before)];
        QCOMPARE(landed.a, 1);
        QVERIFY2(landed.at - asked < 400, qPrintable(QString::number(landed.at - asked)));

        // Beyond what is on disk: no seek is made.
        const int seeks = s->rec->events.size();
        s->decoder.Jump(7, Decoder::JTO);
        QVERIFY(s->rec->Wait(R::Loading, nullptr, 5000, seeks));
        QCOMPARE(s->rec->Find(R::Playing, [](const R::Event &e) { return e.b == 1; }, seeks), -1);

        // A stop while the read waits is silent and the session ends.
        s->decoder.Stop(false);
        QTest::qWait(300);
        QCOMPARE(s->rec->Count(R::Error), 0);
        QVERIFY(!s->decoder.Play(1));
        QElapsedTimer ending;
        ending.start();
        s.reset();
        QVERIFY(ending.elapsed() < 2000);
    }

    // A Stop cancels every start asked for before it, also one still queued behind the session
    // it ends: closing the course or deleting the next item's file while a session waits must
    // neither play that item nor bring its file back and download it again.
    void stopCancelsQueuedStarts_data()
    {
        QTest::addColumn<bool>("deleted"); // the next item's file is gone
        QTest::newRow("course closed") << false;
        QTest::newRow("file deleted") << true;
    }

    void stopCancelsQueuedStarts()
    {
        QFETCH(bool, deleted);
        server->Handle([](const Request &) {
            Response response;
            response.hang = true;
            return response;
        });
        auto s = Begin(QByteArray(), big.size());
        s->Start();
        QVERIFY(s->rec->Wait(R::Loading));
        const QString other = QStringLiteral("00112233445566778899aabb");
        const QString target = s->dir.filePath(other + ".dorv");
        if (!deleted)
            QVERIFY(Write(target, small));
        auto next = Item(other, small.size(), 1, QDir(s->dir.path()), 4000);
        // Queued behind the waiting session, which only a stop ends.
        s->decoder.Start(next.get());
        s->decoder.Stop(false);
        QTRY_COMPARE_WITH_TIMEOUT(s->decoder.pending.load(), 0, 5000 * Slowdown);
        QTest::qWait(300);
        QCOMPARE(s->rec->Positions(), QList<int>{-1});
        QCOMPARE(s->rec->Count(R::Started), 0);
        QCOMPARE(s->rec->Count(R::Error), 0);
        QCOMPARE(QFileInfo::exists(target), !deleted);
        for (const Request &request : server->Requests())
            QVERIFY2(!request.path.contains(other), qPrintable(request.path));

        // A start asked for after the stop plays.
        if (!deleted) {
            s->decoder.Start(next.get());
            QVERIFY(s->rec->Wait(R::Started));
        }
    }

    // The sound device of a session that has been stopped fails on its way out, after the next
    // session has begun: that failure is nobody's to report and must not end the new session.
    void lateFailureOfAStoppedPlayer()
    {
        server->Handle([](const Request &) {
            Response response;
            response.hang = true;
            return response;
        });
        auto s = Begin(small, small.size(), 1, 4000);
        s->Start();
        QVERIFY(s->rec->Wait(R::Started));
        Player *player = s->decoder.Presenter();
        QVERIFY(QTest::qWaitFor([&] { return player->isRunning(); }, 5000));
        s->decoder.Stop(false);
        // The next item waits for its first data.
        const QString other = QStringLiteral("00112233445566778899aabb");
        auto next = Item(other, big.size(), 1, QDir(s->dir.path()), 8000);
        const int begun = s->rec->events.size();
        s->decoder.Start(next.get());
        QVERIFY(s->rec->Wait(R::Loading, nullptr, 10000, begun));
        QVERIFY(QTest::qWaitFor([&] { return !player->isRunning(); }, 5000));

        // What the stopped run's write would report when its device fails now.
        player->Error(4, 3);
        const int reported = s->rec->events.size();
        QVERIFY(s->rec->Wait(R::Loading, nullptr, 3000, reported));
        QTest::qWait(200);
        QCOMPARE(s->rec->Count(R::Error), 0);
        QCOMPARE(s->decoder.pending.load(), 1);
        QVERIFY(s->rec->Wait(R::Loading, nullptr, 3000, s->rec->events.size()));
    }

    // The host fails while the container is being opened, after the part the open needs: a
    // last atom after the media data is looked for past what is on disk. The open succeeds,
    // the failed read ends the session with the host's status, and what the open made is
    // freed with it: many such sessions leave the heap as it was.
    void failureInsideOpenFreesTheContainer()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
        QSKIP("needs glibc's own allocator to count the bytes in use (the leak check of the ASan build covers it)");
#else
        const QByteArray content = big + QByteArray("\0\0\0\x08" "free", 8);
        server->Handle([](const Request &) { return Response(583, "refused"); });
        auto s = Begin(content.left(content.size() / 2), content.size());
        const auto session = [&] {
            const int errors = s->rec->Count(R::Error);
            s->Start();
            return QTest::qWaitFor([&] { return s->rec->Count(R::Error) > errors && s->decoder.pending == 0; },
                                   10000 * Slowdown);
        };
        QVERIFY(session());
        const R::Event error = s->rec->Of(R::Error)[0];
        QCOMPARE(error.a, 583);
        QCOMPARE(s->rec->Count(R::Started), 0);
        QVERIFY(session());
        const size_t before = mallinfo2().uordblks;
        constexpr int Sessions = 12;
        for (int i = 0; i < Sessions; ++i)
            QVERIFY(session());
        const qint64 grown = qint64(mallinfo2().uordblks) - qint64(before);
        // A container with its index left behind is about 40 KB a session here; the rest the
        // sessions leave (the requests the test's server logs, the signals recorded) about 8 KB.
        QVERIFY2(grown < Sessions * 20000, qPrintable(QStringLiteral("%1 bytes more in use after %2 sessions").arg(grown).arg(Sessions)));
        QCOMPARE(s->rec->Count(R::Error), Sessions + 2);
        for (const R::Event &e : s->rec->Of(R::Error))
            QCOMPARE(e.a, 583);
#endif
    }

    void downloadedSecondsGrow()
    {
        auto s = Begin(big.left(big.size() / 4), big.size());
        // The rest comes once the session has started (which takes seconds under a
        // sanitizer), so that every step of it is seen.
        auto started = std::make_shared<std::atomic<bool>>(false);
        server->Handle([content = big, started](const Request &request) {
            for (int i = 0; i < 6000 && !*started; ++i)
                QThread::msleep(10);
            Response response = Response::FileFrom(content, request);
            response.chunkBytes = 65536;
            response.chunkDelayMs = 30;
            return response;
        });
        s->Start();
        QVERIFY(s->rec->Wait(R::Started, nullptr, 20000));
        *started = true;
        QVERIFY(s->rec->Wait(R::Downloading, [](const R::Event &e) { return e.a == 8; }, 20000));
        QList<int> seconds;
        for (const R::Event &e : s->rec->Of(R::Downloading))
            seconds.append(e.a);
        QVERIFY2(seconds.size() >= 4, qPrintable(QString::number(seconds.size())));
        QVERIFY(seconds.first() <= 3);
        for (int i = 1; i < seconds.size(); ++i)
            QVERIFY(seconds[i] > seconds[i - 1]);
        QCOMPARE(s->decoder.Downloaded(), 8);
        // Told once that the file is whole, after its last bytes are written.
        QVERIFY(s->rec->Wait(R::Whole, nullptr, 20000));
        QVERIFY(Holds(s->Target(), big));
        QTest::qWait(200);
        QCOMPARE(s->rec->Count(R::Whole), 1);
    }

    // A sound lesson that ran out of data: once the data flows again the loading overlay is
    // told to go, as no picture will hide it, and nothing shows it again.
    void stallOfSoundEnds()
    {
        QVERIFY(Make(media.filePath("sound.mov"),
                     Tone() + QStringList{"-c:a", "pcm_s16le"} + Seconds(5) + FastStart));
        const QByteArray sound = Read(media.filePath("sound.mov"));
        auto flowing = std::make_shared<std::atomic<bool>>(false);
        server->Handle([sound, flowing](const Request &request) {
            for (int i = 0; i < 3000 && !*flowing; ++i)
                QThread::msleep(10);
            return Response::FileFrom(sound, request);
        });
        // Two reads' worth present: the third read waits, a second or so into the lesson.
        auto s = Begin(sound.left(300000), sound.size(), 1, 5000);
        s->Start();
        QVERIFY(s->rec->Wait(R::Started));
        const int started = s->rec->Find(R::Started);
        QVERIFY(s->rec->Wait(R::Loading, nullptr, 10000, started));
        const int stalled = s->rec->Find(R::Loading, nullptr, started);
        QVERIFY(s->rec->events[stalled].fraction < 1);

        *flowing = true;
        const auto gone = [](const R::Event &e) { return e.fraction >= 1; };
        QVERIFY(s->rec->Wait(R::Loading, gone, 10000, stalled));
        const int hidden = s->rec->Find(R::Loading, gone, stalled);
        QVERIFY(s->rec->Wait(R::Playing, IsEnd, 15000, hidden));
        QCOMPARE(s->rec->Find(R::Loading, [](const R::Event &e) { return e.fraction < 1; }, hidden), -1);
        QVERIFY(s->rec->Find(R::Playing, [](const R::Event &e) { return e.a >= 3; }, hidden) >= 0);
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    // A partial Matroska file knows only the index entries of the data probed at the start
    // (its cues are at the end): its downloaded part is judged from the bytes on disk, and a
    // seek waits for data not yet there (Matroska also reads on to the next cluster), showing
    // the progress, and lands once it comes, instead of ending the lesson.
    void partialMatroska_data()
    {
        QTest::addColumn<QStringList>("make");
        QTest::addColumn<bool>("waits"); // the second sought is not on disk yet
        QTest::newRow("sound and picture")
            << QStringList{"-f", "lavfi", "-i", "testsrc2=size=240x180:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=300:sample_rate=44100", "-vf", "noise=alls=20:allf=t", "-t", "8",
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25",
                           "-c:a", "aac"}
            << false;
        // Dense pictures first, nearly empty ones after: a quarter of the bytes holds only
        // three quarters of a second, though the bytes say a quarter of the lesson.
        QTest::newRow("dense start")
            << QStringList{"-f", "lavfi", "-i", "testsrc2=size=240x180:rate=25:duration=3,noise=alls=60:allf=t",
                           "-f", "lavfi", "-i", "color=black:size=240x180:rate=25:duration=5", "-filter_complex",
                           "[0:v][1:v]concat=n=2:v=1[v]", "-map", "[v]", "-c:v", "libx264", "-preset",
                           "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"}
            << true;
    }

    void partialMatroska()
    {
        QFETCH(QStringList, make);
        QFETCH(bool, waits);
        const QString path = media.filePath(QString("partial-%1.mkv").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(Make(path, make + QStringList{"-f", "matroska"}));
        const QByteArray mkv = Read(path);
        auto flowing = std::make_shared<std::atomic<bool>>(false);
        server->Handle([mkv, flowing](const Request &request) {
            for (int i = 0; i < 3000 && !*flowing; ++i)
                QThread::msleep(10);
            Response response = Response::FileFrom(mkv, request);
            response.chunkBytes = 65536;
            response.chunkDelayMs = 20;
            return response;
        });
        auto s = Begin(mkv.left(mkv.size() / 4), mkv.size(), 1, 8000);
        s->Start();
        QVERIFY(s->rec->Wait(R::Started));
        // Not the whole file: about a quarter of it.
        QVERIFY2(s->decoder.Downloaded() >= 1 && s->decoder.Downloaded() <= 3,
                 qPrintable(QString::number(s->decoder.Downloaded())));

        const int before = s->rec->events.size();
        s->decoder.Jump(1, Decoder::JTO);
        if (waits)
            QVERIFY(s->rec->Wait(R::Loading, [](const R::Event &e) { return e.fraction < 1; }, 5000, before));
        QTest::qWait(500);
        const auto back = [](const R::Event &e) { return e.a == -2 || (e.a == 0 && e.b == 1); };
        QCOMPARE(s->rec->Find(R::Playing, back, before), -1);
        QCOMPARE(s->rec->Count(R::Error), 0);

        *flowing = true;
        const auto landed = [](const R::Event &e) { return e.b == 1 && e.a == 1; };
        QVERIFY(s->rec->Wait(R::Playing, landed, 10000, before));
        const int at = s->rec->Find(R::Playing, landed, before);
        // Playing on from there, not back at the start.
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.a > 1; }, 10000, at));
        QCOMPARE(s->rec->Find(R::Playing, [](const R::Event &e) { return e.a <= 0; }, at), -1);
        QCOMPARE(s->rec->Count(R::Error), 0);

        // Once the file is whole, all of it is there to seek to.
        QVERIFY(Holds(s->Target(), mkv));
        QTRY_COMPARE_WITH_TIMEOUT(s->decoder.Downloaded(), 8, 5000);
        const int late = s->rec->events.size();
        s->decoder.Jump(6, Decoder::JTO);
        QVERIFY(s->rec->Wait(R::Playing, [](const R::Event &e) { return e.b == 1 && e.a == 6; }, 10000, late));
        QCOMPARE(s->rec->Count(R::Error), 0);
    }

    void writeFailure_data()
    {
        QTest::addColumn<bool>("device");
        QTest::newRow("full device") << true;
        QTest::newRow("file size limit") << false;
    }

    void writeFailure()
    {
        QFETCH(bool, device);
        if (device && !QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full");
        Serve(big);
        auto s = Begin(QByteArray(), big.size());
        const qint64 limit = 300000;
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        if (device) {
            QFile::remove(s->Target());
            QVERIFY(QFile::link("/dev/full", s->Target()));
        } else {
            // Writes past `limit` bytes fail, in the middle of a chunk.
            rlimit cap = previous;
            cap.rlim_cur = rlim_t(limit);
            QVERIFY(setrlimit(RLIMIT_FSIZE, &cap) == 0);
        }
        s->Start();
        const bool failed = s->rec->Wait(R::Error);
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, signal);
        QVERIFY(failed);
        QCOMPARE(s->rec->Of(R::Error)[0].a, 13);
        QVERIFY(s->rec->Of(R::Error)[0].b != 0);
        if (!device) {
            // What did reach the disk is the start of the real file.
            const QByteArray written = Read(s->Target());
            QVERIFY(written.size() > 0 && written.size() <= limit);
            QVERIFY(big.startsWith(written));
        }
    }

    void noRoomForTheRest()
    {
        Serve(small);
        auto s = Begin(small.left(1000), qint64(1) << 50);
        if (Test::Confined()) // what the run in a chroot is about
            QVERIFY(!QStorageInfo(s->dir.path()).isValid());
        s->Start();
        QVERIFY(s->rec->Wait(R::Error));
        const R::Event error = s->rec->Of(R::Error)[0];
        QCOMPARE(error.a, 14);
        QVERIFY(error.b > 1000000);
        QVERIFY(error.text.size() > 1);
        QVERIFY(error.text.endsWith(QChar(0x200E)));
        QCOMPARE(server->Requests().size(), 0);
        QCOMPARE(Read(s->Target()), small.left(1000));
    }

    // The same where the folder's volume is missing from the mount table.
    void noRoomForTheRestInAChroot()
    {
        TEST_CONFINED(QStringList{"noRoomForTheRest"});
    }

    // A file past 2 GiB: the index sits behind a 2.5 GiB gap (a "free" box with a 64-bit size,
    // sparse on disk), so opening it reads there and downloading it writes there.
    void beyondTwoGiB()
    {
        qint64 at = 0, moov = -1;
        while (at + 8 <= tail.size()) {
            const qint64 size = qFromBigEndian<quint32>(tail.constData() + at);
            if (tail.mid(int(at) + 4, 4) == "moov")
                moov = at;
            if (size < 8)
                break;
            at += size;
        }
        QVERIFY(moov > 0);
        const QByteArray index = tail.mid(int(moov));
        const qint64 gap = 5LL * 512 * 1048576;
        QByteArray box(16, 0);
        qToBigEndian<quint32>(1, box.data());
        box.replace(4, 4, "free");
        qToBigEndian<quint64>(quint64(16 + gap), box.data() + 8);
        const qint64 total = moov + 16 + gap + index.size();
        const qint64 have = total - index.size();

        server->Handle([index, have](const Request &request) {
            if (request.query.queryItemValue("bytes") != QString::number(have))
                return Response(416);
            return Response(200, index);
        });
        auto s = Begin(tail.left(int(moov)) + box, total, 1, 4000);
        {
            QFile file(s->Target());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(have));
        }
        s->Start();
        QVERIFY(s->rec->Wait(R::Playing, IsEnd, 20000));
        QCOMPARE(s->rec->Count(R::Error), 0);
        QCOMPARE(s->rec->Count(R::Started), 1);
        QCOMPARE(s->rec->Positions().mid(0, 6), (QList<int>{-1, 0, 1, 2, 3, -2}));
        QCOMPARE(server->Requests().size(), 1);
        QCOMPARE(server->Requests()[0].query.queryItemValue("bytes"), QString::number(have));
        QFile file(s->Target());
        QCOMPARE(file.size(), total);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(have));
        QCOMPARE(file.readAll(), index);
    }
};

QTEST_MAIN(TstDownload)
#include "tst_download.moc"
