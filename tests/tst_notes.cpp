// Notes at a moment of a lesson: the table and its queries, the export page, the editor, the
// seek-bar marks and the notes pane, with the real window (and, where it plays, the real engine).
#include "app/WSide.h"
#include "app/Win.h"
#include "captions/CaptionChoice.h"
#include "captions/CaptionIndex.h"
#include "course/SCourse.h"
#include "course/WMedia.h"
#include "notes/Notes.h"
#include "notes/NotesExport.h"
#include "notes/WNoteEdit.h"
#include "notes/WNotes.h"
#include "player/Decoder.h"
#include "settings/SSettings.h"
#include "store/Configs.h"
#include "tests/engine_fixture.h"
#include "tests/support/Counter.h"
#include "tests/support/LocalServer.h"
#include "tests/support/TestSupport.h"
#include "ui/BButton.h"
#include "ui/WDialog.h"
#include "view/MVideo.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QCheckBox>
#include <QFile>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <unistd.h>

namespace {

// The keys of the stored course. StoreCourse and the Notes calls use the same pair, so the course
// the window opens is the one the notes belong to.
const QByteArray Lid = QByteArray::fromHex("0a1b");
const QByteArray Cid = QByteArray::fromHex("ff00");
// The hex forms name the lesson files on disk (LongHex + ".dorv", LongHex + ".fa.vtt"). The byte
// forms below are the ids that Notes and the contents rows compare.
const QString LongHex = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbb1");
const QString ShortHex = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbb2");
const QString PageHex = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbb3");
const QByteArray LongId = QByteArray::fromHex(LongHex.toLatin1());
const QByteArray ShortId = QByteArray::fromHex(ShortHex.toLatin1());
const QByteArray PageId = QByteArray::fromHex(PageHex.toLatin1());

// Markup and both directions in one note.
const QString Tricky = QStringLiteral("<b>bold</b> &amp; سلام Pythagoras <script>x</script>");

// Returns the translation in the running language, so checks match what the window shows.
QString T(const char *context, const char *key)
{
    return QCoreApplication::translate(context, key);
}

// Builds the course data: a seg, the long video, the short video and a text page, in that order.
// Passing withLong = false leaves the long lesson out, which imitates a refresh that drops it, so
// its notes fall under the removed heading. The sizes are parameters so that the real-engine tests
// can store the sizes of the files they made.
QJsonArray Items(qint64 longSize, qint64 shortSize, bool withLong = true)
{
    QJsonArray items{QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa1"}, {"type", "seg"}, {"stat", 1}, {"name", "Part"}}};
    if (withLong)
        items.append(QJsonObject{{"_id", LongHex}, {"type", "vid"}, {"stat", 1}, {"name", "Long <lesson>"},
                                 {"time", 50000}, {"size", QJsonArray{longSize, 0}}, {"cdn", QJsonArray{1, 0}}});
    items.append(QJsonObject{{"_id", ShortHex}, {"type", "vid"}, {"stat", 1}, {"name", "Short lesson"},
                             {"time", 6000}, {"size", QJsonArray{shortSize, 0}}, {"cdn", QJsonArray{1, 0}}});
    items.append(QJsonObject{{"_id", PageHex}, {"type", "txt"}, {"stat", 1}, {"name", "Page"}, {"text", "<p>t</p>"}});
    return items;
}

// Uses REPLACE into both tables, so storing again on the same keys overwrites the course instead
// of adding one. The course name carries "&" and "<" so that headings and export pages show
// whether they escape it.
void StoreCourse(const QString &folder, const QJsonArray &items)
{
    QSqlQuery q;
    q.prepare("REPLACE INTO courses (lid, cid, data, info, path, sync) VALUES (?, ?, ?, ?, ?, 0)");
    q.addBindValue(Lid);
    q.addBindValue(Cid);
    q.addBindValue(QJsonDocument(items).toJson(QJsonDocument::Compact));
    q.addBindValue(QStringLiteral(R"({"name":"Notes & <course>"})"));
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

// Returns -1 when the query fails, for example when there is no notes table, which keeps that case
// apart from zero notes.
int CountNotes()
{
    QSqlQuery q;
    return q.exec("SELECT COUNT(*) FROM notes") && q.next() ? q.value(0).toInt() : -1;
}

// Runs ffmpeg on a lavfi test pattern and a sine tone lasting `seconds`, and writes an mp4 to
// target. "-g 10" at rate 10 places a key picture every second. Channels are merged so that the
// warning prints ffmpeg's own errors. Returns false on a 60-second timeout, a non-zero exit or an
// empty file.
bool MakeVideo(const QString &target, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc=size=160x120:rate=10:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                  QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-c:v", "libx264",
                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac", "-b:a", "32k", "-ac", "1",
                  "-movflags", "+faststart", "-f", "mp4", target});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning() << ffmpeg.readAll();
        return false;
    }
    return QFileInfo(target).size() > 0;
}

}

