// The whole player against the local course server run as a process of its own: the real main
// window with the real decoder and sound, a package made here with ffmpeg, a lesson whose file
// is only partly on disk, an exam that gates the last lesson.
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/Progress.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "course/WSegment.h"
#include "downloads/SDownloads.h"
#include "downloads/WDownload.h"
#include "exam/BLoad.h"
#include "exam/MExam.h"
#include "exam/WQuestion.h"
#include "overlays/MError.h"
#include "player/Decoder.h"
#include "server/CourseServer.h"
#include "store/Configs.h"
#include "tests/engine_fixture.h"
#include "tests/support/LocalServer.h"
#include "tests/support/TestSupport.h"
#include "ui/BButton.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QByteArray LidHex = "0e1e2e";
const QByteArray CidHex = "c1c2c3c4c5c6c7c8c9cacbcc";
const QByteArray Token = "Tk-e2e-5a1b";
const QString Key = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
const QString VideoHex = QStringLiteral("a1a2a3a4a5a6a7a8a9aaabac");
const QString ExamHex = QStringLiteral("e1e2e3e4e5e6e7e8e9eaebec");
const QString FinalHex = QStringLiteral("f1f2f3f4f5f6f7f8f9fafbfc");

enum { Video, Exam, Final };

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A small H.264/AAC lesson with its index at the front.
bool MakeVideo(const QString &target, int seconds, int tone)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                  "-f", "lavfi", "-i", QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds),
                  "-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(tone).arg(seconds),
                  "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25",
                  "-c:a", "aac", "-b:a", "64k", "-ac", "1",
                  "-movflags", "+faststart", "-f", "mp4", target});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning() << ffmpeg.readAll();
        return false;
    }
    return QFileInfo(target).size() > 0;
}

QJsonArray Items(qint64 videoSize, qint64 finalSize)
{
    auto question = [](const QString &id, const QString &text) {
        return QJsonObject{{"_id", id}, {"desc", text}, {"opts", QJsonArray{"right", "wrong a", "wrong b"}}};
    };
    return QJsonArray{
        QJsonObject{{"_id", "5e5e5e5e5e5e5e5e5e5e5e5e"}, {"type", "seg"}, {"stat", 1}, {"name", "Lessons"}},
        QJsonObject{{"_id", VideoHex}, {"type", "vid"}, {"stat", 1}, {"name", "Lesson"}, {"time", 12000},
                    {"size", QJsonArray{videoSize, 0}}, {"cdn", QJsonArray{1, 0}}, {"items", QJsonArray()}},
        QJsonObject{{"_id", ExamHex}, {"type", "exm"}, {"stat", 1}, {"name", "Quiz"},
                    {"exam", QJsonObject{{"preq", 1}, {"mark", 50}, {"online", 0}}},
                    {"items", QJsonArray{question("010101010101010101010101", "One?"),
                                         question("020202020202020202020202", "Two?")}}},
        QJsonObject{{"_id", FinalHex}, {"type", "vid"}, {"stat", 1}, {"name", "Last lesson"}, {"time", 4000},
                    {"size", QJsonArray{finalSize, 0}}, {"cdn", QJsonArray{1, 0}}, {"items", QJsonArray()}},
    };
}

}

class TstEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir made; // the generated lessons, made once
    QByteArray video, final;
    QByteArray minute; // a lesson of 60 s, made by the test that plays it

    std::unique_ptr<Test::Sandbox> box;
    std::unique_ptr<QTemporaryDir> served;  // the package the server reads
    std::unique_ptr<QTemporaryDir> library; // the same package, added to the player's library
    std::unique_ptr<Test::LocalServer> server;
    Win *win = nullptr;

    static void Click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    bool WritePackage(const QString &folder)
    {
        QDir dir(folder);
        const QJsonObject package{{"lid", QString::fromLatin1(LidHex)},
                                  {"cid", QString::fromLatin1(CidHex)},
                                  {"token", QString::fromLatin1(Token)},
                                  {"key", Key},
                                  {"dltoken", "page"},
                                  {"info", QJsonObject{{"name", "End to end"}, {"desc", ""}, {"img", ""}}},
                                  {"data", Items(video.size(), final.size())},
                                  {"learner", QJsonObject{{"exams", QJsonArray()}}}};
        return dir.mkpath(QStringLiteral("data")) && Write(dir.filePath(VideoHex + ".dorv"), video)
               && Write(dir.filePath(FinalHex + ".dorv"), final)
               && Write(dir.filePath(QStringLiteral("course.json")), QJsonDocument(package).toJson());
    }

    WContent *Item(int index) const { return win->Side()->Contents()->Contents().value(index); }

