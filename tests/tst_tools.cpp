// The local course server (tools/server) run as a developer runs it: a separate process on a
// free port, serving a small package written here, asked with the player's own request
// builders and read with the player's own reply readers.
#include "server/CourseServer.h"
#include "tests/support/LocalServer.h"
#include "tests/support/Replies.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace CourseServer;

namespace {

using Test::Finish;
using Test::Reply;

// The lid and cid are kept in hex for course.json and the media paths, and decoded to raw bytes
// for the request builders: the lid becomes 3 bytes and the cid 12.
const QByteArray lidHex = "0a1b2c";
const QByteArray cidHex = "c0c1c2c3c4c5c6c7c8c9cacb";
const QByteArray lid = QByteArray::fromHex(lidHex);
const QByteArray cid = QByteArray::fromHex(cidHex);
// Written into course.json as given; the viewing test then checks that none of its raw, hex or
// base64 forms reaches the server log.
const QByteArray token = "Tk-secret-7f3a";
const QString key = QStringLiteral("00112233445566778899aabbccddeeff");
// These hex ids match the _id of the media and exam items in Items(), and mediaHex also names the
// media file "<mediaHex>.dorv".
const QByteArray mediaHex = "a0a1a2a3a4a5a6a7a8a9aaab";
const QByteArray examHex = "e0e1e2e3e4e5e6e7e8e9eaeb";
const QByteArray mediaId = QByteArray::fromHex(mediaHex);
const QByteArray examId = QByteArray::fromHex(examHex);

// Bytes that differ from their neighbours, so a wrong offset cannot match by chance.
QByteArray Content(int size)
{
    // Each byte is the low 8 bits of the next xorshift32 state (shifts 13, 17, 5) from a fixed
    // seed, so a given size always yields the same bytes and slices such as mid(123457) can be
    // compared exactly.
    QByteArray bytes(size, '\0');
    quint32 x = 2463534242u;
    for (char &byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = char(x);
    }
    return bytes;
}

// 300000 equals the media item's first "size" entry in Items(); the offset tests run up to this
// length and one byte past it.
const QByteArray media = Content(300000);
// Written as data/pic.png, and it must come back byte for byte through the picture address.
const QByteArray picture = Content(777);

// The course data the package serves, which the first refresh must return unchanged. The exam item
// has four questions with mark 50 and wait 1, which is why one right answer fails and two pass in
// the exam test.
QJsonArray Items()
{
    return QJsonDocument::fromJson(R"([
        {"_id": "5e5e5e5e5e5e5e5e5e5e5e5e", "type": "seg", "stat": 1, "name": "بخش"},
        {"_id": "a0a1a2a3a4a5a6a7a8a9aaab", "type": "vid", "stat": 1, "name": "درس", "time": 12000,
         "size": [300000, 0], "cdn": [1, 0], "items": [{"name": "فصل", "time": 0}]},
        {"_id": "e0e1e2e3e4e5e6e7e8e9eaeb", "type": "exm", "stat": 1, "name": "آزمون",
         "exam": {"time": 2, "mark": 50, "wait": 1, "preq": 1, "online": 1},
         "items": [{"_id": "010101010101010101010101", "desc": "1", "opts": ["a", "b"]},
                   {"_id": "020202020202020202020202", "desc": "2", "opts": ["a", "b"]},
                   {"_id": "030303030303030303030303", "desc": "3", "opts": ["a", "b"]},
                   {"_id": "040404040404040404040404", "desc": "4", "opts": ["a", "b"]}]}
    ])").array();
}

// The server process, with a network manager that uses it as its HTTP proxy.
class Server : public Test::LocalServer
{
public:
    // Starts the server executable on the package folder with the given options; callers check
    // Port() is non-zero and show Log() when it is zero.
    explicit Server(const QString &package, const QStringList &options = {})
        : LocalServer(QStringLiteral(OSMIRA_SERVER_EXE), package, options)
    {
        // Every request made through proxied reaches the local server whatever host its URL names,
        // so Media can address a content host by name.
        proxied.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), Port()));
    }

    // Used only for content-host addresses; API and picture requests go directly through
    // TstTools::network.
    QNetworkAccessManager proxied;
};

}

