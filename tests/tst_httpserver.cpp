/*
 * Tests the test-support HTTP server against Qt's network client and against raw sockets. Each
 * test installs a handler with Handle that turns a parsed Request into a Response. It then drives
 * the server through QNetworkAccessManager or Exchange and checks both the client's reply and the
 * server's own record from Requests. init builds a fresh server and manager for every test, and
 * cleanup destroys them and resets the application proxy, so no test sees another's requests,
 * connections or proxy. Response fields such as closeAfter, chunkBytes, chunkDelayMs, hang and raw
 * shape how each answer goes onto the wire.
 */
#include "tests/support/HttpServer.h"
#include "tests/support/Replies.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using Test::Finish;
using Test::HttpServer;
using Test::Request;
using Test::Reply;
using Test::Response;

namespace {

// The status code from the reply's attribute; toInt gives 0 when no status line was parsed, which
// the failing raw rows expect.
int Status(const Reply &reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray AllBytes(int size)
{
    // The bytes follow a fixed pattern: i * 7 repeats every 256 bytes, but i / 256 shifts each
    // block by one. For example, byte 300 is 2101 truncated to 53. An offset error therefore shows
    // up as a mismatch instead of matching by chance.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 256);
    return bytes;
}

// Talks to the server byte by byte, blocking this thread while it waits.
QByteArray Exchange(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "not connected";
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    // Reads until the peer closes or 5 s pass without data; the final readAll keeps bytes that
    // arrived together with the close. A failed connect returns a marker string that no expected
    // answer equals.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

}

class TstHttpServer : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // A new server per test, so its request list starts empty and its connection numbering
        // restarts at 1.
        server = std::make_unique<HttpServer>();
        network = std::make_unique<QNetworkAccessManager>();
    }

    void cleanup()
    {
        // The manager goes first, so its pooled connections are dropped before the server is
        // destroyed.
        network.reset();
        server.reset();
        // proxyForm sets an application-wide proxy; without this reset every later test would
        // route through it.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    void originForm()
    {
        server->Handle([](const Request &) {
            Response response(201, "hello");
            response.headers["X-Answer"] = "42";
            return response;
        });
        // The target is percent-encoded; the server records it raw in target but decodes path and
        // query.
        QNetworkRequest request(server->Url("/a/b%20c?x=1&y=two%20words"));
        request.setRawHeader("X-Test", "Value");
        const Reply reply = Finish(network->get(request));

        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(Status(reply), 201);
        QCOMPARE(reply->rawHeader("X-Answer"), QByteArray("42"));
        QCOMPARE(reply->readAll(), QByteArray("hello"));

        const QList<Request> requests = server->Requests();
        QCOMPARE(requests.size(), 1);
        const Request &got = requests.first();
        QCOMPARE(got.method, QByteArray("GET"));
        QCOMPARE(got.target, QByteArray("/a/b%20c?x=1&y=two%20words"));
        QVERIFY(!got.absolute);
        // host is taken without the port, while the raw Host header below keeps it.
        QCOMPARE(got.host, QString("127.0.0.1"));
        QCOMPARE(got.path, QString("/a/b c"));
        QCOMPARE(got.query.queryItemValue("x"), QString("1"));
        QCOMPARE(got.query.queryItemValue("y", QUrl::FullyDecoded), QString("two words"));
        QCOMPARE(got.headers.value("x-test"), QByteArray("Value"));
        QCOMPARE(got.headers.value("host"), QByteArray("127.0.0.1:") + QByteArray::number(server->Port()));
        // Connections are numbered from 1; keepAlive shows a second connection getting 2.
        QCOMPARE(got.connection, 1);
    }

    // A content host's address reaches the server unresolved, through the application proxy.
    void proxyForm()
    {
        const QByteArray content = AllBytes(1000);
        server->Handle([content](const Request &request) { return Response::FileFrom(content, request); });
        // The proxy is the server itself, so the request line carries the absolute URL and the
        // fake host is never resolved.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server->Port()));

        const Reply reply = Finish(network->get(
            QNetworkRequest(QUrl("http://DL3.Osmira.example/abc/def.dorv?bytes=100&r=0&f=3&v=28"))));

        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // bytes=100 makes FileFrom send the content from offset 100: 900 of the 1000 bytes.
        QCOMPARE(reply->readAll(), content.mid(100));
        const Request got = server->Requests().value(0);
        QVERIFY(got.absolute);
        QVERIFY(got.target.startsWith("http://"));
        // The host comes back lower-cased.
        QCOMPARE(got.host, QString("dl3.osmira.example"));
        QCOMPARE(got.path, QString("/abc/def.dorv"));
        QCOMPARE(got.query.queryItemValue("bytes"), QString("100"));
        QCOMPARE(got.query.queryItemValue("v"), QString("28"));
    }

    void fileFrom_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray content = AllBytes(256);
        // bytes is the start offset. An offset equal to the size (256) gives an empty 200, one
        // past it or a negative one gives 416, and a non-number or a missing parameter gives 400.
        QTest::newRow("start") << "?bytes=0" << 200 << content;
        QTest::newRow("middle") << "?bytes=100" << 200 << content.mid(100);
        QTest::newRow("at the end") << "?bytes=256" << 200 << QByteArray();
        QTest::newRow("past the end") << "?bytes=257" << 416 << QByteArray();
        QTest::newRow("negative") << "?bytes=-1" << 416 << QByteArray();
        QTest::newRow("no number") << "?bytes=ten" << 400 << QByteArray();
        QTest::newRow("missing") << "?r=0" << 400 << QByteArray();
    }

