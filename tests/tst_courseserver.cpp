/*
 * Exercises the course server client helpers in two ways: first the pure builders of addresses,
 * requests and binary bodies, the number conversions behind them, and the parsers of refresh,
 * build and wait answers, then real round trips through a local HttpServer driven by a
 * QNetworkAccessManager. Each test gets a fresh server and network manager from init and loses
 * both in cleanup, and endpoint is rebuilt from the server's own URL so every round trip reaches
 * it. A handler set with Handle decides each response, Finish waits for a reply to end, and
 * Requests shows what actually arrived. Each _data table feeds the function of the same name.
 */
#include "server/CourseServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Replies.h"

#include <BuildConfig.h>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace CourseServer;
using Test::Finish;
using Test::HttpServer;
using Test::Request;
using Test::Reply;
using Test::Response;

namespace {

// Hex with spaces for readability.
QByteArray Hex(const char *hex)
{
    // QByteArray::fromHex skips characters that are not hex digits, so the spaces drop out:
    // Hex("0b02 544b") is the four bytes 0b 02 54 4b.
    return QByteArray::fromHex(hex);
}

// Shared body inputs. The token, lid and cid are copied into bodies byte for byte, so "TK" shows
// up as 54 4b. The ids are 12 bytes, the width that ExamCheckBody pads a short id to and
// ViewingPayload cuts a long one to.
const QByteArray token = "TK";
const QByteArray lid = Hex("0a1b");
const QByteArray cid = Hex("ff00");
const QByteArray mediaId = Hex("a0a1a2a3a4a5a6a7a8a9aaab");
const QByteArray examId = Hex("e0e1e2e3e4e5e6e7e8e9eaeb");
const QByteArray question1 = Hex("0102030405060708090a0b0c");
const QByteArray question2 = Hex("c0c1c2c3c4c5c6c7c8c9cacb");

// Text that is not a JSON object gives an empty QJsonObject, which the tables use as the expected
// value for nothing found.
QJsonObject Json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QJsonArray JsonArray(const char *text)
{
    return QJsonDocument::fromJson(text).array();
}

// The member "sec" with the given Base64 text.
QByteArray Sec(const QByteArray &base64)
{
    // Leaves out the braces so tables can join it with other members, e.g. Sec("xyz") gives
    // "sec":"xyz".
    return "\"sec\":\"" + base64 + "\"";
}

// An endpoint on a port nobody listens on any more.
QString Unreachable()
{
    // The temporary server is destroyed when this statement ends, so its port is closed and a
    // connection to it is refused in the unreachable cases.
    const quint16 port = HttpServer().Port();
    // Uses the same query template as init, so this address differs from endpoint only in its
    // port.
    return Api(QString("http://127.0.0.1:%1/").arg(port) + "?p=%1&v=%2&u=%3");
}

}

// QTest::addColumn<Update> and QTEST need Update registered as a metatype to store it in data
// tables.
Q_DECLARE_METATYPE(CourseServer::Update)

