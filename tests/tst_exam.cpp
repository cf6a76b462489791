/*
 * Tests the exam feature end to end: init builds a fresh sandbox, a temporary course folder, a
 * local HTTP server and the main window for every test, inserts one course of four exams and a
 * gated text page, and opens it. Tests then put MExam views over the window's main area, drive
 * them with mouse clicks and direct timer ticks, and check the page widgets, the SQL rows the
 * program writes and the POST bodies the server recorded. Exam checks get whatever CheckAnswer
 * last set, optionally held at a semaphore gate. Time comes from the clock field, so waits are
 * advanced by adding to it rather than by sleeping.
 */
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/SCourse.h"
#include "course/WExam.h"
#include "exam/BLoad.h"
#include "exam/LImage.h"
#include "exam/MExam.h"
#include "exam/WQuestion.h"
#include "overlays/MError.h"
#include "overlays/MText.h"
#include "server/CourseServer.h"
#include "store/Configs.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"
#include "ui/BButton.h"
#include "ui/WDialog.h"
#include "ui/WLoad.h"
#include "view/WMain.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <set>

// Registering Test::Response lets it be a QFETCH column in the data-driven tests.
Q_DECLARE_METATYPE(Test::Response)

namespace {
// Lid, Cid and Token are written into courses and course_extras in init, and the tests expect them
// byte for byte in the bodies sent to the server.
const QByteArray Lid = QByteArray::fromHex("0a1b");
const QByteArray Cid = QByteArray::fromHex("ff00");
const QByteArray Token = "T0KEN";

// Builds a 24-digit hex id: 22 'e' digits and then n as two hex digits, so ExamId(4) ends in "04".
// Tests turn it into raw bytes with fromHex when they compare database keys and request bodies.
QString ExamId(int n) { return QStringLiteral("eeeeeeeeeeeeeeeeeeeeee%1").arg(n, 2, 16, QLatin1Char('0')); }
// Builds a 24-digit hex id: 20 'd' digits, then the exam number and the question number as two hex
// digits each. QuestionId(4, 3) ends in "0403", which is the third entry in the outcome of
// passedAttemptReportsOutcome.
QString QuestionId(int exam, int k)
{
    return QStringLiteral("dddddddddddddddddddd%1%2").arg(exam, 2, 16, QLatin1Char('0')).arg(k, 2, 16, QLatin1Char('0'));
}

// Returns one exam item as course JSON, with questions numbered from 1. Every question puts
// "right" at option index 0, so choosing 0 answers correctly and choosing 1 to 3 answers wrongly.
// The settings object goes under "exam" unchanged.
QJsonObject Exam(int n, const QString &name, const QJsonObject &settings, int questions)
{
    QJsonArray items;
    for (int k = 1; k <= questions; ++k)
        items.append(QJsonObject{{"_id", QuestionId(n, k)},
                                 {"desc", QStringLiteral("Question %1?").arg(k)},
                                 {"opts", QJsonArray{"right", "wrong a", "wrong b", "wrong c"}}});
    return {{"_id", ExamId(n)}, {"type", "exm"}, {"stat", 1}, {"name", name}, {"exam", settings}, {"items", items}};
}

// The course: three exams that gate nothing, then a prerequisite exam of five questions
// that gates the text page after it.
QByteArray Items()
{
    // Order matters: the enum below indexes these entries by their position in the side bar's
    // contents.
    const QJsonArray items{
        Exam(1, "Online", {{"online", 1}, {"mark", 100}}, 1),
        Exam(2, "Timed", {{"time", 1}, {"mark", 100}}, 1),
        Exam(3, "Waiting", {{"wait", 60}, {"mark", 100}}, 2),
        Exam(4, "Quiz One", {{"preq", 1}, {"mark", 40}}, 5),
        QJsonObject{{"_id", "bbbbbbbbbbbbbbbbbbbbbbb1"}, {"type", "txt"}, {"stat", 1}, {"name", "After"},
                    {"text", "<p>after the quiz</p>"}},
    };
    // The compact JSON is stored in the courses.data column by init.
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// Positions of the items built in Items, used with Item() and Content().
enum { Online, Timed, Waiting, Quiz, After };

// Common prefix of every retake countdown line. Tests append the expected Countdown text to it.
const QString RetakeIn = QStringLiteral("› شرکت مجدد در آزمون پس از: ");
}

// The exam view and its exchange, over a real database, a real course server on 127.0.0.1
// and the real main window.
class TstExam : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    // Recreated in init for every test, so the requests each test records start empty.
    std::unique_ptr<Test::HttpServer> server;
    // Course folder; its "data" subfolder is what View hands to MExam::Init, and the folder's path
    // is stored as the course path.
    std::unique_ptr<QTemporaryDir> folder;
    Win *win = nullptr;
    Test::FakeDecoder *decoder = nullptr;
    // Seconds fed to each view through its Clock lambda. init resets it, and tests add to it to
    // simulate time passing, for example +30 turns a 120 s wait into 90 s.
    qint64 clock = 1700000000;

    // Guards check and gated, which the server handler reads while the test writes them.
    QMutex lock;
    Test::Response check; // the answer to an exam check
    bool gated = false;   // exam checks wait for the test to open the gate
    // When gated is set, the exam-check handler blocks on this semaphore for up to 10 s until the
    // test calls release.
    QSemaphore gate;

    // Sets the reply to later exam checks. With gate true, each check waits at the semaphore
    // before it gets that reply.
    void CheckAnswer(const Test::Response &response, bool gate = false)
    {
        QMutexLocker locker(&lock);
        check = response;
        gated = gate;
    }

    // A 200 reply carrying an x-wait header. examCheckAnswers shows that a numeric value reaches
    // the callback as seconds and a non-numeric one becomes 0.
    static Test::Response Wait(const QByteArray &seconds)
    {
        Test::Response r(200);
        r.headers.insert("x-wait", seconds);
        return r;
    }