// Each test gets its own sandbox library and temporary folder from init. It builds the window
// through Start, either on a FakeDecoder (which fake then points to) or on nullptr where real
// files play through win->Engine(). cleanup tears all of this down again.
class TstNotes : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    std::unique_ptr<QTemporaryDir> folder;
    Win *win = nullptr;
    // Set only when the window was built on a FakeDecoder. The tests write its position to control
    // what the fake reports.
    Test::FakeDecoder *fake = nullptr;

    // Shows the window at 1000×700 and waits until it is exposed, so seek-bar pixels and clicks at
    // points have a real geometry to work in.
    void Start(Decoder *engine)
    {
        win = new Win(engine);
        win->resize(1000, 700);
        win->show();
        QVERIFY(QTest::qWaitForWindowExposed(win));
    }

    // Returns the contents row with this id, or null when the row is absent or is not a WMedia.
    WMedia *Media(const QByteArray &id) const
    {
        for (WContent *row : win->Side()->Contents()->Contents())
            if (row->id == id)
                return qobject_cast<WMedia *>(row);
        return nullptr;
    }

    // Opens the stored course in the window; false when it did not open.
    bool Open()
    {
        win->Course(Lid, Cid);
        // The contents pane becoming visible within 10 s counts as success. Anything else counts
        // as not opened.
        return QTest::qWaitFor([this] { return win->Side()->Contents()->isVisible(); }, 10000);
    }

    // Plays `media` as far as the fake decoder goes: started, so notes can be taken.
    void FakePlay(WMedia *media, int position)
    {
        win->Start(media);
        // Started and Playing are called by hand in the order the engine would report them.
        // fake->position is set as well, so what the decoder is asked for matches the position the
        // window was told.
        win->Started(media, 0, 0);
        fake->position = position;
        win->Playing(position, false);
    }

    // Each entry is "time text", for example "0:42 note". Any U+200F right-to-left mark in the
    // time label is removed first, so entries compare the same in either direction.
    static QStringList RowTexts(WNotes *pane)
    {
        QStringList out;
        for (WNoteRow *row : pane->Rows())
            out << row->time->text().remove(QChar(0x200F)) + " " + row->text->text();
        return out;
    }

    // Gives the texts of the labels named "sect", in the order findChildren returns them.
    static QStringList Headings(WNotes *pane)
    {
        QStringList out;
        for (QLabel *label : pane->content->findChildren<QLabel *>("sect"))
            out << label->text();
        return out;
    }