private slots:
    void initTestCase()
    {
        // The sandbox moves HOME, where the sound client finds the running sound server.
        Test::KeepSoundServer();
        Test::PrepareProgram();
        QVERIFY(made.isValid());
        QVERIFY(MakeVideo(made.filePath("video.mp4"), 12, 330));
        QVERIFY(MakeVideo(made.filePath("final.mp4"), 4, 440));
        video = Read(made.filePath("video.mp4"));
        final = Read(made.filePath("final.mp4"));
        QVERIFY(video.size() > 30000);
    }

    void init()
    {
        box = std::make_unique<Test::Sandbox>();
        served = std::make_unique<QTemporaryDir>();
        library = std::make_unique<QTemporaryDir>();
        QVERIFY(WritePackage(served->path()));
        QVERIFY(WritePackage(library->path()));
        server = std::make_unique<Test::LocalServer>(QStringLiteral(OSMIRA_SERVER_EXE), served->path());
        QVERIFY2(server->Port(), server->Log().constData());
        server->Route();

        win = new Win();
        win->resize(1000, 700);
        win->show();
        QVERIFY(QTest::qWaitForWindowExposed(win));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && server)
            qWarning().noquote() << "server log:\n" << server->Log();
        delete win;
        win = nullptr;
        Test::EndProgram();
        server.reset();
        library.reset();
        served.reset();
        box.reset();
        Test::NameApplication();
    }

    void partialLessonExamAndGatedLesson()
    {
        QVERIFY(win->AddCourse(library->path()));
        // Only the first third of the lesson is on disk: the rest must come from the server.
        const QString onDisk = QDir(library->path()).filePath(VideoHex + ".dorv");
        const qint64 third = video.size() / 3;
        QVERIFY(QFile::resize(onDisk, third));

        win->Course(QByteArray::fromHex(LidHex), QByteArray::fromHex(CidHex));
        QTRY_COMPARE_WITH_TIMEOUT(win->Side()->Contents()->Contents().size(), 3, 10000);
        QVERIFY(!server->Lines("op 11 ").isEmpty());

        Test::Heard started(win->Engine(), &Decoder::Started);
        Test::Heard errors(win->Engine(), &Decoder::Error);
        int last = -1;
        bool sought = false;
        int afterSeek = -1;
        // Bound to this scope: reports still queued when the function returns must not
        // write to its variables.
        QObject scope;
        connect(win->Engine(), &Decoder::Playing, &scope, [&](int second, bool jumped) {
            if (second < 0)
                return;
            last = second;
            if (sought && jumped && afterSeek < 0)
                afterSeek = second;
        });

        WMedia *lesson = qobject_cast<WMedia *>(Item(Video));
        QVERIFY(lesson);
        win->Start(lesson);
        QVERIFY2(started.wait(15000 * Engine::Slowdown), errors.isEmpty() ? "no start, no error"
                                                       : qPrintable(QStringLiteral("error %1/%2 %3").arg(
                                                             errors.at(0).at(0).toInt()).arg(errors.at(0).at(1).toInt())
                                                             .arg(errors.at(0).at(2).toString())));
        QCOMPARE(started.at(0).at(0).value<WMedia *>(), lesson);
        QCOMPARE(started.at(0).at(1).toInt(), 320);
        QCOMPARE(started.at(0).at(2).toInt(), 240);
        QTRY_VERIFY_WITH_TIMEOUT(last >= 2, 15000);
        QVERIFY(win->IsPlaying());

        sought = true;
        win->Jump(4);
        QTRY_VERIFY_WITH_TIMEOUT(afterSeek >= 0, 10000);
        QVERIFY2(afterSeek >= 4 && afterSeek <= 5, QByteArray::number(afterSeek).constData());
        // Watch on past the seek long enough for the span to count as viewing.
        QTRY_VERIFY_WITH_TIMEOUT(last >= 10, 15000);
        QCOMPARE(errors.size(), 0);
        win->Stop(false);
        QVERIFY(!win->IsPlaying());

        // The rest of the file was asked for from where the disk copy ended, through the proxy.
        const QByteArray from = VideoHex.toLatin1() + ".dorv?bytes=";
        const QList<QByteArray> media = server->Lines(from);
        QVERIFY2(!media.isEmpty(), server->Log().constData());
        QVERIFY2(media.first().contains("bytes=" + QByteArray::number(third)), media.first().constData());
        QVERIFY2(media.first().contains("GET http://dl"), media.first().constData());
        QVERIFY2(media.first().contains(" -> 200 "), media.first().constData());

        // The viewing from the seek on reaches the server.
        QTRY_VERIFY_WITH_TIMEOUT(!server->Lines("op 110").isEmpty(), 10000);
        const QByteArray viewing = server->Lines("op 110").first();
        QVERIFY2(viewing.contains("media=" + VideoHex.toLatin1()), viewing.constData());
        QVERIFY2(QRegularExpression(QStringLiteral("spans=[45]s-1[01]s")).match(QString::fromLatin1(viewing)).hasMatch(),
                 viewing.constData());
        QVERIFY(!server->Log().contains(Token));

        // The file on disk is now whole, the same bytes as the server's.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(onDisk).size(), qint64(video.size()), 10000);
        QVERIFY(Read(onDisk) == video);

        // The last lesson waits for the exam.
        started.clear();
        win->Start(Item(Final));
        QVERIFY(win->Main()->error->isVisible());
        QVERIFY(win->Main()->error->exam->isVisible());
        QVERIFY(!started.wait(1000));

        WExam *quiz = qobject_cast<WExam *>(Item(Exam));
        QVERIFY(quiz);
        win->Start(quiz);
        MExam *view = win->Main()->exam;
        QVERIFY(view->isVisible());
        MExam::Page *page = view->Current();
        QVERIFY(page && page->exam == quiz);
        QTRY_VERIFY(page->start->isVisible());
        Click(page->start);
        QVERIFY(quiz->running);
        for (int q = 0; q < page->list.size(); ++q) {
            Click(page->list.at(q)->Group()->button(0)); // the first option is the right one
            QCOMPARE(page->list.at(q)->Chosen(), 0);
        }
        QCOMPARE(page->list.size(), 2);
        Click(page->end);
        QVERIFY(!quiz->running);
        QVERIFY(quiz->passed);

        QTRY_VERIFY_WITH_TIMEOUT(!server->Lines("op 111").isEmpty(), 10000);
        const QByteArray mark = server->Lines("op 111").first();
        QVERIFY2(mark.contains(" -> 200 "), mark.constData());
        QVERIFY2(mark.contains(ExamHex.toLatin1()), mark.constData());

        // Now it plays.
        WMedia *last4 = qobject_cast<WMedia *>(Item(Final));
        win->Start(last4);
        QVERIFY(!win->Main()->error->isVisible());
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        QCOMPARE(started.at(0).at(0).value<WMedia *>(), last4);
        QCOMPARE(errors.size(), 0);
        win->Stop(false);
    }
    // The real engine plays 0-30 s of a one-minute lesson, seeks to 45 s and plays on to
    // 55 s: the server hears exactly those spans, the row, its segment, the seek bar and the
    // course list show them, and they are all there again after a restart.
    void progressOfAWatchedLesson()
    {
        if (minute.isEmpty()) {
            QVERIFY(MakeVideo(made.filePath("minute.mp4"), 60, 520));
            minute = Read(made.filePath("minute.mp4"));
        }
        // A package of that one lesson, served and in the library.
        const QJsonArray items{
            QJsonObject{{"_id", "5e5e5e5e5e5e5e5e5e5e5e5e"}, {"type", "seg"}, {"stat", 1}, {"name", "Lessons"}},
            QJsonObject{{"_id", VideoHex}, {"type", "vid"}, {"stat", 1}, {"name", "Minute"}, {"time", 60000},
                        {"size", QJsonArray{minute.size(), 0}}, {"cdn", QJsonArray{1, 0}}, {"items", QJsonArray()}}};
        for (const QString &folder : {served->path(), library->path()}) {
            QJsonObject package = QJsonDocument::fromJson(Read(QDir(folder).filePath("course.json"))).object();
            package["data"] = items;
            QVERIFY(Write(QDir(folder).filePath("course.json"), QJsonDocument(package).toJson()));
            QVERIFY(Write(QDir(folder).filePath(VideoHex + ".dorv"), minute));
        }
        server.reset();
        server = std::make_unique<Test::LocalServer>(QStringLiteral(OSMIRA_SERVER_EXE), served->path());
        QVERIFY2(server->Port(), server->Log().constData());
        server->Route();

        QVERIFY(win->AddCourse(library->path()));
        win->Course(QByteArray::fromHex(LidHex), QByteArray::fromHex(CidHex));
        QTRY_COMPARE_WITH_TIMEOUT(win->Side()->Contents()->Contents().size(), 1, 10000);
        CONFS->RateAlert(true);
        win->Rate(35); // 4x: the minute's watching takes a quarter of it

        Test::Heard started(win->Engine(), &Decoder::Started);
        int last = -1;
        QObject scope;
        connect(win->Engine(), &Decoder::Playing, &scope, [&](int second, bool) {
            if (second >= 0)
                last = second;
        });
        auto *lesson = qobject_cast<WMedia *>(Item(0));
        QVERIFY(lesson);
        win->Start(lesson);
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        QTRY_VERIFY_WITH_TIMEOUT(last >= 30, 30000 * Engine::Slowdown);
        win->Jump(45);
        QTRY_VERIFY_WITH_TIMEOUT(last >= 45 && last < 50, 10000 * Engine::Slowdown);
        QTRY_VERIFY_WITH_TIMEOUT(last >= 55, 15000 * Engine::Slowdown);
        // The seek bar shows the watched parts while the lesson plays.
        QVERIFY(Progress::Count(win->Main()->foot->seek->WatchedMap(), 12) >= 6);
        win->Stop(false);

        QTRY_VERIFY_WITH_TIMEOUT(!server->Lines("op 110").isEmpty(), 10000);
        QCOMPARE(server->Lines("op 110").size(), 1);
        const QByteArray viewing = server->Lines("op 110").first();
        QVERIFY2(viewing.contains("spans=0s-30s,45s-55s"), viewing.constData());
        const QString shown = QString(QChar(0x200F)) + "66%"; // 40 s of 60
        QCOMPARE(Progress::Seconds(lesson->covered, 60), 40);
        QCOMPARE(lesson->findChild<QLabel *>("done")->text(), shown);
        QCOMPARE(lesson->segment->head->share->text(), QString(QChar(0x200F)) + "0/1");

        // Once more, past 90 %: finished.
        started.clear();
        win->Start(lesson);
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        win->Jump(25);
        QTRY_VERIFY_WITH_TIMEOUT(last >= 25 && last < 30, 10000 * Engine::Slowdown);
        QTRY_VERIFY_WITH_TIMEOUT(last >= 50, 15000 * Engine::Slowdown);
        win->Stop(false);
        QCOMPARE(lesson->findChild<QLabel *>("done")->text(), QString(QChar(0x2714)));
        QCOMPARE(lesson->segment->head->share->text(), QString(QChar(0x200F)) + "1/1");
        QTRY_COMPARE_WITH_TIMEOUT(server->Lines("op 110").size(), 2, 10000);
        // Delivered means answered: a restart before the answer arrives sends the row again.
        QTRY_VERIFY_WITH_TIMEOUT([] {
            QSqlQuery rows(QStringLiteral("SELECT count(*) FROM uploads"));
            return rows.next() && rows.value(0).toInt() == 0;
        }(), 10000);

        // A restart: the course list and the row show it all again.
        delete win;
        Test::EndProgram();
        win = new Win();
        win->resize(1000, 700);
        win->show();
        QVERIFY(QTest::qWaitForWindowExposed(win));
        auto *row = win->Side()->findChild<WCourse *>();
        QVERIFY(row);
        QVERIFY(row->done->isVisible());
        QCOMPARE(row->done->text(), QString(QChar(0x200F)) + QCoreApplication::translate("WCourse", "%1% done").arg(100));
        win->Course(QByteArray::fromHex(LidHex), QByteArray::fromHex(CidHex));
        QTRY_COMPARE_WITH_TIMEOUT(win->Side()->Contents()->Contents().size(), 1, 10000);
        lesson = qobject_cast<WMedia *>(Item(0));
        lesson->segment->Open(true);
        QCOMPARE(lesson->findChild<QLabel *>("done")->text(), QString(QChar(0x2714)));
        QVERIFY(Progress::Seconds(lesson->covered, 60) >= 55);
        QCOMPARE(server->Lines("op 110").size(), 2);
    }

    // A passage of 3 s set with the repeat control while the 12-second lesson plays: it
    // repeats three times at 1x and at 2x, every position after the first jump back stays
    // inside it, each jump back is reported as a seek (so its span is closed as a seek's is),
    // a seek past its end plays on and keeps it, and Escape clears it.
    void passageRepeats_data()
    {
        QTest::addColumn<int>("step"); // rate control position: 5 is 1x, 15 is 2x
        QTest::newRow("1x") << 5;
        QTest::newRow("2x") << 15;
    }
    void passageRepeats()
    {
        QFETCH(int, step);
        QVERIFY(win->AddCourse(library->path()));
        win->Course(QByteArray::fromHex(LidHex), QByteArray::fromHex(CidHex));
        QTRY_COMPARE_WITH_TIMEOUT(win->Side()->Contents()->Contents().size(), 3, 10000);
        CONFS->RateAlert(true);
        win->Main()->foot->rate->Set(step, false);

        Test::Heard started(win->Engine(), &Decoder::Started);
        Test::Heard errors(win->Engine(), &Decoder::Error);
        struct Report { int second; bool jumped; };
        QList<Report> reports;
        QObject scope;
        connect(win->Engine(), &Decoder::Playing, &scope, [&](int second, bool jumped) {
            if (second >= 0)
                reports.append({second, jumped});
        });
        const auto last = [&] { return reports.isEmpty() ? -1 : reports.last().second; };
        win->Start(qobject_cast<WMedia *>(Item(Video)));
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        Decoder *engine = win->Engine();
        WFoot *foot = win->Main()->foot;
        WSlider *bar = foot->seek;

        // The start: the lesson has a key picture every second, where the passage begins.
        QTRY_VERIFY_WITH_TIMEOUT(engine->Clock() >= 6.2, 15000 * Engine::Slowdown);
        foot->repeat->click();
        const double from = win->PassageFrom();
        // A key picture at or before the moment (the lesson has one every second).
        QVERIFY2(from >= 5 && from <= engine->Clock(), QByteArray::number(from).constData());
        QCOMPARE(bar->PassageFrom(), from);
        QCOMPARE(bar->PassageTo(), -1.0);
        QCOMPARE(foot->repeat->toolTip(), WFoot::tr("Repeat: Set End"));

        // The end, 3 s later, with the key.
        QVERIFY(QTest::qWaitFor([&] { return engine->Clock() >= from + 3; }, 15000 * Engine::Slowdown));
        QTest::keyClick(win, Qt::Key_L);
        const double to = win->PassageTo();
        QVERIFY2(to >= from + 3 && to < from + 4, QByteArray::number(to).constData());
        QCOMPARE(bar->PassageTo(), to);
        QCOMPARE(foot->repeat->toolTip(), WFoot::tr("Stop Repeating"));

        // Three turns. From the first jump back on, the position stays inside the passage
        // (the clock to the frame, the reports to the second).
        const int set = reports.size();
        const auto jumps = [&] {
            int n = 0;
            for (int i = set; i < reports.size(); ++i)
                n += reports[i].jumped ? 1 : 0;
            return n;
        };
        QVERIFY(QTest::qWaitFor([&] { return jumps() >= 1; }, 10000 * Engine::Slowdown));
        int first = set;
        while (!reports[first].jumped)
            ++first;
        double low = 1e9, high = -1;
        QElapsedTimer turns;
        turns.start();
        const int limit = int((3 * 3.5 / ((step + 5) / 10.0) + 10) * 1000) * Engine::Slowdown;
        while (jumps() < 4 && turns.elapsed() < limit && errors.isEmpty()) {
            const double at = engine->Clock();
            low = qMin(low, at);
            high = qMax(high, at);
            QTest::qWait(3);
        }
        QCOMPARE(errors.size(), 0);
        QVERIFY2(jumps() >= 4, qPrintable(QStringLiteral("%1 jumps back in %2 ms").arg(jumps()).arg(turns.elapsed())));
        // The clock follows the sound heard: the last sound frame begun before the end plays
        // whole (1024 samples, 46 ms of the lesson at 2x).
        QVERIFY2(low >= from - 0.001 && high < to + 0.05,
                 qPrintable(QStringLiteral("clock %1-%2 outside %3-%4").arg(low).arg(high).arg(from).arg(to)));
        for (int i = first; i < reports.size(); ++i) {
            const Report &r = reports[i];
            QVERIFY2(r.second >= int(from) && r.second <= int(to), QByteArray::number(r.second).constData());
            // Going back is always reported as a jump: the watched span is closed there.
            if (i > 0 && r.second < reports[i - 1].second)
                QVERIFY2(r.jumped, QByteArray::number(r.second).constData());
        }
        QVERIFY(win->IsPlaying());

        // A seek past the end plays on from there; the passage stays.
        reports.clear();
        win->Jump(int(to) + 1);
        QTRY_VERIFY_WITH_TIMEOUT(last() >= int(to) + 2, 10000 * Engine::Slowdown);
        QCOMPARE(win->PassageTo(), to);
        // Back before the start: it plays into the passage and repeats again.
        win->Jump(int(from) - 2);
        QTRY_VERIFY_WITH_TIMEOUT(last() >= 0 && last() < int(from), 10000 * Engine::Slowdown);
        reports.clear();
        QVERIFY(QTest::qWaitFor([&] {
            return !reports.isEmpty() && reports.last().jumped && reports.last().second == int(from);
        }, 10000 * Engine::Slowdown));

        // Escape clears it and the lesson plays on past its end.
        QTest::keyClick(win, Qt::Key_Escape);
        QCOMPARE(win->PassageFrom(), -1.0);
        QCOMPARE(bar->PassageFrom(), -1.0);
        QCOMPARE(foot->repeat->toolTip(), WFoot::tr("Repeat: Set Start"));
        QTRY_VERIFY_WITH_TIMEOUT(last() > int(to), 10000 * Engine::Slowdown);
        QCOMPARE(errors.size(), 0);
        win->Stop(false);

        // The viewing record: 0 s to the first end; turns of 3 s are seeks' spans, too short to count.
        QTRY_VERIFY_WITH_TIMEOUT(!server->Lines("op 110").isEmpty(), 10000);
        const QByteArray viewing = server->Lines("op 110").first();
        QVERIFY2(QRegularExpression(QStringLiteral("spans=0s-10s(\\s|$)")).match(QString::fromLatin1(viewing)).hasMatch(),
                 viewing.constData());
    }

    // Another item, or a stop, clears the passage.
    void newItemClearsPassage()
    {
        QVERIFY(win->AddCourse(library->path()));
        win->Course(QByteArray::fromHex(LidHex), QByteArray::fromHex(CidHex));
        QTRY_COMPARE_WITH_TIMEOUT(win->Side()->Contents()->Contents().size(), 3, 10000);
        WExam *quiz = qobject_cast<WExam *>(Item(Exam));
        QVERIFY(quiz);
        quiz->passed = true; // the last lesson is open
        Test::Heard started(win->Engine(), &Decoder::Started);
        win->Start(qobject_cast<WMedia *>(Item(Video)));
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        Decoder *engine = win->Engine();
        WFoot *foot = win->Main()->foot;
        QTRY_VERIFY_WITH_TIMEOUT(engine->Clock() >= 1, 15000 * Engine::Slowdown);
        foot->repeat->click();
        QVERIFY(QTest::qWaitFor([&] { return engine->Clock() >= win->PassageFrom() + 1.5; }, 10000));
        foot->repeat->click();
        QVERIFY(win->PassageTo() > win->PassageFrom());

        started.clear();
        win->Start(qobject_cast<WMedia *>(Item(Final)));
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        QCOMPARE(win->PassageFrom(), -1.0);
        QCOMPARE(win->PassageTo(), -1.0);
        QCOMPARE(foot->seek->PassageFrom(), -1.0);
        QCOMPARE(foot->repeat->toolTip(), WFoot::tr("Repeat: Set Start"));
        // Nothing is repeated in the new item: it plays to its end.
        Test::Heard playing(engine, &Decoder::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(playing.begin(), playing.end(),
                                             [](const QVariantList &r) { return r.at(0).toInt() == -2; }),
                                 15000 * Engine::Slowdown);
        for (const QVariantList &r : playing)
            QVERIFY(!r.at(1).toBool() || r.at(0).toInt() == 0); // only the rewind at the end jumps
    }

    // Closing the window while a lesson plays: pictures already sent to the view but not yet
    // delivered are freed with it (the sanitizer build reports any that are lost).
    void closingWhilePlaying()
    {
        QVERIFY(win->AddCourse(library->path()));
        win->Course(QByteArray::fromHex(LidHex), QByteArray::fromHex(CidHex));
        QTRY_COMPARE_WITH_TIMEOUT(win->Side()->Contents()->Contents().size(), 3, 10000);
        Test::Heard started(win->Engine(), &Decoder::Started);
        win->Start(qobject_cast<WMedia *>(Item(Video)));
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        QTRY_VERIFY_WITH_TIMEOUT(win->IsPlaying(), 10000);
        // Not looking at events for a while: the pictures pile up on their way to the view.
        QThread::msleep(400);
        delete win;
        win = nullptr;
    }

    // A lesson queued from the open course is fetched in the night window while the course stays
    // open, and its row leaves the list once the file is whole.
    void queuedDownloadCompletes()
    {
        QVERIFY(win->AddCourse(library->path()));
        const QString onDisk = QDir(library->path()).filePath(FinalHex + ".dorv");
        QVERIFY(QFile::remove(onDisk));
        win->Course(QByteArray::fromHex(LidHex), QByteArray::fromHex(CidHex));
        QTRY_COMPARE_WITH_TIMEOUT(win->Side()->Contents()->Contents().size(), 3, 10000);

        SDownloads *list = win->Side()->Downloads();
        const auto now = SDownloads::Now;
        SDownloads::Now = [] { return QDateTime(QDate::currentDate(), QTime(12, 0)); };
        list->Set(2, 6); // closed at noon: the row waits
        win->Download(qobject_cast<WMedia *>(Item(Final)), 0);
        QCOMPARE(list->Rows().size(), 1);
        QTest::qWait(300);
        QVERIFY(server->Lines(FinalHex.toLatin1() + ".dorv?").isEmpty());

        SDownloads::Now = [] { return QDateTime(QDate::currentDate(), QTime(3, 0)); };
        list->Set(2, 6);
        QTRY_VERIFY_WITH_TIMEOUT(list->Rows().isEmpty(), 15000);
        SDownloads::Now = now;
        QCOMPARE(Read(onDisk), final);
        const QList<QByteArray> media = server->Lines(FinalHex.toLatin1() + ".dorv?");
        QCOMPARE(media.size(), 1);
        QVERIFY2(media.first().contains("bytes=0 "), media.first().constData());
        QVERIFY2(media.first().contains(" -> 200 "), media.first().constData());
        QCOMPARE(win->Side()->Contents()->Contents().size(), 3); // the course stayed open
    }
};

QTEST_MAIN(TstEndToEnd)
#include "tst_endtoend.moc"