    // Filters the recorded requests down to POSTs whose first body byte equals op. Tests use 50
    // for exam checks and 111 for reported outcomes.
    QList<Test::Request> Posts(int op) const
    {
        QList<Test::Request> posts;
        for (const auto &r : server->Requests())
            if (r.method == "POST" && r.body.size() > 0 && quint8(r.body[0]) == op)
                posts << r;
        return posts;
    }

    // The fake decoder is kept so tests can look at its opened and plays lists. A fixed size of
    // 1000x700 keeps the layout-dependent tests stable.
    void StartWindow()
    {
        decoder = new Test::FakeDecoder;
        win = new Win(decoder);
        win->resize(1000, 700);
        win->show();
        QVERIFY(QTest::qWaitForWindowExposed(win));
    }

    // Blocks until the decoder has opened something, which the tests treat as the course being
    // loaded.
    void Open()
    {
        win->Course(Lid, Cid);
        QTRY_VERIFY(!decoder->opened.isEmpty());
    }

    // Returns null when the content at index is not an exam, or when index is out of range,
    // because value() yields a default.
    WExam *Item(int index) { return qobject_cast<WExam *>(win->Side()->Contents()->Contents().value(index)); }
    WContent *Content(int index) { return win->Side()->Contents()->Contents().value(index); }

    // Each call makes a new view parented to the main area, so several views can exist at once. It
    // sees the test's clock instead of real time and reads question pictures from the course's
    // data folder.
    MExam *View()
    {
        auto *view = new MExam(win->Main());
        view->Clock([this] { return clock; });
        view->Init(QDir(folder->filePath("data")));
        view->setGeometry(win->Main()->rect());
        return view;
    }

    // Clicks in the centre, so the click lands inside the button whatever its size.
    static void Click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // question and choice are indexes into the current page's list and into the button group's
    // ids. The check confirms the click registered as that choice.
    static void Choose(MExam *view, int question, int choice)
    {
        Click(view->Current()->list.at(question)->Group()->button(choice));
        QCOMPARE(view->Current()->list.at(question)->Chosen(), choice);
    }

    // Reads the stored hold for an exam from metas (key 0), or -1 when there is none. The tests
    // show the remaining wait as stored + wait minutes × 60 − clock. A failed 60-minute exam
    // stores clock and shows 1:0:0; a server wait of 120 on a no-wait exam stores clock + 120 and
    // shows 2:0.
    static qint64 Stored(const QString &examId)
    {
        QSqlQuery q;
        q.prepare("SELECT num FROM metas WHERE id = ? AND key = 0");
        q.addBindValue(QByteArray::fromHex(examId.toLatin1()));
        q.exec();
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    // Rows still waiting in the outbox. Tests expect 0 once an outcome has been delivered, and 1
    // when the test reads it at once.
    static int Uploads()
    {
        QSqlQuery q("SELECT COUNT(*) FROM uploads");
        return q.next() ? q.value(0).toInt() : -1;
    }

    // The learner record is JSON whose "exams" array holds the ids of passed exams. It returns
    // empty bytes when there is no row.
    static QByteArray Learner()
    {
        QSqlQuery q;
        q.prepare("SELECT learner FROM course_extras WHERE lid = ? AND cid = ?");
        q.addBindValue(Lid);
        q.addBindValue(Cid);
        q.exec();
        return q.next() ? q.value(0).toByteArray() : QByteArray();
    }

    // Drives a coarse one-second timer of the page one tick on, without waiting a second.
    static void Tick(QTimer *timer, int ticks = 1)
    {
        // Checking active and a 1000 ms interval first makes sure the test drives the right timer;
        // invoking timeout directly then runs its slot synchronously.
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        for (int i = 0; i < ticks; ++i)
            QMetaObject::invokeMethod(timer, "timeout");
    }

    // Every WDialog under the window. The leaving tests expect exactly one while an attempt runs.
    QList<WDialog *> Dialogs() const { return win->findChildren<WDialog *>(); }

private slots:
    void initTestCase()
    {
        // Runs once, before any per-test setup.
        Test::PrepareProgram();
    }

    void init()
    {
        // A new sandbox, temporary folder and server for each test, created before the window so
        // that the window finds them.
        box = std::make_unique<Test::Sandbox>();
        folder = std::make_unique<QTemporaryDir>();
        server = std::make_unique<Test::HttpServer>();
        clock = 1700000000;
        // Default reply: an exam check succeeds with no wait and is not held.
        CheckAnswer(Test::Response(200));
        server->Handle([this](const Test::Request &r) {
            // Anything other than a POST with a body gets 404, so Posts never sees it.
            if (r.method != "POST" || r.body.isEmpty())
                return Test::Response(404);
            // Op 11 gets a learner record listing no passed exams, wrapped under "lcn".
            if (r.body[0] == char(11)) {
                const QJsonObject lcn{{"data", QJsonObject{{"exams", QJsonArray()}}}};
                return Test::Response(200, QJsonDocument(QJsonObject{{"lcn", lcn}}).toJson());
            }
            // An exam check reads gated under the lock, then waits outside it. Holding the lock
            // while waiting would block CheckAnswer in the test until the 10 s timeout.
            if (r.body[0] == char(50)) {
                bool wait;
                {
                    QMutexLocker locker(&lock);
                    wait = gated;
                }
                if (wait)
                    gate.tryAcquire(1, 10000);
                QMutexLocker locker(&lock);
                return check;
            }
            // Any other op, including outcome reports, is accepted with 200. That lets the outbox
            // empty and Uploads reach 0.
            return Test::Response(200);
        });
        // The API points at this test's port. %1, %2 and %3 are left for CourseServer to fill.
        CourseServer::SetApi(QStringLiteral("http://127.0.0.1:") + QString::number(server->Port()) + QStringLiteral("/?p=%1&v=%2&u=%3"));

        // The course rows are inserted after the window starts, and Open then loads them through
        // win->Course.
        StartWindow();
        QSqlQuery q;
        q.prepare("INSERT INTO courses (lid, cid, data, info, path, sync) VALUES (?, ?, ?, ?, ?, 0)");
        q.addBindValue(Lid);
        q.addBindValue(Cid);
        q.addBindValue(Items());
        q.addBindValue(QStringLiteral(R"({"name":"Course"})"));
        q.addBindValue(folder->path());
        QVERIFY(q.exec());
        q.prepare("INSERT INTO course_extras (lid, cid, token, learner) VALUES (?, ?, ?, ?)");
        q.addBindValue(Lid);
        q.addBindValue(Cid);
        q.addBindValue(Token);
        // The stored learner record starts with no passed exams, so the quiz's gate is closed.
        q.addBindValue(QByteArray(R"({"exams":[]})"));
        QVERIFY(q.exec());
        Open();
        // Drops the requests made while opening, so Posts counts only what the test itself causes.
        server->Clear();
    }

    void cleanup()
    {
        // Releases any exam check still held at the gate so the handler can return before the
        // server is destroyed.
        gate.release(10);
        // The window goes first, then the program state, then the server, the folder and the
        // sandbox it used. NameApplication restores the application name for the next test.
        delete win;
        win = nullptr;
        Test::EndProgram();
        server.reset();
        folder.reset();
        box.reset();
        Test::NameApplication();
        // Takes back any permits left from the release above, so the next test's gate starts at
        // zero.
        gate.acquire(gate.available());
    }

    // ---- The exchange with the course server

    void examCheckAnswers_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<Test::Response>("answer");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("wait");
        // Columns: whether the server is reachable, its reply, whether the callback should report
        // an error, and the seconds it should pass on. "x-wait not a number" expects no error and
        // 0 seconds.
        QTest::newRow("x-wait 120") << true << Wait("120") << false << 120;
        QTest::newRow("no x-wait") << true << Test::Response(200) << false << 0;
        QTest::newRow("x-wait not a number") << true << Wait("soon") << false << 0;
        QTest::newRow("error status") << true << Test::Response(500) << true << 0;
        QTest::newRow("unreachable") << false << Test::Response(200) << true << 0;
    }

