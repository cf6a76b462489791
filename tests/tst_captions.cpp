// A lesson's captions: the files beside its media and the streams inside it, read through
// FFmpeg from real files made at test time; what a damaged or hostile file gives; the cue of
// a moment; and the lines as the overlay lays them out, against ICU's bidirectional algorithm.
#include "store/Configs.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "captions/CaptionChoice.h"
#include "captions/CaptionFiles.h"
#include "captions/CaptionIndex.h"
#include "captions/CaptionReader.h"
#include "captions/CaptionSession.h"
#include "captions/Captions.h"
#include "captions/MCaption.h"
#include "captions/STranscript.h"
#include "notes/Notes.h"
#include "store/Schema.h"
#include "course/SCourse.h"
#include "course/SearchText.h"
#include "course/WCaptionHit.h"
#include "course/WMedia.h"
#include "downloads/SDownloads.h"
#include "tests/engine_fixture.h"
#include "tests/support/CaptionCorpus.h"
#include "tests/support/LocalServer.h"
#include "tests/support/MenuProbe.h"
#include "tests/support/TestSupport.h"
#include "ui/BButton.h"
#include "view/MVideo.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QFile>
#include <QGlyphRun>
#include <QLineEdit>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

#include <unicode/ubidi.h>
#include <unicode/ucnv.h>

extern "C" {
#include <libavcodec/version.h>
}

#include <algorithm>
#include <cmath>

