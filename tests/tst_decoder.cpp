// The decoder thread on real media files that are already complete on disk: sessions,
// positions, the end of an item, seeks, control calls, resume points, failures of the
// container and the teardown at exit. Downloads are in tst_download.
#include "tests/engine_fixture.h"
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cmath>

using namespace Engine;
using R = Recorder;

namespace {
using Test::DownloadPath;
using Test::Hex;

// True when both fields of an event equal the given pair; the tests use it to pick Playing and
// Started reports by their values.
bool Is(const R::Event &e, int a, int b) { return e.a == a && e.b == b; }
}

class TstDecoder : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    // Every source file lives in one temporary folder that is filled once in initTestCase and
    // shared by all the tests.
    QString File(const QString &name) const { return media.filePath(name); }

    // A course folder holding `source` as the item's file, and the item.
    struct Course
    {
        QTemporaryDir dir;
        std::unique_ptr<WMedia> item;
        // The decoder reads the item from this file: Hex with the ".dorv" suffix, inside the
        // course folder.
        QString Target() const { return dir.filePath(Hex + ".dorv"); }
    };
    // Writes the bytes as the item's file and builds the item with its size set to the number of
    // bytes; the default of 4000 ms matches the four-second sources.
    std::unique_ptr<Course> Place(const QByteArray &contents, int milliseconds = 4000)
    {
        auto course = std::make_unique<Course>();
        Write(course->Target(), contents);
        course->item = Item(Hex, contents.size(), 1, QDir(course->dir.path()), milliseconds);
        return course;
    }

    // Starts the item and waits until it has played to its end and rewound (paused at 0).
    static bool PlayedThrough(Decoder &decoder, R &rec, WMedia *item)
    {
        // Waits first for the end report (position -2), then for a (0, 1) report that comes after
        // it, found by searching from the end report's index.
        decoder.Start(item);
        return rec.Wait(R::Playing, [](const R::Event &e) { return e.a == -2; })
               && rec.Wait(R::Playing, [&](const R::Event &e) { return Is(e, 0, 1); }, 10000,
                           rec.Find(R::Playing, [](const R::Event &e) { return e.a == -2; }));
    }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        // Registered so that values of these pointer types can travel through queued signals
        // between the decoder thread and the test thread.
        qRegisterMetaType<WMedia *>();
        qRegisterMetaType<AVFrame *>();
        // The decoder's settings object; the `cont` and `low` flags set below are read from it.
        CONFS = new Configs;
        QVERIFY(media.isValid());
        QVERIFY(Make(File("av.mp4"), Picture("160x120") + Tone() + H264() + Aac() + Seconds(4) + FastStart));
        QVERIFY(Make(File("video.mp4"), Picture("160x120") + H264() + Seconds(4) + FastStart));
        QVERIFY(Make(File("audio.m4a"), Tone() + Aac() + Seconds(4)));
        // The index at the end, as a file made without "+faststart" has it.
        QVERIFY(Make(File("tail.mp4"), Picture("160x120") + Tone() + H264() + Aac() + Seconds(4)));
        // Forty seconds of sound, long enough for resume points that leave more or less than 30 s
        // to play.
        QVERIFY(Make(File("long.m4a"), {"-f", "lavfi", "-i", "sine=sample_rate=22050", "-t", "40", "-c:a", "aac",
                                        "-b:a", "24k"}));
    }

    void cleanupTestCase() { Test::EndProgram(); }

    void init()
    {
        // resume and lowQualityVariant turn these flags on, so they are cleared before every test.
        CONFS->cont = false;
        CONFS->low = false;
    }

    void plays_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The expected picture size in the Started report; sound alone reports 0 by 0.
        QTest::newRow("H.264 and AAC") << "av.mp4" << 160 << 120;
        QTest::newRow("audio only") << "audio.m4a" << 0 << 0;
        QTest::newRow("no audio") << "video.mp4" << 160 << 120;
    }

    void plays()
    {
        QFETCH(QString, file);
        QFETCH(int, width);
        QFETCH(int, height);
        auto course = Place(Read(File(file)));
        Decoder decoder;
        decoder.Init();
        decoder.Open(QDir(course->dir.path()), DownloadPath);
        // The recorder is attached before Start, so no report of the session is missed.
        R rec(&decoder);

        QVERIFY(PlayedThrough(decoder, rec, course->item.get()));
        const QList<R::Event> started = rec.Of(R::Started);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0].a, width);
        QCOMPARE(started[0].b, height);
        // The whole item once, in order, then the end, then the first second again after the rewind.
        QCOMPARE(rec.Positions(), (QList<int>{-1, 0, 1, 2, 3, -2, 0}));
        // The last Playing report after the rewind has 1 in its second field.
        QCOMPARE(rec.Of(R::Playing).last().b, 1);
        QCOMPARE(rec.Of(R::Downloading).size(), 1);
        // A single Downloading report with 4 in its first field, and no Loading, because the file
        // is already whole on disk.
        QCOMPARE(rec.Of(R::Downloading)[0].a, 4);
        QCOMPARE(rec.Count(R::Loading), 0);
        QCOMPARE(rec.Count(R::Error), 0);

        // Rewound and paused: nothing moves until play is pressed, which plays it from 0 again.
        QTest::qWait(300);
        // Still seven Playing reports after the wait, so nothing was reported while paused.
        QCOMPARE(rec.Count(R::Playing), 7);
        // Wait searches from this index, so the earlier end report does not satisfy it.
        const int paused = rec.events.size();
        QVERIFY(decoder.Play(1));
        QVERIFY(rec.Wait(R::Playing, [](const R::Event &e) { return e.a == -2; }, 10000, paused));
        // Positions 7 to 10 are the second pass; the 0 at index 6 was the rewind.
        QCOMPARE(rec.Positions().mid(7, 4), (QList<int>{1, 2, 3, -2}));
        // Playing leaves the item's file byte for byte as it was written.
        QCOMPARE(Read(course->Target()), Read(File(file)));
    }

    void truncatedFastStartPlaysToTheCut()
    {
        const QByteArray whole = Read(File("av.mp4"));
        // Half of a file with its index at the front, so the container opens and its packets stop
        // at the cut.
        auto course = Place(whole.left(whole.size() / 2));
        Decoder decoder;
        decoder.Init();
        decoder.Open(QDir(course->dir.path()), DownloadPath);
        R rec(&decoder);
        decoder.Start(course->item.get());
        QVERIFY(rec.Wait(R::Playing, [](const R::Event &e) { return e.a == -2; }));
        QCOMPARE(rec.Count(R::Error), 0);
        QCOMPARE(rec.Count(R::Started), 1);
        int last = -1;
        // mid(1) skips the leading -1; the last position before the end report must lie in 0 to 2.
        for (int second : rec.Positions().mid(1))
            if (second == -2)
                break;
            else
                last = second;
        QVERIFY2(last >= 0 && last < 3, qPrintable(QString::number(last)));
    }

    void nothingToPresentEndsOnce()
    {
        QFile srt(File("only.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:02,000\nHello\n\n");
        srt.close();
        // A container whose only stream is the subtitle written above, so it has neither pictures
        // nor sound.
        QVERIFY(Make(File("subtitles.mkv"), {"-i", File("only.srt")}));
        auto course = Place(Read(File("subtitles.mkv")));
        Decoder decoder;
        decoder.Init();
        decoder.Open(QDir(course->dir.path()), DownloadPath);
        R rec(&decoder);
        decoder.Start(course->item.get());
        QVERIFY(rec.Wait(R::Playing, [](const R::Event &e) { return e.a == -2; }));
        QCOMPARE(rec.Of(R::Started).size(), 1);
        QVERIFY(Is(rec.Of(R::Started)[0], 0, 0));
        // The end is reported once; the item is not read over and over.
        QTest::qWait(300);
        // Only the first report and the end, with no positions in between.
        QCOMPARE(rec.Positions(), (QList<int>{-1, -2}));
        QCOMPARE(rec.Count(R::Error), 0);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("code");
        QByteArray noise(65536, 0);
        quint32 x = 12345;
        // 64 KiB of bytes from a fixed-seed congruential step, taking the top byte of each state,
        // so every run sees the same noise.
        for (char &c : noise) {
            x = x * 1103515245 + 12345;
            c = char(x >> 24);
        }
        const QByteArray tail = Read(File("tail.mp4"));
        QTest::newRow("not media") << noise << true << 602;
        QTest::newRow("text") << QByteArray("hello, this is no video\n").repeated(400) << true << 602;
        // tail.mp4 keeps its index at the end, so cutting it in half removes the index and the
        // open fails, unlike the fast-start cut above.
        QTest::newRow("cut before its index") << tail.left(tail.size() / 2) << true << 602;
        QTest::newRow("empty") << QByteArray() << true << 602;
        // The only row whose storage folder does not exist; it expects code 11 in place of 602.
        QTest::newRow("course folder missing") << Read(File("av.mp4")) << false << 11;
    }

    void failures()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, folder);
        QFETCH(int, code);
        auto course = Place(contents);
        QDir storage(course->dir.path());
        if (!folder)
            storage.setPath(course->dir.filePath("gone"));
        Decoder decoder;
        decoder.Init();
        decoder.Open(storage, DownloadPath);
        R rec(&decoder);
        decoder.Start(course->item.get());
        QVERIFY(rec.Wait(R::Error));
        const R::Event error = rec.Of(R::Error)[0];
        QCOMPARE(error.a, code);
        if (code >= 600)
            QVERIFY(error.b < 0); // FFmpeg's own result
        else
            QVERIFY(error.b != 0); // the file's error number
        // A failed open reports no Started and no position beyond the first -1.
        QCOMPARE(rec.Count(R::Started), 0);
        QCOMPARE(rec.Positions(), QList<int>{-1});
        // The failure does not remove or change the item's file.
        QCOMPARE(Read(course->Target()), contents);
        // The failed session is over: control calls do nothing.
        QVERIFY(!decoder.Play(1));
        QVERIFY(!decoder.Play(-1));
    }

    void jump_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("lands"); // -1: no seek is made
        QTest::newRow("to, with video") << "av.mp4" << 2 << int(Decoder::JTO) << 2;
        // Backwards to the key frame at 2 s: the position is the picture shown there.
        QTest::newRow("back, with video") << "av.mp4" << 2 << int(Decoder::JBACK) << 2;
        QTest::newRow("fore, with video") << "av.mp4" << 3 << int(Decoder::JFORE) << 3;
        QTest::newRow("audio only") << "audio.m4a" << 3 << int(Decoder::JTO) << 3;
        QTest::newRow("no audio") << "video.mp4" << 2 << int(Decoder::JTO) << 2;
        // Nine seconds is past the end of a four-second item, so no seek is made and nothing is
        // reported.
        QTest::newRow("beyond the item") << "av.mp4" << 9 << int(Decoder::JTO) << -1;
    }

    void jump()
    {
        QFETCH(QString, file);
        QFETCH(int, second);
        QFETCH(int, dir);
        QFETCH(int, lands);
        auto course = Place(Read(File(file)));
        Decoder decoder;
        decoder.Init();
        decoder.Open(QDir(course->dir.path()), DownloadPath);
        R rec(&decoder);
        QVERIFY(PlayedThrough(decoder, rec, course->item.get()));
        // Reports from this index onward belong to the jump.
        const int before = rec.events.size();

        // Paused at the start after the end: a seek shows the new position and stays paused.
        decoder.Jump(second, Decoder::JDIR(dir));
        if (lands < 0) {
            QTest::qWait(300);
            QCOMPARE(rec.events.size(), before);
            return;
        }
        QVERIFY(rec.Wait(R::Playing, nullptr, 5000, before));
        QCOMPARE(rec.events[before].a, lands);
        // The first report after the jump gives the landing second, with 1 in its second field.
        QCOMPARE(rec.events[before].b, 1);
        // Still paused: at most the next second is read ahead, never the rest of the item.
        QTest::qWait(300);
        // Takes the positions reported since the jump; each must be the landing second or the one
        // after it.
        for (int second : rec.Positions().mid(rec.Positions().size() - (rec.events.size() - before)))
            QVERIFY2(second == lands || second == lands + 1, qPrintable(QString::number(second)));
    }

    void jumpExact_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("at");
        QTest::addColumn<int>("second"); // the position reported; -1: no seek is made
        // An exact jump to 2.7 s reports second 2.
        QTest::newRow("with video") << "av.mp4" << 2.7 << 2;
        QTest::newRow("audio only") << "audio.m4a" << 2.7 << 2;
        QTest::newRow("no audio") << "video.mp4" << 2.7 << 2;
        QTest::newRow("beyond the item") << "av.mp4" << 9.5 << -1;
    }

    // An exact jump, key pictures a second apart: paused, the clock stands at its very moment,
    // with pictures, with sound alone and with pictures alone.
    void jumpExact()
    {
        QFETCH(QString, file);
        QFETCH(double, at);
        QFETCH(int, second);
        auto course = Place(Read(File(file)));
        Decoder decoder;
        decoder.Init();
        decoder.Open(QDir(course->dir.path()), DownloadPath);
        R rec(&decoder);
        QVERIFY(PlayedThrough(decoder, rec, course->item.get()));
        const int before = rec.events.size();
        decoder.JumpExact(at);
        if (second < 0) {
            QTest::qWait(300);
            QCOMPARE(rec.events.size(), before);
            return;
        }
        QVERIFY(rec.Wait(R::Playing, nullptr, 5000, before));
        QCOMPARE(rec.events[before].a, second);
        QCOMPARE(rec.events[before].b, 1);
        QTest::qWait(300);
        // The decoder's clock must stand within 1 ms of the requested moment.
        QVERIFY2(std::abs(decoder.Clock() - at) < 0.001, qPrintable(QString::number(decoder.Clock())));
        QCOMPARE(rec.Count(R::Error), 0);
    }

    void controls()
    {
        auto course = Place(Read(File("av.mp4")));
        Decoder decoder;
        decoder.Init();
        decoder.Open(QDir(course->dir.path()), DownloadPath);
        R rec(&decoder);
        // No session yet.
        QVERIFY(!decoder.Play(1));
        QVERIFY(!decoder.Play(-1));
        // Before any session a jump is ignored; the count of seven Playing reports below shows it
        // added none.
        decoder.Jump(2, Decoder::JTO);

        QVERIFY(PlayedThrough(decoder, rec, course->item.get()));
        // Paused at the rewind, Play(0) returns false and adds no report.
        QVERIFY(!decoder.Play(0));
        QTest::qWait(200);
        QCOMPARE(rec.Count(R::Playing), 7);
        const int paused = rec.events.size();
        // Rate, gain and size changes are taken by the running session.
        decoder.Rate(2.0);
        decoder.Gain(0.3);
        decoder.Resize(QSize(320, 240));
        // These settings are made while paused and the item then plays through to its end again
        // without error.
        QVERIFY(decoder.Play(-1));
        QVERIFY(rec.Wait(R::Playing, [](const R::Event &e) { return e.a == -2; }, 10000, paused));
        QCOMPARE(rec.Count(R::Error), 0);

        // Stop(false) ends the session but keeps the thread, unlike Stop(true) in
        // exitWithStartsQueued, which ends it.
        decoder.Stop(false);
        QVERIFY(!decoder.Play(1));
        QVERIFY(!decoder.Play(-1));
        // Reports the session sent before it ended may still be on their way (the rewind at the
        // end shows its first picture late under a sanitizer).
        QTRY_COMPARE_WITH_TIMEOUT(decoder.pending.load(), 0, 10000 * Slowdown);
        QTest::qWait(50);
        const int before = rec.events.size();
        // After the session has ended, a jump produces no report at all.
        decoder.Jump(1, Decoder::JTO);
        QTest::qWait(200);
        QCOMPARE(rec.events.size(), before);
        QCOMPARE(rec.Count(R::Error), 0);
    }

    void stopThenStartAnother()
    {
        auto first = Place(Read(File("av.mp4")));
        Decoder decoder;
        decoder.Init();
        decoder.Open(QDir(first->dir.path()), DownloadPath);
        R rec(&decoder);
        decoder.Start(first->item.get());
        QVERIFY(rec.Wait(R::Started));
        decoder.Stop(false);
        // Same folder, another file.
        const QString other = QStringLiteral("00112233445566778899aabb");
        Write(first->dir.filePath(other + ".dorv"), Read(File("audio.m4a")));
        auto item = Item(other, QFileInfo(File("audio.m4a")).size(), 1, QDir(first->dir.path()));
        decoder.Start(item.get());
        // A Started report of 0 by 0 belongs to the sound-only second item, not to the first.
        QVERIFY(rec.Wait(R::Started, [](const R::Event &e) { return Is(e, 0, 0); }));
        QCOMPARE(rec.Count(R::Error), 0);
        // The first session has returned; the second is running.
        QCOMPARE(decoder.pending.load(), 1);
    }

    void exitWithStartsQueued()
    {
        auto course = Place(Read(File("av.mp4")));
        auto decoder = std::make_unique<Decoder>();
        decoder->Init();
        decoder->Open(QDir(course->dir.path()), DownloadPath);
        R rec(decoder.get());
        // Three sessions are queued on the same item before the thread is stopped.
        for (int i = 0; i < 3; ++i)
            decoder->Start(course->item.get());
        QElapsedTimer clock;
        clock.start();
        // A queued session must not begin once the thread is told to end.
        decoder->Stop(true);
        // Stopping must not wait for the queued sessions; five seconds is the limit allowed.
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!decoder->isRunning());
        // The decoder is destroyed only after its thread has stopped.
        decoder.reset();
    }

    void resume_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("first");
        QTest::addColumn<bool>("seeks");
        // Stored second, the first position expected, and whether a seek is reported; the item
        // lasts 40 s, so 9 leaves 31 s and resumes, while 10 leaves 30 s and starts from 0.
        QTest::newRow("middle") << 5 << 5 << true;
        QTest::newRow("31 s left") << 9 << 9 << true;
        QTest::newRow("30 s left") << 10 << 0 << false;
        QTest::newRow("zero") << 0 << 0 << false;
        QTest::newRow("none stored") << -1 << 0 << false;
    }

    void resume()
    {
        QFETCH(int, stored);
        QFETCH(int, first);
        QFETCH(bool, seeks);
        // An in-memory library on the default connection, whose metas table the insert below
        // writes to.
        QVERIFY(Test::Library(":memory:"));
        QSqlDatabase db = QSqlDatabase::database();
        QSqlQuery query;
        if (stored >= 0) {
            query.prepare("INSERT INTO metas (id, key, num) VALUES (?, 0, ?)");
            // The row's id is the item's id in binary form, with key 0 holding the stored second.
            query.addBindValue(QByteArray::fromHex(Hex.toLatin1()));
            query.addBindValue(stored);
            QVERIFY(query.exec());
        }
        // Resuming is switched on for this test only; init clears it again.
        CONFS->cont = true;

        auto course = Place(Read(File("long.m4a")), 40000);
        {
            Decoder decoder;
            decoder.Init();
            decoder.Open(QDir(course->dir.path()), DownloadPath);
            R rec(&decoder);
            decoder.Start(course->item.get());
            QVERIFY(rec.Wait(R::Playing, [](const R::Event &e) { return e.a >= 0; }));
            // The first report with a position of 0 or more tells where playback began and, in its
            // second field, whether a seek was made.
            const R::Event report = rec.events[rec.Find(R::Playing, [](const R::Event &e) { return e.a >= 0; })];
            QCOMPARE(report.a, first);
            QCOMPARE(bool(report.b), seeks);
        }
        // Query and database handles are released before removeDatabase, so the connection is not
        // in use when it is removed and the next row starts with a fresh library.
        query.clear();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }

    void lowQualityVariant_data()
    {
        QTest::addColumn<bool>("low");
        QTest::addColumn<bool>("hasLow");
        // Each row gives the setting, whether a low file is declared, and the width the Started
        // report should show.
        QTest::addColumn<int>("width"); // the normal file has video, the low one only sound
        QTest::newRow("setting on") << true << true << 0;
        QTest::newRow("setting off") << false << true << 160;
        QTest::newRow("no low file") << true << false << 160;
    }

    void lowQualityVariant()
    {
        QFETCH(bool, low);
        QFETCH(bool, hasLow);
        QFETCH(int, width);
        QTemporaryDir dir;
        const QByteArray normal = Read(File("av.mp4"));
        const QByteArray small = Read(File("audio.m4a"));
        Write(dir.filePath(Hex + ".dorv"), normal);
        // The low variant uses the same id with "L" before the suffix; here it holds the
        // sound-only file.
        Write(dir.filePath(Hex + "L.dorv"), small);
        // The last argument is the low file's size; 0 declares that there is none, so the normal
        // file is played even with the setting on.
        auto item = Item(Hex, normal.size(), 1, QDir(dir.path()), 4000, hasLow ? small.size() : 0);
        CONFS->low = low;
        Decoder decoder;
        decoder.Init();
        decoder.Open(QDir(dir.path()), DownloadPath);
        R rec(&decoder);
        decoder.Start(item.get());
        QVERIFY(rec.Wait(R::Started));
        QCOMPARE(rec.Of(R::Started)[0].a, width);
        // Both files are whole on disk, so no Loading is reported.
        QCOMPARE(rec.Count(R::Loading), 0);
    }
};

// QTEST_MAIN builds the application object and runs the private slots in order.
QTEST_MAIN(TstDecoder)
#include "tst_decoder.moc"