// One server started with stamp 5000 is shared by most tests; faultSwitches and
// slowMediaTakesItsTime start their own servers on the same folder, which stop when those locals
// go out of scope.
class TstTools : public QObject
{
    Q_OBJECT

private:
    // Holds course.json, the media file, data/pic.png and secret.txt for the whole run.
    QTemporaryDir folder;
    QNetworkAccessManager network;
    // Held by pointer so it can be started only after initTestCase has written the package, and
    // stopped in cleanupTestCase.
    std::unique_ptr<Server> server;

    // The URL keeps its p, v and u placeholders unfilled and goes through Api and PostRequest;
    // Finish returns the finished reply.
    Reply Post(Server &to, const QByteArray &body)
    {
        return Finish(network.post(PostRequest(Api(to.Url(QStringLiteral("?p=%1&v=%2&u=%3")))), body));
    }

    // A content-host address, asked through the server as the HTTP proxy.
    Reply Media(Server &from, const QString &file, const QString &query, const QString &path = {})
    {
        // By default the path is "<lidHex>/<key>/<cidHex>/" before the file name; a non-empty path
        // replaces that prefix entirely, as the wrong-key case does.
        const QString where = path.isEmpty() ? QString::fromLatin1(lidHex + '/') + key + '/' + cidHex + '/' : path;
        return Finish(from.proxied.get(
            QNetworkRequest(QUrl(QStringLiteral("http://dl7.osmira.example/") + where + file + query))));
    }

    // A request written byte for byte, so that no client tidies up its path first.
    QByteArray Raw(Server &to, const QByteArray &request)
    {
        // A bare socket sends dot segments and encoded slashes exactly as written, which
        // QNetworkAccessManager could normalise away.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), to.Port());
        // With no connection within 5 s the answer is empty, so the caller's status check fails.
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(request);
        QByteArray answer;
        // Collects data until the server closes or 5 s pass with nothing new; the final readAll
        // adds anything that arrived with the last wait.
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        return answer + socket.readAll();
    }

    // Lets tests pass a Reply straight to the CourseServer status reader.
    static int Status(const Reply &reply) { return CourseServer::Status(reply.get()); }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QDir dir(folder.path());
        // Pictures are served from data/; secret.txt is written beside it, outside, so the
        // traversal checks have a real file to reach for.
        QVERIFY(dir.mkpath(QStringLiteral("data")));
        // The learner record starts with no exams; the refresh and exam tests depend on that empty
        // starting point.
        const QJsonObject package{{"lid", QString::fromLatin1(lidHex)},
                                  {"cid", QString::fromLatin1(cidHex)},
                                  {"token", QString::fromLatin1(token)},
                                  {"key", key},
                                  {"dltoken", "page"},
                                  {"info", QJsonObject{{"name", "دوره"}, {"desc", ""}, {"img", "pic.png"}}},
                                  {"data", Items()},
                                  {"learner", QJsonObject{{"exams", QJsonArray()}}}};
        // Fails on an unopenable file or a short write, so each QVERIFY below points at the file
        // that could not be written.
        auto write = [&dir](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(QStringLiteral("course.json"), QJsonDocument(package).toJson()));
        QVERIFY(write(QString::fromLatin1(mediaHex) + QStringLiteral(".dorv"), media));
        QVERIFY(write(QStringLiteral("data/pic.png"), picture));
        QVERIFY(write(QStringLiteral("secret.txt"), "secret-content-42"));