namespace {
using Test::Hex;

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The text in the Arabic Windows code page, as older Persian caption files are written.
QByteArray Windows1256(const QString &text)
{
    UErrorCode error = U_ZERO_ERROR;
    UConverter *converter = ucnv_open("windows-1256", &error);
    QByteArray bytes(text.size() * 2 + 16, '\0');
    const int32_t length = ucnv_fromUChars(converter, bytes.data(), bytes.size(),
                                           reinterpret_cast<const UChar *>(text.utf16()), text.size(), &error);
    ucnv_close(converter);
    bytes.resize(U_SUCCESS(error) ? length : 0);
    return bytes;
}

// Runs ffmpeg; true when it made the file.
bool Ffmpeg(const QString &output, const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-loglevel", "error"} + args + QStringList{output});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 && QFileInfo(output).size() > 0;
}

// Cues in SubRip form: (start ms, end ms, text).
struct Entry
{
    int start, end;
    QString text;
};

QString T(const char *context, const char *key)
{
    return QCoreApplication::translate(context, key);
}

QString Clock(int ms, QChar comma)
{
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(comma)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString Srt(const QList<Entry> &entries)
{
    QString out;
    int n = 0;
    for (const Entry &e : entries)
        out += QStringLiteral("%1\r\n%2 --> %3\r\n%4\r\n\r\n")
                   .arg(++n)
                   .arg(Clock(e.start, QLatin1Char(',')), Clock(e.end, QLatin1Char(',')), e.text);
    return out;
}

QString Vtt(const QList<Entry> &entries)
{
    QString out = QStringLiteral("WEBVTT\n\n");
    for (const Entry &e : entries)
        out += QStringLiteral("%1 --> %2\n%3\n\n").arg(Clock(e.start, QLatin1Char('.')), Clock(e.end, QLatin1Char('.')), e.text);
    return out;
}

const QList<Entry> Lesson{
    {1000, 2500, QStringLiteral("سلام به درس <b>اول</b> خوش آمدید")},
    {3000, 4200, QStringLiteral("<i>Welcome</i> to the first lesson")},
    {5000, 6000, QStringLiteral("فرمول E = mc² را ببینید\nدو خط")},
};

// Persian as Windows-1256 writes it: the Arabic yeh and kaf, and "2" for "²", which it lacks.
QString Older(QString text)
{
    return text.replace(QChar(0x06CC), QChar(0x064A)).replace(QChar(0x06A9), QChar(0x0643)).replace(QChar(0x00B2), QLatin1Char('2'));
}

// What a read gave, one line per cue: "start-end text", times in ms, styles as <b>/<i>.
QStringList Describe(const QVector<Cue> &cues)
{
    QStringList out;
    for (const Cue &cue : cues)
        out.append(QStringLiteral("%1-%2 %3").arg(qRound(cue.start * 1000)).arg(qRound(cue.end * 1000)).arg(cue.Html()));
    return out;
}

const QByteArray Lid = QByteArray::fromHex("0c0d");
const QByteArray Cid = QByteArray::fromHex("c1d1");
const QByteArray Cid2 = QByteArray::fromHex("c2d2");

// One course of one lesson in `folder`, stored under `cid`.
void StoreCourse(const QByteArray &cid, const QString &folder, qint64 size, int seconds)
{
    const QJsonArray items{QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa1"}, {"type", "seg"}, {"stat", 1}, {"name", "Part"}},
                           QJsonObject{{"_id", Hex}, {"type", "vid"}, {"stat", 1}, {"name", "Lesson"},
                                       {"time", seconds * 1000}, {"size", QJsonArray{double(size), 0}},
                                       {"cdn", QJsonArray{1, 0}}}};
    QSqlQuery q;
    q.prepare("REPLACE INTO courses (lid, cid, data, info, path, sync) VALUES (?, ?, ?, ?, ?, 0)");
    q.addBindValue(Lid);
    q.addBindValue(cid);
    q.addBindValue(QJsonDocument(items).toJson(QJsonDocument::Compact));
    q.addBindValue(QStringLiteral(R"({"name":"Captions"})"));
    q.addBindValue(folder);
    QVERIFY(q.exec());
    q.prepare("REPLACE INTO course_extras (lid, cid, token, stamp, ckey, learner) VALUES (?, ?, ?, ?, ?, ?)");
    q.addBindValue(Lid);
    q.addBindValue(cid);
    q.addBindValue(QByteArray("tok"));
    q.addBindValue(QByteArray());
    q.addBindValue(QStringLiteral("0123456789abcdef0123456789abcdef"));
    q.addBindValue(QByteArray(R"({"exams":[]})"));
    QVERIFY(q.exec());
}

// Types `text` into `widget` key by key, as a keyboard of its script would.
void Type(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A course of several video lessons, "Lesson 1", "Lesson 2", ..., in `folder`, stored under Cid;
// none of their media files is there. Each file is to have `size` bytes.
void StoreLessons(const QString &folder, const QStringList &hexes, qint64 size = 1000)
{
    QJsonArray items{QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa1"}, {"type", "seg"}, {"stat", 1}, {"name", "Part"}}};
    for (int i = 0; i < hexes.size(); ++i)
        items.append(QJsonObject{{"_id", hexes[i]}, {"type", "vid"}, {"stat", 1}, {"name", QString("Lesson %1").arg(i + 1)},
                                 {"time", 120000}, {"size", QJsonArray{size, 0}}, {"cdn", QJsonArray{1, 0}}});
    QSqlQuery q;
    q.prepare("REPLACE INTO courses (lid, cid, data, info, path, sync) VALUES (?, ?, ?, ?, ?, 0)");
    q.addBindValue(Lid);
    q.addBindValue(Cid);
    q.addBindValue(QJsonDocument(items).toJson(QJsonDocument::Compact));
    q.addBindValue(QStringLiteral(R"({"name":"Search"})"));
    q.addBindValue(folder);
    QVERIFY(q.exec());
    q.prepare("REPLACE INTO course_extras (lid, cid, token, stamp, ckey, learner) VALUES (?, ?, ?, ?, ?, ?)");
    q.addBindValue(Lid);
    q.addBindValue(Cid);
    q.addBindValue(QByteArray("tok"));
    q.addBindValue(QByteArray());
    q.addBindValue(QStringLiteral("0123456789abcdef0123456789abcdef"));
    q.addBindValue(QByteArray(R"({"exams":[]})"));
    QVERIFY(q.exec());
}

// The real window on `engine`, shown; null when it never appeared.
std::unique_ptr<Win> FakeWindow(Test::FakeDecoder *engine)
{
    auto win = std::make_unique<Win>(engine);
    win->resize(1000, 700);
    win->show();
    if (!QTest::qWaitForWindowExposed(win.get()))
        win.reset();
    return win;
}

// Characters whose place the layouts are compared on: what is drawn with a width of its own.
bool Compared(const QString &line, int i)
{
    const QChar c = line.at(i);
    if (c.isLowSurrogate() || c.isSpace())
        return false;
    const QChar::Category category = c.category();
    return category != QChar::Other_Format && category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing;
}

// Near-white pixels (caption text) in `area` of `image`.
int Whites(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qRed(p) > 215 && qGreen(p) > 215 && qBlue(p) > 215;
        }
    return count;
}

const QStringList LessonRead{
    QStringLiteral("1000-2500 سلام به درس <b>اول</b> خوش آمدید"),
    QStringLiteral("3000-4200 <i>Welcome</i> to the first lesson"),
    QStringLiteral("5000-6000 فرمول E = mc² را ببینید<br>دو خط"),
};
}

class TstCaptions : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QDir folder; // a course folder

    QString At(const QString &name) const { return folder.absoluteFilePath(name); }

private slots:
    void initTestCase()
    {
        Test::PrepareProgram(); // the fonts the overlay draws with
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("course")));
        folder = QDir(QDir(dir.path()).absoluteFilePath(QStringLiteral("course")));
        QVERIFY(Write(At("lesson.srt"), Srt(Lesson).toUtf8()));
    }

    void cleanup()
    {
        // Every test lays down the files it reads.
        for (const QString &name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden))
            folder.remove(name);
        QVERIFY(Write(At("lesson.srt"), Srt(Lesson).toUtf8()));
    }

    // --- reading

    void sources_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("make"); // ffmpeg arguments from lesson.srt; empty: written directly
        QTest::addColumn<QByteArray>("direct");
        QTest::addColumn<bool>("embedded");
        QTest::newRow("SubRip file") << Hex + ".srt" << QStringList() << Srt(Lesson).toUtf8() << false;
        QTest::newRow("WebVTT file") << Hex + ".vtt" << QStringList() << Vtt(Lesson).toUtf8() << false;
        QTest::newRow("WebVTT made by ffmpeg") << Hex + ".vtt" << QStringList{"-i", "lesson.srt"} << QByteArray() << false;
        const QStringList picture{"-f", "lavfi", "-i", "color=c=blue:s=64x48:d=7", "-i", "lesson.srt", "-map", "0",
                                  "-map", "1", "-c:v", "libx264", "-preset", "ultrafast"};
        QTest::newRow("MP4 mov_text") << Hex + ".dorv" << picture + QStringList{"-c:s", "mov_text", "-f", "mp4"}
                                      << QByteArray() << true;
        QTest::newRow("Matroska SubRip") << Hex + ".dorv" << picture + QStringList{"-c:s", "srt", "-f", "matroska"}
                                         << QByteArray() << true;
        QTest::newRow("Matroska ASS") << Hex + ".dorv" << picture + QStringList{"-c:s", "ass", "-f", "matroska"}
                                      << QByteArray() << true;
        QTest::newRow("Matroska WebVTT") << Hex + ".dorv" << picture + QStringList{"-c:s", "webvtt", "-f", "matroska"}
                                         << QByteArray() << true;
    }

    // The cues, their moments, their text and its bold and italic parts, whatever holds them.
    void sources()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, make);
        QFETCH(QByteArray, direct);
        QFETCH(bool, embedded);
        if (make.isEmpty()) {
            QVERIFY(Write(At(name), direct));
        } else {
            QDir::setCurrent(folder.path());
            QVERIFY(Ffmpeg(At(name), make));
        }
        CaptionTrack track{QString(), At(name), -1};
        if (embedded) {
            const QVector<CaptionTrack> streams = CaptionReader::Streams(At(name));
            QCOMPARE(streams.size(), 1);
            QCOMPARE(streams[0].stream, 1);
            track = streams[0];
        } else {
            QCOMPARE(CaptionFiles::Sidecars(folder, Hex), QVector<CaptionTrack>{track});
        }
        const CaptionRead read = CaptionReader::Read(track, folder);
        QCOMPARE(int(read.fault), int(CaptionRead::None));
        QCOMPARE(Describe(read.cues), LessonRead);
    }

    // The languages of a lesson: one entry per language, the file without one first; names
    // that are not the lesson's, or carry no proper language, are not captions.
    void languages()
    {
        for (const char *name : {".vtt", ".fa.srt", ".en.srt", ".en.vtt", ".pt-BR.vtt", ".fa.txt", ".x y.vtt",
                                 ".f.vtt", ".fa.en.vtt", "L.vtt"})
            QVERIFY(Write(At(Hex + name), Vtt(Lesson).toUtf8()));
        QVERIFY(Write(At("ffffffffffffffffffffffff.de.vtt"), Vtt(Lesson).toUtf8()));
        QVERIFY(folder.mkdir(Hex + ".de.vtt")); // a folder of that name is no file
        QStringList found;
        for (const CaptionTrack &track : CaptionFiles::Sidecars(folder, Hex))
            found.append(QFileInfo(track.path).fileName() + "=" + track.language);
        QCOMPARE(found, (QStringList{Hex + ".vtt=", Hex + ".en.vtt=en", Hex + ".fa.srt=fa", Hex + ".pt-BR.vtt=pt-BR"}));
        folder.rmdir(Hex + ".de.vtt");

        // Streams of a media file keep their own languages, as short tags where one is known.
        QDir::setCurrent(folder.path());
        QVERIFY(Write(At("second.srt"), Srt({{500, 900, "two"}}).toUtf8()));
        QVERIFY(Ffmpeg(At("two.mkv"), {"-f", "lavfi", "-i", "color=c=blue:s=64x48:d=2", "-i", "lesson.srt", "-i",
                                       "second.srt", "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-c:s", "srt", "-metadata:s:s:0", "language=per",
                                       "-metadata:s:s:1", "language=eng"}));
        QStringList streams;
        for (const CaptionTrack &track : CaptionReader::Streams(At("two.mkv")))
            streams.append(QString::number(track.stream) + "=" + track.language);
        QCOMPARE(streams, (QStringList{"1=fa", "2=en"}));
        const CaptionRead second = CaptionReader::Read({"en", At("two.mkv"), 2}, folder);
        QCOMPARE(Describe(second.cues), QStringList{"500-900 two"});
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("setting");
        const QString srt = Srt(Lesson);
        QTest::newRow("UTF-8") << srt.toUtf8() << "Auto";
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + srt.toUtf8() << "Auto";
        QByteArray utf16("\xFF\xFE");
        utf16.append(reinterpret_cast<const char *>(srt.utf16()), srt.size() * 2);
        QTest::newRow("UTF-16 with its mark") << utf16 << "Auto";
        QByteArray utf16be("\xFE\xFF");
        for (const QChar c : srt)
            utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QTest::newRow("UTF-16 big-endian with its mark") << utf16be << "Auto";
        QTest::newRow("Windows-1256, found") << Windows1256(Older(srt)) << "";
        QTest::newRow("Windows-1256, set") << Windows1256(Older(srt)) << "WINDOWS-1256";
        QTest::newRow("UTF-8, set") << srt.toUtf8() << "UTF-8";
    }

    // Persian files in the old Windows encoding read as Persian, never as mojibake.
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, setting);
        QVERIFY(Write(At(Hex + ".srt"), bytes));
        const CaptionRead read = CaptionReader::Read({QString(), At(Hex + ".srt"), -1}, folder, setting);
        QCOMPARE(int(read.fault), int(CaptionRead::None));
        QStringList expected = LessonRead;
        if (QString::fromUtf8(QTest::currentDataTag()).startsWith("Windows"))
            for (QString &line : expected)
                line = Older(line);
        QCOMPARE(Describe(read.cues), expected);
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QStringList>("cues");
        QTest::newRow("empty") << Hex + ".srt" << QByteArray() << int(CaptionRead::Empty) << QStringList();
        QTest::newRow("blank") << Hex + ".vtt" << QByteArray("\n\n  \n") << int(CaptionRead::Empty) << QStringList();
        // The WebVTT demuxer does without the header; a file of text and no timings has no cue.
        QTest::newRow("no WebVTT header") << Hex + ".vtt" << QByteArray("00:01.000 --> 00:02.000\nhi\n")
                                         << int(CaptionRead::None) << QStringList{"1000-2000 hi"};
        QTest::newRow("no timings") << Hex + ".srt" << QByteArray("1\nhello\n\n2\nworld\n") << int(CaptionRead::Empty)
                                    << QStringList();
        QTest::newRow("binary") << Hex + ".srt" << QByteArray(4096, '\xF7') << int(CaptionRead::Empty) << QStringList();
        // A cue whose time cannot be read: the WebVTT demuxer ends the file there, the SubRip
        // demuxer takes its lines as more text of the cue before.
        QTest::newRow("malformed timing, WebVTT")
            << Hex + ".vtt"
            << QByteArray("WEBVTT\n\n00:01.000 --> 00:02.000\none\n\n00:03.000 --> 00:0X.000\nbroken\n\n"
                          "00:05.000 --> 00:06.000\nthree\n")
            << int(CaptionRead::None) << QStringList{"1000-2000 one"};
        QTest::newRow("malformed timing, SubRip")
            << Hex + ".srt"
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\none\n\n2\n00:00:03,000 --> 00:00:0X,000\nbroken\n\n"
                          "3\n00:00:05,000 --> 00:00:06,000\nthree\n")
            << int(CaptionRead::None)
            << QStringList{"1000-2000 one<br>2<br>00:00:03,000 --&gt; 00:00:0X,000<br>broken", "5000-6000 three"};
        // An end before the start: the demuxer lets the cue last until the next one; the last
        // cue has none after it and is left out.
        QTest::newRow("end before start")
            << Hex + ".vtt"
            << QByteArray("WEBVTT\n\n00:04.000 --> 00:03.000\nbackwards\n\n00:05.000 --> 00:06.000\nok\n\n"
                          "00:08.000 --> 00:07.000\nlast\n")
            << int(CaptionRead::None) << QStringList{"4000-5000 backwards", "5000-6000 ok"};
        QTest::newRow("overlapping")
            << Hex + ".srt"
            << Srt({{1000, 5000, "long"}, {2000, 3000, "short"}}).toUtf8() << int(CaptionRead::None)
            << QStringList{"1000-5000 long", "2000-3000 short"};
        // What the decoders leave of markup they do not know is text, and is shown as text.
        QTest::newRow("markup as text")
            << Hex + ".vtt"
            << QByteArray("WEBVTT\n\n00:01.000 --> 00:02.000\n&lt;script&gt;alert(1)&lt;/script&gt; "
                          "<c.x>a</c> {\\i1}b &amp;lt; \\N <u>u</u>\n")
            << int(CaptionRead::None)
            // FFmpeg 7 reads a backslash in WebVTT as the text it is; 5.1 took \N for a line break.
            << QStringList{LIBAVCODEC_VERSION_MAJOR >= 61
                               ? "1000-2000 &lt;script&gt;alert(1)&lt;/script&gt; a {\\i1}b &amp;lt; \\N u"
                               : "1000-2000 &lt;script&gt;alert(1)&lt;/script&gt; a {\\i1}b &amp;lt;<br>u"};
        QTest::newRow("unknown SubRip tags")
            << Hex + ".srt" << Srt({{1000, 2000, "<script>x</script><img src=a> {not a tag} <font color=red>r</font>"}}).toUtf8()
            << int(CaptionRead::None) << QStringList{"1000-2000 x {not a tag} r"};
        QTest::newRow("too large") << Hex + ".srt" << QByteArray() << int(CaptionRead::TooLarge) << QStringList();
    }

    // A damaged or hostile file gives a reason or leaves out what it cannot show; it never
    // brings the program down and never turns its text into markup.
    void badInput()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, fault);
        QFETCH(QStringList, cues);
        if (fault == CaptionRead::TooLarge) {
            // 200 MB that take no room: refused before a byte is read.
            QFile big(At(name));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(200LL * 1024 * 1024));
        } else {
            QVERIFY(Write(At(name), bytes));
        }
        const CaptionRead read = CaptionReader::Read({QString(), At(name), -1}, folder);
        QCOMPARE(int(read.fault), fault);
        QCOMPARE(Describe(read.cues), cues);
    }

    // A caption file that is a link out of the course folder is not read, nor listed; a link
    // that stays inside it is.
    void linksOutside()
    {
        QTemporaryDir elsewhere;
        const QString secret = QDir(elsewhere.path()).absoluteFilePath("secret.vtt");
        QVERIFY(Write(secret, Vtt(Lesson).toUtf8()));
        QVERIFY(QFile::link(secret, At(Hex + ".vtt")));
        QVERIFY(QFile::link(At("lesson.srt"), At(Hex + ".fa.srt")));
        QVERIFY(QFile::link("../course/lesson.srt", At(Hex + ".en.srt")));
        QVERIFY(QFile::link("../../" + QFileInfo(elsewhere.path()).fileName() + "/secret.vtt", At(Hex + ".de.vtt")));
        QStringList found;
        for (const CaptionTrack &track : CaptionFiles::Sidecars(folder, Hex))
            found.append(track.language);
        QCOMPARE(found, (QStringList{"en", "fa"}));
        const CaptionRead read = CaptionReader::Read({QString(), At(Hex + ".vtt"), -1}, folder);
        QCOMPARE(int(read.fault), int(CaptionRead::Outside));
        QVERIFY(read.cues.isEmpty());
        // A track that names a file of another folder.
        QCOMPARE(int(CaptionReader::Read({QString(), secret, -1}, folder).fault), int(CaptionRead::Outside));
        QCOMPARE(int(CaptionReader::Read({QString(), At(Hex + ".fa.srt"), -1}, folder).fault), int(CaptionRead::None));
        QCOMPARE(CaptionFiles::Inside(folder, "../course/lesson.srt"), QString());
        QCOMPARE(CaptionFiles::Inside(folder, ".."), QString());
    }

    void assText_data()
    {
        QTest::addColumn<QString>("dialogue");
        QTest::addColumn<QString>("html");
        QTest::newRow("fields") << "0,0,Default,,0,0,0,,plain, with comma" << "plain, with comma";
        QTest::newRow("old form") << "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,text" << "text";
        QTest::newRow("bold and italic") << "0,0,D,,0,0,0,,{\\b1}b{\\b0} {\\i1}i{\\i0} {\\b1\\i1}both{\\r}"
                                         << "<b>b</b> <i>i</i> <b><i>both</i></b>";
        QTest::newRow("weights") << "0,0,D,,0,0,0,,{\\b700}w{\\b400}n" << "<b>w</b>n";
        QTest::newRow("other tags dropped") << "0,0,D,,0,0,0,,{\\an8\\c&H0000FF&\\blur3\\bord2}x{\\fs20}y" << "xy";
        QTest::newRow("line breaks") << "0,0,D,,0,0,0,,one\\Ntwo\\nthree" << "one<br>two<br>three";
        QTest::newRow("hard space") << "0,0,D,,0,0,0,,a\\hb" << QString("a") + QChar(0xA0) + "b";
        QTest::newRow("escaped braces") << "0,0,D,,0,0,0,,\\{x\\}" << "{x}";
        QTest::newRow("literal braces") << "0,0,D,,0,0,0,,{not a tag} {" << "{not a tag} {";
        QTest::newRow("markup characters") << "0,0,D,,0,0,0,,<b>&amp;\"" << "&lt;b&gt;&amp;amp;&quot;";
        QTest::newRow("controls") << QString("0,0,D,,0,0,0,,a\tb\x01") + QChar(0x85) + "c" << "a bc";
        QTest::newRow("bidi marks kept") << QString("0,0,D,,0,0,0,,") + QChar(0x200F) + "x" + QChar(0x200C)
                                         << QString(QChar(0x200F)) + "x" + QChar(0x200C);
        QTest::newRow("blank lines trimmed") << "0,0,D,,0,0,0,,\\N  a  \\N\\N b\\N" << "a<br>b";
        QTest::newRow("styled line break") << "0,0,D,,0,0,0,,{\\i1}a\\Nb" << "<i>a</i><br><i>b</i>";
    }

    // What the decoders write is made plain text with its bold and italic parts.
    void assText()
    {
        QFETCH(QString, dialogue);
        QFETCH(QString, html);
        Cue cue;
        CaptionReader::FromAss(dialogue, &cue);
        QCOMPARE(cue.Html(), html);
    }

    // --- the model

    void moment_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<int>("cue");
        QTest::addColumn<QVector<int>>("shown");
        // 0: 1-3, 1: 2-5 (overlaps 0), 2: 5-6 (starts as 1 ends), 3: 8-9
        QTest::newRow("before all") << 0.5 << -1 << QVector<int>{};
        QTest::newRow("at a start") << 1.0 << 0 << QVector<int>{0};
        QTest::newRow("overlap: the later one") << 2.5 << 1 << QVector<int>{0, 1};
        QTest::newRow("at an end") << 3.0 << 1 << QVector<int>{1};
        QTest::newRow("one ends, one starts") << 5.0 << 2 << QVector<int>{2};
        QTest::newRow("gap") << 7.0 << -1 << QVector<int>{};
        QTest::newRow("just before the end") << 8.999 << 3 << QVector<int>{3};
        QTest::newRow("after all") << 100.0 << -1 << QVector<int>{};
    }

    void moment()
    {
        QFETCH(double, at);
        QFETCH(int, cue);
        QFETCH(QVector<int>, shown);
        Captions captions;
        // Given out of order, with cues that have nothing to show.
        captions.Set({{8, 9, "d", {}}, {2, 5, "b", {}}, {1, 3, "a", {}}, {5, 6, "c", {}}, {4, 4, "zero", {}},
                      {6, 7, "  \n", {}}, {7, 6, "back", {}}});
        QCOMPARE(captions.Cues().size(), 4);
        QCOMPARE(captions.At(at), cue);
        QCOMPARE(captions.Shown(at), shown);
    }

    // On many random cues the binary search agrees with a look at every cue.
    void momentAgreesWithScan()
    {
        QRandomGenerator random(7);
        QVector<Cue> cues;
        for (int i = 0; i < 3000; ++i) {
            const double start = random.bounded(6000) / 10.0;
            cues.append({start, start + 0.1 + random.bounded(100) / 10.0, QString::number(i), {}});
        }
        Captions captions;
        captions.Set(cues);
        const QVector<Cue> &sorted = captions.Cues();
        for (int k = 0; k < 20000; ++k) {
            const double at = random.bounded(62000) / 100.0;
            QVector<int> showing;
            for (int i = 0; i < sorted.size(); ++i)
                if (sorted[i].start <= at && at < sorted[i].end)
                    showing.append(i);
            const QVector<int> expected = showing.mid(qMax(0, showing.size() - Captions::MaxShown));
            QCOMPARE(captions.Shown(at), expected);
            QCOMPARE(captions.At(at), showing.isEmpty() ? -1 : showing.last());
        }
    }

    void firstStrong_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("Persian") << "سلام دنیا" << true;
        QTest::newRow("English") << "Hello" << false;
        QTest::newRow("number, then Persian") << "۱۲ درس" << true;
        QTest::newRow("number, then Latin") << "12 lessons" << false;
        QTest::newRow("Persian with a formula") << "فرمول E = mc² را ببینید" << true;
        QTest::newRow("Latin with Persian") << "The word سلام means hello" << false;
        QTest::newRow("no letters") << "12:30 - 45" << false;
        QTest::newRow("isolate skipped") << QString(QChar(0x2067)) + "سلام" + QChar(0x2069) + " Hello" << false;
        QTest::newRow("Hebrew") << "שלום" << true;
        QTest::newRow("right-to-left mark") << QString(QChar(0x200F)) + "123" << true;
    }

    void firstStrong()
    {
        QFETCH(QString, line);
        QFETCH(bool, rtl);
        QCOMPARE(FirstStrong(line), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }

    // --- files and the loader

    // "Load Captions": the chosen file goes into the course folder under the lesson's name,
    // whole or not at all; names that would leave the folder are refused.
    void copy()
    {
        QTemporaryDir elsewhere;
        const QString source = QDir(elsewhere.path()).absoluteFilePath("mine.SRT");
        QVERIFY(Write(source, Srt(Lesson).toUtf8()));
        QString written;
        QCOMPARE(CaptionFiles::Copy(source, folder, Hex, "fa", &written), CaptionFiles::Done);
        QCOMPARE(written, At(Hex + ".fa.srt"));
        QCOMPARE(QFile(written).size(), QFile(source).size());
        QCOMPARE(CaptionFiles::Copy(source, folder, Hex, QString(), &written), CaptionFiles::Done);
        QCOMPARE(written, At(Hex + ".srt"));
        for (const QString &language : {QString("../x"), QString("a/b"), QString("f"), QString(".."), QString("fa.vtt")})
            QCOMPARE(CaptionFiles::Copy(source, folder, Hex, language), CaptionFiles::BadName);
        QCOMPARE(CaptionFiles::Copy(source, folder, "../" + Hex.mid(3), "fa"), CaptionFiles::BadName);
        QCOMPARE(CaptionFiles::Copy(QDir(elsewhere.path()).absoluteFilePath("a.txt"), folder, Hex, "fa"),
                 CaptionFiles::BadName);
        QCOMPARE(CaptionFiles::Copy(QDir(elsewhere.path()).absoluteFilePath("none.vtt"), folder, Hex, "fa"),
                 CaptionFiles::Missing);
        // A link in the way is replaced; what it leads to stays as it was.
        const QString victim = QDir(elsewhere.path()).absoluteFilePath("victim.vtt");
        QVERIFY(Write(victim, "keep"));
        QVERIFY(QFile::link(victim, At(Hex + ".en.srt")));
        QCOMPARE(CaptionFiles::Copy(source, folder, Hex, "en"), CaptionFiles::Done);
        QVERIFY(!QFileInfo(At(Hex + ".en.srt")).isSymLink());
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep"));
        // Too large: nothing is left behind, not even a temporary file.
        const QString big = QDir(elsewhere.path()).absoluteFilePath("big.vtt");
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(CaptionFiles::MaxBytes + 1));
        }
        const QStringList before = folder.entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(CaptionFiles::Copy(big, folder, Hex, "de"), CaptionFiles::TooLarge);
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), before);
    }

    // The loader answers on the interface thread; a request made before a newer one is not
    // answered, so captions of a lesson left behind never show over the next.
    void loader()
    {
        QVERIFY(Write(At(Hex + ".fa.srt"), Srt(Lesson).toUtf8()));
        QVERIFY(Write(At(Hex + ".en.vtt"), Vtt({{100, 200, "en"}}).toUtf8()));
        CaptionLoader loader;
        QSignalSpy found(&loader, &CaptionLoader::Found);
        QSignalSpy loaded(&loader, &CaptionLoader::Loaded);
        const quint64 find = loader.Find(folder, Hex, QString());
        QVERIFY(found.wait(10000));
        QCOMPARE(found[0][0].toULongLong(), find);
        const auto tracks = found[0][1].value<QVector<CaptionTrack>>();
        QCOMPARE(tracks.size(), 2);
        loader.Load(tracks[1], folder, QString());
        const quint64 second = loader.Load(tracks[0], folder, QString());
        QVERIFY(loaded.wait(10000));
        QTest::qWait(200);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0][0].toULongLong(), second);
        QCOMPARE(loaded[0][1].value<CaptionTrack>().language, QString("en"));
        QCOMPARE(Describe(loaded[0][2].value<CaptionRead>().cues), QStringList{"100-200 en"});

        QSignalSpy copied(&loader, &CaptionLoader::Copied);
        loader.Copy(At("lesson.srt"), folder, Hex, "de");
        QVERIFY(copied.wait(10000));
        QCOMPARE(copied[0][1].toInt(), int(CaptionFiles::Done));
        QVERIFY(QFileInfo::exists(At(Hex + ".de.srt")));
    }

    // --- lines on the picture

    void lineOrder_data()
    {
        QTest::addColumn<QString>("line");
        const QStringList lines{
            QStringLiteral("سلام دنیا"),
            QStringLiteral("Hello world"),
            QStringLiteral("فرمول E = mc² را ببینید"),
            QStringLiteral("The word سلام means hello"),
            QStringLiteral("در سال ۱۴۰۲ و 2023 میلادی"),
            QStringLiteral("قیمت 12.5 دلار است."),
            QStringLiteral("ساعت 10:30 تا 11:45"),
            QStringLiteral("۱۲ درس در این دوره"),
            QStringLiteral("12 lessons, ۳ آزمون"),
            QStringLiteral("(پرانتز) و [کروشه]"),
            QStringLiteral("C++ و Qt 5.15 را نصب کنید"),
            QStringLiteral("فایل config.json را باز کنید"),
            QStringLiteral("نشانی https://example.org/a?b=1 را ببینید"),
            QStringLiteral("x = -5 یعنی منفی پنج"),
            QStringLiteral("«نقل قول» با گیومه"),
            QStringLiteral("Chapter 3: مقدمه"),
            QStringLiteral("درصد 50% از کل"),
            QStringLiteral("FFmpeg 5.1 و Qt را مقایسه کنید!"),
            QStringLiteral("او گفت: \"Hello, world!\" و رفت."),
            QStringLiteral("1 + 2 = 3"),
            QStringLiteral("ابتدا A سپس B و در پایان C"),
            QStringLiteral("email: user@example.com ایمیل"),
            QStringLiteral("۱۲۳ + 456 = ۵۷۹"),
            QStringLiteral("می‌خواهم بروم"),
            QStringLiteral("عدد منفی -3.5 و مثبت +2"),
            QStringLiteral("\u200F12:30 شروع"),
        };
        for (int i = 0; i < lines.size(); ++i)
            QTest::addRow("%02d %s", i + 1, qUtf8Printable(lines[i])) << lines[i];
    }

    // Every word and number of a mixed line stands where the Unicode bidirectional algorithm
    // puts it (ICU's, with the paragraph direction of the first strong character, which is
    // dir="auto"): the glyphs of the overlay's layout, left to right, against ICU's visual map.
    void lineOrder()
    {
        QFETCH(QString, line);
        QFont font(QStringLiteral("dvfont"));
        font.setPixelSize(24);
        QTextLayout layout;
        MCaption::Lay(&layout, line, {}, font, 100000);
        QCOMPARE(layout.lineCount(), 1);

        UErrorCode error = U_ZERO_ERROR;
        UBiDi *bidi = ubidi_open();
        ubidi_setPara(bidi, reinterpret_cast<const UChar *>(line.utf16()), line.size(), UBIDI_DEFAULT_LTR, nullptr,
                      &error);
        QVERIFY(U_SUCCESS(error));
        const bool rtl = ubidi_getParaLevel(bidi) & 1;
        std::vector<int32_t> map(size_t(line.size()));
        ubidi_getVisualMap(bidi, map.data(), &error);
        ubidi_close(bidi);
        QVERIFY(U_SUCCESS(error));
        QCOMPARE(layout.textOption().textDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QVector<int> icu;
        for (int32_t logical : map)
            if (Compared(line, logical))
                icu.append(logical);

        // Each character where its glyph is drawn. Characters that share a glyph (a ligature)
        // have no order of their own on the screen, so theirs is taken as agreed.
        QVector<int> rank(line.size());
        for (int visual = 0; visual < int(map.size()); ++visual)
            rank[map[size_t(visual)]] = visual;
        QVector<QPair<qreal, int>> placed;
        for (int i = 0; i < line.size(); ++i) {
            if (!Compared(line, i))
                continue;
            const QList<QGlyphRun> runs = layout.glyphRuns(i, 1);
            QVERIFY2(!runs.isEmpty() && !runs.first().positions().isEmpty(), qPrintable(QString::number(i)));
            placed.append({runs.first().positions().first().x(), i});
        }
        std::sort(placed.begin(), placed.end(), [&rank](const QPair<qreal, int> &a, const QPair<qreal, int> &b) {
            return a.first != b.first ? a.first < b.first : rank[a.second] < rank[b.second];
        });
        QVector<int> qt;
        for (const auto &p : std::as_const(placed))
            qt.append(p.second);
        QString seen, wanted;
        for (int i : std::as_const(qt))
            seen += line.at(i);
        for (int i : std::as_const(icu))
            wanted += line.at(i);
        QCOMPARE(seen, wanted);
        QCOMPARE(qt, icu);
    }

    // The captions keep to the picture and above the control bar while it shows, on dark
    // boxes, in three sizes; a Latin line is laid out left to right in the right-to-left view.
    void overlay()
    {
        QWidget window;
        window.setObjectName("page");
        window.setStyleSheet("QWidget#page {background: #FFF}");
        window.resize(640, 360);
        window.setLayoutDirection(Qt::RightToLeft);
        auto *caption = new MCaption(&window);
        caption->setGeometry(0, 0, 640, 360);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const Cue cue{0, 1, QStringLiteral("فرمول E = mc² را ببینید\nSecond line"), {{0, 5, true, false}}};
        caption->Show({cue});
        caption->show();
        const QRect picture(0, 30, 640, 300);
        const int bar = 360 - 125;
        caption->Place(picture, bar);
        QImage shot = window.grab().toImage();
        QCOMPARE(caption->Boxes().size(), 2);
        for (const QRect &box : caption->Boxes()) {
            QVERIFY(picture.contains(box));
            QVERIFY2(box.bottom() < bar, qPrintable(QString::number(box.bottom())));
            // Readable on white: a dark box with white text on it.
            int dark = 0;
            for (int x = box.left() + 1; x < box.right(); ++x)
                dark += qGray(shot.pixel(x, box.top() + 1)) < 100;
            QVERIFY(dark > box.width() * 8 / 10);
            QVERIFY(Whites(shot, box.adjusted(2, 2, -2, -2)) > 20);
        }
        const int above = caption->Boxes().last().bottom();
        // Without the bar: down to the bottom of the picture.
        caption->Place(picture, 360);
        window.grab();
        QVERIFY(caption->Boxes().last().bottom() > above + 60);
        QVERIFY(caption->Boxes().last().bottom() < picture.bottom());
        // Sizes.
        QList<int> heights;
        for (int size : {MCaption::Small, MCaption::Medium, MCaption::Large}) {
            caption->Scale(size);
            window.grab();
            heights.append(caption->Boxes().last().height());
        }
        QVERIFY2(heights[0] < heights[1] && heights[1] < heights[2], qPrintable(QString::number(heights[0])));
        // The Latin line goes left to right whatever the widget's direction.
        QTextLayout layout;
        MCaption::Lay(&layout, "Second line", {}, caption->Font(300), 600);
        QCOMPARE(layout.textOption().textDirection(), Qt::LeftToRight);
        caption->Show({});
        window.grab();
        QVERIFY(caption->Boxes().isEmpty());
    }

    // --- in the window

    // The captions button and the C key: the menu lists the lesson's languages and sizes;
    // the choice (off, or a language) is kept for each course, also after the program ends.
    void choicePerCourse()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        auto box = std::make_unique<Test::Sandbox>();
        QTemporaryDir one, two;
        {
            auto *fake = new Test::FakeDecoder;
            const std::unique_ptr<Win> win = FakeWindow(fake);
            QVERIFY(win);
            for (const QString &path : {one.path(), two.path()}) {
                QVERIFY(Write(QDir(path).filePath(Hex + ".fa.srt"), Srt(Lesson).toUtf8()));
                QVERIFY(Write(QDir(path).filePath(Hex + ".en.vtt"), Vtt({{1000, 3000, "English"}}).toUtf8()));
            }
            StoreCourse(Cid, one.path(), 100, 10);
            StoreCourse(Cid2, two.path(), 100, 10);
            CaptionSession *session = win->Captions();
            MCaption *overlay = win->Main()->caption;
            const auto open = [&](const QByteArray &cid) {
                win->Close(0, 0, QString());
                win->Course(Lid, cid);
                QTRY_VERIFY(win->Side()->Contents()->isVisible());
                auto *media = qobject_cast<WMedia *>(win->Side()->Contents()->Contents().value(0));
                QVERIFY(media);
                win->Start(media);
                win->Started(media, 320, 180);
                QTRY_VERIFY(!session->Model().IsEmpty());
                session->Tick(1.5);
            };
            open(Cid);
            // Persian first, shown at the moment.
            QCOMPARE(session->Model().tracks[session->Track()].language, QString("fa"));
            QCOMPARE(overlay->Showing().value(0).text, QStringLiteral("سلام به درس اول خوش آمدید"));
            QVERIFY(overlay->isVisible());

            Test::MenuProbe probe;
            probe.Arm("English");
            QTest::mouseClick(win->Main()->foot->captions, Qt::LeftButton);
            QTRY_VERIFY(probe.seen);
            QCOMPARE(probe.entries, (QStringList{T("CaptionSession", "Captions Off"), "English", "فارسی",
                                                 T("CaptionSession", "Small Captions"),
                                                 T("CaptionSession", "Medium Captions"),
                                                 T("CaptionSession", "Large Captions")}));
            QTRY_COMPARE(overlay->Showing().value(0).text, QString("English"));

            // C turns them off; the other course keeps its own choice.
            QTest::keyClick(win.get(), Qt::Key_C);
            QVERIFY(!overlay->isVisible());
            QVERIFY(!session->Shown());
            open(Cid2);
            QVERIFY(session->Shown());
            QCOMPARE(overlay->Showing().value(0).text, QStringLiteral("سلام به درس اول خوش آمدید"));
            // A size is a setting of its own.
            probe.Arm(T("CaptionSession", "Large Captions"));
            QTest::mouseClick(win->Main()->foot->captions, Qt::LeftButton);
            QTRY_VERIFY(probe.seen);
            QTRY_COMPARE(overlay->Scale(), int(MCaption::Large));
            QCOMPARE(CONFS->captionSize.load(), int(MCaption::Large));
            open(Cid);
            QVERIFY(!session->Shown());
            QVERIFY(!overlay->isVisible());
            QTest::keyClick(win.get(), Qt::Key_C);
            QVERIFY(overlay->isVisible());
            QCOMPARE(overlay->Showing().value(0).text, QString("English"));
            QTest::keyClick(win.get(), Qt::Key_C);
            win->Close(0, 0, QString());
        }
        Test::EndProgram();
        // Another start of the program finds both choices.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE");
            db.setDatabaseName(box->Path("dv5.db"));
            QVERIFY(db.open());
        }
        const CaptionChoice first = CaptionChoice::Load(Lid, Cid), second = CaptionChoice::Load(Lid, Cid2);
        QVERIFY(first.stored && !first.shown);
        QCOMPARE(first.language, QString("en"));
        QVERIFY(!second.stored && second.shown); // chose nothing there: the first Persian track shows
        Test::EndProgram();
    }

    // The transcript: every cue with its time, the moment's highlighted and kept in view,
    // but not while the learner scrolls; a click plays from the cue; cues with notes marked.
    void transcript()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        auto box = std::make_unique<Test::Sandbox>();
        QTemporaryDir course;
        QList<Entry> many;
        for (int i = 0; i < 200; ++i)
            many.append({i * 3000 + 500, i * 3000 + 2500, i == 7 ? "<b>bold</b> &amp; &lt;script&gt;x&lt;/script&gt;" : QString("cue %1").arg(i)});
        QVERIFY(Write(QDir(course.path()).filePath(Hex + ".vtt"), Vtt(many).toUtf8()));
        {
            auto *fake = new Test::FakeDecoder;
            const std::unique_ptr<Win> win = FakeWindow(fake);
            QVERIFY(win);
            StoreCourse(Cid, course.path(), 100, 600);
            win->Course(Lid, Cid);
            QTRY_VERIFY(win->Side()->Contents()->isVisible());
            auto *media = qobject_cast<WMedia *>(win->Side()->Contents()->Contents().value(0));
            QVERIFY(media);
            QVERIFY(Notes::Add(Lid, Cid, media->id, 22, "<i>mine</i>", "Lesson") > 0); // in cue 7 (21.5-23.5)
            win->Start(media);
            win->Started(media, 320, 180);
            CaptionSession *session = win->Captions();
            QTRY_COMPARE(session->Model().Cues().size(), 200);

            QTest::mouseClick(win->Side()->TranscriptButton(), Qt::LeftButton);
            STranscript *pane = win->Side()->TranscriptPane();
            QTRY_VERIFY(pane->isVisible());
            QVERIFY(!win->Side()->Contents()->isVisible());
            QCOMPARE(pane->Rows().size(), 200);
            WCueRow *seventh = pane->Rows()[7];
            QCOMPARE(seventh->time->text(), QStringLiteral("\u200F0:21"));
            // Markup from the file is text; only bold is kept.
            QVERIFY2(seventh->text->text().contains("<b>bold</b> &amp; &lt;script&gt;x&lt;/script&gt;"),
                     qPrintable(seventh->text->text()));
            QVERIFY(seventh->mark);
            QVERIFY(seventh->mark->toolTip().contains("&lt;i&gt;mine&lt;/i&gt;"));
            QVERIFY(!pane->Rows()[6]->mark && !pane->Rows()[8]->mark);

            const auto inView = [pane](int i) {
                const QWidget *row = pane->Rows()[i];
                const QRect shown(row->mapTo(pane->scroll->viewport(), QPoint(0, 0)), row->size());
                return pane->scroll->viewport()->rect().contains(shown);
            };
            session->Tick(150 * 3 + 1);
            QCOMPARE(pane->Highlighted(), 150);
            QTRY_VERIFY(inView(150));
            QVERIFY(!inView(7));
            // The learner scrolls back to the top: the list stays there while the lesson plays on.
            pane->scroll->verticalScrollBar()->setValue(0);
            session->Tick(160 * 3 + 1);
            QCOMPARE(pane->Highlighted(), 160);
            QVERIFY(!pane->Following());
            QCOMPARE(pane->scroll->verticalScrollBar()->value(), 0);
            QVERIFY(inView(0) && !inView(160));
            // A few seconds later it follows again.
            QTest::qWait(STranscript::Calm + 100);
            session->Tick(170 * 3 + 1);
            QTRY_VERIFY(inView(170));

            // A click on a cue plays from its moment.
            pane->scroll->ensureWidgetVisible(seventh);
            fake->jumps.clear();
            fake->exactJumps.clear();
            fake->plays.clear();
            QTest::mouseClick(seventh, Qt::LeftButton, {}, QPoint(5, 5));
            // To the cue's own moment, not a whole second or a key picture before it.
            QCOMPARE(fake->exactJumps, QList<double>{21.5});
            QVERIFY(fake->jumps.isEmpty());
            QCOMPARE(fake->plays, QList<int>{1});

            // Back to the contents.
            QTest::mouseClick(pane->back, Qt::LeftButton);
            QVERIFY(!pane->isVisible());
            QVERIFY(win->Side()->Contents()->isVisible());
            win->Close(0, 0, QString());
        }
        Test::EndProgram();
    }

    // "Load Captions...": the lesson's menu offers it; the chosen file goes into the course
    // folder under the lesson's name (with the language its name carries) and shows at once
    // on the lesson in use; a file too large is refused and said so.
    void loadCaptions()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        auto box = std::make_unique<Test::Sandbox>();
        QTemporaryDir course, chosen;
        {
            auto *fake = new Test::FakeDecoder;
            const std::unique_ptr<Win> win = FakeWindow(fake);
            QVERIFY(win);
            StoreCourse(Cid, course.path(), 100, 10);
            win->Course(Lid, Cid);
            QTRY_VERIFY(win->Side()->Contents()->isVisible());
            auto *media = qobject_cast<WMedia *>(win->Side()->Contents()->Contents().value(0));
            QVERIFY(media);
            Test::MenuProbe probe;
            probe.Arm();
            QTimer::singleShot(0, media, [media] { media->Menu(media->mapToGlobal(QPoint(5, 5))); });
            QTRY_VERIFY(probe.seen);
            QCOMPARE(probe.entries.last(), T("WMedia", "Load Captions..."));

            CaptionSession *session = win->Captions();
            win->Start(media);
            win->Started(media, 320, 180);
            QTRY_VERIFY(session->Model().tracks.isEmpty());
            QSignalSpy added(session, &CaptionSession::Added);
            const QString persian = QDir(chosen.path()).filePath("lecture 1.fa.SRT");
            QVERIFY(Write(persian, Srt(Lesson).toUtf8()));
            win->LoadCaptions(media, persian);
            QVERIFY(added.wait(10000));
            QCOMPARE(added[0][0].toInt(), int(CaptionFiles::Done));
            QVERIFY(QFileInfo(QDir(course.path()).filePath(Hex + ".fa.srt")).isFile());
            QCOMPARE(win->Main()->caption->NoticeLabel()->text(), T("MCaption", "Captions Loaded."));
            QTRY_COMPARE(session->Model().Cues().size(), 3);
            session->Tick(1.5);
            QCOMPARE(win->Main()->caption->Showing().value(0).text, QStringLiteral("سلام به درس اول خوش آمدید"));

            const QString plain = QDir(chosen.path()).filePath("notes.vtt");
            QVERIFY(Write(plain, Vtt({{100, 200, "plain"}}).toUtf8()));
            win->LoadCaptions(media, plain);
            QVERIFY(added.wait(10000));
            QVERIFY(QFileInfo(QDir(course.path()).filePath(Hex + ".vtt")).isFile());

            const QString big = QDir(chosen.path()).filePath("big.en.vtt");
            {
                QFile file(big);
                QVERIFY(file.open(QIODevice::WriteOnly));
                QVERIFY(file.resize(CaptionFiles::MaxBytes + 1));
            }
            win->LoadCaptions(media, big);
            QVERIFY(added.wait(10000));
            QCOMPARE(added.last()[0].toInt(), int(CaptionFiles::TooLarge));
            QCOMPARE(win->Main()->caption->NoticeLabel()->text(), T("MCaption", "Captions Too Large."));
            QVERIFY(!QFileInfo::exists(QDir(course.path()).filePath(Hex + ".en.vtt")));
            // Only the two files, no temporary ones left.
            QCOMPARE(QDir(course.path()).entryList({Hex + "*"}, QDir::Files | QDir::Hidden),
                     (QStringList{Hex + ".fa.srt", Hex + ".vtt"}));
            win->Close(0, 0, QString());
        }
        Test::EndProgram();
    }

    // A library of another version keeps its file as it is: the choice lasts for the session.
    void choiceInAnotherVersion()
    {
        QTemporaryDir place;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE");
            db.setDatabaseName(QDir(place.path()).filePath("dv5.db"));
            QVERIFY(db.open());
            QVERIFY(QSqlQuery().exec("CREATE TABLE configs (key TEXT PRIMARY KEY, val BLOB)"));
            QVERIFY(QSqlQuery().exec("INSERT INTO configs (key, val) VALUES ('ver', '2')"));
        }
        Store::Schema::SessionCaptions();
        QVERIFY(CaptionChoice::Save(Lid, Cid, {false, "en", false}));
        const CaptionChoice read = CaptionChoice::Load(Lid, Cid);
        QVERIFY(read.stored && !read.shown);
        QCOMPARE(read.language, QString("en"));
        QSqlQuery q;
        QVERIFY(q.exec("SELECT COUNT(*) FROM sqlite_master WHERE name = 'caption_choices'") && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        Test::EndProgram();
    }

    void onScreen_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("4x") << 4.0;
    }

    // Played through the real engine in the window: each cue is on the screen from the
    // picture of its start to the picture of its end, within one picture, at 1x and 4x. The
    // window is grabbed as pictures near a cue's start or end are shown.
    void onScreen()
    {
        QFETCH(double, rate);
        Test::KeepSoundServer();
        Test::PrepareProgram();
        auto box = std::make_unique<Test::Sandbox>();
        QTemporaryDir course;
        const QString file = QDir(course.path()).filePath(Hex + ".dorv");
        QVERIFY(Engine::Make(file, QStringList{"-f", "lavfi", "-i", "color=c=0x3050a0:s=320x180:r=25"} + Engine::Tone() +
                                       QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                                   "-g", "25"} +
                                       Engine::Aac() + Engine::Seconds(8) + Engine::FastStart + QStringList{"-f", "mp4"}));
        const QList<Entry> cues{{1000, 2000, "one"}, {2500, 3100, "two"}, {3500, 4500, "three"},
                                {5000, 5600, "four"}, {6000, 7000, "five"}};
        QVERIFY(Write(QDir(course.path()).filePath(Hex + ".vtt"), Vtt(cues).toUtf8()));
        QVector<double> edges;
        for (const Entry &e : cues)
            edges << e.start / 1000.0 << e.end / 1000.0;
        const auto expected = [&](double t) {
            for (const Entry &e : cues)
                if (t >= e.start / 1000.0 && t < e.end / 1000.0)
                    return true;
            return false;
        };
        const auto nearest = [&](double t) {
            double best = 1e9;
            for (double edge : std::as_const(edges))
                best = qMin(best, std::abs(t - edge));
            return best;
        };

        // Pictures that near a start or an end are looked at; fewer are shown at 4x.
        const double near = 0.3 * qMax(1.0, rate / 2);
        auto *engine = new Engine::Probe;
        {
            auto win = std::make_unique<Win>(engine);
            win->resize(1000, 700);
            win->show();
            QVERIFY(QTest::qWaitForWindowExposed(win.get()));
            CONFS->ratea = true;
            StoreCourse(Cid, course.path(), QFileInfo(file).size(), 8);
            win->Course(Lid, Cid);
            QTRY_VERIFY(win->Side()->Contents()->isVisible());
            auto *media = qobject_cast<WMedia *>(win->Side()->Contents()->Contents().value(0));
            QVERIFY(media);
            WMain *main = win->Main();
            // The bars stay up: the captions then keep above the control bar.
            QTimer awake;
            connect(&awake, &QTimer::timeout, main, [main] { main->Controls(true); });
            awake.start(300);

            struct Shot
            {
                double time;
                bool shown;
            };
            QList<Shot> shots;
            QVector<double> painted;
            bool grabbing = false;
            const auto look = [&] {
                grabbing = false;
                const AVFrame *frame = main->Surface()->Frame();
                if (!frame || win->Captions()->Model().IsEmpty())
                    return;
                const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
                const double t = double(pts) * engine->PictureBase();
                const QImage image = main->grab().toImage();
                // On the picture, above the control bar.
                QRect area = dynamic_cast<QWidget *>(main->Surface())->geometry();
                area.setBottom(qMin(area.bottom(), main->foot->y() - 1));
                shots.append({t, Whites(image, area) > 30});
            };
            main->Surface()->Watch([&](const AVFrame *frame) {
                const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
                const double t = double(pts) * engine->PictureBase();
                if (painted.isEmpty() || t > painted.last())
                    painted.append(t);
                if (nearest(t) < near && !grabbing) {
                    grabbing = true;
                    QTimer::singleShot(0, main, look);
                }
            });
            if (rate != 1.0)
                main->foot->rate->slider->setValue(qRound(rate * 10) - 5);
            Test::Heard errors(static_cast<Decoder *>(engine), &Decoder::Error);
            win->Start(media);
            QTRY_VERIFY_WITH_TIMEOUT(!painted.isEmpty() && painted.last() >= 7.4, 30000 * Engine::Slowdown);
            QCOMPARE(errors.size(), 0);
            win->Stop(false);
            main->Surface()->Watch(nullptr);

            // One picture: the usual step between the pictures shown.
            QVector<double> steps;
            for (int i = 1; i < painted.size(); ++i)
                steps.append(painted[i] - painted[i - 1]);
            std::sort(steps.begin(), steps.end());
            const double picture = steps.isEmpty() ? 0.04 : steps[steps.size() / 2];
            QString wrong;
            int checked = 0;
            for (const Shot &shot : std::as_const(shots)) {
                if (shot.time < 0.5)
                    continue;
                ++checked;
                if (shot.shown != expected(shot.time) && nearest(shot.time) > picture + 1e-6)
                    wrong += QStringLiteral(" %1@%2").arg(shot.shown ? "on" : "off").arg(shot.time, 0, 'f', 3);
            }
            // Both sides of every start and end were seen.
            QString unseen;
            for (double edge : std::as_const(edges)) {
                bool before = false, after = false;
                for (const Shot &shot : std::as_const(shots)) {
                    before |= shot.time < edge && shot.time > edge - near;
                    after |= shot.time >= edge && shot.time < edge + near;
                }
                if (!before || !after)
                    unseen += QStringLiteral(" %1").arg(edge);
            }
            const QString trace = QStringLiteral("picture %1 s, %2 grabs; wrong:%3; unseen:%4")
                                      .arg(picture, 0, 'f', 3).arg(checked).arg(wrong, unseen);
            if (!(wrong.isEmpty() && unseen.isEmpty()))
                if (const double load = Engine::Overload())
                    QSKIP(qPrintable(Engine::OverloadText(load) + "; " + trace));
            QVERIFY2(wrong.isEmpty() && unseen.isEmpty(), qPrintable(trace));
            qInfo("%s", qPrintable(trace));
        }
        Test::EndProgram();
    }

    // --- search

    // What a search compares: the query and the text folded alike, so that a word typed on an
    // Arabic keyboard, without its zero-width non-joiner, or without diacritics is found.
    void fold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("Arabic yeh") << QStringLiteral("علي") << QStringLiteral("علی");
        QTest::newRow("alef maksura") << QStringLiteral("موسى") << QStringLiteral("موسی");
        QTest::newRow("Arabic kaf") << QStringLiteral("كتاب") << QStringLiteral("کتاب");
        QTest::newRow("Persian forms stay") << QStringLiteral("یک کتاب") << QStringLiteral("یک کتاب");
        QTest::newRow("zero-width non-joiner") << QStringLiteral("می\u200Cگوییم") << QStringLiteral("میگوییم");
        QTest::newRow("harakat") << QStringLiteral("عِلْمٌ") << QStringLiteral("علم");
        QTest::newRow("last haraka, U+065F") << QStringLiteral("ر\u065Fا") << QStringLiteral("را");
        QTest::newRow("superscript alef") << QStringLiteral("هٰذا") << QStringLiteral("هذا");
        QTest::newRow("tatweel") << QStringLiteral("ســـلام") << QStringLiteral("سلام");
        QTest::newRow("direction marks") << QStringLiteral("\u200Fدرس \u2067E\u2069") << QStringLiteral("درس e");
        QTest::newRow("Persian digits, a hamza above") << QStringLiteral("نسخهٔ ۵٫۲ و ۱۴۰۳") << QStringLiteral("نسخه 5٫2 و 1403");
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("٢٠٢٤") << QStringLiteral("2024");
        QTest::newRow("Latin lower case") << QStringLiteral("E = MC²") << QStringLiteral("e = mc²");
        QTest::newRow("lines and tabs are spaces") << QStringLiteral("a\nb\tc\u00A0d") << QStringLiteral("a b c d");
        QTest::newRow("outside the basic plane") << QStringLiteral("\U00010400x") << QStringLiteral("\U00010428x");
        QTest::newRow("mixed") << QStringLiteral("فرمولِ E = mc² را ببينيد") << QStringLiteral("فرمول e = mc² را ببینید");
    }

    void fold()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QVector<int> origins;
        QCOMPARE(SearchFold(text, &origins), folded);
        QCOMPARE(origins.size(), folded.size());
        // Every character comes from one of the text, in order.
        for (int i = 1; i < origins.size(); ++i)
            QVERIFY(origins[i] >= origins[i - 1] && origins[i] < text.size());
        QCOMPARE(SearchFold(folded), folded); // folding twice changes nothing
    }

    void marked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("html");
        QTest::newRow("escaped, the match bold") << "<i>x</i> & \"y\" x" << "x"
                                                 << "&lt;i&gt;<b>x</b>&lt;/i&gt; &amp; &quot;y&quot; <b>x</b>";
        QTest::newRow("markup in the query is text") << "a <b> b" << "<b>" << "a <b>&lt;b&gt;</b> b";
        QTest::newRow("Arabic letters typed") << QStringLiteral("کتاب یک") << QStringLiteral("كتاب")
                                              << QStringLiteral("<b>کتاب</b> یک");
        QTest::newRow("diacritics of the last letter") << QStringLiteral("عِلْمٌ است") << QStringLiteral("علم")
                                                       << QStringLiteral("<b>عِلْمٌ</b> است");
        QTest::newRow("across a line") << "one two\nthree" << "two three" << "one <b>two</b><br><b>three</b>";
        QTest::newRow("no match") << "a & b" << "z" << "a &amp; b";
    }

    void marked()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, html);
        QCOMPARE(SearchMarked(text, query), html);
    }

    // The index of a course: its lessons' caption files and the streams of their complete
    // media files in languages the files lack, read from real files; a search finds each cue
    // once, in course order, however the learner typed the word; the line of a moment.
    void index()
    {
        const QString hex2 = "0123456789abcdef01234568", hex3 = "0123456789abcdef01234569";
        const QByteArray id1 = QByteArray::fromHex(Hex.toLatin1()), id2 = QByteArray::fromHex(hex2.toLatin1()),
                         id3 = QByteArray::fromHex(hex3.toLatin1());
        QVERIFY(Write(At(Hex + ".fa.vtt"), Vtt({{1000, 2500, "کتاب اول <b>فیزیک</b>"},
                                                {3000, 4000, "کتاب و کتاب دوم"},
                                                {9000, 12000, "می‌گوییم E = mc²"}}).toUtf8()));
        QVERIFY(Write(At(Hex + ".en.srt"), Srt({{1000, 2500, "The first book"}}).toUtf8()));
        // Lesson 2: captions only inside its media file, in Persian.
        QDir::setCurrent(folder.path());
        QVERIFY(Write(At("inside.srt"), Srt({{500, 1500, "درون ویدیو کتاب"}}).toUtf8()));
        const QStringList picture{"-f", "lavfi", "-i", "color=c=blue:s=64x48:d=3", "-i", "inside.srt", "-map", "0",
                                  "-map", "1", "-c:v", "libx264", "-preset", "ultrafast", "-c:s", "mov_text"};
        QVERIFY(Ffmpeg(At(hex2 + ".dorv"), picture + QStringList{"-metadata:s:s:0", "language=per", "-f", "mp4"}));
        // Lesson 3: a stream in the language of its file is not read twice.
        QVERIFY(Ffmpeg(At(hex3 + ".dorv"), picture + QStringList{"-metadata:s:s:0", "language=per", "-f", "mp4"}));
        QVERIFY(Write(At(hex3 + ".fa.srt"), Srt({{700, 900, "فایل کتاب"}}).toUtf8()));

        CaptionIndex index;
        QSignalSpy built(&index, &CaptionIndex::Built);
        index.Course(folder, {{id1, Hex, QString()}, {id2, hex2, At(hex2 + ".dorv")}, {id3, hex3, At(hex3 + ".dorv")}},
                     QString());
        QVERIFY(!index.Ready());
        QVERIFY(built.wait(20000));
        QVERIFY(index.Ready());
        QCOMPARE(index.Cues(), 3 + 1 + 1 + 1);
        QCOMPARE(index.Tracks(id2).value(0).language, QString("fa"));
        QCOMPARE(index.Tracks(id3).size(), 1);

        const auto found = [&](const QString &query) {
            int total = -1;
            QStringList out;
            for (const CaptionHit &hit : index.Find(query, 100, &total))
                out.append(QStringLiteral("%1@%2 %3").arg(QString::fromLatin1(hit.id.toHex().right(1))).arg(hit.start).arg(hit.text));
            out.prepend(QString::number(total));
            return out;
        };
        // Typed with the Arabic kaf; a cue holding the word twice is found once.
        QCOMPARE(found(QStringLiteral("كتاب")),
                 (QStringList{"4", QStringLiteral("7@1 کتاب اول فیزیک"), QStringLiteral("7@3 کتاب و کتاب دوم"),
                              QStringLiteral("8@0.5 درون ویدیو کتاب"), QStringLiteral("9@0.7 فایل کتاب")}));
        QCOMPARE(found(QStringLiteral("ميگوييم")), (QStringList{"1", QStringLiteral("7@9 می‌گوییم E = mc²")}));
        QCOMPARE(found("MC²"), (QStringList{"1", QStringLiteral("7@9 می‌گوییم E = mc²")}));
        QCOMPARE(found("first BOOK"), (QStringList{"1", "7@1 The first book"}));
        QCOMPARE(found(QStringLiteral("\u0640")), QStringList{"0"}); // nothing left once folded
        QCOMPARE(found("zzz"), QStringList{"0"});
        int total = 0;
        QCOMPARE(index.Find(QStringLiteral("کتاب"), 2, &total).size(), 2);
        QCOMPARE(total, 4);

        // The line of a moment: the chosen language, else the first; a second without one.
        QCOMPARE(index.LineAt(id1, 1, {"en"}), QString("The first book"));
        QCOMPARE(index.LineAt(id1, 2, {"de", "fa"}), QStringLiteral("کتاب اول فیزیک"));
        QCOMPARE(index.LineAt(id1, 1, {"de"}), QString("The first book")); // "en" comes first by name
        QCOMPARE(index.LineAt(id1, 5, {"fa"}), QString());
        QCOMPARE(index.LineAt(id1, 11, {"fa"}), QStringLiteral("می‌گوییم E = mc²"));
        QCOMPARE(index.LineAt(id1, 0, {"fa"}), QString()); // the cue starts at the next second

        index.Clear();
        QCOMPARE(found(QStringLiteral("کتاب")), QStringList{"0"});
    }

    // The index follows the course folder: a caption file added, written over in place, or
    // removed is read again, without the course being opened again.
    void indexFollowsTheFolder()
    {
        const QByteArray id = QByteArray::fromHex(Hex.toLatin1());
        CaptionIndex index;
        QSignalSpy built(&index, &CaptionIndex::Built);
        QSignalSpy updated(&index, &CaptionIndex::Updated);
        index.Course(folder, {{id, Hex, QString()}}, QString());
        QVERIFY(built.wait(10000) || index.Ready());
        int total = 0;
        QVERIFY(index.Find("apple", 10, &total).isEmpty());

        QVERIFY(Write(At(Hex + ".en.vtt"), Vtt({{1000, 2000, "an apple"}}).toUtf8()));
        QVERIFY(updated.wait(10000));
        QCOMPARE(index.Find("apple", 10, &total).value(0).text, QString("an apple"));

        // In place: the same file, other words.
        {
            QFile file(At(Hex + ".en.vtt"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(Vtt({{1000, 2000, "a pear instead"}}).toUtf8());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!index.Find("pear", 10, &total).isEmpty(), 10000);
        QVERIFY(index.Find("apple", 10, &total).isEmpty());

        QVERIFY(QFile::remove(At(Hex + ".en.vtt")));
        QTRY_VERIFY_WITH_TIMEOUT(index.Find("pear", 10, &total).isEmpty(), 10000);
    }

    // In the window: the contents search lists the caption lines of another lesson with
    // their lesson and time, the match marked and the rest escaped; a click starts that
    // lesson and jumps to the cue, and in the lesson in use it jumps at once.
    void searchOpensLessonAtCue()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        auto box = std::make_unique<Test::Sandbox>();
        QTemporaryDir course;
        const QString hex2 = "0123456789abcdef01234568";
        QVERIFY(Write(QDir(course.path()).filePath(Hex + ".fa.vtt"), Vtt({{1000, 2000, "سلام"}}).toUtf8()));
        QVERIFY(Write(QDir(course.path()).filePath(hex2 + ".fa.vtt"),
                      Vtt({{2000, 4000, "مقدمه"}, {12600, 15000, "قانون <b>نیوتن</b> &amp; &lt;script&gt;x&lt;/script&gt; نیوتن"}})
                          .toUtf8()));
        {
            auto *fake = new Test::FakeDecoder;
            const std::unique_ptr<Win> win = FakeWindow(fake);
            QVERIFY(win);
            StoreLessons(course.path(), {Hex, hex2});
            win->Course(Lid, Cid);
            QTRY_VERIFY(win->Side()->Contents()->isVisible());
            SCourse *contents = win->Side()->Contents();
            auto *first = qobject_cast<WMedia *>(contents->Contents().value(0));
            auto *second = qobject_cast<WMedia *>(contents->Contents().value(1));
            QVERIFY(first && second);
            QTRY_VERIFY(win->CaptionText()->Ready());
            win->Start(first);
            win->Started(first, 320, 180);

            // Typed as the learner types: with the Arabic yeh.
            QTest::mouseClick(contents->searchButton, Qt::LeftButton);
            Type(contents->edit, QStringLiteral("نيوتن"));
            QTRY_COMPARE_WITH_TIMEOUT(contents->Hits().size(), 1, 5000);
            WCaptionHit *hit = contents->Hits()[0];
            QVERIFY(hit->isVisible());
            QCOMPARE(hit->media.data(), second);
            QCOMPARE(hit->place->text(), QStringLiteral("\u200F2. Lesson 2 \u00B7 \u200F0:12"));
            QVERIFY2(hit->text->text().contains(
                         QStringLiteral("قانون <b>نیوتن</b> &amp; &lt;script&gt;x&lt;/script&gt; <b>نیوتن</b>")),
                     qPrintable(hit->text->text()));
            QVERIFY(!hit->accessibleName().isEmpty());
            // The rows are filtered as before: no title holds the word.
            QVERIFY(first->isHidden() && second->isHidden());

            contents->scroll->ensureWidgetVisible(hit);
            fake->jumps.clear();
            fake->exactJumps.clear();
            QTest::mouseClick(hit, Qt::LeftButton, {}, QPoint(5, 5));
            QCOMPARE(fake->starts.last(), second);
            QVERIFY(fake->exactJumps.isEmpty()); // not before the lesson has started
            win->Started(second, 320, 180);
            // To the cue's own moment.
            QCOMPARE(fake->exactJumps, QList<double>{12.6});
            QVERIFY(fake->jumps.isEmpty());

            // In the lesson in use: at once, and it plays.
            fake->exactJumps.clear();
            fake->plays.clear();
            if (win->IsPlaying())
                win->Main()->foot->play->click();
            QVERIFY(!win->IsPlaying());
            QTest::keyClick(hit, Qt::Key_Return);
            QCOMPARE(fake->exactJumps, QList<double>{12.6});
            QVERIFY(win->IsPlaying());

            // Closing the search takes the lines away.
            QTest::mouseClick(contents->closeButton, Qt::LeftButton);
            QVERIFY(contents->Hits().isEmpty());
            win->Close(0, 0, QString());
        }
        Test::EndProgram();
    }

    // A caption file loaded with "Load Captions..." is searched at once; a search open at the
    // time shows its lines without being typed again.
    void searchAfterLoadCaptions()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        auto box = std::make_unique<Test::Sandbox>();
        QTemporaryDir course, chosen;
        {
            auto *fake = new Test::FakeDecoder;
            const std::unique_ptr<Win> win = FakeWindow(fake);
            QVERIFY(win);
            StoreLessons(course.path(), {Hex, "0123456789abcdef01234568"});
            win->Course(Lid, Cid);
            QTRY_VERIFY(win->Side()->Contents()->isVisible());
            SCourse *contents = win->Side()->Contents();
            QTRY_VERIFY(win->CaptionText()->Ready());
            auto *second = qobject_cast<WMedia *>(contents->Contents().value(1));
            QVERIFY(second);
            QTest::mouseClick(contents->searchButton, Qt::LeftButton);
            QTest::keyClicks(contents->edit, "pythagoras");
            QTRY_VERIFY_WITH_TIMEOUT(!contents->timer->isActive(), 5000);
            QVERIFY(contents->Hits().isEmpty());

            QSignalSpy updated(win->CaptionText(), &CaptionIndex::Updated);
            const QString file = QDir(chosen.path()).filePath("lecture.en.vtt");
            QVERIFY(Write(file, Vtt({{61000, 62000, "the Pythagoras theorem"}}).toUtf8()));
            win->LoadCaptions(second, file);
            QVERIFY(updated.wait(10000));
            QTRY_COMPARE(contents->Hits().size(), 1);
            QCOMPARE(contents->Hits()[0]->media.data(), second);
            QCOMPARE(contents->Hits()[0]->hit.start, 61.0);
            QCOMPARE(contents->Hits()[0]->hit.language, QString("en"));
            win->Close(0, 0, QString());
        }
        Test::EndProgram();
    }

    // The caption stream inside a lesson's file is searched and offered once the file has
    // all its bytes: the lesson in use when the engine says so, another when the download
    // list finishes it, one that was whole before its session first reported when it starts;
    // not before, and not for another course.
    void streamsOnceWhole()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        auto box = std::make_unique<Test::Sandbox>();
        QTemporaryDir course;
        const QString hex2 = "0123456789abcdef01234568";
        const QString hex3 = "0123456789abcdef01234569";
        const QString made = QDir(course.path()).filePath("made.mp4");
        QDir::setCurrent(folder.path());
        QVERIFY(Ffmpeg(made, {"-f", "lavfi", "-i", "color=c=blue:s=64x48:d=7", "-i", "lesson.srt", "-map", "0", "-map",
                              "1", "-c:v", "libx264", "-preset", "ultrafast", "-c:s", "mov_text", "-f", "mp4"}));
        QFile file(made);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        const auto lay = [&](const QString &hex, const QByteArray &bytes) {
            return Write(QDir(course.path()).filePath(hex + ".dorv"), bytes);
        };
        QVERIFY(lay(Hex, whole.left(whole.size() / 2)));
        QVERIFY(lay(hex2, whole.left(whole.size() / 2)));
        QVERIFY(lay(hex3, whole.left(whole.size() / 2)));
        {
            auto *fake = new Test::FakeDecoder;
            const std::unique_ptr<Win> win = FakeWindow(fake);
            QVERIFY(win);
            StoreLessons(course.path(), {Hex, hex2, hex3}, whole.size());
            win->Course(Lid, Cid);
            QTRY_VERIFY(win->Side()->Contents()->isVisible());
            SCourse *contents = win->Side()->Contents();
            auto *first = qobject_cast<WMedia *>(contents->Contents().value(0));
            auto *second = qobject_cast<WMedia *>(contents->Contents().value(1));
            QVERIFY(first && second);
            QTRY_VERIFY(win->CaptionText()->Ready());
            QTest::mouseClick(contents->searchButton, Qt::LeftButton);
            QTest::keyClicks(contents->edit, "welcome");
            QTRY_VERIFY_WITH_TIMEOUT(!contents->timer->isActive(), 5000);
            QVERIFY(contents->Hits().isEmpty());

            CaptionSession *session = win->Captions();
            QSignalSpy changed(session, &CaptionSession::Changed);
            win->Start(first);
            win->Started(first, 320, 180);
            QVERIFY(changed.wait(10000));
            QVERIFY(session->Model().tracks.isEmpty());

            // The lesson in use finishes downloading.
            QSignalSpy updated(win->CaptionText(), &CaptionIndex::Updated);
            QVERIFY(lay(Hex, whole));
            emit fake->Whole();
            QVERIFY(updated.wait(10000));
            QTRY_COMPARE(contents->Hits().size(), 1);
            QCOMPARE(contents->Hits()[0]->media.data(), first);
            QCOMPARE(contents->Hits()[0]->hit.start, 3.0);
            QTRY_COMPARE_WITH_TIMEOUT(session->Model().tracks.size(), 1, 10000);
            QVERIFY(session->Model().tracks[0].Embedded());
            QCOMPARE(session->Track(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(session->Model().Cues().size(), 3, 10000);

            // Another lesson, finished by the download list; a report for another course is
            // left alone.
            QVERIFY(lay(hex2, whole));
            updated.clear();
            SDownloads *list = win->Side()->Downloads();
            emit list->Whole(Lid, "other", second->id);
            QVERIFY(!updated.wait(1000));
            emit list->Whole(Lid, Cid, second->id);
            QVERIFY(updated.wait(10000));
            QTRY_COMPARE(contents->Hits().size(), 2);
            QCOMPARE(contents->Hits()[1]->media.data(), second);
            // The lesson in use kept its track and cues.
            QCOMPARE(session->Track(), 0);
            QCOMPARE(session->Model().Cues().size(), 3);

            // Whole by the time its session starts, with no report: read at the start.
            QVERIFY(lay(hex3, whole));
            auto *third = qobject_cast<WMedia *>(contents->Contents().value(2));
            QVERIFY(third);
            updated.clear();
            win->Start(third);
            win->Started(third, 320, 180);
            QVERIFY(updated.wait(10000));
            QTRY_COMPARE(contents->Hits().size(), 3);
            QCOMPARE(contents->Hits()[2]->media.data(), third);
            // Starting a lesson whose streams were read reads nothing again.
            updated.clear();
            win->Start(second);
            win->Started(second, 320, 180);
            QVERIFY(!updated.wait(1000));
            win->Close(0, 0, QString());
        }
        Test::EndProgram();
    }

    // 100 hours of captions, 60,000 cues: every search answers within 50 ms, the first one
    // after a change (which lays the text out again) included.
    void searchBound()
    {
        CaptionIndex index;
        QCOMPARE(Test::Corpus(&index), 60000);
        QVector<double> times;
        QStringList seen;
        for (int round = 0; round < 3; ++round)
            for (const QString &query : Test::CorpusQueries()) {
                int total = 0;
                QElapsedTimer clock;
                clock.start();
                const QVector<CaptionHit> hits = index.Find(query, SCourse::HitLimit, &total);
                times.append(clock.nsecsElapsed() / 1e6);
                if (round == 0)
                    seen.append(QStringLiteral("%1=%2").arg(query).arg(total));
                QVERIFY(hits.size() <= SCourse::HitLimit);
                QCOMPARE(hits.size(), qMin(total, SCourse::HitLimit));
            }
        const double first = times.first();
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2], p95 = times[int(times.size() * 0.95)], most = times.last();
        const QString figure = QStringLiteral("60000 cues, %1 searches: first %2 ms, median %3 ms, p95 %4 ms, slowest %5 ms")
                                   .arg(times.size()).arg(first, 0, 'f', 2).arg(median, 0, 'f', 2)
                                   .arg(p95, 0, 'f', 2).arg(most, 0, 'f', 2);
        qInfo("%s", qPrintable(figure));
        qInfo("%s", qPrintable(seen.join(' ')));
        QVERIFY(seen.contains("zebra=0"));
        QVERIFY(!seen.contains(QStringLiteral("كتاب=0"))); // the Arabic kaf finds the Persian
        if (most > 50)
            if (const double load = Engine::Overload())
                QSKIP(qPrintable(Engine::OverloadText(load) + "; " + figure));
        QVERIFY2(most <= 50, qPrintable(figure));
    }
};

QTEST_MAIN(TstCaptions)
#include "tst_captions.moc"