    void examCheckAnswers()
    {
        QFETCH(bool, reachable);
        QFETCH(Test::Response, answer);
        QFETCH(bool, failed);
        QFETCH(int, wait);
        CheckAnswer(answer);
        if (!reachable)
            CourseServer::SetApi(QStringLiteral("http://127.0.0.1:9/?p=%1&v=%2&u=%3"));
        const QByteArray examId = QByteArray::fromHex(ExamId(1).toLatin1());
        QList<QPair<int, int>> calls;
        // The callback only records its arguments, so the test can count calls.
        win->ExamCheck(examId, [&](int error, int seconds) { calls.append({error, seconds}); });
        QTRY_COMPARE(calls.size(), 1);
        QCOMPARE(calls[0].first != 0, failed);
        QCOMPARE(calls[0].second, wait);
        if (reachable) {
            const auto posts = Posts(50);
            QCOMPARE(posts.size(), 1);
            // The body must be exactly the two-byte prefix, then Lid, then the raw 12-byte exam
            // id. Cid and Token are not part of this request.
            QCOMPARE(posts[0].body.toHex(), (QByteArray::fromHex("3202") + Lid + examId).toHex());
            QCOMPARE(posts[0].headers.value("content-type"), QByteArray("application/octet-stream"));
        }
        // Waiting a little longer shows that the callback is not called a second time.
        QTest::qWait(50);
        QCOMPARE(calls.size(), 1);
    }

    // Three of five answered, two of them right: 40 % passes a mark of 40. The server gets
    // the outcome through the outbox, and the pass is in the learner record at once.
    void passedAttemptReportsOutcome()
    {
        // win->Start on the quiz before showing it in a separate view mirrors how the window opens
        // an exam.
        WExam *quiz = Item(Quiz);
        win->Start(quiz);
        MExam *view = View();
        view->Show(quiz);
        MExam::Page *page = view->Current();
        QVERIFY(page->start->isVisible());
        QCOMPARE(page->start->Label()->text(), QStringLiteral("شروع آزمون"));
        QCOMPARE(page->end->Label()->text(), QStringLiteral("پایان آزمون"));
        QVERIFY(!page->questions->isVisible());

        Click(page->start);
        QVERIFY(quiz->running);
        QVERIFY(page->questions->isVisible());
        QVERIFY(page->end->isVisible());
        QVERIFY(!page->start->isVisible());
        // The Quiz exam has no "time" setting.
        QVERIFY(!view->Timer()->isVisible()); // no time limit
        QVERIFY(Posts(50).isEmpty());         // not online: the server is not asked

        // Question indexes 0, 2 and 3 map to QuestionId(4, 1), (4, 3) and (4, 4); choice 0 is
        // right, so 2 of the 3 answers are right.
        Choose(view, 0, 0);
        Choose(view, 2, 0);
        Choose(view, 3, 2);
        Click(page->end);

        QVERIFY(!quiz->running);
        QVERIFY(quiz->passed);
        QCOMPARE(page->result->text(),
                 QStringLiteral("<div style='color:#098'>› پاسخ صحیح به 2 از 5 سوال، حداقل نمره کسب شد.</div>"));
        QVERIFY(page->result->isVisible());
        QVERIFY(page->questions->isVisible()); // the right choices in green
        // Labels named "answer", the right option at index 0, turn green through this style sheet
        // once the attempt has ended.
        QCOMPARE(page->questions->styleSheet(), QStringLiteral("#answer {color: #098}"));
        QVERIFY(!page->start->isVisible() && !page->end->isVisible());

        // Layout: exam id, then the number of right answers (2), then for each answered question
        // its id and the chosen index (0, 0, 2). Unanswered questions 2 and 5 are left out. 12 + 1
        // + 3 × (12 + 1) = 52 bytes.
        const QByteArray outcome = QByteArray::fromHex(
            "eeeeeeeeeeeeeeeeeeeeee04" "02"
            "dddddddddddddddddddd0401" "00"
            "dddddddddddddddddddd0403" "00"
            "dddddddddddddddddddd0404" "02");
        QCOMPARE(outcome.size(), 52);
        QTRY_COMPARE(Posts(111).size(), 1);
        // The outcome body carries a two-byte prefix, the token, Lid, Cid and the outcome, in that
        // order.
        QCOMPARE(Posts(111)[0].body.toHex(), (QByteArray::fromHex("6f02") + Token + Lid + Cid + outcome).toHex());
        QTRY_COMPARE(Uploads(), 0); // delivered
        // The pass is written to the learner record at once, even before delivery is confirmed.
        QCOMPARE(QJsonDocument::fromJson(Learner()).object().value("exams").toArray(),
                 QJsonArray{ExamId(4)});
    }