        // --stamp 5000 is the sync value refreshSendsTheCourseOnlyToAnOlderStamp expects back and
        // compares against.
        server = std::make_unique<Server>(folder.path(), QStringList{QStringLiteral("--stamp"), QStringLiteral("5000")});
        QVERIFY2(server->Port(), server->Log().constData());
    }

    void cleanupTestCase() { server.reset(); }

    void refreshSendsTheCourseOnlyToAnOlderStamp()
    {
        // Sync 0 with an empty stamp is older than anything, so the whole course comes back with a
        // 12-byte stamp.
        const RefreshReply first = ReadRefresh(Post(*server, RefreshBody(token, lid, cid, 0, {})).get());
        QCOMPARE(first.status, 200);
        QVERIFY(first.ok);
        QCOMPARE(first.stamp.size(), 12);
        QCOMPARE(first.sync, qint64(5000));
        QVERIFY(first.course);
        QCOMPARE(first.info.value("name").toString(), QStringLiteral("دوره"));
        QCOMPARE(first.data, Items());
        QCOMPARE(first.learner, (QJsonObject{{"exams", QJsonArray()}}));

        // The player echoes what it was given: now up to date, the learner record still comes.
        const RefreshReply second = ReadRefresh(Post(*server, RefreshBody(token, lid, cid, first.sync, first.stamp)).get());
        QCOMPARE(second.status, 200);
        QCOMPARE(second.sync, qint64(5000));
        QVERIFY(!second.course);
        QCOMPARE(second.learner, first.learner);

        // 4999 is below the server's 5000, so the course is sent again even with a current echoed
        // stamp.
        const RefreshReply older = ReadRefresh(Post(*server, RefreshBody(token, lid, cid, 4999, second.stamp)).get());
        QVERIFY(older.course);

        // The echoed bytes are the ones the server handed out.
        const QByteArray echoed = "stamp=5000 echo=" + StampEcho(first.stamp).toHex();
        // Compares the server's log line of the stamp it received with the hex of StampEcho
        // applied to the stamp it handed out.
        QVERIFY(server->Log(echoed).contains(echoed));
    }

    void refreshRefusesAnotherTokenOrCourse()
    {
        // A token changed in its last character or lengthened by one byte both get 403, an unknown
        // cid 404, and a two-byte body that is no valid request 400.
        QCOMPARE(Status(Post(*server, RefreshBody("Tk-secret-7f3b", lid, cid, 0, {}))), 403);
        QCOMPARE(Status(Post(*server, RefreshBody(token + "x", lid, cid, 0, {}))), 403);
        QCOMPARE(Status(Post(*server, RefreshBody(token, lid, QByteArray(12, 'c'), 0, {}))), 404);
        QCOMPARE(Status(Post(*server, QByteArray("\x0b\x02"))), 400);
    }

    void mediaFromAnOffsetOnAnyHost()
    {
        const QString file = QString::fromLatin1(mediaHex) + QStringLiteral(".dorv");
        // The body runs from offset 123457 to the end: 300000 − 123457 = 176543 bytes.
        Reply reply = Media(*server, file, QStringLiteral("?bytes=123457&r=0&f=3&v=28"));
        QCOMPARE(Status(reply), 200);
        QCOMPARE(reply->readAll(), media.mid(123457));

        // The night downloads put the offset last.
        reply = Media(*server, file, QStringLiteral("?r=1&f=3&v=28&bytes=299999"));
        // Offset 299999 leaves exactly the final byte.
        QCOMPARE(Status(reply), 200);
        QCOMPARE(reply->readAll(), media.right(1));

        // An offset equal to the length is accepted with an empty body; one past it is refused
        // with 416.
        reply = Media(*server, file, QStringLiteral("?bytes=300000&r=0&f=3&v=28"));
        QCOMPARE(Status(reply), 200);
        QCOMPARE(reply->readAll(), QByteArray());

        QCOMPARE(Status(Media(*server, file, QStringLiteral("?bytes=300001&r=0&f=3&v=28"))), 416);
        // A file name not in the folder and, below, a key other than the package's each get their
        // own status.
        QCOMPARE(Status(Media(*server, QString::fromLatin1(mediaHex) + QStringLiteral("L.dorv"), "?bytes=0")), 580);
        const QString otherKey = QString::fromLatin1(lidHex + '/') + QStringLiteral("ffffffffffffffffffffffffffffffff/")
            + QString::fromLatin1(cidHex + '/');
        QCOMPARE(Status(Media(*server, file, QStringLiteral("?bytes=0"), otherKey)), 584);
    }

    void picturesStayInsideTheDataFolder()
    {
        Reply reply = Finish(network.get(GetRequest(PictureAddress(QStringLiteral("pic.png"),
                                                                   server->Url(QStringLiteral("?p=2&v=28&u=0"))))));
        QCOMPARE(Status(reply), 200);
        QCOMPARE(reply->readAll(), picture);
        // An image absent from data/ gets 404.
        QCOMPARE(Status(Finish(network.get(GetRequest(server->Url(QStringLiteral("img/none.png?p=2")))))), 404);

        // Plain dot segments, percent-encoded dots, an encoded slash and a doubled slash are all
        // refused with 403, and no answer may carry secret.txt's text.
        for (const QByteArray &target : {QByteArray("/img/../secret.txt"), QByteArray("/img/%2e%2e/secret.txt"),
                                         QByteArray("/img/..%2fsecret.txt"), QByteArray("/img//etc/passwd")}) {
            const QByteArray answer = Raw(*server, "GET " + target + "?p=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                                       "Connection: close\r\n\r\n");
            QVERIFY2(answer.startsWith("HTTP/1.1 403 "), target.constData());
            QVERIFY(!answer.contains("secret-content-42")); // secret.txt's text
        }
    }

    void examMarksDecideTheWaitAndTheLearnerRecord()
    {
        // Before any mark is sent, no wait is pending.
        ExamCheckReply check = ReadExamCheck(Post(*server, ExamCheckBody(lid, examId)).get());
        QCOMPARE(check.error, 0);
        QCOMPARE(check.wait, 0);

        // One of four right is 25 %, below the mark of 50: the one-minute retake wait starts.
        const QByteArray q1 = QByteArray::fromHex("010101010101010101010101");
        const QByteArray q2 = QByteArray::fromHex("020202020202020202020202");
        QCOMPARE(Status(Post(*server, ExamMarkBody(token, lid, cid, ExamOutcome(examId, 1, {{q1, 0}, {q2, 1}})))), 200);
        check = ReadExamCheck(Post(*server, ExamCheckBody(lid, examId)).get());
        QCOMPARE(check.error, 0);
        // The reported wait must lie between 50 and 60, leaving room for the time the requests in
        // between take.
        QVERIFY2(check.wait > 50 && check.wait <= 60, QByteArray::number(check.wait).constData());
        // A failed exam does not enter the learner record.
        QVERIFY(ReadRefresh(Post(*server, RefreshBody(token, lid, cid, 5000, {})).get())
                    .learner.value("exams").toArray().isEmpty());

        // Two of four is 50 %: passed, so the next refresh carries it and the wait is over.
        QCOMPARE(Status(Post(*server, ExamMarkBody(token, lid, cid, ExamOutcome(examId, 2, {{q1, 0}, {q2, 0}})))), 200);
        const RefreshReply refresh = ReadRefresh(Post(*server, RefreshBody(token, lid, cid, 5000, {})).get());
        // Passing puts the exam's hex id into the learner record's exams.
        QCOMPARE(refresh.learner.value("exams").toArray(), QJsonArray{QString::fromLatin1(examHex)});
        QCOMPARE(ReadExamCheck(Post(*server, ExamCheckBody(lid, examId)).get()).wait, 0);

        // A mark with another token is refused and changes nothing.
        QCOMPARE(Status(Post(*server, ExamMarkBody("other", lid, cid, ExamOutcome(examId, 0, {})))), 403);
    }

    void viewingRecordsAreDecodedInTheLogWithoutTheToken()
    {
        // Two spans of seconds, which the log shows as "0s-60s,120s-185s".
        const QByteArray payload = ViewingPayload(mediaId, {Span(0, 60), Span(120, 185)});
        QCOMPARE(Status(Post(*server, ViewingRecordBody(token, lid, cid, payload))), 200);
        const QByteArray log = server->Log("op 110");
        const QList<QByteArray> lines = log.split('\n');
        const auto viewing = std::find_if(lines.begin(), lines.end(),
                                          [](const QByteArray &line) { return line.contains("op 110"); });
        QVERIFY(viewing != lines.end());
        // The log gives only the token's length, 14 bytes, and never its value.
        QVERIFY(viewing->contains("token=14B"));
        QVERIFY(viewing->contains("lid=" + lidHex + " cid=" + cidHex));
        QVERIFY(viewing->contains("spans=0s-60s,120s-185s"));
        QVERIFY(viewing->contains("payload=" + payload.toHex()));
        // Logs get pasted into issues.
        QVERIFY(!log.contains(token));
        QVERIFY(!log.contains(token.toHex()));
        QVERIFY(!log.contains(token.toBase64()));
    }

    void faultSwitches()
    {
        // The first request fails with 583, later bodies are cut after 1000 bytes, the update
        // reply names builds 30 to 40, and the exam wait is forced to 90.
        Server faulty(folder.path(), {"--status", "583", "--status-times", "1", "--drop-after", "1000", "--update",
                                      "30-40", "--wait", "90"});
        QVERIFY2(faulty.Port(), faulty.Log().constData());
        const QString file = QString::fromLatin1(mediaHex) + QStringLiteral(".dorv");
        QCOMPARE(Status(Media(faulty, file, QStringLiteral("?bytes=0&r=0&f=3&v=28"))), 583);
        // Only the first request failed; the next is cut after 1000 bytes of body.
        Reply cut = Media(faulty, file, QStringLiteral("?bytes=5000&r=1&f=3&v=28"));
        QCOMPARE(Status(cut), 200);
        // The cut leaves an error on the reply, but the 1000 bytes before it, 5000 to 5999, are
        // still readable.
        QVERIFY(cut->error() != QNetworkReply::NoError);
        QCOMPARE(cut->readAll(), media.mid(5000, 1000));

        Reply update = Finish(network.get(GetRequest(UpdateAddress(Api(faulty.Url(QStringLiteral("?p=%1&v=%2&u=%3")))))));
        const Builds builds = ParseBuilds(update->readAll());
        QVERIFY(builds.valid);
        QCOMPARE(builds.minimum, 30);
        QCOMPARE(builds.latest, 40);
        // Build 28 is below the minimum of 30, so the update is required.
        QCOMPARE(Judge(builds, 28), Update::Required);

        QCOMPARE(ReadExamCheck(Post(faulty, ExamCheckBody(lid, examId)).get()).wait, 90);
    }

    void slowMediaTakesItsTime()
    {
        // --slow 100000 paces the media body; 30000 bytes in three pieces means three 100 ms
        // pauses, about 300 ms, checked against a lower bound of 250.
        Server slow(folder.path(), {"--slow", "100000"});
        QVERIFY2(slow.Port(), slow.Log().constData());
        QElapsedTimer timer;
        timer.start();
        // 30000 bytes in pieces of 10000, each after a pause of 100 ms.
        Reply reply = Media(slow, QString::fromLatin1(mediaHex) + QStringLiteral(".dorv"), QStringLiteral("?bytes=270000"));
        QCOMPARE(Status(reply), 200);
        QCOMPARE(reply->readAll(), media.right(30000));
        QVERIFY2(timer.elapsed() >= 250, QByteArray::number(timer.elapsed()).constData());
    }
};

// No GUI is needed; the core application's event loop drives the network replies and the server
// process.
QTEST_GUILESS_MAIN(TstTools)
#include "tst_tools.moc"