    void fileFrom()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QByteArray content = AllBytes(256);
        server->Handle([content](const Request &request) { return Response::FileFrom(content, request); });

        const Reply reply = Finish(network->get(QNetworkRequest(server->Url("/f.dorv" + query))));
        QCOMPARE(Status(reply), status);
        QCOMPARE(reply->readAll(), body);
    }

    void postBody()
    {
        // 200 KiB is too large to arrive in one read, so the server must collect the body up to
        // its Content-Length.
        const QByteArray payload = AllBytes(200 * 1024);
        server->Handle([](const Request &request) { return Response(200, QByteArray::number(request.body.size())); });
        QNetworkRequest request(server->Url("/up"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        const Reply reply = Finish(network->post(request, payload));

        QCOMPARE(reply->readAll(), QByteArray::number(payload.size()));
        const Request got = server->Requests().value(0);
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(got.headers.value("content-length"), QByteArray::number(payload.size()));
        QVERIFY(got.body == payload);
    }

    void keepAlive()
    {
        server->Handle([](const Request &request) { return Response(200, request.path.toUtf8()); });
        // /1, /2 and the POST /3 reuse one kept-alive connection.
        for (const QString path : {"/1", "/2"})
            QCOMPARE(Finish(network->get(QNetworkRequest(server->Url(path))))->readAll(), path.toUtf8());
        QNetworkRequest post(server->Url("/3"));
        post.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        QCOMPARE(Finish(network->post(post, QByteArray("x")))->readAll(), QByteArray("/3"));
        // The client asks to close: the next request needs a new connection.
        QNetworkRequest closing(server->Url("/4"));
        // /4 still travels on connection 1; only /5 opens connection 2.
        closing.setRawHeader("Connection", "close");
        Finish(network->get(closing));
        Finish(network->get(QNetworkRequest(server->Url("/5"))));

        QList<QString> paths;
        QList<int> connections;
        for (const Request &request : server->Requests()) {
            paths.append(request.path);
            connections.append(request.connection);
        }
        QCOMPARE(paths, QList<QString>({"/1", "/2", "/3", "/4", "/5"}));
        QCOMPARE(connections, QList<int>({1, 1, 1, 1, 2}));

        // Clear empties the record without replacing the server.
        server->Clear();
        QVERIFY(server->Requests().isEmpty());
    }

    void closeAfter_data()
    {
        QTest::addColumn<int>("closeAfter");
        QTest::addColumn<int>("chunkBytes");
        QTest::newRow("no body at all") << 0 << 0;
        QTest::newRow("a part at once") << 100 << 0;
        // 50 bytes go out in chunks of 10, 20 ms apart, before the cut.
        QTest::newRow("a part slowly") << 50 << 10;
    }

    void closeAfter()
    {
        QFETCH(int, closeAfter);
        QFETCH(int, chunkBytes);
        const QByteArray body = AllBytes(10000);
        // Capturing by reference is fine here because the reply finishes before this function
        // returns.
        server->Handle([&](const Request &) {
            Response response(200, body);
            // Only closeAfter bytes of the body are sent before the socket is closed, while
            // Content-Length still announces all 10000. That is why the client reports
            // RemoteHostClosedError.
            response.closeAfter = closeAfter;
            response.chunkBytes = chunkBytes;
            response.chunkDelayMs = 20;
            return response;
        });
        const Reply reply = Finish(network->get(QNetworkRequest(server->Url("/cut"))));

        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toInt(), body.size());
        QCOMPARE(reply->readAll(), body.left(closeAfter));
    }

    void hang()
    {
        server->Handle([](const Request &request) {
            Response response(200, "fine");
            // Only /hang is held without an answer, so the later /other request checks that the
            // server still answers.
            response.hang = request.path == "/hang";
            return response;
        });
        QNetworkRequest request(server->Url("/hang"));
        // After 300 ms without data the client aborts, which Qt reports as OperationCanceledError.
        request.setTransferTimeout(300);
        QElapsedTimer clock;
        clock.start();
        const Reply reply = Finish(network->get(request));

        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        // The lower bound of 250 ms leaves timer slack; the upper bound shows the abort came from
        // the timeout.
        QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(server->Requests().size(), 1);
        // Only that connection is stuck.
        QCOMPARE(Finish(network->get(QNetworkRequest(server->Url("/other"))))->readAll(), QByteArray("fine"));
    }

    void slowChunks()
    {
        const QByteArray body = AllBytes(100);
        server->Handle([&](const Request &) {
            Response response(200, body);
            // 100 bytes in chunks of 20 make five chunks 80 ms apart, so the whole transfer takes
            // about 400 ms; 30 ms of the bound is slack.
            response.chunkBytes = 20;
            response.chunkDelayMs = 80;
            return response;
        });
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *pending = network->get(QNetworkRequest(server->Url("/slow")));
        // The spy is attached before Finish so that it counts every readyRead; at least 3 shows
        // the chunks arrived separately.
        QSignalSpy pieces(pending, &QNetworkReply::readyRead);
        const Reply reply = Finish(pending);

        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), body);
        QVERIFY2(clock.elapsed() >= 5 * 80 - 30, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(pieces.count() >= 3, qPrintable(QString::number(pieces.count())));
    }

    void raw_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("garbage") << QByteArray("NOT HTTP AT ALL\r\n\r\n") << true << 0 << QByteArray();
        QTest::newRow("hand-made answer") << QByteArray("HTTP/1.1 299 Fine\r\nX-A: b\r\n\r\nbody")
                                          << false << 299 << QByteArray("body");
        // An empty raw answer gives the client nothing to parse, so the reply fails with status 0.
        QTest::newRow("nothing") << QByteArray() << true << 0 << QByteArray();
    }

    void raw()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, failed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // By value: the client may retry after a broken answer, reaching the handler after
        // this row has ended.
        server->Handle([raw](const Request &) {
            // A default Response with raw set sends those bytes verbatim instead of a built
            // answer.
            Response response;
            response.raw = raw;
            return response;
        });
        const Reply reply = Finish(network->get(QNetworkRequest(server->Url("/raw"))));
        QCOMPARE(reply->error() != QNetworkReply::NoError, failed);
        QCOMPARE(Status(reply), status);
        QCOMPARE(reply->readAll(), body);
    }

    // Pipelined requests on one connection, answered in order, byte for byte. The test's
    // thread blocks on the socket meanwhile, so this also shows the server has its own thread.
    void wireFormat()
    {
        // Four pipelined requests go out in one write; the answers must come back in request
        // order.
        server->Handle([](const Request &request) {
            if (request.path == "/one") {
                Response response(200, "one");
                response.headers["X-N"] = "1";
                response.headers["Content-Length"] = "999"; // the server's own length wins
                return response;
            }
            if (request.method == "POST") {
                Response response(202, request.body);
                response.reason = "Taken";
                return response;
            }
            if (request.method == "HEAD")
                return Response(200, "not sent");
            return Response(404);
        });
        const QByteArray answer = Exchange(server->Port(),
                                           "GET /one HTTP/1.1\r\nHost: x\r\n\r\n"
                                           "POST /two HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
                                           "HEAD /four HTTP/1.1\r\nHost: x\r\n\r\n"
                                           "GET /three HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // The handler's Content-Length of 999 is replaced by the real 3. The HEAD answer announces
        // 8 bytes, the length of "not sent", but carries no body. The 404 gets its standard reason
        // and an empty body, and the last answer repeats Connection: close before the server
        // closes.
        QCOMPARE(answer, QByteArray("HTTP/1.1 200 OK\r\nX-N: 1\r\nContent-Length: 3\r\n\r\none"
                                    "HTTP/1.1 202 Taken\r\nContent-Length: 3\r\n\r\nabc"
                                    "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n"
                                    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
        // All four requests reached the handler, including the HEAD.
        QCOMPARE(server->Requests().size(), 4);
    }

    void badRequest_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no request line") << QByteArray("BLAH\r\n\r\n");
        QTest::newRow("length no number") << QByteArray("POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n");
        QTest::newRow("chunked body") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost x\r\n\r\n");
    }

    void badRequest()
    {
        QFETCH(QByteArray, bytes);
        // Every malformed request, chunked bodies included, is answered with the same 400 and a
        // closed connection, and never reaches the handler.
        QCOMPARE(Exchange(server->Port(), bytes),
                 QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
        QVERIFY(server->Requests().isEmpty());
    }

    // Ending the server with a hanging and a half-sent answer ends both transfers, at once.
    void shutdownWithOpenConnections()
    {
        server->Handle([](const Request &request) {
            Response response(200, AllBytes(1000));
            response.hang = request.path == "/hang";
            response.chunkBytes = 10;
            // At 10 bytes per second the slow answer would need about 100 s, so finishing within 5
            // s proves shutdown cut it.
            response.chunkDelayMs = 1000;
            return response;
        });
        QNetworkReply *hanging = network->get(QNetworkRequest(server->Url("/hang")));
        QNetworkReply *slow = network->get(QNetworkRequest(server->Url("/slow")));
        // QTRY_COMPARE runs the event loop until both requests have reached the handler, so
        // neither transfer is still connecting when the server goes.
        QTRY_COMPARE(server->Requests().size(), 2);

        QElapsedTimer clock;
        clock.start();
        // The server is destroyed while both replies are still open.
        server.reset();
        const Reply first = Finish(hanging);
        const Reply second = Finish(slow);
        QVERIFY(first->error() != QNetworkReply::NoError);
        // Qt sometimes reports a body cut short by the peer's close as a finished reply: either
        // way the transfer ended without the whole answer.
        QVERIFY(second->error() != QNetworkReply::NoError || second->readAll().size() < 1000);
        // Both transfers ended well before their answers could have completed.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

private:
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<QNetworkAccessManager> network;
};

// No GUI is needed; only networking and the event loop run.
QTEST_GUILESS_MAIN(TstHttpServer)
#include "tst_httpserver.moc"
