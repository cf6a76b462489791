/*
 * Drives the course session of Win end to end against a real database and a local
 * Test::HttpServer. Each test gets a fresh sandbox, a server and a course folder, plus one stored
 * course whose extras row holds a token, a stamp and a key. The server's handler answers refresh
 * POSTs with the reply set through Answer, other POSTs with an empty 200, the update check with a
 * fixed body, and picture GETs from the files map. A Test::FakeDecoder takes the engine's place:
 * tests emit its Playing, Started and Error signals by hand and read its opened, starts, stops and
 * plays lists. Outcomes are read from the server's request log, database rows and widgets.
 */
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/Progress.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "course/WSegment.h"
#include "course/WText.h"
#include "exam/BLoad.h"
#include "exam/MExam.h"
#include "overlays/MError.h"
#include "overlays/MText.h"
#include "server/CourseServer.h"
#include "store/Configs.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UrlSink.h"
#include "ui/WDialog.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <thread>

namespace {
// Identifiers of the stored course. They appear raw in every request body and hex-encoded in the
// folder path handed to the decoder and in the support page.
const QByteArray Lid = QByteArray::fromHex("0a1b");
const QByteArray Cid = QByteArray::fromHex("ff00");
// Stored in course_extras; refresh and viewing bodies carry it verbatim after their two-byte head.
const QByteArray Token = "T0KEN-secret";
// Twelve bytes, stored as the course's stamp. A refresh sends the course row's sync in place of
// the first eight bytes, followed by the last four.
const QByteArray Stamp = QByteArray::fromHex("00000000000000070a0b0c0d");
// Appears in the decoder's second open argument, between the hex lid and the hex cid.
const QString Key = QStringLiteral("0123456789abcdef0123456789abcdef");
// A second course, used by AddOther and by outbox rows that name a different course.
const QByteArray OtherLid = QByteArray::fromHex("0b");
const QByteArray OtherCid = QByteArray::fromHex("0c");
// Hex _id of the exam entry in Items; in its Latin-1 form it is what the learner document lists
// once the exam is passed.
const QString QuizHex = QStringLiteral("ccccccccccccccccccccccc1");

// Five entries, but the segment header is not among the contents. So Item(0) is the video, Item(1)
// the page, Item(2) the exam and Item(3) the audio after it, which carries a prerequisite. The
// audio's nested image and its imgs list feed the picture tests.
const char Items[] = R"([
 {"_id":"aaaaaaaaaaaaaaaaaaaaaaa1","type":"seg","stat":1,"name":"Part one"},
 {"_id":"bbbbbbbbbbbbbbbbbbbbbbb1","type":"vid","stat":1,"name":"Lesson","time":300000,
  "size":[1000,0],"cdn":[1,0]},
 {"_id":"bbbbbbbbbbbbbbbbbbbbbbb2","type":"txt","stat":1,"name":"Reading","time":3,"text":"<p>hi</p>"},
 {"_id":"ccccccccccccccccccccccc1","type":"exm","stat":1,"name":"Quiz","exam":{"preq":1,"mark":50}},
 {"_id":"bbbbbbbbbbbbbbbbbbbbbbb3","type":"aud","stat":1,"name":"After quiz","time":60000,
  "size":[10,0],"cdn":[1,0],"items":[{"img":"deep.png"}],"imgs":["x.png"]}
])";
}