    // A pass opens the items the exam gates, at once and after the program starts again.
    void passUnlocksGatedItemsAfterRestart()
    {
        // The After page sits behind Quiz, which has "preq"; before a pass, the main view shows
        // its error overlay instead of the text.
        win->Start(Content(After));
        QVERIFY(win->Main()->error->isVisible()); // prerequisite not passed
        QVERIFY(!win->Main()->text->isVisible());

        WExam *quiz = Item(Quiz);
        win->Start(quiz);
        MExam *view = View();
        view->Show(quiz);
        Click(view->Current()->start);
        // Answering every question with choice 0 gives 5 of 5 right.
        for (int q = 0; q < 5; ++q)
            Choose(view, q, 0);
        Click(view->Current()->end);
        QVERIFY(quiz->passed);

        win->Start(Content(After));
        QVERIFY(win->Main()->text->isVisible());
        QVERIFY(!win->Main()->error->isVisible());
        QTRY_COMPARE(Uploads(), 0);

        // Again, with a course server that cannot be reached: the stored record decides.
        delete win;
        win = nullptr;
        Test::EndProgram();
        CourseServer::SetApi(QStringLiteral("http://127.0.0.1:9/?p=%1&v=%2&u=%3"));
        StartWindow();
        Open();
        QVERIFY(Item(Quiz)->passed);
        win->Start(Content(After));
        QVERIFY(win->Main()->text->isVisible());
        QVERIFY(!win->Main()->error->isVisible());

        // Shown as passed; a new attempt is graded but not reported again.
        MExam *again = View();
        again->Show(Item(Quiz));
        // The same glyph the header places beside its passed span.
        QVERIFY(again->Current()->feature->text().contains(QChar(0xE004)));
        Click(again->Current()->start);
        // Ending at once answers nothing; Uploads stays 0 because the exam was passed before.
        Click(again->Current()->end);
        QCOMPARE(Uploads(), 0);
        QVERIFY(Item(Quiz)->passed);
    }