private slots:
    void initTestCase()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
    }

    void init()
    {
        box = std::make_unique<Test::Sandbox>();
        folder = std::make_unique<QTemporaryDir>();
        // The restart hook is set to do nothing for the length of each test.
        Configs::Restart = [] {};
    }

    void cleanup()
    {
        delete win;
        win = nullptr;
        fake = nullptr;
        Test::EndProgram();
        folder.reset();
        box.reset();
        Test::NameApplication();
    }

    // ---- the table

    void storeEditRemove()
    {
        // fake is assigned in the same call, so it points at this window's decoder.
        Start(fake = new Test::FakeDecoder);
        QCOMPARE(Notes::Course(Lid, Cid).size(), 0); // no table yet: no notes, no error
        const qint64 a = Notes::Add(Lid, Cid, LongId, 42, Tricky, "Long");
        const qint64 b = Notes::Add(Lid, Cid, LongId, 7, QString(), "Long");
        const qint64 c = Notes::Add(Lid, Cid, ShortId, 3, "short", "Short");
        // A note under another course id, used to check that every query stays within Lid/Cid.
        const qint64 other = Notes::Add(Lid, "other", LongId, 1, "another course", "Long");
        QVERIFY(a > 0 && b > 0 && c > 0 && other > 0);

        const QList<Note> item = Notes::Item(Lid, Cid, LongId);
        QCOMPARE(item.size(), 2);
        QCOMPARE(item[0].at, 7); // by time
        QVERIFY(item[0].text.isEmpty()); // a bookmark
        QCOMPARE(item[1].text, Tricky);  // as typed, markup and all
        // Three notes come back: both lessons of this course are counted, and the other course's
        // note is not.
        QCOMPARE(Notes::Course(Lid, Cid).size(), 3);

        QVERIFY(Notes::Edit(a, "changed"));
        Note note;
        QVERIFY(Notes::Get(a, &note));
        QCOMPARE(note.text, QString("changed"));
        // Editing sets changed, which is never earlier than created.
        QVERIFY(note.changed >= note.created);
        QVERIFY(Notes::Remove(b));
        // Removing an id that is already gone returns false.
        QVERIFY(!Notes::Remove(b));
        QCOMPARE(Notes::Item(Lid, Cid, LongId).size(), 1);

        Notes::DeleteCourse(Lid, Cid);
        QCOMPARE(Notes::Course(Lid, Cid).size(), 0);
        // DeleteCourse removes only the notes with this lid and cid.
        QCOMPARE(Notes::Course(Lid, "other").size(), 1); // another course keeps its notes
    }

    // The cap is 2,000 UTF-16 units. "pair across" is 1999 letters plus a two-unit emoji, 2001
    // units in all; cutting at 2000 would leave a lone high surrogate, so 1999 are kept. "pair
    // inside" is 1998 + 2 + 2 = 2002 units and is cut to 2000 with the pair whole.
    void textCap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
        QTest::newRow("short") << QString("x") << 1;
        QTest::newRow("at the cap") << QString(2000, 'a') << 2000;
        QTest::newRow("past the cap") << QString(5000, QChar(0x0633)) << 2000;
        QTest::newRow("pair across the cap") << QString(1999, 'a') + pair << 1999;
        QTest::newRow("pair inside the cap") << QString(1998, 'a') + pair + "zz" << 2000;
    }

    void textCap()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        Start(fake = new Test::FakeDecoder);
        const qint64 id = Notes::Add(Lid, Cid, LongId, 1, text, "n");
        Note note;
        QVERIFY(Notes::Get(id, &note));
        QCOMPARE(note.text.size(), stored);
        QVERIFY(text.startsWith(note.text));
        // The stored text is a prefix of the input, has the expected length and never ends on a
        // high surrogate.
        QVERIFY(!note.text.isEmpty() && !note.text.at(note.text.size() - 1).isHighSurrogate());
    }

    // Under an hour the form is m:ss. From an hour up it is h:mm:ss, so 3661 gives 1:01:01.
    // Negative values show as 0:00.
    void clock_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << 0 << "0:00";
        QTest::newRow("0:42") << 42 << "0:42";
        QTest::newRow("minutes") << 12 * 60 + 5 << "12:05";
        QTest::newRow("hours") << 3600 + 61 << "1:01:01";
        QTest::newRow("negative") << -3 << "0:00";
    }

    void clock()
    {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        QCOMPARE(Notes::Clock(seconds), shown);
    }

    // A library of another version: its notes last for the session and its file gets no table.
    void otherVersionLibrary()
    {
        Start(fake = new Test::FakeDecoder);
        // Rewrites the stored ver so that the next start reads the library as another version. The
        // window and the program are then ended and started again.
        QVERIFY(QSqlQuery().exec("UPDATE configs SET val = '2' WHERE key = 'ver'"));
        delete win;
        win = nullptr;
        Test::EndProgram();

        Start(fake = new Test::FakeDecoder);
        QVERIFY(Notes::Add(Lid, Cid, LongId, 5, "for now", "Long") > 0);
        QCOMPARE(Notes::Course(Lid, Cid).size(), 1);
        QSqlQuery main;
        // Only main.sqlite_master is read: the note was kept and counted, yet the library file's
        // main schema has no notes table.
        QVERIFY(main.exec("SELECT COUNT(*) FROM main.sqlite_master WHERE name = 'notes'"));
        QVERIFY(main.next());
        QCOMPARE(main.value(0).toInt(), 0);
    }

    // On a library of another version a note is taken only where the file has a notes table
    // to keep it in; otherwise the learner is told so before typing, and nothing is kept for
    // the session only to vanish at exit.
    void otherVersionKeepsNotesOrSays_data()
    {
        QTest::addColumn<bool>("hasTable");
        QTest::newRow("without a notes table") << false;
        QTest::newRow("with a notes table") << true;
    }

    void otherVersionKeepsNotesOrSays()
    {
        QFETCH(bool, hasTable);
        Start(fake = new Test::FakeDecoder);
        StoreCourse(folder->path(), Items(1000, 1000));
        // Adding and removing one note creates the table in the file while leaving it with no
        // notes, before the version changes.
        if (hasTable)
            QVERIFY(Notes::Remove(Notes::Add(Lid, Cid, LongId, 1, "made the table", "Long")));
        QVERIFY(QSqlQuery().exec("UPDATE configs SET val = '2' WHERE key = 'ver'"));
        delete win;
        win = nullptr;
        Test::EndProgram();

        Start(fake = new Test::FakeDecoder);
        QVERIFY(Open());
        FakePlay(Media(LongId), 12);
        win->AddNote();
        WDialog *told = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<WDialog *>(w); d && d->isVisible())
                told = d;
        // A dialog appears exactly when there is no table, and the editor opens exactly when there
        // is one.
        QCOMPARE(!told, hasTable);
        QCOMPARE(!win->NoteEditor(), !hasTable);
        if (!hasTable) {
            QVERIFY(told->Label()->text().contains(T("Win", "Other Version Notes.")));
            // Closes the dialog before cleanup.
            told->findChild<QPushButton *>()->click();
            return;
        }
        QTest::keyClicks(win->NoteEditor()->Edit(), "lasting");
        QTest::keyClick(win->NoteEditor()->Edit(), Qt::Key_Return);
        QTRY_VERIFY(!win->NoteEditor());
        // Ending and starting again shows that the saved note was written to the file and not only
        // kept for the session.
        delete win;
        win = nullptr;
        Test::EndProgram();
        Start(fake = new Test::FakeDecoder);
        const QList<Note> notes = Notes::Course(Lid, Cid);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].text, QString("lasting"));
    }

    // ---- the export page

    void exportMatchesExpectedFile()
    {
        Start(fake = new Test::FakeDecoder);
        QList<Note> notes;
        const auto add = [&](const QByteArray &mid, int at, const QString &text, const QString &name) {
            Note note;
            QVERIFY(Notes::Get(Notes::Add(Lid, Cid, mid, at, text, name), &note));
            notes << note;
        };
        // The notes are written out of course order, so the grouping has to reorder them.
        add(ShortId, 3, "first\nsecond line", "Short lesson");
        add(LongId, 42, Tricky, "Long <lesson>");
        // 3725 seconds is 1 hour, 2 minutes and 5 seconds, which Clock shows as 1:02:05.
        add(LongId, 3725, QString(), "Long <lesson>");
        // This id is not in the name list given to Grouped, so its group is marked removed and
        // comes last.
        add(QByteArray::fromHex("dddddddddddddddddddddddd"), 61, "on a removed lesson", "Gone & old");
        // Grouped takes the course's notes and the present lessons' ids and names in course order.
        // That gives three groups: Long, Short, and the removed one.
        const QList<NoteGroup> groups =
            Notes::Grouped(Notes::Course(Lid, Cid), {{LongId, "Long <lesson>"}, {ShortId, "Short lesson"}});
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].mid, LongId); // course order, not the order of writing
        QVERIFY(groups[2].removed);

        const QString path = folder->filePath("notes.html");
        QString error;
        QVERIFY2(NotesExport::Save(path, NotesExport::Html("Notes & <course>", groups), &error), qPrintable(error));
        QFile written(path), expected(":/tests/notes_export.html");
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        const QString got = QString::fromUtf8(written.readAll());
        QString want = QString::fromUtf8(expected.readAll());
        // The expected file has the placeholder REMOVED where the translated heading goes, so the
        // comparison works in either language.
        want.replace("REMOVED", T("NotesExport", "Removed items"));
        // The whole page must match the file, text for text.
        QCOMPARE(got, want);
        QVERIFY(!got.contains("<script>")); // markup stays text
    }

    void exportFailureIsExplained_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("folder is a file") << "file";
    }

    // Makes the target unwritable in one of two ways, then checks that ExportNotes fails, leaves
    // no file and shows a dialog naming the HTML-escaped path.
    void exportFailureIsExplained()
    {
        QFETCH(QString, kind);
        QString target;
        if (kind == "readonly") {
            QVERIFY(QDir(folder->path()).mkdir("locked"));
            const QString locked = folder->filePath("locked");
            QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // If the user can still write into the read-only folder, the permissions are restored
            // and the row is skipped.
            if (::access(qPrintable(locked), W_OK) == 0) {
                QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QSKIP("this user writes into read-only folders (root); the other row covers the failure");
            }
            target = locked + "/notes.html";
        } else {
            // Creates a plain file named "plain", so "plain/notes.html" would need a folder where
            // a file stands.
            QFile plain(folder->filePath("plain"));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            target = folder->filePath("plain/notes.html");
        }

        Start(fake = new Test::FakeDecoder);
        StoreCourse(folder->path(), Items(1000, 1000));
        QVERIFY(Open());
        Notes::Add(Lid, Cid, LongId, 42, "kept", "Long <lesson>");
        QVERIFY(!win->ExportNotes(target));
        QVERIFY(!QFile::exists(target));
        WDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = win->findChild<WDialog *>()));
        QVERIFY(dialog->Label()->text().contains(T("Win", "Notes Export Failed.")));
        QVERIFY(dialog->Label()->text().contains(target.toHtmlEscaped()));
        dialog->reject();
        // Gives the folder its write permission back so the temporary folder can be removed. In
        // the "file" row no "locked" exists, and the call simply fails.
        QFile::setPermissions(folder->filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // With the setting on, each note gets the caption line spoken at its moment, in the
    // language chosen for the course (else the one shown first), escaped like the rest; a
    // note without a line, and every note with the setting off, gets none. Asked before the
    // lessons' captions are read, the page is written once they are.
    void exportWithCaptionLines()
    {
        const QDir course(folder->path());
        const auto write = [&](const QString &name, const QString &text) {
            QFile file(course.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        };
        // The Persian cue runs from 41.5 s to 43 s, so it covers the note at 42. The note at 50
        // lies between 43 and 60 and gets no line. The cue's <b> is dropped, its entities are
        // decoded, and its second line is joined with <br>.
        write(LongHex + ".fa.vtt", "WEBVTT\n\n00:00:41.500 --> 00:00:43.000\n"
                                   "<b>قانون</b> &lt;script&gt;x&lt;/script&gt; &amp;amp;\nخط دوم\n\n"
                                   "00:01:00.000 --> 00:01:02.000\nبعدی\n");
        // The English cue (41 s to 43 s) is used only once the course's choice is English.
        write(LongHex + ".en.srt", "1\n00:00:41,000 --> 00:00:43,000\nThe law\n");
        Start(fake = new Test::FakeDecoder);
        StoreCourse(folder->path(), Items(1000, 1000));
        Notes::Add(Lid, Cid, LongId, 42, "note <i>", "Long <lesson>");
        Notes::Add(Lid, Cid, LongId, 50, QString(), "Long <lesson>"); // between cues
        Notes::Add(Lid, Cid, ShortId, 2, "short", "Short lesson");   // a lesson without captions
        QVERIFY(!CONFS->noteCaptions); // off unless the learner turns it on
        win->Side()->Settings()->noteCaptions->click();
        QVERIFY(CONFS->noteCaptions);
        // The course is opening: its captions are not read yet.
        win->Course(Lid, Cid);
        // The captions are not ready yet, so the first export has to wait for them.
        QVERIFY(!win->CaptionText()->Ready());

        // Waits up to 10 s for the file to appear and returns its text, or an empty string if it
        // never does.
        const auto page = [&](const QString &name) {
            const QString path = folder->filePath(name);
            if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 10000))
                return QString();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return QString::fromUtf8(file.readAll());
        };
        QVERIFY(win->ExportNotes(folder->filePath("fa.html")));
        // ExportNotes has already returned true, yet the page is not there: it is written only
        // once the captions are read.
        QVERIFY(!QFile::exists(folder->filePath("fa.html")));
        const QString persian = page("fa.html");
        // The cue "&amp;amp;" is decoded to "&amp;" and escaped back to "&amp;amp;", and
        // "&lt;script&gt;" also comes out escaped, so the cue text reads as written. The time sits
        // in an ltr <b>, and the note's "<i>" is escaped.
        QVERIFY2(persian.contains(QStringLiteral(
                     "<li><b dir=\"ltr\">0:42</b> <span dir=\"auto\">note &lt;i&gt;</span>\n"
                     "<blockquote dir=\"auto\">قانون &lt;script&gt;x&lt;/script&gt; &amp;amp;<br>خط دوم</blockquote></li>\n"
                     "<li><b dir=\"ltr\">0:50</b></li>\n")),
                 qPrintable(persian));
        // Exactly one blockquote: neither the 0:50 note nor the short lesson, which has no caption
        // files, gets a line.
        QCOMPARE(persian.count("<blockquote"), 1);
        QVERIFY(!persian.contains("<script>"));

        // Stores English as the course's caption choice, so the next export takes the line from
        // the .en.srt.
        QVERIFY(CaptionChoice::Save(Lid, Cid, {true, "en", true}));
        QVERIFY(win->ExportNotes(folder->filePath("en.html")));
        QVERIFY(page("en.html").contains("<blockquote dir=\"auto\">The law</blockquote>"));

        // A second click turns the setting off. The store then holds 0 under ncapt.
        win->Side()->Settings()->noteCaptions->click();
        QVERIFY(win->ExportNotes(folder->filePath("off.html")));
        QVERIFY(!page("off.html").contains("<blockquote"));
        QSqlQuery stored("SELECT val FROM configs WHERE key = 'ncapt'");
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toInt(), 0);
    }

    // The contents search finds a note's word typed with Arabic letters or without the
    // zero-width non-joiner.
    void searchFoldsNotes()
    {
        Start(fake = new Test::FakeDecoder);
        StoreCourse(folder->path(), Items(1000, 1000));
        QVERIFY(Open());
        Notes::Add(Lid, Cid, ShortId, 5, QStringLiteral("کتاب را می‌خوانیم"), "Short lesson");
        SCourse *contents = win->Side()->Contents();
        // Three queries: one typed with Arabic letter forms, one without the zero-width
        // non-joiner, and one of two words. Each must show the short lesson and hide the long one.
        for (const QString &query : {QStringLiteral("كتاب"), QStringLiteral("ميخوانيم"), QStringLiteral("کتاب را")}) {
            contents->Search(query);
            QVERIFY2(!Media(ShortId)->isHidden(), qPrintable(query));
            QVERIFY2(Media(LongId)->isHidden(), qPrintable(query));
        }
        // U+0640 is the Arabic tatweel. A query that folds to nothing matches no note.
        contents->Search(QStringLiteral("\u0640"));
        QVERIFY(Media(ShortId)->isHidden()); // a query that folds to nothing finds no note
    }

    // ---- the editor, with the window and a recording decoder

    void editorSavesCancelsAndPauses()
    {
        Start(fake = new Test::FakeDecoder);
        StoreCourse(folder->path(), Items(1000, 1000));
        QVERIFY(Open());
        WMedia *lesson = Media(LongId);
        QVERIFY(lesson);
        FakePlay(lesson, 42);
        // Clicking play makes the lesson play before the editor opens.
        win->Main()->foot->play->click(); // playing
        QVERIFY(win->IsPlaying());

        // Escape: nothing stored, playback goes on.
        QTest::keyClick(win, Qt::Key_N);
        QPointer<WNoteEdit> editor = win->NoteEditor();
        QVERIFY(editor && editor->isVisible());
        QVERIFY(!win->IsPlaying()); // paused while typing
        QCOMPARE(win->focusWidget(), editor->Edit());
        // The player under the editor takes none of its clicks or wheel turns.
        const int volume = win->Main()->foot->gain->slider->value();
        const QPoint margin(3, 3);
        // A double click and a one-notch wheel turn (120), both at 3,3 inside the editor, must not
        // toggle playback or change the volume.
        QTest::mouseDClick(editor, Qt::LeftButton, {}, margin);
        QWheelEvent wheel(QPointF(margin), QPointF(editor->mapToGlobal(margin)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor, &wheel);
        QVERIFY(!win->IsPlaying());
        QCOMPARE(win->Main()->foot->gain->slider->value(), volume);
        QTest::keyClicks(editor->Edit(), "nothing");
        QTest::keyClick(editor->Edit(), Qt::Key_Escape);
        // The QPointer becomes null once the editor is destroyed. Escape stores nothing and lets
        // playback go on.
        QTRY_VERIFY(!editor);
        QCOMPARE(Notes::Course(Lid, Cid).size(), 0);
        QVERIFY(win->IsPlaying());

        // Enter saves at the moment the editor opened, whatever played meanwhile.
        QTest::mouseClick(win->Main()->foot->note, Qt::LeftButton);
        editor = win->NoteEditor();
        QVERIFY(editor);
        // The position moves to 44 after the editor opened, yet the note keeps 42.
        fake->position = 44;
        editor->Edit()->insertPlainText(Tricky);
        QTest::keyClick(editor->Edit(), Qt::Key_Return, Qt::ShiftModifier); // a line break, not a save
        QVERIFY(editor);
        QTest::keyClicks(editor->Edit(), "2");
        QTest::keyClick(editor->Edit(), Qt::Key_Return);
        QTRY_VERIFY(!editor);
        QList<Note> notes = Notes::Item(Lid, Cid, LongId);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].at, 42);
        // Shift+Return added the "\n" between the pasted text and the "2".
        QCOMPARE(notes[0].text, Tricky + "\n2");
        QCOMPARE(notes[0].name, QString("Long <lesson>"));
        QVERIFY(win->IsPlaying());
        // The saved note adds one mark to the seek bar.
        QCOMPARE(win->Main()->foot->seek->NoteMarkList().size(), 1);

        // Past the cap: the editor keeps 2,000 characters and says so.
        win->Main()->foot->note->click();
        editor = win->NoteEditor();
        QVERIFY(editor);
        // 2100 characters are pasted and the editor keeps 2000. Its counter reads "2000/2000" once
        // the right-to-left mark is removed.
        editor->Edit()->insertPlainText(QString(2100, QChar(0x0628)));
        QCOMPARE(editor->Edit()->toPlainText().size(), Notes::MaxText);
        QCOMPARE(editor->Count()->text().remove(QChar(0x200F)), QString("2000/2000"));
        // The keypad Enter saves just as Return does.
        QTest::keyClick(editor->Edit(), Qt::Key_Enter);
        QTRY_VERIFY(!editor);
        notes = Notes::Item(Lid, Cid, LongId);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[1].text.size(), Notes::MaxText);

        // With the setting off, playback goes on while typing.
        win->Side()->Settings()->notePause->click();
        QVERIFY(!CONFS->notePause);
        QTest::keyClick(win, Qt::Key_N);
        editor = win->NoteEditor();
        QVERIFY(editor);
        QVERIFY(win->IsPlaying());
        // Cancel closes the editor without storing anything.
        editor->Cancel();
        QSqlQuery stored("SELECT val FROM configs WHERE key = 'npause'");
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toInt(), 0);
    }

    // The database refuses the note: the editor stays open with its text and a message says
    // why; once the database takes it, the same editor saves it and closes.
    void refusedNoteKeepsEditor_data()
    {
        QTest::addColumn<bool>("edited"); // an existing note edited, else a new one
        QTest::newRow("new note") << false;
        QTest::newRow("edited note") << true;
    }

    void refusedNoteKeepsEditor()
    {
        QFETCH(bool, edited);
        Start(fake = new Test::FakeDecoder);
        StoreCourse(folder->path(), Items(1000, 1000));
        QVERIFY(Open());
        FakePlay(Media(LongId), 42);
        const qint64 existing = Notes::Add(Lid, Cid, LongId, 7, "before", "Long");
        QVERIFY(existing > 0);
        // A temporary trigger aborts each INSERT, or each UPDATE in the edited row, with the
        // message "disk says no". The dialog must show that message.
        QVERIFY(QSqlQuery().exec(
            QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE %1 ON notes BEGIN SELECT RAISE(ABORT, 'disk says no'); END")
                .arg(edited ? "UPDATE" : "INSERT")));

        if (edited)
            win->EditNote(existing);
        else
            win->AddNote();
        QPointer<WNoteEdit> editor = win->NoteEditor();
        QVERIFY(editor);
        // Selecting all first means the typed text replaces the existing note in the edited row.
        editor->Edit()->selectAll();
        QTest::keyClicks(editor->Edit(), "kept text");
        QTest::keyClick(editor->Edit(), Qt::Key_Return);
        // 100 ms gives a close the chance to happen. The editor must still be open, with the same
        // object and the same text.
        QTest::qWait(100);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->Edit()->toPlainText(), QString("kept text"));
        QCOMPARE(win->NoteEditor(), editor.data());
        WDialog *told = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<WDialog *>(w); d && d->isVisible())
                told = d;
        QVERIFY(told);
        QVERIFY(told->Label()->text().contains(T("Win", "Note Not Saved.")));
        QVERIFY(told->Label()->text().contains("disk says no"));
        // The note already stored is unchanged.
        QCOMPARE(Notes::Item(Lid, Cid, LongId).size(), 1);
        QCOMPARE(Notes::Item(Lid, Cid, LongId)[0].text, QString("before"));

        // The dialog is dismissed and the trigger dropped. Return in the same editor then saves: a
        // new note makes two, while an edit still leaves one.
        told->findChild<QPushButton *>()->click();
        QVERIFY(QSqlQuery().exec("DROP TRIGGER refuse"));
        QTest::keyClick(editor->Edit(), Qt::Key_Return);
        QTRY_VERIFY(!editor);
        const QList<Note> notes = Notes::Item(Lid, Cid, LongId);
        QCOMPARE(notes.size(), edited ? 1 : 2);
        QCOMPARE(notes.last().text, QString("kept text"));
    }

    void noNoteWithoutPlayingLesson()
    {
        Start(fake = new Test::FakeDecoder);
        StoreCourse(folder->path(), Items(1000, 1000));
        // With no course open, with a course open and nothing playing, and with a text page shown,
        // N opens no editor.
        QTest::keyClick(win, Qt::Key_N); // no course
        QVERIFY(!win->NoteEditor());
        QVERIFY(Open());
        QTest::keyClick(win, Qt::Key_N); // a course, nothing playing
        QVERIFY(!win->NoteEditor());
        // The last contents row is the "txt" Page from Items.
        win->Start(win->Side()->Contents()->Contents().last()); // a text page
        QTest::keyClick(win, Qt::Key_N);
        QVERIFY(!win->NoteEditor());
    }

    // ---- the pane, the search, and what outlives a restart and a refresh

    void paneSearchRestartAndRefresh()
    {
        Start(fake = new Test::FakeDecoder);
        StoreCourse(folder->path(), Items(1000, 1000));
        QVERIFY(Open());
        Notes::Add(Lid, Cid, ShortId, 5, "short one", "Short lesson");
        Notes::Add(Lid, Cid, LongId, 42, Tricky, "Long <lesson>");
        Notes::Add(Lid, Cid, LongId, 3, QString(), "Long <lesson>");

        WNotes *pane = win->Side()->NotesPane();
        QVERIFY(win->Side()->NotesButton()->isVisible());
        QTest::mouseClick(win->Side()->NotesButton(), Qt::LeftButton);
        QVERIFY(pane->isVisible());
        QVERIFY(!win->Side()->Contents()->isVisible());
        // The headings follow course order: Long comes before Short even though the short note was
        // written first.
        QCOMPARE(Headings(pane), (QStringList{"Long <lesson>", "Short lesson"}));
        // Rows are ordered by lesson, then by time. The empty note at 0:03 shows as the translated
        // "Bookmark".
        QCOMPARE(RowTexts(pane), (QStringList{"0:03 " + T("WNoteRow", "Bookmark"), "0:42 " + Tricky, "0:05 short one"}));
        for (WNoteRow *row : pane->Rows())
            QCOMPARE(row->text->textFormat(), Qt::PlainText); // markup shown as typed
        for (QLabel *label : pane->content->findChildren<QLabel *>("sect"))
            if (label->text().contains('<'))
                QCOMPARE(label->textFormat(), Qt::PlainText);

        // Deleting asks first, Cancel before the action.
        pane->Rows()[0]->remove->click();
        WDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = pane->findChild<WDialog *>()));
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), T("WNotes", "Cancel"));
        // The second button confirms. The deleted row is the 0:03 bookmark, so two rows remain.
        buttons[1]->click();
        QTRY_COMPARE(pane->Rows().size(), 2);

        // Back leaves the pane and shows the contents again.
        QTest::mouseClick(pane->back, Qt::LeftButton);
        QVERIFY(win->Side()->Contents()->isVisible());
        QVERIFY(!pane->isVisible());

        // The contents search finds a lesson by its note.
        SCourse *contents = win->Side()->Contents();
        // "pythagoras" finds "Pythagoras" inside Tricky, so the search ignores case.
        contents->Search("pythagoras");
        QVERIFY(!Media(LongId)->isHidden());
        QVERIFY(Media(ShortId)->isHidden());
        contents->Search(QString());

        // A restart keeps them; a refresh that drops the long lesson keeps its notes apart.
        delete win;
        win = nullptr;
        Test::EndProgram();
        Start(fake = new Test::FakeDecoder);
        // The course is stored again without the long lesson, the way a refresh would store it.
        StoreCourse(folder->path(), Items(1000, 1000, false));
        QVERIFY(Open());
        // Two notes remain, because the bookmark was deleted before the restart.
        QCOMPARE(Notes::Course(Lid, Cid).size(), 2);
        win->Side()->Notes();
        pane = win->Side()->NotesPane();
        // The removed lesson's notes come after the removed heading and keep their lesson's name.
        QCOMPARE(Headings(pane), (QStringList{"Short lesson", T("WNotes", "Removed items"), "Long <lesson>"}));
        QCOMPARE(RowTexts(pane), (QStringList{"0:05 short one", "0:42 " + Tricky}));
        // A note on a lesson that is gone cannot be edited.
        QVERIFY(pane->Rows()[1]->edit->isHidden());
        // Its lesson is gone: a click opens nothing.
        QTest::mouseClick(pane->Rows()[1], Qt::LeftButton, {}, QPoint(5, 5));
        // The fake recorded no start.
        QCOMPARE(fake->starts.size(), 0);
        // Still exported.
        const QString path = folder->filePath("after.html");
        QVERIFY(win->ExportNotes(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        QVERIFY(page.contains(T("NotesExport", "Removed items")));
        QVERIFY(page.contains(Tricky.toHtmlEscaped()));

        // Editing from the pane goes through the editor.
        pane->Rows()[0]->edit->click();
        QPointer<WNoteEdit> editor = win->NoteEditor();
        QVERIFY(editor);
        QCOMPARE(editor->Edit()->toPlainText(), QString("short one"));
        editor->Edit()->selectAll();
        QTest::keyClicks(editor->Edit(), "rewritten");
        QTest::keyClick(editor->Edit(), Qt::Key_Return);
        QTRY_VERIFY(!editor);
        // value(0) gives an empty Note when there is none, so a missing note fails the comparison
        // instead of reading past the list.
        QCOMPARE(Notes::Item(Lid, Cid, ShortId).value(0).text, QString("rewritten"));
        QCOMPARE(RowTexts(pane).value(0), QString("0:05 rewritten"));
    }

    // ---- the real engine: a mark at its pixel, and a note that opens its lesson

    void markAndJumpWithEngine()
    {
        // Real files named by the hex ids. Their sizes go into Items so the stored sizes match the
        // files.
        QVERIFY(MakeVideo(folder->filePath(LongHex + ".dorv"), 50));
        QVERIFY(MakeVideo(folder->filePath(ShortHex + ".dorv"), 6));
        Start(nullptr);
        StoreCourse(folder->path(), Items(QFileInfo(folder->filePath(LongHex + ".dorv")).size(),
                                          QFileInfo(folder->filePath(ShortHex + ".dorv")).size()));
        QVERIFY(Open());
        WMedia *lesson = Media(LongId), *other = Media(ShortId);
        QVERIFY(lesson && other);

        Test::Heard started(win->Engine(), &Decoder::Started);
        Test::Heard errors(win->Engine(), &Decoder::Error);
        int last = -1, firstAfterStart = -1;
        bool noted = false;
        QObject scope;
        // The scope object ties the connection's life to this function. Negative seconds are
        // ignored, and AddNote runs at the first report of 42.
        connect(win->Engine(), &Decoder::Playing, &scope, [&](int second, bool) {
            if (second < 0)
                return;
            last = second;
            if (firstAfterStart < 0)
                firstAfterStart = second;
            // The note is taken the moment 0:42 shows.
            if (!noted && second == 42) {
                noted = true;
                win->AddNote();
            }
        });
        win->Start(lesson);
        // Every wait is scaled by Engine::Slowdown. When it runs out, the message tells a start
        // that failed from one that never came.
        QVERIFY2(started.wait(15000 * Engine::Slowdown), errors.isEmpty() ? "no start" : "start failed");
        QTRY_VERIFY_WITH_TIMEOUT(last >= 1, 10000);
        // A jump to 40 means 42 is reported about two seconds later.
        win->Jump(40);
        QTRY_VERIFY_WITH_TIMEOUT(noted, 15000);
        QPointer<WNoteEdit> editor = win->NoteEditor();
        QVERIFY(editor);
        QTest::keyClicks(editor->Edit(), "<i>at 42</i>");
        QTest::keyClick(editor->Edit(), Qt::Key_Return);
        QTRY_VERIFY(!editor);
        const QList<Note> notes = Notes::Item(Lid, Cid, LongId);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].at, 42);

        // The mark: at 42/50 of the bar, above it, in its own colour.
        WSlider *seek = win->Main()->foot->seek;
        win->Main()->Controls(true);
        QTRY_VERIFY(seek->isVisible());
        const QImage bar = seek->grab().toImage();
        // x = round(42 × width / maximum). A bar 500 pixels wide with a maximum of 50 would give
        // 420. NoteX must agree with this formula.
        const int x = qRound(42.0 * seek->width() / seek->maximum());
        QCOMPARE(seek->NoteX(42), x);
        // Three pixels above the row just over the bar's middle, where the mark is painted.
        const int y = seek->height() / 2 - 1 - 3;
        const QColor mark(QStringLiteral("#F5A623"));
        QCOMPARE(bar.pixelColor(x, y), mark);
        // Six pixels to either side are not the mark colour, so the mark is narrower than 12
        // pixels.
        QVERIFY(bar.pixelColor(x - 6, y) != mark);
        QVERIFY(bar.pixelColor(x + 6, y) != mark);

        // Its tooltip shows the markup as text.
        QHelpEvent help(QEvent::ToolTip, QPoint(x, seek->height() / 2), seek->mapToGlobal(QPoint(x, seek->height() / 2)));
        // A help event at the mark's x brings up its tooltip, where the note's markup must appear
        // escaped.
        QApplication::sendEvent(seek, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains("&lt;i&gt;at 42&lt;/i&gt;"), qPrintable(QToolTip::text()));
        QToolTip::hideText();

        // In the pane.
        win->Side()->Notes();
        WNotes *pane = win->Side()->NotesPane();
        QCOMPARE(RowTexts(pane), QStringList{"0:42 <i>at 42</i>"});

        // From another lesson, a click on the note opens its lesson at its moment.
        started.clear();
        // Opening the short lesson must leave the bar with no marks.
        win->Start(other);
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        QCOMPARE(started.last().at(0).value<WMedia *>(), other);
        QVERIFY(seek->NoteMarkList().isEmpty()); // the other lesson has none
        // Positions under 6 show that the short lesson is playing before the row is clicked.
        QTRY_VERIFY_WITH_TIMEOUT(last >= 0 && last < 6, 10000);
        // Both trackers are reset so that only reports after the click count.
        firstAfterStart = -1;
        last = -1;
        // Clicking the row starts the long lesson, and its positions must reach 42.
        QTest::mouseClick(pane->Rows()[0], Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        QCOMPARE(started.last().at(0).value<WMedia *>(), lesson);
        QTRY_VERIFY_WITH_TIMEOUT(last >= 42, 15000);
        QTRY_COMPARE(seek->NoteMarkList().size(), 1);
        // Positions after the jump stay from the note's moment on (a report of the start may precede it).
        QVERIFY2(last >= 42 && last <= 45, qPrintable(QString::number(last)));

        // A click on a mark jumps to it.
        win->Jump(2);
        // After the jump back to 2, a click at x on the seek bar returns playback to the mark.
        QTRY_VERIFY_WITH_TIMEOUT(last >= 2 && last < 10, 10000);
        QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(x, seek->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(last >= 42, 10000);
        QCOMPARE(errors.size(), 0);
    }

    // A note's jump shows the picture of its moment, not a key picture near it, both in the
    // lesson playing and from another lesson the note opens; read from the number each
    // picture of the lesson carries (key pictures 10 s apart, the note at 0:07, picture 175).
    void noteJumpShowsItsMoment()
    {
        // The long lesson plays at 25 pictures a second, each picture carrying its own number. The
        // note at 0:07 therefore falls on picture 7 × 25 = 175.
        QVERIFY(Engine::Make(folder->filePath(LongHex + ".dorv"),
                             Counter::Input(QSize(320, 240), 25) + Engine::Tone() + Engine::Seconds(24)
                                 + Counter::H264(250) + Engine::Aac() + Engine::FastStart + QStringList{"-f", "mp4"}));
        QVERIFY(MakeVideo(folder->filePath(ShortHex + ".dorv"), 6));
        Start(nullptr);
        StoreCourse(folder->path(), Items(QFileInfo(folder->filePath(LongHex + ".dorv")).size(),
                                          QFileInfo(folder->filePath(ShortHex + ".dorv")).size()));
        QVERIFY(Open());
        WMedia *lesson = Media(LongId), *other = Media(ShortId);
        QVERIFY(lesson && other);
        Notes::Add(Lid, Cid, LongId, 7, "the moment", "Long <lesson>");
        win->Side()->Notes();
        WNotes *pane = win->Side()->NotesPane();
        QCOMPARE(pane->Rows().size(), 1);

        QList<int> shown; // the numbers painted; -1 for the other lesson's pictures
        MVideo *surface = win->Main()->Surface();
        // Each painted picture adds its number to shown. Counter::Read's result for the short
        // lesson's pictures is taken as -1.
        surface->Watch([&](const AVFrame *frame) { shown.append(Counter::Read(frame)); });
        // The window outlives this function: its surface must not call into it afterwards.
        const auto unwatch = qScopeGuard([&] {
            if (win && win->Main()->Surface() == surface)
                surface->Watch(nullptr);
        });
        Test::Heard started(win->Engine(), &Decoder::Started);
        Test::Heard errors(win->Engine(), &Decoder::Error);
        // Builds a failure message from up to 30 numbers starting at `from`.
        const auto trace = [&](int from) {
            QString text;
            for (int i = from; i < shown.size() && i < from + 30; ++i)
                text += QLatin1Char(' ') + QString::number(shown[i]);
            return text;
        };

        // In the lesson playing.
        win->Start(lesson);
        QVERIFY2(started.wait(15000 * Engine::Slowdown), errors.isEmpty() ? "no start" : "start failed");
        // The wait lasts until picture 25, one second in, has been painted.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last() >= 25, 15000 * Engine::Slowdown);
        int before = shown.size();
        const int last = shown.last();
        QTest::mouseClick(pane->Rows()[0], Qt::LeftButton, {}, QPoint(5, 5));
        // The pictures still on their way from before the click follow `last`.
        const auto landing = [&](const std::function<bool(int)> &old) {
            for (int i = before; i < shown.size(); ++i)
                if (!old(shown[i]))
                    return i;
            return -1;
        };
        // Numbers from `last` up to `last + 12` are pictures already under way before the click.
        // landing skips them and finds the first picture of the jump.
        const auto played = [&](int n) { return n >= last && n <= last + 12; };
        QTRY_VERIFY_WITH_TIMEOUT(landing(played) >= 0, 10000 * Engine::Slowdown);
        // The first new picture must be 175, give or take one, not a key picture near it.
        QVERIFY2(std::abs(shown[landing(played)] - 175) <= 1, qPrintable(trace(before)));

        // From another lesson: the lesson starts, and its own first pictures may come before
        // the jump's.
        win->Start(other);
        // The wait lasts until the short lesson's pictures are showing before the row is clicked.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last() == -1, 15000 * Engine::Slowdown);
        started.clear();
        before = shown.size();
        QTest::mouseClick(pane->Rows()[0], Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(started.wait(15000 * Engine::Slowdown));
        QCOMPARE(started.last().at(0).value<WMedia *>(), lesson);
        // Numbers under 10 are the long lesson's own first pictures, shown before the jump takes
        // effect.
        const auto starting = [](int n) { return n < 10; };
        QTRY_VERIFY_WITH_TIMEOUT(landing(starting) >= 0, 10000 * Engine::Slowdown);
        // After those, the first picture must again be 175, give or take one.
        QVERIFY2(std::abs(shown[landing(starting)] - 175) <= 1, qPrintable(trace(before)));
        QCOMPARE(errors.size(), 0);
    }
};

QTEST_MAIN(TstNotes)
#include "tst_notes.moc"