// The course session over a real database and a real course server on 127.0.0.1.
class TstSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    std::unique_ptr<Test::HttpServer> server;
    std::unique_ptr<QTemporaryDir> folder;
    Win *win = nullptr;
    Test::FakeDecoder *decoder = nullptr;
    // Guards refresh and files, which the server's handler reads on each request; tests lock it
    // too when they change files.
    QMutex answerLock;
    // Reply given to refresh POSTs until Answer sets another.
    Test::Response refresh;
    QMap<QString, Test::Response> files; // by path

    void Answer(const Test::Response &response)
    {
        QMutexLocker lock(&answerLock);
        refresh = response;
    }

    // Wraps an object as a compact JSON 200 reply with a JSON content type.
    static Test::Response Json(const QJsonObject &object)
    {
        Test::Response r(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
        r.headers.insert("Content-Type", "application/json");
        return r;
    }

    // Base64 text of a stamp, the form of the reply's sec field. replyWithCourseReplacesStoredOne
    // shows its bytes end up in both sync and stamp.
    static QString Sec(const QByteArray &stamp) { return QString::fromLatin1(stamp.toBase64()); }

    // Every POST since the last Clear(), in arrival order; after Open the first one is the
    // refresh.
    QList<Test::Request> Posts() const
    {
        QList<Test::Request> posts;
        for (const auto &r : server->Requests())
            if (r.method == "POST")
                posts << r;
        return posts;
    }

    QList<Test::Request> Gets(const QString &prefix) const
    {
        QList<Test::Request> gets;
        for (const auto &r : server->Requests())
            if (r.method == "GET" && r.path.startsWith(prefix))
                gets << r;
        return gets;
    }

    // Binds Lid, then Cid, so the SQL must hold exactly those two placeholders in that order.
    // Returns an empty list when no row matches.
    static QVariantList Row(const QString &sql)
    {
        QSqlQuery q;
        q.prepare(sql);
        q.addBindValue(Lid);
        q.addBindValue(Cid);
        q.exec();
        QVariantList row;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
        return row;
    }

    // Course returns before the refresh is answered, so this waits until the decoder has one more
    // open call or the error overlay shows, whichever the course's outcome is.
    void Open(const QByteArray &lid = Lid, const QByteArray &cid = Cid)
    {
        const int before = decoder->opened.size();
        win->Course(lid, cid);
        QTRY_VERIFY(decoder->opened.size() > before || win->Main()->error->isVisible());
    }

    // A second course in its own folder, whose cover is already there.
    static void AddOther(const QString &path)
    {
        // Its sync is 0 and its cover file already exists, so opening this course has no cover to
        // fetch.
        QVERIFY(QDir(path).mkpath("data"));
        QFile cover(QDir(path).filePath("data/other.png"));
        QVERIFY(cover.open(QIODevice::WriteOnly));
        QSqlQuery q;
        q.prepare("INSERT INTO courses (lid, cid, data, info, path, sync) VALUES (?, ?, ?, ?, ?, 0)");
        q.addBindValue(OtherLid);
        q.addBindValue(OtherCid);
        q.addBindValue(QByteArray(R"([{"_id":"bbbbbbbbbbbbbbbbbbbbbbb9","type":"txt","stat":1,"name":"Page"}])"));
        q.addBindValue(QStringLiteral(R"({"name":"Other course","img":"other.png"})"));
        q.addBindValue(path);
        QVERIFY(q.exec());
    }

    // -1 when the row is missing or the query fails; otherwise the stored value.
    static qint64 LastUsed(const QByteArray &lid)
    {
        QSqlQuery q;
        q.prepare("SELECT last FROM courses WHERE lid = ?");
        q.addBindValue(lid);
        return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    }

    // Puts a body straight into uploads, as if a send were still waiting to be delivered.
    static void Outbox(const QByteArray &body)
    {
        QSqlQuery q;
        q.prepare("INSERT INTO uploads (body) VALUES (?)");
        q.addBindValue(body);
        QVERIFY(q.exec());
    }

    // Starts an attempt of the course's exam in the player view.
    WExam *BeginAttempt()
    {
        // Item(2) is the exam in Items. Returns nullptr when the exam page did not come up for
        // this exam, or when clicking start left it not running.
        auto *quiz = static_cast<WExam *>(Item(2));
        win->Start(quiz);
        MExam::Page *page = win->Main()->exam->Current();
        if (!page || page->exam != quiz)
            return nullptr;
        emit page->start->Clicked();
        return quiz->running ? quiz : nullptr;
    }

    // QList::value gives nullptr for an index past the end instead of failing.
    WContent *Item(int index) { return win->Side()->Contents()->Contents().value(index); }

    QString ErrorText() { return win->Main()->error->MessageLabel()->text(); }

private slots:
    void initTestCase()
    {
        Test::PrepareProgram();
    }

    void init()
    {
        box = std::make_unique<Test::Sandbox>();
        folder = std::make_unique<QTemporaryDir>();
        server = std::make_unique<Test::HttpServer>();
        // Default refresh reply: the stamp echoed back and a learner with no passed exams.
        Answer(Json({{"sec", Sec(Stamp)}, {"lcn", QJsonObject{{"data", QJsonObject{{"exams", QJsonArray()}}}}}}));
        files.clear();
        // A POST to / whose body starts with byte 11 gets the refresh reply; any other POST gets
        // an empty 200. /player/ answers 20-28, which updateCheck_data lists as showing nothing.
        // Anything else comes from files, or is a 404.
        server->Handle([this](const Test::Request &r) {
            QMutexLocker lock(&answerLock);
            if (r.method == "POST" && r.path == "/")
                return r.body.startsWith(char(11)) ? refresh : Test::Response(200);
            if (r.path == "/player/")
                return Test::Response(200, "20-28");
            return files.value(r.path, Test::Response(404));
        });
        CourseServer::SetApi(server->Url(QStringLiteral("/")).toString() + QStringLiteral("?p=%1&v=%2&u=%3"));

        decoder = new Test::FakeDecoder;
        win = new Win(decoder);
        QSqlQuery q;
        // A sync of 5 is what the refresh body sends ahead of the stamp's last four bytes.
        q.prepare("INSERT INTO courses (lid, cid, data, info, path, sync) VALUES (?, ?, ?, ?, ?, 5)");
        q.addBindValue(Lid);
        q.addBindValue(Cid);
        q.addBindValue(QByteArray(Items));
        q.addBindValue(QStringLiteral(R"({"name":"Stored course","img":"cover.png"})"));
        q.addBindValue(folder->path());
        QVERIFY(q.exec());
        q.prepare("INSERT INTO course_extras (lid, cid, token, stamp, ckey, learner) VALUES (?, ?, ?, ?, ?, ?)");
        q.addBindValue(Lid);
        q.addBindValue(Cid);
        q.addBindValue(Token);
        q.addBindValue(Stamp);
        q.addBindValue(Key);
        q.addBindValue(QByteArray(R"({"exams":[]})"));
        QVERIFY(q.exec());
        // Clears the request log, so Posts() and Gets() see only what the test itself triggers.
        server->Clear();
    }

    void cleanup()
    {
        // The window goes first, while the server and folder it used still exist.
        delete win;
        win = nullptr;
        Test::EndProgram();
        server.reset();
        folder.reset();
        box.reset();
        Test::NameApplication();
    }

    void refreshSendsExactBytesAndOpensCourse()
    {
        Open();
        const auto posts = Posts();
        QCOMPARE(posts.size(), 1);
        // Worked layout: head 0b02, the token, lid 0a1b, cid ff00, then sync 5 as eight bytes in
        // place of the stamp's leading 00..07, then the stamp's tail 0a0b0c0d.
        QCOMPARE(posts[0].body.toHex(), (QByteArray::fromHex("0b02") + Token + Lid + Cid +
                                         QByteArray::fromHex("0000000000000005") + QByteArray::fromHex("0a0b0c0d"))
                                            .toHex());
        QCOMPARE(posts[0].headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(decoder->opened.size(), 1);
        QCOMPARE(decoder->opened[0].first, folder->path());
        // The second argument joins the hex lid, the stored key and the hex cid.
        QCOMPARE(decoder->opened[0].second, QStringLiteral(".osmira.example/0a1b/") + Key + "/ff00/");
        QVERIFY(QFileInfo(folder->filePath("data")).isDir());
        // Four contents from the five entries of Items, the segment excluded.
        QCOMPARE(win->Side()->Contents()->Contents().size(), 4);
        QVERIFY(win->Side()->isEnabled());
        // Opening records a last-used time in the course row.
        QVERIFY(Row("SELECT last FROM courses WHERE lid = ? AND cid = ?").value(0).toLongLong() > 0);
        // A second course cannot open while one is open.
        win->Course(Lid, Cid);
        QTest::qWait(100);
        // Still one refresh: the repeated Course call sent nothing.
        QCOMPARE(Posts().size(), 1);
    }

    void replyWithCourseReplacesStoredOne()
    {
        // Thirteen bytes: the first eight (0x42) become sync, and only the first twelve are kept
        // as the stamp.
        const QByteArray stamp = QByteArray::fromHex("00000000000000420102030405");
        Answer(Json({{"sec", Sec(stamp)},
                     {"crs", QJsonObject{{"info", QJsonObject{{"name", "New"}}},
                                         {"data", QJsonArray{QJsonObject{{"_id", "dddddddddddddddddddddddd"},
                                                                         {"type", "txt"},
                                                                         {"stat", 1},
                                                                         {"name", "Only page"}}}}}},
                     {"lcn", QJsonObject{{"data", QJsonObject{{"exams", QJsonArray{"ccccccccccccccccccccccc1"}}}}}}}));
        Open();
        QCOMPARE(win->Side()->Contents()->Contents().size(), 1);
        const QVariantList row = Row("SELECT info, data, sync FROM courses WHERE lid = ? AND cid = ?");
        QCOMPARE(row[0].toString(), QStringLiteral(R"({"name":"New"})"));
        QVERIFY(row[1].toByteArray().contains("Only page"));
        // The row's sync comes from the sec bytes, not from the course document.
        QCOMPARE(row[2].toLongLong(), 0x42);
        const QVariantList extras = Row("SELECT stamp, learner FROM course_extras WHERE lid = ? AND cid = ?");
        QCOMPARE(extras[0].toByteArray(), stamp.left(12));
        QVERIFY(extras[1].toByteArray().contains("ccccccccccccccccccccccc1"));
    }

    void replyWithoutCourseKeepsDocumentButTakesLearner()
    {
        // No crs here: info and sync stay as stored, but the learner document is replaced, and it
        // lists the quiz.
        Answer(Json({{"sec", Sec(QByteArray::fromHex("0000000000000009aabbccdd"))},
                     {"lcn", QJsonObject{{"data", QJsonObject{{"exams", QJsonArray{"ccccccccccccccccccccccc1"}}}}}}}));
        Open();
        const QVariantList row = Row("SELECT info, sync FROM courses WHERE lid = ? AND cid = ?");
        QCOMPARE(row[0].toString(), QStringLiteral(R"({"name":"Stored course","img":"cover.png"})"));
        QCOMPARE(row[1].toLongLong(), 5);
        QVERIFY(Row("SELECT learner FROM course_extras WHERE lid = ? AND cid = ?")[0].toByteArray().contains("ccc"));
        auto *quiz = static_cast<WExam *>(Item(2));
        // The learner's exams list holds the quiz id, so the quiz shows as passed.
        QVERIFY(quiz->passed);
    }

    // A pass the server has not heard of yet (its mark still in the outbox) survives a refresh;
    // once the mark was delivered, the server's record decides, also when it withdrew the pass.
    void localPassKeptWhileMarkWaits_data()
    {
        QTest::addColumn<QByteArray>("waiting"); // the outbox row, if any
        QTest::addColumn<bool>("kept");
        const QByteArray quiz = QByteArray::fromHex(QuizHex.toLatin1());
        const QByteArray other = QByteArray::fromHex("ccccccccccccccccccccccc2");
        // The mark payload is the quiz id followed by byte 1. Only this row is an exam-mark body
        // for this course and this exam; the others differ in exam, course or kind of record.
        QTest::newRow("mark waiting") << CourseServer::ExamMarkBody(Token, Lid, Cid, quiz + '\1') << true;
        QTest::newRow("mark delivered") << QByteArray() << false;
        QTest::newRow("another exam's mark waiting") << CourseServer::ExamMarkBody(Token, Lid, Cid, other + '\1') << false;
        QTest::newRow("another course's mark waiting")
            << CourseServer::ExamMarkBody(Token, OtherLid, OtherCid, quiz + '\1') << false;
        QTest::newRow("viewing record waiting") << CourseServer::ViewingRecordBody(Token, Lid, Cid, quiz) << false;
    }

    void localPassKeptWhileMarkWaits()
    {
        QFETCH(QByteArray, waiting);
        QFETCH(bool, kept);
        QSqlQuery q;
        q.prepare("UPDATE course_extras SET learner = ? WHERE lid = ? AND cid = ?");
        q.addBindValue(QByteArray(R"({"exams":["ccccccccccccccccccccccc1"]})"));
        q.addBindValue(Lid);
        q.addBindValue(Cid);
        QVERIFY(q.exec());
        if (!waiting.isEmpty())
            Outbox(waiting);
        // The stored learner starts with the quiz passed locally; the server's learner lists only
        // "dd", plus an extra key x.
        Answer(Json({{"sec", Sec(Stamp)}, {"lcn", QJsonObject{{"data", QJsonObject{{"exams", QJsonArray{"dd"}}, {"x", 1}}}}}}));
        Open();
        // The pass survives only in the first row; in every row the server's own fields are taken
        // over.
        QCOMPARE(static_cast<WExam *>(Item(2))->passed, kept);
        const QByteArray stored = Row("SELECT learner FROM course_extras WHERE lid = ? AND cid = ?")[0].toByteArray();
        QCOMPARE(stored.contains(QuizHex.toLatin1()), kept);
        QVERIFY(stored.contains("\"dd\""));
        QVERIFY(stored.contains("\"x\""));
    }

    // Whatever the server says, the stored course opens and nothing stored is lost.
    void hostileRepliesOpenStoredCourse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("stamp"); // what the next refresh will echo
        QTest::newRow("not json") << QByteArray("<html>oops</html>") << Stamp;
        // sec is too short to use, so the stored Stamp stays as it was.
        QTest::newRow("short sec") << QByteArray(R"({"sec":"AAEC","lcn":{"data":{}}})") << Stamp;
        // This sec is long enough, so its bytes replace the stamp, as the stamp column gives, even
        // though the wrongly typed crs is rejected.
        QTest::newRow("crs of wrong types") << QByteArray(R"({"sec":"AAAAAAAAAAEBAgME","crs":{"info":[1],"data":{}}})")
                                            << QByteArray::fromHex("000000000000000101020304");
        QTest::newRow("array body") << QByteArray("[1,2,3]") << Stamp;
    }

    void hostileRepliesOpenStoredCourse()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, stamp);
        Answer(Test::Response(200, body));
        Open();
        QCOMPARE(decoder->opened.size(), 1);
        QCOMPARE(win->Side()->Contents()->Contents().size(), 4);
        const QVariantList row = Row("SELECT info, sync FROM courses WHERE lid = ? AND cid = ?");
        QCOMPARE(row[0].toString(), QStringLiteral(R"({"name":"Stored course","img":"cover.png"})"));
        QCOMPARE(row[1].toLongLong(), 5);
        QCOMPARE(Row("SELECT stamp FROM course_extras WHERE lid = ? AND cid = ?")[0].toByteArray(), stamp);
    }

    void withoutNetworkStoredCourseOpens()
    {
        // Port 9 on the loopback is expected to refuse the connection; the stored course still
        // opens, and no error shows.
        CourseServer::SetApi(QStringLiteral("http://127.0.0.1:9/?p=%1&v=%2&u=%3"));
        Open();
        QCOMPARE(decoder->opened.size(), 1);
        QCOMPARE(win->Side()->Contents()->Contents().size(), 4);
        QVERIFY(!win->Main()->error->isVisible());
    }

    void errorStatusLeavesNoCourseOpen()
    {
        Answer(Test::Response(404));
        win->Course(Lid, Cid);
        QTRY_VERIFY(win->Main()->error->isVisible());
        QVERIFY(ErrorText().contains(QStringLiteral("404-0")));
        QVERIFY(decoder->opened.isEmpty());
        // The side pane is enabled again, so the learner can click once more.
        QVERIFY(win->Side()->isEnabled());
        // Not open: the next click tries again.
        Answer(Json({{"sec", Sec(Stamp)}}));
        Open();
        // Both refresh attempts reached the server.
        QCOMPARE(Posts().size(), 2);
        QCOMPARE(decoder->opened.size(), 1);
    }

    void vanishedCourseIsReported()
    {
        // Lid 99 has no course row, so the error shows without any POST.
        win->Course(QByteArray::fromHex("99"), Cid);
        QTRY_VERIFY(win->Main()->error->isVisible());
        QCOMPARE(ErrorText(), QCoreApplication::translate("Win", "Course Missing."));
        QVERIFY(Posts().isEmpty());
    }

    // Spans 0-60 s and 120-185 s reach the server as units of 5 s; the position is remembered.
    void watchedSpansAreReported()
    {
        Open();
        auto *lesson = static_cast<WMedia *>(Item(0));
        win->Start(lesson);
        QCOMPARE(decoder->starts, QList<WMedia *>{lesson});
        emit decoder->Playing(-1, false);
        emit decoder->Started(lesson, 0, 0);
        for (int s = 0; s <= 60; s += 10)
            emit decoder->Playing(s, false);
        // true marks a jump, which closes the 0-60 s span and begins one at 120 s.
        emit decoder->Playing(120, true);
        for (int s = 130; s <= 185; s += 5)
            emit decoder->Playing(s, false);
        win->Stop(false);

        QTRY_COMPARE(Posts().size(), 2);
        // Units of 5 s: 0x0c = 12 is 60 s, 0x18 = 24 is 120 s and 0x25 = 37 is 185 s, giving spans
        // 0-12 and 24-37. Posts()[0] is the refresh.
        QCOMPARE(Posts()[1].body.toHex(), (QByteArray::fromHex("6e02") + Token + Lid + Cid + lesson->id +
                                           QByteArray::fromHex("0000000c00180025"))
                                              .toHex());
        QSqlQuery q;
        q.prepare("SELECT num FROM metas WHERE id = ? AND key = 0");
        q.addBindValue(lesson->id);
        QVERIFY(q.exec() && q.next());
        // The row under key 0 holds the last position, in seconds.
        QCOMPARE(q.value(0).toInt(), 185);
        QTRY_VERIFY(QSqlQuery("SELECT count(*) FROM uploads").next());
        // The count falls to zero once the server has answered the report.
        QTRY_COMPARE([] { QSqlQuery c("SELECT count(*) FROM uploads"); c.next(); return c.value(0).toInt(); }(), 0);

        // Five seconds or less is no span: nothing sent, position still remembered.
        server->Clear();
        win->Start(lesson);
        emit decoder->Playing(-1, false);
        emit decoder->Started(lesson, 0, 0);
        emit decoder->Playing(0, false);
        // 0 to 5 s is just one unit, which is not enough for a span.
        emit decoder->Playing(5, false);
        win->Stop(false);
        QTest::qWait(200);
        QVERIFY(Posts().isEmpty());
        // Runs the prepared position query again.
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
    }

    // Plays the open course's lesson from `from` to `to`, one report a second; a jump first
    // when `from` is not where it stands.
    void Play(int from, int to, bool jump)
    {
        // For example, Play(45, 55, true) reports 45 as a jump, then 46 to 55 one second at a
        // time.
        if (jump)
            emit decoder->Playing(from, true);
        for (int s = from + (jump ? 1 : 0); s <= to; ++s)
            emit decoder->Playing(s, false);
    }

    WMedia *StartLesson()
    {
        auto *lesson = static_cast<WMedia *>(Item(0));
        win->Start(lesson);
        emit decoder->Playing(-1, false);
        emit decoder->Started(lesson, 0, 0);
        return lesson;
    }

    // An empty list when the item has no row under that key; tests use this to check that a
    // pending copy is gone.
    static QVariantList Meta(const QByteArray &id, int key)
    {
        QSqlQuery q;
        q.prepare("SELECT num, buf FROM metas WHERE id = ? AND key = ?");
        q.addBindValue(id);
        q.addBindValue(key);
        if (!q.exec() || !q.next())
            return {};
        return {q.value(0), q.value(1)};
    }

    // Viewing records are the POSTs whose body starts with byte 110, the 0x6e of their head.
    int ViewingPosts() const
    {
        int n = 0;
        for (const auto &post : Posts())
            n += post.body.startsWith(char(110)) ? 1 : 0;
        return n;
    }

    static int Uploads()
    {
        QSqlQuery count("SELECT count(*) FROM uploads");
        return count.next() ? count.value(0).toInt() : -1;
    }

    // The process ends without its shut-down, then starts again.
    void Crash()
    {
        // EndProgram runs before the window is deleted. The new decoder and window then start over
        // the same database and server, whose request log is kept.
        Test::EndProgram();
        delete win;
        decoder = new Test::FakeDecoder;
        win = new Win(decoder);
    }

    // 0-30 s, a seek to 45 s, on to 55 s: the record holds those two spans, the row and the
    // seek bar show them, and they are there again after a restart.
    void coverageFollowsWhatWasWatched()
    {
        Open();
        WMedia *lesson = StartLesson();
        Play(0, 30, false);
        Play(45, 55, true);
        // 30 s before the seek plus 10 s after it.
        QCOMPARE(Progress::Seconds(win->Main()->foot->seek->WatchedMap(), lesson->duration), 40);
        win->Stop(false);

        QTRY_COMPARE(ViewingPosts(), 1);
        // Spans in 5 s units: 0x06 is 30 s, 0x09 is 45 s and 0x0b is 55 s.
        QCOMPARE(Posts().last().body.toHex(),
                 (QByteArray::fromHex("6e02") + Token + Lid + Cid + lesson->id + QByteArray::fromHex("000000060009000b")).toHex());
        // 0x3f sets the first six unit bits (0-30 s) and 0x06 the two for 45-55 s: eight units, or
        // 40 s, fitted to the lesson's unit count.
        const QByteArray map = Progress::Fit(QByteArray::fromHex("3f06"), Progress::Units(lesson->duration));
        QCOMPARE(Meta(lesson->id, Progress::Coverage).value(1).toByteArray().toHex(), map.toHex());
        QCOMPARE(Progress::Seconds(lesson->covered, lesson->duration), 40);
        const QString shown = QString(QChar(0x200F)) + "13%"; // 40 s of 300
        // 40 s of 300 is 13.3%, shown as 13.
        QCOMPARE(lesson->findChild<QLabel *>("done")->text(), shown);
        // The record was sent at the stop, so no pending copy is left.
        QCOMPARE(Meta(lesson->id, Progress::Pending), QVariantList());

        // Watching the same part again adds nothing; the page counts once opened.
        StartLesson();
        Play(0, 20, false);
        win->Stop(false);
        QCOMPARE(Meta(lesson->id, Progress::Coverage).value(1).toByteArray().toHex(), map.toHex());
        win->Start(Item(1));
        QCOMPARE(Item(1)->findChild<QLabel *>("done")->text(), QString(QChar(0x2714)));
        // The opened page is one finished item of the four contents.
        QCOMPARE(lesson->segment->head->share->text(), QString(QChar(0x200F)) + "1/4");

        // A normal close before the restart, unlike Crash.
        win->Close(0, 0, QString());
        delete win;
        Test::EndProgram();
        decoder = new Test::FakeDecoder;
        win = new Win(decoder);
        // The course list shows the share of finished items: the page of the four.
        auto *row = win->Side()->findChild<WCourse *>();
        QVERIFY(row);
        // 25% is the page, one of four items.
        QCOMPARE(row->done->text(), QString(QChar(0x200F)) + QCoreApplication::translate("WCourse", "%1% done").arg(25));
        Open();
        auto *again = static_cast<WMedia *>(Item(0));
        again->segment->Open(true);
        QCOMPARE(again->findChild<QLabel *>("done")->text(), shown);
        win->Start(again);
        emit decoder->Started(again, 0, 0);
        // After the restart, the seek bar shows the stored coverage again.
        QCOMPARE(win->Main()->foot->seek->WatchedMap().toHex(), map.toHex());
    }

    // While an item plays its position, coverage and unreported spans are kept every few
    // seconds; a crash then loses neither, and the lost spans are reported once at the next
    // start. A normal stop reports them itself and leaves nothing to report again.
    void playingIsKeptAgainstACrash_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::newRow("crash") << true;
        QTest::newRow("normal stop") << false;
    }
    void playingIsKeptAgainstACrash()
    {
        QFETCH(bool, crash);
        Open();
        WMedia *lesson = StartLesson();
        const QByteArray id = lesson->id;
        Play(0, 60, false);
        Play(120, 143, true);
        // Playback reached 143 s, but the position was last kept at 140 s.
        QCOMPARE(Meta(id, 0).value(0).toInt(), 140);
        // (0, 60 s) and (120, 140 s) in 5-second units.
        const QByteArray record = QByteArray::fromHex("6e02") + Token + Lid + Cid + id + QByteArray::fromHex("0000000c0018001c");
        // The pending copy is the full viewing record a stop would send.
        QCOMPARE(Meta(id, Progress::Pending).value(1).toByteArray().toHex(), record.toHex());
        QCOMPARE(Progress::Seconds(Meta(id, Progress::Coverage).value(1).toByteArray(), lesson->duration), 80);
        // Nothing is sent while the item plays.
        QCOMPARE(ViewingPosts(), 0);

        if (crash) {
            // Pending rows that are no viewing record of their item are dropped, never sent.
            QSqlQuery junk;
            // The same prepared statement runs twice with new bindings: first an item whose
            // pending copy is no record at all, then an item whose copy is the lesson's record.
            junk.prepare("REPLACE INTO metas (id, key, buf) VALUES (?, 2, ?)");
            junk.addBindValue(QByteArray(12, 'j'));
            junk.addBindValue(QByteArray("not a record"));
            QVERIFY(junk.exec());
            junk.addBindValue(QByteArray(12, 'k'));
            junk.addBindValue(record); // another item's
            QVERIFY(junk.exec());
            Crash();
            QTRY_COMPARE(ViewingPosts(), 1);
            // After the restart only the lesson's own record is sent.
            QCOMPARE(Posts().last().body.toHex(), record.toHex());
        } else {
            win->Stop(false);
            QTRY_COMPARE(ViewingPosts(), 1);
            // The stop closes the span at 143 s, unit 0x1d = 29, one unit past the pending copy
            // kept at 140 s.
            QCOMPARE(Posts().last().body.toHex(),
                     (QByteArray::fromHex("6e02") + Token + Lid + Cid + id + QByteArray::fromHex("0000000c0018001d")).toHex());
            // Delivered means answered: a start before the answer arrives sends the row again,
            // as it must after a real crash.
            QTRY_COMPARE(Uploads(), 0);
            Crash();
        }
        // Whichever path ran, none of the three items has a pending row left.
        QCOMPARE(Meta(id, Progress::Pending), QVariantList());
        QCOMPARE(Meta(QByteArray(12, 'j'), Progress::Pending), QVariantList());
        QCOMPARE(Meta(QByteArray(12, 'k'), Progress::Pending), QVariantList());
        QTRY_COMPARE(Uploads(), 0);
        // Another restart must not send the record again: the count stays at one.
        Crash();
        QTest::qWait(300);
        QCOMPARE(ViewingPosts(), 1);
    }

    // The stop cannot put the record in the outbox as it should: its commit fails (a deferred
    // constraint breaks when the pending copy is dropped, while a lone write still goes
    // through), the pending copy alone cannot be dropped, or the database refuses every write.
    // Counting the next start, the record reaches the server exactly once, whether the stop
    // was an ordinary one or the exit's.
    void viewingRecordGoesOnceWhenItsCommitFails_data()
    {
        QTest::addColumn<QStringList>("refusal"); // for this connection only
        QTest::addColumn<bool>("exit");
        const QString abort = QStringLiteral("BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // Deleting from metas inserts a holds row that points at a held id that never exists. The
        // key is deferred, so the delete itself passes and the transaction fails at commit.
        const QStringList commit{"PRAGMA foreign_keys = ON", "CREATE TABLE held (id INTEGER PRIMARY KEY)",
                                 "CREATE TABLE holds (held INTEGER REFERENCES held (id) DEFERRABLE INITIALLY DEFERRED)",
                                 "CREATE TEMP TRIGGER hold AFTER DELETE ON metas BEGIN INSERT INTO holds VALUES (1); END"};
        // Any delete from metas aborts, so the pending copy cannot be removed.
        const QStringList drop{"CREATE TEMP TRIGGER no_drop BEFORE DELETE ON metas " + abort};
        // Inserts into uploads, inserts into metas and deletes from metas all abort.
        const QStringList every{"CREATE TEMP TRIGGER no_upload BEFORE INSERT ON uploads " + abort,
                                "CREATE TEMP TRIGGER no_drop BEFORE DELETE ON metas " + abort,
                                "CREATE TEMP TRIGGER no_keep BEFORE INSERT ON metas " + abort};
        QTest::newRow("commit refused") << commit << false;
        QTest::newRow("commit refused at exit") << commit << true;
        QTest::newRow("pending copy kept") << drop << false;
        QTest::newRow("every write refused") << every << false;
        QTest::newRow("every write refused at exit") << every << true;
    }

    void viewingRecordGoesOnceWhenItsCommitFails()
    {
        QFETCH(QStringList, refusal);
        QFETCH(bool, exit);
        Open();
        const QByteArray id = StartLesson()->id;
        Play(0, 62, false);
        QVERIFY(!Meta(id, Progress::Pending).isEmpty());
        for (const QString &statement : refusal)
            QVERIFY2(QSqlQuery().exec(statement), qPrintable(statement));
        win->Stop(exit);
        QTest::qWait(300);
        // Depending on the case, at most one send before the restart.
        QVERIFY(ViewingPosts() <= 1);

        Crash(); // a new connection: the database works again
        QTest::qWait(500);
        // Counting the restart, exactly one record reached the server, and it is this lesson's.
        QCOMPARE(ViewingPosts(), 1);
        for (const auto &post : Posts())
            if (post.body.startsWith(char(110)))
                QVERIFY(post.body.contains(id));
        QCOMPARE(Meta(id, Progress::Pending), QVariantList());
    }

    // An engine error is the error of the session that raised it. One raised by the item just
    // left, still on its way when the next item was clicked, neither stops the next item nor
    // shows; the next item's own error does both.
    void errorOfLeftItemSparesTheNext_data()
    {
        QTest::addColumn<bool>("leftItems");
        QTest::newRow("the left item's error") << true;
        QTest::newRow("the next item's error") << false;
    }

    void errorOfLeftItemSparesTheNext()
    {
        QFETCH(bool, leftItems);
        // The quiz is passed, so Item(3) can start.
        Answer(Json({{"sec", Sec(Stamp)}, {"lcn", QJsonObject{{"data", QJsonObject{{"exams", QJsonArray{QuizHex}}}}}}}));
        Open();
        auto *first = static_cast<WMedia *>(Item(0));
        auto *next = static_cast<WMedia *>(Item(3));
        // Raised on a thread of the engine's, as the decoder and the sound device raise theirs.
        const auto raise = [this] { std::thread([this] { emit decoder->Error(12, 5, QString()); }).join(); };
        win->Start(first);
        emit decoder->Playing(-1, false);
        emit decoder->Started(first, 0, 0);
        emit decoder->Playing(10, false);
        // Raised before the next item starts, so it belongs to the first item's session.
        if (leftItems)
            raise();
        win->Start(next);
        QCOMPARE(decoder->starts, (QList<WMedia *>{first, next}));
        const int stops = decoder->stops.size();
        if (!leftItems)
            raise();
        QTest::qWait(100);
        // A stop and the overlay follow only the next item's own error.
        QCOMPARE(decoder->stops.size() > stops, !leftItems);
        QCOMPARE(win->Main()->error->isVisible(), !leftItems);
        if (leftItems) {
            emit decoder->Playing(-1, false);
            emit decoder->Started(next, 0, 0);
            emit decoder->Playing(3, false);
            // The next item still plays: its report moves the seek bar.
            QCOMPARE(win->Main()->foot->seek->value(), 3);
        } else {
            // Code 12 with detail 5 shows as File Read 5.
            QCOMPARE(ErrorText(), QCoreApplication::translate("MError", "File Read %1.").arg(5));
        }
    }

    // A write that fails while the item plays is no reason to stop it.
    void failedKeepDoesNotStopPlayback()
    {
        Open();
        StartLesson();
        Play(0, 3, false);
        // Closing the default connection makes every later keep fail.
        QSqlDatabase::database().close();
        Play(4, 30, false);
        QVERIFY(decoder->stops.isEmpty());
        QVERIFY(!win->Main()->error->isVisible());
        QCOMPARE(win->Main()->foot->seek->value(), 30);
    }

    void prerequisiteGatesAndGoToExamOpensIt()
    {
        Open();
        WContent *after = Item(3);
        // The default reply lists no passed exams, so the audio after the quiz is gated.
        QVERIFY(after->prerequisite);
        win->Start(after);
        QVERIFY(win->Main()->error->isVisible());
        QVERIFY(win->Main()->error->exam->isVisibleTo(win->Main()->error));
        QVERIFY(decoder->starts.isEmpty());
        // The go-to-exam button hides the overlay and starts nothing in the decoder, since the
        // exam is not a media item.
        win->Main()->error->exam->click();
        QVERIFY(!win->Main()->error->isVisible());
        QVERIFY(decoder->starts.isEmpty());
    }

    void redownloadDeletesBothFiles()
    {
        Open();
        auto *lesson = static_cast<WMedia *>(Item(0));
        // Three files: only the two named after the lesson may be deleted.
        for (const QString &name : {lesson->Hex() + ".dorv", lesson->Hex() + "L.dorv", QStringLiteral("keep.dorv")}) {
            QFile f(folder->filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        win->Start(lesson);
        emit decoder->Error(12, 5, QString());
        QVERIFY(win->Main()->error->isVisible());
        win->Main()->error->redownload->click();
        QVERIFY(!QFile::exists(folder->filePath(lesson->Hex() + ".dorv")));
        QVERIFY(!QFile::exists(folder->filePath(lesson->Hex() + "L.dorv")));
        QVERIFY(QFile::exists(folder->filePath("keep.dorv")));
        // The first start plus the one after the redownload.
        QCOMPARE(decoder->starts.size(), 2);
        QCOMPARE(decoder->starts.last(), lesson);
    }

    // The stopped item's session still had a report queued when the next item started; the
    // next item resumes at 40 s, and its record holds only what it played.
    void lateReportOfStoppedItemCreditsNothing()
    {
        Answer(Json({{"sec", Sec(Stamp)}, {"lcn", QJsonObject{{"data", QJsonObject{{"exams", QJsonArray{QuizHex}}}}}}}));
        Open();
        auto *first = static_cast<WMedia *>(Item(0));
        auto *next = static_cast<WMedia *>(Item(3));
        win->Start(first);
        emit decoder->Playing(-1, false);
        emit decoder->Started(first, 0, 0);
        for (int s = 0; s <= 20; s += 5)
            emit decoder->Playing(s, false);
        // Queued like the engine's reports, which come from its own thread.
        QMetaObject::invokeMethod(this, [this] { emit decoder->Playing(20, false); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, [this] { emit decoder->Playing(-2, false); }, Qt::QueuedConnection);
        win->Start(next);
        QCOMPARE(decoder->starts, (QList<WMedia *>{first, next}));
        const int plays = decoder->plays.size();
        QCoreApplication::processEvents();
        QCOMPARE(decoder->plays.size(), plays); // the stale end did not pause the next item
        emit decoder->Playing(-1, false);
        emit decoder->Started(next, 0, 0);
        emit decoder->Playing(40, true);
        for (int s = 41; s <= 50; ++s)
            emit decoder->Playing(s, false);
        win->Stop(false);

        QTRY_COMPARE(Posts().size(), 3);
        const QByteArray head = QByteArray::fromHex("6e02") + Token + Lid + Cid;
        // Posts()[0] is the refresh. The first lesson's record holds 0-20 s as units 0 to 4; the
        // next one holds 40-50 s as units 8 to 10, with nothing from the stale report.
        QCOMPARE(Posts()[1].body.toHex(), (head + first->id + QByteArray::fromHex("00000004")).toHex());
        QCOMPARE(Posts()[2].body.toHex(), (head + next->id + QByteArray::fromHex("0008000a")).toHex());
    }

    // Course A's cover comes slowly; the learner closes A and opens B meanwhile, either once A
    // has opened or in the middle of A's picture walk. Nothing of A reaches B.
    void courseSwitchKeepsFollowUpsApart_data()
    {
        QTest::addColumn<bool>("midWalk");
        QTest::newRow("after the opening") << false;
        QTest::newRow("during the picture walk") << true;
    }

    void courseSwitchKeepsFollowUpsApart()
    {
        QFETCH(bool, midWalk);
        QTemporaryDir otherFolder;
        AddOther(otherFolder.path());
        {
            QMutexLocker lock(&answerLock);
            Test::Response slow(200, "COVER");
            // One byte every 200 ms makes the five-byte cover take about a second, long enough for
            // the switch to happen while it is in flight.
            slow.chunkBytes = 1;
            slow.chunkDelayMs = 200;
            files.insert("/img/cover.png", slow);
            files.insert("/img/x.png", Test::Response(200, "X"));
        }
        auto switchCourse = [this] {
            win->Close(0, 0, QString());
            win->Course(OtherLid, OtherCid);
        };
        // Right after A's opening ends, while its pictures are still to be fetched.
        struct Switcher : QObject
        {
            std::function<void()> action;
            bool fired = false;
            // Fires once, on the first EnabledChange that leaves the side pane enabled, and queues
            // the switch so it runs after this event is handled.
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (!fired && event->type() == QEvent::EnabledChange && static_cast<QWidget *>(watched)->isEnabled()) {
                    fired = true;
                    QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
                }
                return false;
            }
        } switcher;
        switcher.action = switchCourse;
        if (midWalk)
            win->Side()->installEventFilter(&switcher);
        Open();
        if (!midWalk)
            switchCourse();
        QTRY_COMPARE(decoder->opened.size(), 2);
        win->Side()->removeEventFilter(&switcher);
        // opened[0] is course A's open call, opened[1] course B's.
        QCOMPARE(decoder->opened[1].first, otherFolder.path());
        QTRY_COMPARE(win->Main()->Cover(), QStringLiteral("other.png"));
        // Let A's slow cover finish, where it was fetched at all.
        if (!Gets("/img/cover.png").isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder->filePath("data/cover.png")) ||
                                         QFile::exists(otherFolder.filePath("data/cover.png")),
                                     10000);
        // Whether or not A's cover was ever requested, this pause lets any late follow-up of A run
        // before the checks.
        QTest::qWait(200);

        QCOMPARE(win->Main()->Cover(), QStringLiteral("other.png"));
        QCOMPARE(win->Main()->exam->Data().absolutePath(), QDir(otherFolder.filePath("data")).absolutePath());
        // B's data folder holds only its own cover: nothing A fetched late was written into it.
        QCOMPARE(QDir(otherFolder.filePath("data")).entryList(QDir::Files), QStringList{"other.png"});
        // Both courses recorded a last-used time.
        QVERIFY(LastUsed(Lid) > 0);
        QVERIFY(LastUsed(OtherLid) > 0);
    }

    // After the pane was rebuilt, "Retry" and "Redownload" have no item to act on.
    void retryAfterPaneRebuiltDoesNothing()
    {
        Open();
        auto *lesson = static_cast<WMedia *>(Item(0));
        win->Start(lesson);
        emit decoder->Error(12, 5, QString());
        QVERIFY(win->Main()->error->isVisible());
        win->Close(0, 0, QString());
        Open();
        // Runs the pending deleteLater calls, so the widgets of the closed pane are really gone
        // before the buttons are tried.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        win->Main()->error->Show(12, 5, QString()); // the overlay as a later error leaves it
        const int starts = decoder->starts.size();
        win->Main()->error->retry->click();
        win->Main()->error->redownload->click();
        // Neither button started anything.
        QCOMPARE(decoder->starts.size(), starts);
    }

    // "Delete File" on a lesson stops it only while it plays; an exam attempt or a page on show
    // stays as it is.
    void deletingFileStopsOnlyItsOwnSession_data()
    {
        QTest::addColumn<int>("shown"); // what is current when the file is deleted
        QTest::addColumn<bool>("stopped");
        QTest::newRow("the lesson itself") << int(WContent::MEDIA) << true;
        QTest::newRow("a text page") << int(WContent::TEXT) << false;
        QTest::newRow("an exam attempt") << int(WContent::EXAM) << false;
    }

    void deletingFileStopsOnlyItsOwnSession()
    {
        QFETCH(int, shown);
        QFETCH(bool, stopped);
        Open();
        auto *lesson = static_cast<WMedia *>(Item(0));
        QFile file(folder->filePath(lesson->Hex() + ".dorv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        win->Start(lesson);
        WExam *quiz = nullptr;
        if (shown == WContent::TEXT)
            win->Start(Item(1));
        if (shown == WContent::EXAM)
            QVERIFY((quiz = BeginAttempt()));
        const int stops = decoder->stops.size();

        win->Remove(lesson);
        QVERIFY(!file.exists());
        // The file always goes; only while the lesson itself is current does its session stop.
        QCOMPARE(decoder->stops.size() > stops, stopped);
        if (shown == WContent::TEXT)
            QVERIFY(win->Main()->text->isVisible());
        if (shown == WContent::EXAM) {
            QVERIFY(quiz->running);
            QVERIFY(win->Main()->exam->isVisible());
            // The attempt still holds the learner.
            win->Close(0, 0, QString());
            // Closing the course during the attempt asks first: one dialog, and the exam stays on
            // show.
            QCOMPARE(win->findChildren<WDialog *>().size(), 1);
            QVERIFY(win->Main()->exam->isVisible());
        }
    }

    // An error that comes while an attempt runs waits for the attempt's end.
    void errorDuringAttemptWaitsForItsEnd_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        QTest::newRow("update notice") << "update" << QCoreApplication::translate("MError", "App UpNew.");
        QTest::newRow("late engine error") << "engine" << QCoreApplication::translate("MError", "File Read %1.").arg(5);
    }

    void errorDuringAttemptWaitsForItsEnd()
    {
        QFETCH(QString, source);
        QFETCH(QString, message);
        Open();
        WExam *quiz = BeginAttempt();
        QVERIFY(quiz);
        MError *error = win->Main()->error;
        if (source == "update") {
            // The update check now answers 20-29, which updateCheck_data maps to the App UpNew.
            // notice.
            server->Handle([](const Test::Request &r) {
                return r.path == "/player/" ? Test::Response(200, "20-29") : Test::Response(200);
            });
            win->CheckUpdate();
            QTRY_VERIFY(!Gets("/player/").isEmpty());
            // Extra time for the reply to be handled before the overlay is checked.
            QTest::qWait(150);
        } else {
            emit decoder->Error(12, 5, QString());
        }
        QVERIFY(quiz->running);
        QVERIFY(win->Main()->exam->isVisible());
        // Neither the notice nor the engine error shows while the attempt runs.
        QVERIFY(!error->isVisible());
        win->Close(0, 0, QString());
        QCOMPARE(win->findChildren<WDialog *>().size(), 1);

        // Ending the attempt brings up the error that was held back.
        emit win->Main()->exam->Current()->end->Clicked();
        QVERIFY(!quiz->running);
        QVERIFY(error->isVisible());
        QCOMPARE(ErrorText(), message);
    }

    void updateCheck_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code"); // 0: nothing shown
        // Each body is the /player/ reply. A code of 1 expects App UpNew., 550 expects App UpReq.
        // with the side pane hidden, and 0 expects no overlay.
        QTest::newRow("20-28") << QByteArray("20-28") << 0;
        QTest::newRow("20-29") << QByteArray("20-29") << 1;
        QTest::newRow("29-30") << QByteArray("29-30") << 550;
        QTest::newRow("29-28") << QByteArray("29-28") << 0;
        QTest::newRow("30") << QByteArray("30") << 0;
        QTest::newRow("1-2-3") << QByteArray("1-2-3") << 0;
        QTest::newRow("x-31") << QByteArray("x-31") << 1;
    }

    void updateCheck()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        server->Handle([body](const Test::Request &r) {
            return r.path == "/player/" ? Test::Response(200, body) : Test::Response(404);
        });
        win->CheckUpdate();
        QTRY_VERIFY(!Gets("/player/").isEmpty());
        QTest::qWait(150);
        MError *error = win->Main()->error;
        QCOMPARE(error->isVisible(), code != 0);
        // Only the 550 case hides the side pane.
        QCOMPARE(win->Side()->isHidden(), code == 550);
        if (code == 1)
            QCOMPARE(ErrorText(), QCoreApplication::translate("MError", "App UpNew."));
        if (code == 550)
            QCOMPARE(ErrorText(), QCoreApplication::translate("MError", "App UpReq."));
        if (code != 0) {
            // What the learner sees over the start screen is the message with its link.
            WMain *area = win->Main();
            // Whatever widget sits at the centre of the main area must be the overlay or lie
            // inside it, so nothing covers the message.
            QWidget *seen = area->childAt(area->rect().center());
            QVERIFY(seen);
            QVERIFY2(seen == error || error->isAncestorOf(seen), seen->metaObject()->className());
            QVERIFY(error->link->isVisible());
            QCOMPARE(error->link->text(), QCoreApplication::translate("MError", "App DL"));
        }
    }

    void picturesStayInsideDataFolder()
    {
        // deep.png, named only inside the audio's nested items, has no entry here and gets a 404.
        files.insert("/img/cover.png", Test::Response(200, "COVER"));
        files.insert("/img/x.png", Test::Response(200, "X"));
        Open();
        QTRY_VERIFY(QFile::exists(folder->filePath("data/cover.png")));
        QTRY_VERIFY(QFile::exists(folder->filePath("data/x.png")));
        QFile cover(folder->filePath("data/cover.png"));
        QVERIFY(cover.open(QIODevice::ReadOnly));
        QCOMPARE(cover.readAll(), QByteArray("COVER"));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(folder->filePath("data/deep.png"))); // 404: nothing written

        server->Clear();
        int done = 0;
        // Names that leave the data folder, an absolute path, an empty name, and a picture already
        // on disk: each one still calls back, but none of them causes a GET.
        for (const QString &name : {QStringLiteral("../escape.png"), QStringLiteral("a/../../b.png"),
                                    QStringLiteral("/etc/passwd"), folder->filePath("abs.png"), QString(),
                                    QStringLiteral("cover.png")})
            win->Image(name, [&] { ++done; });
        QCOMPARE(done, 6);
        QTest::qWait(200);
        QVERIFY(Gets("/img").isEmpty());
        QVERIFY(!QFile::exists(folder->filePath("escape.png")));
    }

    void supportOpensCoursePage()
    {
        Open();
        Test::UrlSink catcher;
        // Routes https URLs to the catcher instead of a browser; the handler is removed right
        // after the call.
        QDesktopServices::setUrlHandler("https", &catcher, "Open");
        win->Support();
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.Texts(), QStringList{"https://support.osmira.example/0a1b/ff00"});
    }
};

QTEST_MAIN(TstSession)
#include "tst_session.moc"