class TstCourseServer : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        server = std::make_unique<HttpServer>();
        network = std::make_unique<QNetworkAccessManager>();
        // Api fills the template's %1, %2 and %3, so every round trip carries p, v and u as the
        // build sends them.
        endpoint = Api(server->Url("/").toString() + "?p=%1&v=%2&u=%3");
    }

    void cleanup()
    {
        // The network manager is released before the server it talks to.
        network.reset();
        server.reset();
    }

    void api()
    {
        // Api puts 2, 28 and Build::ProductId into %1, %2 and %3, in that order.
        QCOMPARE(Api("https://h.example/?p=%1&v=%2&u=%3"),
                 "https://h.example/?p=2&v=28&u=" + QString(Build::ProductId));
        // The build's own endpoint: derived addresses rely on its single "?".
        QCOMPARE(Api().count('?'), 1);
        // Reading the query back checks the same three values when the template comes from the
        // build instead of the test.
        const QUrlQuery query(QUrl(Api()).query());
        QCOMPARE(query.queryItemValue("p"), QString("2"));
        QCOMPARE(query.queryItemValue("v"), QString("28"));
        QCOMPARE(query.queryItemValue("u"), QString(Build::ProductId));
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        const QString api = "https://h.example/?p=2&v=28&u=ab";
        QTest::newRow("update") << UpdateAddress(api) << "https://h.example/player/?p=2&v=28&u=ab";
        // PictureAddress places names under img/ and keeps '/' between folders but percent-encodes
        // everything else. A space becomes %20, and '?', '#' and '%' become %3F, %23 and %25, so a
        // name cannot open a query or fragment. Persian letters are encoded as their UTF-8 bytes.
        QTest::newRow("picture") << PictureAddress("c1.jpg", api) << "https://h.example/img/c1.jpg?p=2&v=28&u=ab";
        QTest::newRow("picture in folder with space")
            << PictureAddress("dir/a b.png", api) << "https://h.example/img/dir/a%20b.png?p=2&v=28&u=ab";
        QTest::newRow("picture with url characters")
            << PictureAddress("q?#%.png", api) << "https://h.example/img/q%3F%23%25.png?p=2&v=28&u=ab";
        QTest::newRow("picture with persian name")
            << PictureAddress(QString::fromUtf8("عکس.png"), api)
            << "https://h.example/img/%D8%B9%DA%A9%D8%B3.png?p=2&v=28&u=ab";
        // A path already in the endpoint stays ahead of the inserted part.
        QTest::newRow("endpoint with path") << UpdateAddress("https://h.example/api/v5/?p=2")
                                            << "https://h.example/api/v5/player/?p=2";
        // Only the first '?' splits the endpoint. Later ones remain in the query as they are.
        QTest::newRow("only the first ?") << Address("player/", "https://h/?p=2&back=?x")
                                          << "https://h/player/?p=2&back=?x";
        // With no '?' at all, the path is simply appended.
        QTest::newRow("endpoint without query") << UpdateAddress("https://h/") << "https://h/player/";
    }

    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(address, expected);
    }

    void requests()
    {
        const QString address = "https://h.example/?p=2&v=28&u=ab";
        // PostRequest keeps the address unchanged as its URL and sets exactly one header.
        const QNetworkRequest post = PostRequest(address);
        QCOMPARE(post.url(), QUrl(address));
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
        // Qt 6.7 keeps header names in lower case; HTTP reads them without case.
        QCOMPARE(post.rawHeaderList(), QList<QByteArray>({"content-type"}));
#else
        QCOMPARE(post.rawHeaderList(), QList<QByteArray>({"Content-Type"}));
#endif
        QCOMPARE(post.rawHeader("Content-Type"), QByteArray("application/octet-stream"));

        // GetRequest sets no headers at all, which updateCheck relies on when it checks that no
        // content-type arrives.
        const QNetworkRequest get = GetRequest(UpdateAddress(address));
        QCOMPARE(get.url(), QUrl("https://h.example/player/?p=2&v=28&u=ab"));
        QVERIFY(get.rawHeaderList().isEmpty());
    }

    void bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        // Refresh body layout: byte 0b, byte 02, token, lid, cid, the sync as 8 bytes big-endian,
        // then bytes 8 to 11 of the stamp. Here that gives 0102030405060708 and then 08090a0b.
        QTest::newRow("refresh") << RefreshBody(token, lid, cid, 0x0102030405060708, Hex("000102030405060708090a0b"))
                                 << Hex("0b02 544b 0a1b ff00 0102030405060708 08090a0b");
        // A zero sync and an empty stamp give all zeros in their fields, and the body keeps its
        // full length.
        QTest::newRow("refresh, never refreshed") << RefreshBody(token, lid, cid, 0, {})
                                                  << Hex("0b02 544b 0a1b ff00 0000000000000000 00000000");
        // -2 is written in two's complement. A 10-byte stamp gives only its bytes 8 and 9,
        // followed by two zero bytes.
        QTest::newRow("refresh, short stamp") << RefreshBody(token, lid, cid, -2, Hex("00010203040506070809"))
                                              << Hex("0b02 544b 0a1b ff00 fffffffffffffffe 08090000");
        // The exam check body holds 32 02, the lid and the exam id, with no token or cid. A 2-byte
        // id is padded with zeros to 12 bytes.
        QTest::newRow("exam check") << ExamCheckBody(lid, examId) << Hex("3202 0a1b e0e1e2e3e4e5e6e7e8e9eaeb");
        QTest::newRow("exam check, short id") << ExamCheckBody(lid, Hex("0102"))
                                              << Hex("3202 0a1b 0102 00000000000000000000");
        // Viewing record: 6e 02, token, lid and cid, then the payload. The payload is the media id
        // followed by each span as two signed 16-bit big-endian units. Span(0, 60) gives 0 and 12,
        // and Span(120, 185) gives 24 and 37, matching Units.
        QTest::newRow("viewing record")
            << ViewingRecordBody(token, lid, cid, ViewingPayload(mediaId, {Span(0, 60), Span(120, 185)}))
            << Hex("6e02 544b 0a1b ff00 a0a1a2a3a4a5a6a7a8a9aaab 0000 000c 0018 0025");
        // Pairs written in braces are written unconverted as signed 16-bit values: -1 is ffff and
        // -32768 is 8000. The id is cut to 12 bytes, dropping "extra".
        QTest::newRow("viewing payload, 16-bit limits")
            << ViewingPayload(mediaId + "extra", {{-1, 32767}, {-32768, 0}})
            << Hex("a0a1a2a3a4a5a6a7a8a9aaab ffff 7fff 8000 0000");
        // With no spans the payload is exactly the media id.
        QTest::newRow("viewing payload, no spans") << ViewingPayload(mediaId, {}) << mediaId;
        // Exam mark: 6f 02, token, lid and cid, then the outcome. The outcome is the exam id, one
        // score byte, then each question id followed by one byte for its answer.
        QTest::newRow("exam mark")
            << ExamMarkBody(token, lid, cid, ExamOutcome(examId, 2, {{question1, 0}, {question2, 3}}))
            << Hex("6f02 544b 0a1b ff00 e0e1e2e3e4e5e6e7e8e9eaeb 02"
                   " 0102030405060708090a0b0c 00 c0c1c2c3c4c5c6c7c8c9cacb 03");
        // Bytes are held to the signed range -128..127: 200 and 300 become 7f, and -1 becomes ff.
        QTest::newRow("outcome, out of byte range")
            << ExamOutcome(examId, 200, {{question1, -1}, {question2, 300}})
            << Hex("e0e1e2e3e4e5e6e7e8e9eaeb 7f 0102030405060708090a0b0c ff c0c1c2c3c4c5c6c7c8c9cacb 7f");
        QTest::newRow("outcome, nothing answered") << ExamOutcome(examId, 0, {}) << Hex("e0e1e2e3e4e5e6e7e8e9eaeb 00");
        // Code 0 has no operation, so OutboxBody returns an empty body.
        QTest::newRow("outbox, no operation") << OutboxBody(0, token, lid, cid, "x") << QByteArray();
    }

    void bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        // Comparing hex with spaces makes a failure print readable byte groups.
        QCOMPARE(body.toHex(' '), expected.toHex(' '));
    }

    void outboxOp_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("op");
        // OutboxOp gives 109 minus the code for negative codes: -1 gives 110, -2 gives 111 and
        // -146 gives 255. -147 would give 256, which is past a byte, so it gives -1, as do zero
        // and positive codes.
        QTest::newRow("viewing record") << -1 << 110;
        QTest::newRow("exam mark") << -2 << 111;
        QTest::newRow("last byte") << -146 << 255;
        QTest::newRow("past a byte") << -147 << -1;
        QTest::newRow("stored row id 0") << 0 << -1;
        QTest::newRow("stored row id 3") << 3 << -1;
    }

    void outboxOp()
    {
        QFETCH(int, code);
        QFETCH(int, op);
        QCOMPARE(OutboxOp(code), op);
        // For codes with an operation, OutboxBody is the op byte, 0x02, then token, lid, cid and
        // payload joined with nothing between.
        if (op >= 0)
            QCOMPARE(OutboxBody(code, "t", "l", "c", "p"), QByteArray(1, char(op)) + "\x02tlcp");
    }

    void units_data()
    {
        // Units divides seconds by 5 and rounds halves away from zero, so 12.5 s gives 2.5 and
        // rounds to 3, not 2, and -12.5 s gives -3. The result is held to -32768..32767: 163837 s
        // gives 32767.4, which rounds to 32767, while 163838 s gives 32767.6, which would round to
        // 32768 but stays at 32767. Infinity goes to the top, and NaN gives 0.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("units");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("60") << 60.0 << 12;
        QTest::newRow("185") << 185.0 << 37;
        QTest::newRow("2 rounds down") << 2.0 << 0;
        QTest::newRow("3 rounds up") << 3.0 << 1;
        QTest::newRow("half 2.5") << 2.5 << 1;
        QTest::newRow("half 7.5") << 7.5 << 2;
        QTest::newRow("half 12.5, not to even") << 12.5 << 3;
        QTest::newRow("half -2.5") << -2.5 << -1;
        QTest::newRow("half -12.5") << -12.5 << -3;
        QTest::newRow("largest") << 163837.0 << 32767;
        QTest::newRow("held at the top") << 163838.0 << 32767;
        QTest::newRow("held at the bottom") << -1e12 << -32768;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 32767;
        QTest::newRow("nan") << std::nan("") << 0;
    }

    void units()
    {
        QFETCH(double, seconds);
        QFETCH(int, units);
        QCOMPARE(int(Units(seconds)), units);
    }

    void documentStamp_data()
    {
        // DocumentStamp reads the first 8 bytes as a big-endian qint64 and ignores the rest, such
        // as aabbccdd. A set top bit gives 0, and so do a 7-byte stamp and an empty one.
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<qint64>("value");
        QTest::newRow("one") << Hex("0000000000000001 aabbccdd") << qint64(1);
        QTest::newRow("byte order") << Hex("0102030405060708 00000000") << qint64(0x0102030405060708);
        QTest::newRow("largest") << Hex("7fffffffffffffff 00000000") << std::numeric_limits<qint64>::max();
        QTest::newRow("does not fit") << Hex("8000000000000000 00000000") << qint64(0);
        QTest::newRow("all ones") << Hex("ffffffffffffffff ffffffff") << qint64(0);
        QTest::newRow("short") << Hex("00000000000001") << qint64(0);
        QTest::newRow("empty") << QByteArray() << qint64(0);
    }

    void documentStamp()
    {
        QFETCH(QByteArray, stamp);
        QFETCH(qint64, value);
        QCOMPARE(DocumentStamp(stamp), value);
    }

    void parseRefresh_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<qint64>("sync");
        QTest::addColumn<bool>("course");
        QTest::addColumn<QJsonObject>("info");
        QTest::addColumn<QJsonArray>("data");
        QTest::addColumn<QJsonObject>("learner");
        // The 12-byte stamp whose first 8 bytes are 0x100 gives a sync of 256 in the rows that
        // decode it.
        const QByteArray stamp = Hex("0000000000000100 aabbccdd");
        const QByteArray sec = Sec(stamp.toBase64());
        QTest::newRow("everything")
            << "{" + sec + R"(,"crs":{"info":{"img":"c.jpg"},"data":[{"_id":"1"}]},"lcn":{"data":{"exams":["ab"]}}})"
            << true << stamp << qint64(256) << true << Json(R"({"img":"c.jpg"})") << JsonArray(R"([{"_id":"1"}])")
            << Json(R"({"exams":["ab"]})");
        // A longer decoded sec keeps only its first 12 bytes as the stamp.
        QTest::newRow("long sec") << "{" + Sec(Hex("0000000000000100 aabbccdd 1122").toBase64()) + "}"
                                  << true << stamp << qint64(256) << false << QJsonObject() << QJsonArray()
                                  << QJsonObject();
        // Base64 without trailing '=' padding is still decoded.
        QTest::newRow("sec without padding")
            << "{" + Sec(Hex("0000000000000100 aabbccdd 11").toBase64(QByteArray::OmitTrailingEquals)) + "}"
            << true << stamp << qint64(256) << false << QJsonObject() << QJsonArray() << QJsonObject();
        // A sec of 11 bytes, one that is not Base64, or one that is a number leaves stamp and sync
        // empty while ok stays true, so a bad sec does not fail the whole answer.
        QTest::newRow("short sec") << "{" + Sec(stamp.left(11).toBase64()) + "}" << true << QByteArray()
                                   << qint64(0) << false << QJsonObject() << QJsonArray() << QJsonObject();
        QTest::newRow("sec not base64") << QByteArray(R"({"sec":"!!!!not base64!!!!"})") << true << QByteArray()
                                        << qint64(0) << false << QJsonObject() << QJsonArray() << QJsonObject();
        QTest::newRow("sec a number") << QByteArray(R"({"sec":12})") << true << QByteArray() << qint64(0) << false
                                      << QJsonObject() << QJsonArray() << QJsonObject();
        // Here the stamp is kept but the sync is 0, because its top bit is set.
        QTest::newRow("stamp too big for a sync")
            << "{" + Sec(Hex("8000000000000000 01020304").toBase64()) + "}" << true
            << Hex("8000000000000000 01020304") << qint64(0) << false << QJsonObject() << QJsonArray()
            << QJsonObject();
        // course needs crs to hold both an info object and a data array. Without data, course is
        // false and info and data stay empty.
        QTest::newRow("crs without data") << "{" + sec + R"(,"crs":{"info":{"img":"c.jpg"}}})" << true << stamp
                                          << qint64(256) << false << QJsonObject() << QJsonArray() << QJsonObject();
        QTest::newRow("crs info not an object") << QByteArray(R"({"crs":{"info":[],"data":[]}})") << true
                                                << QByteArray() << qint64(0) << false << QJsonObject()
                                                << QJsonArray() << QJsonObject();
        // A bad crs does not stop lcn's data object from being read into learner.
        QTest::newRow("crs a string") << QByteArray(R"({"crs":"x","lcn":{"data":{"a":1}}})") << true << QByteArray()
                                      << qint64(0) << false << QJsonObject() << QJsonArray() << Json(R"({"a":1})");
        // Empty info and data still count as a course.
        QTest::newRow("empty course") << QByteArray(R"({"crs":{"info":{},"data":[]}})") << true << QByteArray()
                                      << qint64(0) << true << QJsonObject() << QJsonArray() << QJsonObject();
        // learner is filled only when lcn's data is an object.
        QTest::newRow("lcn data an array") << QByteArray(R"({"lcn":{"data":[1]}})") << true << QByteArray()
                                           << qint64(0) << false << QJsonObject() << QJsonArray() << QJsonObject();
        // ok is false only when the body is not a JSON object: broken text, an array, nothing, or
        // binary bytes.
        QTest::newRow("broken json") << QByteArray(R"({"sec":)") << false << QByteArray() << qint64(0) << false
                                     << QJsonObject() << QJsonArray() << QJsonObject();
        QTest::newRow("json array") << QByteArray("[]") << false << QByteArray() << qint64(0) << false
                                    << QJsonObject() << QJsonArray() << QJsonObject();
        QTest::newRow("empty") << QByteArray() << false << QByteArray() << qint64(0) << false << QJsonObject()
                               << QJsonArray() << QJsonObject();
        QTest::newRow("binary") << QByteArray("\x00\xff{\x01", 4) << false << QByteArray() << qint64(0) << false
                                << QJsonObject() << QJsonArray() << QJsonObject();
    }

    void parseRefresh()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, stamp);
        const RefreshReply reply = ParseRefresh(body);
        QTEST(reply.ok, "ok");
        QCOMPARE(reply.stamp.toHex(), stamp.toHex());
        QTEST(reply.sync, "sync");
        QTEST(reply.course, "course");
        QTEST(reply.info, "info");
        QTEST(reply.data, "data");
        QTEST(reply.learner, "learner");
        // Parsing a body directly leaves status at 0; only ReadRefresh takes it from a reply.
        QCOMPARE(reply.status, 0);
    }

    // Whatever a cut-off answer holds, it is no answer.
    void parseRefreshCutOff()
    {
        const QByteArray body = "{" + Sec(Hex("0000000000000100 aabbccdd").toBase64())
            + R"(,"crs":{"info":{"img":"c.jpg"},"data":[{"_id":"1"}]},"lcn":{"data":{"exams":["ab"]}}})";
        QVERIFY(ParseRefresh(body).ok);
        // Tries every length from 0 up to one short of the whole body. The failure message shows
        // the prefix that parsed as something.
        for (int size = 0; size < body.size(); ++size) {
            const RefreshReply reply = ParseRefresh(body.left(size));
            QVERIFY2(!reply.ok && !reply.course && reply.stamp.isEmpty() && reply.learner.isEmpty(),
                     body.left(size).constData());
        }
    }

    void waitSeconds_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("wait");
        // WaitSeconds trims white space and accepts a leading '+', but the whole header must be a
        // non-negative whole number, or the result is 0. Numbers too big for int, even past 64
        // bits, are held at INT_MAX instead of giving 0.
        QTest::newRow("seconds") << QByteArray("120") << 120;
        QTest::newRow("absent") << QByteArray() << 0;
        QTest::newRow("white space") << QByteArray(" 30 ") << 30;
        QTest::newRow("plus sign") << QByteArray("+7") << 7;
        QTest::newRow("not a number") << QByteArray("soon") << 0;
        QTest::newRow("trailing text") << QByteArray("12s") << 0;
        QTest::newRow("fraction") << QByteArray("1.5") << 0;
        QTest::newRow("negative") << QByteArray("-5") << 0;
        QTest::newRow("beyond int") << QByteArray("99999999999") << std::numeric_limits<int>::max();
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999999") << std::numeric_limits<int>::max();
    }

    void waitSeconds()
    {
        QFETCH(QByteArray, header);
        QTEST(WaitSeconds(header), "wait");
    }

    void builds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("latest");
        QTest::addColumn<Update>("update");
        // ParseBuilds splits the text on '-' into minimum and latest. Judge compares both with 28,
        // the v that Api sends. It gives Newer when latest is above 28, and Required when minimum
        // is above 28 as well.
        QTest::newRow("up to date") << QByteArray("20-28") << true << 20 << 28 << Update::None;
        QTest::newRow("newer") << QByteArray("20-29") << true << 20 << 29 << Update::Newer;
        QTest::newRow("required") << QByteArray("29-30") << true << 29 << 30 << Update::Required;
        // A minimum equal to 28 does not require an update.
        QTest::newRow("minimum is this build") << QByteArray("28-30") << true << 28 << 30 << Update::Newer;
        // A higher minimum alone gives None when latest is not newer than 28.
        QTest::newRow("latest not newer") << QByteArray("29-28") << true << 29 << 28 << Update::None;
        QTest::newRow("one part") << QByteArray("30") << false << 0 << 0 << Update::None;
        QTest::newRow("three parts") << QByteArray("1-2-3") << false << 0 << 0 << Update::None;
        // "-5-30" splits into three parts, so it is invalid like any text without exactly two
        // parts.
        QTest::newRow("negative number") << QByteArray("-5-30") << false << 0 << 0 << Update::None;
        // A part that is not a number reads as 0 without making the answer invalid. An empty
        // minimum, or a latest too big for int, reads as 0 the same way, and a latest of 0 is
        // judged None.
        QTest::newRow("minimum no number") << QByteArray("x-31") << true << 0 << 31 << Update::Newer;
        QTest::newRow("minimum empty") << QByteArray("-29") << true << 0 << 29 << Update::Newer;
        // A trailing CR LF is tolerated.
        QTest::newRow("trailing newline") << QByteArray("20-29\r\n") << true << 20 << 29 << Update::Newer;
        QTest::newRow("latest too big") << QByteArray("29-99999999999") << true << 29 << 0 << Update::None;
        QTest::newRow("empty") << QByteArray() << false << 0 << 0 << Update::None;
        QTest::newRow("html") << QByteArray("<html>error</html>") << false << 0 << 0 << Update::None;
    }

    void builds()
    {
        QFETCH(QByteArray, body);
        const Builds builds = ParseBuilds(body);
        QTEST(builds.valid, "valid");
        QTEST(builds.minimum, "minimum");
        QTEST(builds.latest, "latest");
        QTEST(Judge(builds), "update");
    }

    void refreshRoundTrip()
    {
        const QByteArray stamp = Hex("0000000000000100 aabbccdd");
        server->Handle([stamp](const Request &) {
            return Response(200, "{" + Sec(stamp.toBase64())
                                     + R"(,"crs":{"info":{"t":1},"data":[2]},"lcn":{"data":{"exams":[]}}})");
        });
        // Sends sync 7 and an empty stamp, which the server-side check at the end expects to see.
        const QByteArray body = RefreshBody(token, lid, cid, 7, {});
        const Reply reply = Finish(network->post(PostRequest(endpoint), body));

        // ReadRefresh takes status from the finished reply and parses its body like ParseRefresh.
        const RefreshReply refresh = ReadRefresh(reply.get());
        QCOMPARE(refresh.status, 200);
        QVERIFY(refresh.ok);
        QCOMPARE(refresh.stamp, stamp);
        QCOMPARE(refresh.sync, qint64(256));
        QVERIFY(refresh.course);
        QCOMPARE(refresh.info, Json(R"({"t":1})"));
        QCOMPARE(refresh.data, JsonArray("[2]"));
        QCOMPARE(refresh.learner, Json(R"({"exams":[]})"));

        // QList::value gives a default Request when nothing arrived, so a missing request fails
        // the comparisons below instead of crashing.
        const Request got = server->Requests().value(0);
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QString("/"));
        QCOMPARE(got.query.queryItemValue("p"), QString("2"));
        QCOMPARE(got.query.queryItemValue("v"), QString("28"));
        QCOMPARE(got.query.queryItemValue("u"), QString(Build::ProductId));
        QCOMPARE(got.headers.value("content-type"), QByteArray("application/octet-stream"));
        // Sync 7 arrives as 8 big-endian bytes, and the empty stamp as four zero bytes.
        QCOMPARE(got.body.toHex(' '), Hex("0b02 544b 0a1b ff00 0000000000000007 00000000").toHex(' '));
    }

    void refreshStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        const QByteArray json = R"({"lcn":{"data":{"a":1}}})";
        // Only a 200 answer counts as ok. Any other status fails even with valid JSON, and a 200
        // with HTML fails in parsing.
        QTest::newRow("200") << 200 << json << true;
        QTest::newRow("200, not json") << 200 << QByteArray("<html>") << false;
        QTest::newRow("302 with json") << 302 << json << false;
        QTest::newRow("404") << 404 << json << false;
        QTest::newRow("583") << 583 << json << false;
    }

    void refreshStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The handler captures the columns by reference; Finish returns before they go out of
        // scope.
        server->Handle([&](const Request &) {
            Response response(status, body);
            // Every answer carries a Location header, so a 302 could be followed if the client
            // allowed it.
            response.headers["Location"] = "/elsewhere";
            return response;
        });
        const Reply reply = Finish(network->post(PostRequest(endpoint), RefreshBody(token, lid, cid, 0, {})));
        const RefreshReply refresh = ReadRefresh(reply.get());
        QCOMPARE(refresh.status, status);
        QTEST(refresh.ok, "ok");
        // learner is filled exactly when the reply is ok.
        QCOMPARE(refresh.learner.isEmpty(), !refresh.ok);
        QCOMPARE(server->Requests().size(), 1); // no redirect was followed
    }

    void failure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("error");
        // Failed is false for 2xx and 3xx statuses and true for 4xx, 5xx and a refused connection.
        // ErrorNumber gives QNetworkReply's error for each case, and an unreachable server gives
        // status 0.
        QTest::newRow("200") << 200 << false << int(QNetworkReply::NoError);
        QTest::newRow("204") << 204 << false << int(QNetworkReply::NoError);
        QTest::newRow("302") << 302 << false << int(QNetworkReply::NoError);
        QTest::newRow("403") << 403 << true << int(QNetworkReply::ContentAccessDenied);
        QTest::newRow("404") << 404 << true << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("500") << 500 << true << int(QNetworkReply::InternalServerError);
        QTest::newRow("583") << 583 << true << int(QNetworkReply::UnknownServerError);
        QTest::newRow("unreachable") << 0 << true << int(QNetworkReply::ConnectionRefusedError);
    }

    // The outbox's test of delivery, on both operations it carries.
    void failure()
    {
        QFETCH(int, status);
        QFETCH(bool, failed);
        QFETCH(int, error);
        server->Handle([&](const Request &) {
            Response response(status);
            response.headers["Location"] = "/elsewhere";
            return response;
        });
        // Status 0 in the table stands for no server at all, so it selects the closed port.
        const QString address = status ? endpoint : Unreachable();
        const QByteArray view = ViewingRecordBody(token, lid, cid, ViewingPayload(mediaId, {Span(0, 60)}));
        const QByteArray mark = ExamMarkBody(token, lid, cid, ExamOutcome(examId, 1, {{question1, 0}}));
        // Both bodies go to the same address one after the other and must be judged the same way.
        for (const QByteArray &body : {view, mark}) {
            const Reply reply = Finish(network->post(PostRequest(address), body));
            QCOMPARE(Status(reply.get()), status);
            QCOMPARE(Failed(reply.get()), failed);
            QCOMPARE(ErrorNumber(reply.get()), error);
        }
        if (status) {
            const QList<Request> got = server->Requests();
            // The server must have seen exactly the two bodies, unchanged and in the order sent.
            QCOMPARE(got.size(), 2);
            QCOMPARE(got[0].body, view);
            QCOMPARE(got[1].body, mark);
            QCOMPARE(got[1].headers.value("content-type"), QByteArray("application/octet-stream"));
        }
    }

    void examCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("wait");
        // ReadExamCheck takes error from the reply and wait from the X-Wait header, read as
        // WaitSeconds reads it. A 403 still reports its wait, while an unreachable server gives 0
        // because no header ever arrives.
        QTest::newRow("may start") << 200 << QByteArray() << 0 << 0;
        QTest::newRow("wait 120") << 200 << QByteArray("120") << 0 << 120;
        QTest::newRow("refused, with wait") << 403 << QByteArray("30") << int(QNetworkReply::ContentAccessDenied) << 30;
        QTest::newRow("unreachable") << 0 << QByteArray("30") << int(QNetworkReply::ConnectionRefusedError) << 0;
    }

    void examCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        server->Handle([&](const Request &) {
            Response response(status);
            // An empty column sends no X-Wait at all, which must read as a wait of 0.
            if (!header.isEmpty())
                response.headers["X-Wait"] = header;
            return response;
        });
        const QString address = status ? endpoint : Unreachable();
        const Reply reply = Finish(network->post(PostRequest(address), ExamCheckBody(lid, examId)));
        const ExamCheckReply check = ReadExamCheck(reply.get());
        QTEST(check.error, "error");
        QTEST(check.wait, "wait");
        if (status)
            QCOMPARE(server->Requests().value(0).body, Hex("3202 0a1b e0e1e2e3e4e5e6e7e8e9eaeb"));
    }

    void updateCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Update>("update");
        // ReadUpdate judges the body only on a 200 answer. A 404 or 302 carrying a required-update
        // body still gives None, and so does unreadable text.
        QTest::newRow("newer") << 200 << QByteArray("20-29") << Update::Newer;
        QTest::newRow("required") << 200 << QByteArray("29-30") << Update::Required;
        QTest::newRow("up to date") << 200 << QByteArray("20-28") << Update::None;
        QTest::newRow("not found") << 404 << QByteArray("29-30") << Update::None;
        QTest::newRow("redirect") << 302 << QByteArray("29-30") << Update::None;
        QTest::newRow("garbage") << 200 << QByteArray("\x01\x02-\xff") << Update::None;
    }

    void updateCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        server->Handle([&](const Request &) { return Response(status, body); });
        const Reply reply = Finish(network->get(GetRequest(UpdateAddress(endpoint))));
        QTEST(ReadUpdate(reply.get()), "update");

        // The update check is a GET to /player/ that keeps the endpoint's query and has no body or
        // content-type.
        const Request got = server->Requests().value(0);
        QCOMPARE(got.method, QByteArray("GET"));
        QCOMPARE(got.path, QString("/player/"));
        QCOMPARE(got.query.queryItemValue("u"), QString(Build::ProductId));
        QCOMPARE(got.query.queryItemValue("v"), QString("28"));
        QVERIFY(got.body.isEmpty());
        QVERIFY(!got.headers.contains("content-type"));
    }

    void pictureFetch()
    {
        const QByteArray picture = Hex("89504e470d0a1a0a 0000");
        // Answers only the exact decoded path and gives 404 for any other, so a wrongly encoded
        // address shows up as an error.
        server->Handle([&](const Request &request) {
            return request.path == QString::fromUtf8("/img/c1/عکس 1.png") ? Response(200, picture) : Response(404);
        });
        const Reply reply =
            Finish(network->get(GetRequest(PictureAddress(QString::fromUtf8("c1/عکس 1.png"), endpoint))));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), picture);
        // The endpoint's query is carried onto the picture address.
        QCOMPARE(server->Requests().value(0).query.queryItemValue("p"), QString("2"));
    }

private:
    // Each test gets its own server, created in init and destroyed in cleanup.
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<QNetworkAccessManager> network;
    // Rebuilt by init from the current server's URL, because each new server has its own port.
    QString endpoint;
};

// Runs without a GUI. The core application still gives the event loop that network replies need.
QTEST_GUILESS_MAIN(TstCourseServer)
#include "tst_courseserver.moc"