    // Who hears about an attempt, and what the page offers next.
    void attemptReportAndNextStep_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("passedBefore");
        QTest::addColumn<int>("wait");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<bool>("startAgain");  // the start button is back at once
        QTest::addColumn<bool>("countdown");
        // Columns: online, passed before, wait minutes, right answer, then the expectations.
        // "offline fail, wait" is not reported, hides start, shows the countdown and stores clock.
        // Failing an exam passed before shows start again even with a wait, and "online first
        // pass" with a wait shows no countdown.
        QTest::newRow("offline fail, no wait") << false << false << 0 << false << false << true << false;
        QTest::newRow("offline fail, wait") << false << false << 30 << false << false << false << true;
        QTest::newRow("online fail") << true << false << 0 << false << true << true << false;
        QTest::newRow("first pass") << false << false << 0 << true << true << false << false;
        QTest::newRow("online first pass") << true << false << 30 << true << true << false << false;
        QTest::newRow("passed before, pass") << true << true << 0 << true << false << false << false;
        QTest::newRow("passed before, fail with wait") << true << true << 30 << false << false << true << false;
    }

    void attemptReportAndNextStep()
    {
        QFETCH(bool, online);
        QFETCH(bool, passedBefore);
        QFETCH(int, wait);
        QFETCH(bool, right);
        QFETCH(bool, reported);
        QFETCH(bool, startAgain);
        QFETCH(bool, countdown);
        // A standalone exam with one question, built outside the course, so each row sets online,
        // wait and the passed-before state freely.
        WExam exam(1, Exam(9, "Standalone", {{"online", int(online)}, {"wait", wait}, {"mark", 100}}, 1), nullptr,
                   nullptr, passedBefore);
        MExam *view = View();
        view->Show(&exam);
        MExam::Page *page = view->Current();
        Click(page->start);
        // QTRY, because an online start waits for the server's check.
        QTRY_VERIFY(exam.running);
        // The server is asked only for an online exam not passed before.
        QCOMPARE(Posts(50).size(), online && !passedBefore ? 1 : 0);
        Choose(view, 0, right ? 0 : 3);
        Click(page->end);

        QCOMPARE(Uploads(), reported ? 1 : 0);
        QCOMPARE(page->start->isVisible(), startAgain);
        QCOMPARE(page->retake->isVisible(), countdown);
        // A hold is stored only when the countdown shows, and it stores the current clock.
        QCOMPARE(Stored(ExamId(9)), countdown ? clock : -1);
        QCOMPARE(exam.passed, passedBefore || right);
        const bool recorded = QJsonDocument::fromJson(Learner()).object().value("exams").toArray().contains(ExamId(9));
        QCOMPARE(recorded, reported && right);
        if (reported) {
            QTRY_COMPARE(Posts(111).size(), 1);
            // Skips the prefix, the token, Lid and Cid. What remains is exam 9's id, the right
            // count (1 or 0), the one question's id and its chosen index, 0 when right and 3 when
            // wrong.
            QCOMPARE(Posts(111)[0].body.mid(2 + Token.size() + Lid.size() + Cid.size()).toHex(),
                     QByteArray::fromHex(ExamId(9).toLatin1() + (right ? "01" : "00") + QuestionId(9, 1).toLatin1() +
                                         (right ? "00" : "03"))
                         .toHex());
        }
    }

    void unansweredAttemptReportsExamIdAndZero()
    {
        WExam *quiz = Item(Quiz);
        // With a mark of 0, even an attempt with no answers passes and is reported.
        quiz->mark = 0; // everything passes
        MExam *view = View();
        view->Show(quiz);
        Click(view->Current()->start);
        Click(view->Current()->end);
        QTRY_COMPARE(Posts(111).size(), 1);
        // With nothing answered, the outcome is only the exam id and a right count of 0, with no
        // question entries.
        QCOMPARE(Posts(111)[0].body.mid(2 + Token.size() + Lid.size() + Cid.size()).toHex(),
                 (QByteArray::fromHex(ExamId(4).toLatin1()) + QByteArray(1, '\0')).toHex());
    }

    // The server holds the learner back: its wait is stored so that reopening counts on.
    void onlineExamHeldBackByServer()
    {
        CheckAnswer(Wait("120"));
        WExam *online = Item(Online);
        MExam *view = View();
        view->Show(online);
        MExam::Page *page = view->Current();
        Click(page->start);
        // While the check is pending, the start button is busy and spinning.
        QVERIFY(page->start->IsBusy());
        QVERIFY(page->start->Spinner()->Animating());
        Click(page->start); // ignored while busy
        QTRY_VERIFY(page->retake->isVisible());
        // Only one check went out, so the second click did nothing.
        QCOMPARE(Posts(50).size(), 1);
        // 120 seconds reads as 2:0 in Countdown's unpadded form.
        QCOMPARE(page->retake->text(), RetakeIn + "2:0");
        QVERIFY(!page->start->isVisible());
        QVERIFY(!page->start->IsBusy());
        QVERIFY(!page->start->Spinner()->isVisible());
        QVERIFY(!online->running);
        QVERIFY(!page->questions->isVisible());
        QCOMPARE(Stored(ExamId(1)), clock + 120);

        // Showing another exam and coming back rebuilds the page, so the countdown is recomputed
        // from the stored time: 120 − 30 = 90 s, shown as 1:30.
        view->Show(Item(Timed));
        clock += 30;
        view->Show(online);
        QCOMPARE(view->Current()->retake->text(), RetakeIn + "1:30");
        QVERIFY(!view->Current()->start->isVisible());
    }

    // A failed attempt holds the learner back for the exam's wait, across rebuilt pages.
    void failedAttemptWaitSurvivesReopening()
    {
        WExam *waiting = Item(Waiting);
        MExam *view = View();
        view->Show(waiting);
        MExam::Page *page = view->Current();
        Click(page->start);
        Choose(view, 0, 0);
        Choose(view, 1, 1);
        Click(page->end);
        // One of two right is 50 %, under the mark of 100, so the attempt fails.
        QCOMPARE(page->result->text(),
                 QStringLiteral("<div style='color:#B05'>› پاسخ صحیح به 1 از 2 سوال، حداقل نمره کسب نشد.</div>"));
        QCOMPARE(Stored(ExamId(3)), clock);
        // The exam's 60-minute wait is 3600 s, shown as 1:0:0.
        QCOMPARE(page->retake->text(), RetakeIn + "1:0:0");
        QVERIFY(!page->start->isVisible());
        QCOMPARE(Uploads(), 0); // not online: failures stay local

        view->Show(Item(Timed));
        // 3600 − 600 = 3000 s left, shown as 50:0.
        clock += 600;
        view->Show(waiting);
        QCOMPARE(view->Current()->retake->text(), RetakeIn + "50:0");

        // A view of its own reads the same stored time.
        MExam *other = View();
        // One more second gives 2999 s, shown as 49:59, read from the database by a view that
        // never saw the attempt.
        clock += 1;
        other->Show(waiting);
        QCOMPARE(other->Current()->retake->text(), RetakeIn + "49:59");

        // Once the wait is over the page offers the start button at once.
        clock += 3000;
        view->Show(Item(Timed));
        view->Show(waiting);
        QVERIFY(view->Current()->start->isVisible());
        QVERIFY(!view->Current()->retake->isVisible());
    }

    void countdownEndsWithStartButton()
    {
        WExam *waiting = Item(Waiting);
        QSqlQuery q;
        q.prepare("REPLACE INTO metas (id, key, num) VALUES (?, 0, ?)");
        q.addBindValue(waiting->id);
        // Backdating the stored time by the 3600 s wait minus 2 leaves a remaining time of 2 s.
        q.addBindValue(clock - 3600 + 2); // two seconds left
        QVERIFY(q.exec());
        MExam *view = View();
        view->Show(waiting);
        MExam::Page *page = view->Current();
        QCOMPARE(page->retake->text(), RetakeIn + "2");
        QVERIFY(!page->start->isVisible());
        // One tick is expected to end the countdown, with the clock unchanged.
        Tick(page->retakeTimer);
        QVERIFY(page->start->isVisible());
        QVERIFY(!page->retake->isVisible());
        QVERIFY(!page->result->isVisible());
        QVERIFY(!page->retakeTimer->isActive());
    }

    // The tick after 00:00:00 ends the attempt, with the time-over line above the result.
    void timeLimitEndsAttempt()
    {
        WExam *timed = Item(Timed);
        MExam *view = View();
        view->Show(timed);
        MExam::Page *page = view->Current();
        Click(page->start);
        QVERIFY(view->Timer()->isVisible());
        // A "time" setting of 1 is one minute.
        QCOMPARE(view->Timer()->text(), QStringLiteral("00:01:00"));
        // The time label sits 18 px from the left and 48 px above the view's bottom edge.
        QCOMPARE(view->Timer()->pos(), QPoint(18, view->height() - 48));
        // The first tick still shows the full minute. It takes 1 + 59 ticks to reach 00:00:01, one
        // more to reach 00:00:00, and the tick after that ends the attempt.
        Tick(page->attempt);
        QCOMPARE(view->Timer()->text(), QStringLiteral("00:01:00"));
        Tick(page->attempt, 59);
        QCOMPARE(view->Timer()->text(), QStringLiteral("00:00:01"));
        Tick(page->attempt);
        QCOMPARE(view->Timer()->text(), QStringLiteral("00:00:00"));
        QVERIFY(timed->running);
        QVERIFY(!page->over->isVisible());

        // The answer is given while the clock shows 00:00:00, before the final tick.
        Choose(view, 0, 0);
        Tick(page->attempt);
        QVERIFY(!timed->running);
        QVERIFY(page->over->isVisible());
        QCOMPARE(page->over->text(), QStringLiteral("› زمان آزمون پایان یافت."));
        QVERIFY(page->result->isVisible());
        // The time-over line must be laid out above the result.
        QVERIFY(page->over->y() < page->result->y());
        QVERIFY(!view->Timer()->isVisible());
        QVERIFY(!page->attempt->isActive());
        QVERIFY(timed->passed); // the answer given in time counts
    }

    void unreachableServerKeepsStartButton()
    {
        CourseServer::SetApi(QStringLiteral("http://127.0.0.1:9/?p=%1&v=%2&u=%3"));
        WExam *online = Item(Online);
        MExam *view = View();
        view->Show(online);
        MExam::Page *page = view->Current();
        Click(page->start);
        QVERIFY(page->start->IsBusy());
        QTRY_VERIFY(page->failure->isVisible());
        QCOMPARE(page->failure->text(), QStringLiteral("› ارتباط با سرور برقرار نشد."));
        QVERIFY(page->start->isVisible());
        QVERIFY(!page->start->IsBusy());
        QVERIFY(!page->start->Spinner()->isVisible());
        QVERIFY(!online->running);
        // A failed check stores no hold, so the learner is not held back.
        QCOMPARE(Stored(ExamId(1)), -1);

        // The learner may try again; the line goes while the server is asked.
        Click(page->start);
        // The failure line is hidden as soon as a new check starts.
        QVERIFY(page->start->IsBusy());
        QVERIFY(!page->failure->isVisible());
        QTRY_VERIFY(page->failure->isVisible());
    }

    void serverClearsOnlineAttempt()
    {
        WExam *online = Item(Online);
        MExam *view = View();
        view->Show(online);
        Click(view->Current()->start);
        // The default 200 reply without x-wait lets the online attempt start.
        QTRY_VERIFY(online->running);
        QVERIFY(view->Current()->questions->isVisible());
        QVERIFY(!view->Current()->start->IsBusy());
    }

    // An answer for a page that is gone, or for a view the learner left, starts nothing.
    void lateCheckAnswerIsDropped_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("page replaced") << true;
        QTest::newRow("view hidden") << false;
    }

    void lateCheckAnswerIsDropped()
    {
        QFETCH(bool, replaced);
        // The first check will be held at the gate until the test releases it.
        CheckAnswer(Test::Response(200), true);
        WExam *online = Item(Online);
        MExam *view = View();
        view->Show(online);
        QPointer<MExam::Page> first = view->Current();
        Click(first->start);
        QTRY_COMPARE(Posts(50).size(), 1); // the check waits at the server
        if (replaced) {
            view->Show(Item(Timed));
            // Sending the posted DeferredDelete events destroys the replaced page now, which the
            // QPointer confirms.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(first.isNull());
        } else {
            view->hide();
        }
        // Releasing the gate lets the held check answer after its page is gone or its view is
        // hidden.
        gate.release();
        if (!replaced)
            QTRY_VERIFY(!first->start->IsBusy()); // the answer came and was looked at
        // The server answers in order: once a later check is back, the held one is too.
        CheckAnswer(Test::Response(200));
        bool later = false;
        // A second, ungated check; once its callback runs, the held one has also been answered, as
        // the comment above relies on.
        win->ExamCheck(online->id, [&](int, int) { later = true; });
        QTRY_VERIFY(later);

        QVERIFY(!online->running);
        QVERIFY(!view->Timer()->isVisible());
        MExam::Page *now = view->Current();
        // isVisibleTo is used because the view itself may be hidden; it looks only at the page's
        // own state.
        QVERIFY(!now->questions->isVisibleTo(view));
        QVERIFY(now->start->isVisibleTo(view));
        QVERIFY(!now->start->IsBusy());
    }

    // While an attempt runs, the learner cannot leave it: only the dialog appears.
    void leavingRunningAttemptRefused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("another item") << "start";
        QTest::newRow("close course") << "close";
        QTest::newRow("quit") << "exit";
    }

    void leavingRunningAttemptRefused()
    {
        QFETCH(QString, action);
        WExam *quiz = Item(Quiz);
        win->Start(quiz);
        MExam *view = View();
        view->Show(quiz);
        Click(view->Current()->start);
        QVERIFY(quiz->running);
        // The number of plays recorded before the attempt to leave, used to show that nothing was
        // played or stopped.
        const int plays = decoder->plays.size();

        // "start" opens another item, "close" closes the course and "exit" quits the program.
        if (action == "start")
            win->Start(Item(Online));
        else if (action == "close")
            win->Close(0, 0, QString());
        else
            win->Exit();

        const QList<WDialog *> dialogs = Dialogs();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0]->Label()->text(), QStringLiteral("<div>آزمون پایان نیافته است.</div>"));
        const auto buttons = dialogs[0]->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->text(), QStringLiteral("بستن"));
        QVERIFY(quiz->running);
        // The refused action did not reach the player.
        QCOMPARE(decoder->plays.size(), plays); // nothing was stopped
        QVERIFY(win->isVisible());
        QVERIFY(view->Current()->questions->isVisible());
        buttons[0]->click();
        QTRY_VERIFY(Dialogs().isEmpty());

        // Once the attempt has ended the learner moves on freely.
        Click(view->Current()->end);
        win->Start(Item(Online));
        QVERIFY(Dialogs().isEmpty());
        // After the attempt ends, starting Online does play something.
        QVERIFY(decoder->plays.size() > plays);
    }

    void noAttemptNoDialog()
    {
        // Starting an exam without starting an attempt sets no running flag, so leaving it raises
        // no dialog.
        win->Start(Item(Quiz));
        win->Start(Item(Online));
        win->Close(0, 0, QString());
        QVERIFY(Dialogs().isEmpty());
    }

    // ---- The page

    // Scrolled to its end, the page's last button and its result line stay clear of the time
    // label and of the side-bar toggle in the view's bottom corners.
    void pageEndClearOfCornerControls_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("smallest window") << false;
        QTest::newRow("full screen") << true;
    }

    void pageEndClearOfCornerControls()
    {
        QFETCH(bool, full);
        if (full) {
            win->showFullScreen();
            // Without a window manager the X server leaves the size to the program.
            win->setGeometry(win->screen()->geometry());
            QTRY_COMPARE(win->size(), win->screen()->size());
        } else {
            win->resize(win->minimumSize());
        }
        // Gives the window time to settle at its new size before the layout is measured.
        QTest::qWait(200);
        WExam *timed = Item(Timed);
        win->Start(timed);
        // Uses the window's own exam view, whose corners hold the time label and the side-bar
        // toggle.
        MExam *view = win->Main()->exam;
        MExam::Page *page = view->Current();
        QVERIFY(page && page->exam == timed);
        Click(page->start);
        QVERIFY(timed->running);
        QVERIFY(view->Timer()->isVisible());
        QVERIFY(win->Main()->side->isVisible());

        // Lays out the page, scrolls to the bottom and checks that widget lies fully inside the
        // viewport without touching the time label or the toggle. The toggle's rectangle is mapped
        // through global coordinates because it is not a child of the view.
        auto atEnd = [&](QWidget *widget, const char *what) {
            page->layout()->activate();
            QCoreApplication::processEvents();
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            const QRect shown(widget->mapTo(view, QPoint()), widget->size());
            const QWidget *toggle = win->Main()->side;
            const QRect corner(view->mapFromGlobal(toggle->mapToGlobal(QPoint())), toggle->size());
            QVERIFY2(view->viewport()->geometry().contains(shown), what);
            QVERIFY2(!shown.intersects(view->Timer()->geometry()), what);
            QVERIFY2(!shown.intersects(corner), what);
        };
        atEnd(page->end, "end button");
        // Calling click() directly works even though the option is outside the viewport, where a
        // mouse click would miss it.
        page->list.at(0)->Group()->button(0)->click(); // scrolled out of sight, so not by mouse
        Click(page->end);
        QVERIFY(timed->passed);
        QVERIFY(page->result->isVisible());
        atEnd(page->result, "result line");
    }

    void showingSameExamOnlyClearsAnswers()
    {
        WExam *quiz = Item(Quiz);
        MExam *view = View();
        view->Show(quiz);
        MExam::Page *page = view->Current();
        Click(page->start);
        Choose(view, 1, 2);
        view->hide();
        view->Show(quiz);
        // Showing the same exam again keeps its page and only clears the choices.
        QCOMPARE(view->Current(), page);
        QVERIFY(view->isVisible());
        QCOMPARE(page->list.at(1)->Chosen(), -1);
        QVERIFY(quiz->running); // the attempt goes on
        Choose(view, 1, 3);     // and the choices still work one at a time
        Choose(view, 1, 1);
    }

    void headerShowsConditions()
    {
        // Passed before, a prerequisite with mark 70, 30 minutes and a 90-minute wait; 90 minutes
        // reads as 2 hours, as in waitText.
        WExam exam(1, Exam(7, "Final Exam", {{"preq", 1}, {"mark", 70}, {"time", 30}, {"wait", 90}}, 2), nullptr,
                   nullptr, true);
        MExam *view = View();
        view->Show(&exam);
        MExam::Page *page = view->Current();
        QCOMPARE(page->title->text(),
                 QStringLiteral("<div style='font-size: 18px; font-weight: bold; text-align: center'>final exam</div>"));
        QCOMPARE(page->feature->objectName(), QStringLiteral("feature"));
        QCOMPARE(page->feature->text(),
                 QString::fromUtf8("<div style='white-space: pre-wrap; line-height: 1.3; text-align: center'>\u200F"
                                   "<span style='white-space: nowrap; color: #098;'>\uE004 گذرانده شده</span>     "
                                   "<span style='white-space: nowrap; color: #B05;'>\uE001 پیش نیاز مطالب بعدی</span>     "
                                   "<span style='white-space: nowrap'>\uE002 حداقل درصد صحیح: 70</span>     "
                                   "<span style='white-space: nowrap'>\uE000 مدت آزمون: 30 دقیقه</span>     "
                                   "<span style='white-space: nowrap'>\uE003 شرکت مجدد: 2 ساعت</span></div>"));
        QCOMPARE(page->list.size(), 2);
        // The first question has no object name and later ones are named "question", so a style
        // sheet can tell them apart.
        QCOMPARE(page->list[0]->objectName(), QString());
        QCOMPARE(page->list[1]->objectName(), QStringLiteral("question"));
        // Question text gets its number and a right-to-left mark in front.
        QCOMPARE(page->list[1]->Text()->text(), QString::fromUtf8("<div>\u200F2. Question 2?</div>"));
        QCOMPARE(page->list[1]->Id().toHex(), QuestionId(7, 2).toLatin1());

        // With no settings the page has no feature line, and with no questions its list is empty.
        WExam plain(1, Exam(8, "Plain", {}, 0), nullptr, nullptr, false);
        view->Show(&plain);
        QVERIFY(view->Current()->feature == nullptr);
        QVERIFY(view->Current()->list.isEmpty());
    }

    void waitText_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        // Up to 60 minutes reads in minutes. Above that it reads in hours, and above 1440 in days,
        // rounded to the nearest: 90 / 60 = 1.5 gives 2, 2159 / 1440 ≈ 1.499 gives 1, and 2160 /
        // 1440 = 1.5 gives 2.
        QTest::newRow("1") << 1 << QStringLiteral("1 دقیقه");
        QTest::newRow("60") << 60 << QStringLiteral("60 دقیقه");
        QTest::newRow("61") << 61 << QStringLiteral("1 ساعت");
        QTest::newRow("90 rounds up") << 90 << QStringLiteral("2 ساعت");
        QTest::newRow("1440") << 1440 << QStringLiteral("24 ساعت");
        QTest::newRow("1441") << 1441 << QStringLiteral("1 روز");
        QTest::newRow("2159 rounds down") << 2159 << QStringLiteral("1 روز");
        QTest::newRow("2160 rounds up") << 2160 << QStringLiteral("2 روز");
    }

    void waitText()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(MExam::WaitText(minutes), text);
    }

    void countdownText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // Unpadded fields: seconds, then m:s, then h:m:s, then days before a slash. 3725 = 1 h 2
        // min 5 s, and 90061 = 86400 + 3600 + 60 + 1.
        QTest::newRow("59") << 59 << "59";
        QTest::newRow("60") << 60 << "1:0";
        QTest::newRow("3599") << 3599 << "59:59";
        QTest::newRow("3600") << 3600 << "1:0:0";
        QTest::newRow("3725") << 3725 << "1:2:5";
        QTest::newRow("a day") << 86400 << "1d/0:0:0";
        QTest::newRow("a day and a bit") << 90061 << "1d/1:1:1";
    }

    void countdownText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(MExam::Countdown(seconds), text);
    }

    void durationText()
    {
        // Unlike Countdown, fields are padded to two digits, and hours may run past 99.
        QCOMPARE(MExam::Duration(1800), QStringLiteral("00:30:00"));
        QCOMPARE(MExam::Duration(0), QStringLiteral("00:00:00"));
        QCOMPARE(MExam::Duration(100 * 3600 + 61), QStringLiteral("100:01:01"));
    }

    // Every choice is shown once, in a random cell of a two-column grid of at least four cells.
    void choicesFillShuffledGrid_data()
    {
        QTest::addColumn<int>("choices");
        QTest::newRow("two") << 2;
        QTest::newRow("four") << 4;
        QTest::newRow("six") << 6;
    }

    void choicesFillShuffledGrid()
    {
        QFETCH(int, choices);
        QJsonArray opts;
        for (int i = 0; i < choices; ++i)
            opts.append(QStringLiteral("choice %1").arg(i));
        const QJsonObject question{{"_id", QuestionId(1, 1)}, {"desc", "?"}, {"opts", opts}};
        // Two choices still take four cells, while six choices take six.
        const int cells = qMax(4, choices);
        std::srand(7);
        std::set<int> rightCells;
        // Over 200 freshly built questions, each choice must land in its own cell, and the right
        // one must reach every cell at least once.
        for (int trial = 0; trial < 200; ++trial) {
            WQuestion q(1, question, QDir(folder->path()));
            QCOMPARE(q.Group()->buttons().size(), choices);
            std::set<int> used;
            for (int i = 0; i < choices; ++i) {
                QAbstractButton *button = q.Group()->button(i);
                QWidget *cell = button->parentWidget();
                const int index = q.Grid()->indexOf(cell);
                QVERIFY(index >= 0);
                int row, column, rowSpan, columnSpan;
                q.Grid()->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
                QVERIFY(column == 0 || column == 1);
                // Cells are numbered row by row across the two columns, so row 1, column 0 is cell
                // 2.
                const int position = row * 2 + column;
                QVERIFY(position < cells);
                used.insert(position);
                auto *label = cell->findChild<QLabel *>();
                QCOMPARE(label->text(), QString::fromUtf8("<div>\u200Fchoice %1</div>").arg(i));
                // Only the label of choice 0, the right one, is named "answer", which the green
                // style sheet selects.
                QCOMPARE(label->objectName(), i == 0 ? QStringLiteral("answer") : QString());
                if (i == 0)
                    rightCells.insert(position);
            }
            QCOMPARE(int(used.size()), choices);
        }
        QCOMPARE(int(rightCells.size()), cells); // the right choice is not always in one place
    }

    void questionPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("in data") << "wide.png" << true;
        QTest::newRow("missing") << "none.png" << false;
        QTest::newRow("outside data") << "../outside.png" << false;
    }

    void questionPicture()
    {
        QFETCH(QString, name);
        QFETCH(bool, loaded);
        // wide.png sits in data, and outside.png one level up, which "../outside.png" reaches from
        // data.
        QDir(folder->path()).mkpath("data");
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(folder->filePath("data/wide.png")));
        QVERIFY(picture.save(folder->filePath("outside.png")));
        // A one-question exam with no settings, whose picture name comes from the data row.
        WExam exam(1, QJsonObject{{"_id", ExamId(5)},
                                  {"items", QJsonArray{QJsonObject{{"_id", QuestionId(5, 1)},
                                                                   {"desc", "?"},
                                                                   {"img", name},
                                                                   {"opts", QJsonArray{"a", "b"}}}}}},
                   nullptr, nullptr, false);
        MExam *view = View();
        view->show();
        view->Show(&exam);
        Click(view->Current()->start);
        auto *image = view->Current()->findChild<LImage *>();
        QVERIFY(image);
        QCOMPARE(image->objectName(), QStringLiteral("image"));
        // Only the file inside data is expected to load; a missing file and one reached through
        // ".." leave the pixmap empty.
        QCOMPARE(!image->pixmap(Qt::ReturnByValue).isNull(), loaded);
        if (loaded) {
            QTRY_VERIFY(image->width() > 1);
            // The 200×100 picture keeps its 2:1 shape, both at its natural width and when the view
            // is narrower than it.
            QTRY_COMPARE(image->height(), image->width() / 2);
            view->resize(150, view->height()); // narrower than the picture
            QTRY_VERIFY(image->width() < 200);
            QTRY_COMPARE(image->height(), image->width() / 2);
        }
    }

    void busyButtonIgnoresClicks()
    {
        BLoad button(QStringLiteral("Go"));
        button.resize(100, 30);
        button.show();
        QSignalSpy clicked(&button, &BLoad::Clicked);
        Click(&button);
        QCOMPARE(clicked.size(), 1);
        // While busy, clicks do not emit Clicked.
        button.Busy(true);
        Click(&button);
        QCOMPARE(clicked.size(), 1);
        button.Busy(false);
        // A right click also emits Clicked once the button is no longer busy.
        QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(5, 5)); // any button
        QCOMPARE(clicked.size(), 2);
    }
};

// Generates main(), which creates the application object and runs every private slot as a test.
QTEST_MAIN(TstExam)
#include "tst_exam.moc"
