/*
 * Tests of the main window's side bar. They check which of its six panes is on screen after each
 * navigation step and how searchable panes delay a search until typing stops. They also cover the
 * course contents pane: marking rows, context menus, file deletion, right-to-left rows and a
 * course of 2000 lessons. Each test gets a new sandbox and window from init and loses them in
 * cleanup. Courses open through Side()->Course with JSON items built by Item, and files on disk
 * are faked with empty files of a chosen size.
 */
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "course/WSegment.h"
#include "captions/STranscript.h"
#include "course/WText.h"
#include "downloads/SDownloads.h"
#include "notes/WNotes.h"
#include "settings/SSettings.h"
#include "store/Configs.h"
#include "tests/support/MenuProbe.h"
#include "tests/support/TestSupport.h"
#include "ui/BButton.h"
#include "ui/Icon.h"
#include "ui/WAction.h"
#include "ui/WDialog.h"
#include "ui/WLoad.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <time.h>

namespace {

using Test::Stopwatch;

// A searchable pane that only records when it was asked to search, and for what.
class Probe : public WSPane
{
public:
    // Stores each query with the milliseconds since clock was started; the times only mean
    // something once a test has called clock.start().
    void Search(const QString &query) override
    {
        queries << query;
        times << clock.elapsed();
    }
    QStringList queries;
    QList<qint64> times;
    QElapsedTimer clock;
};

// Looks the text up under the given context, so expectations follow whatever translation is loaded
// rather than a fixed language.
QString T(const char *context, const char *key)
{
    return QCoreApplication::translate(context, key);
}

// Writes n in hex, padded with zeros to 24 digits, so Id(1) is 23 zeros then "1"; the same string
// names the item's files on disk.
QString Id(int n)
{
    return QString("%1").arg(n, 24, 16, QChar('0'));
}

// Builds one course item with stat 1; video and audio items also get a cdn array. Keys in extra
// are written last, so they can replace these defaults.
QJsonObject Item(int n, const QString &type, const QString &name, const QJsonObject &extra = {})
{
    QJsonObject item{{"_id", Id(n)}, {"type", type}, {"stat", 1}, {"name", name}};
    if (type == "vid" || type == "aud")
        item["cdn"] = QJsonArray{1, 1};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        item[it.key()] = it.value();
    return item;
}

// Creates or truncates the file and sets its length without writing data. On failure QVERIFY
// records the failure and returns from this helper only, not from the calling test.
void Sparse(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

}

// Runs the side bar tests against a real Win built in init; the helpers below reach its panes
// through Side().
class TstSide : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    // Created in init and deleted in cleanup, so it is null between tests.
    Win *win = nullptr;
    // Armed before a menu may open; afterwards seen tells whether a menu appeared and entries
    // holds its texts. An armed choice is triggered in that menu.
    Test::MenuProbe probe;

    WSide *Side() const { return win->Side(); }
    SCourse *Pane() const { return Side()->Contents(); }
    // The folder where course files are looked for; init creates it before each test.
    QDir Storage() const { return QDir(qEnvironmentVariable("HOME") + "/course"); }

    // The order here must match the letters in Shown and the layout order checked in panesInOrder.
    QList<QWidget *> Panes() const
    {
        return {Side()->Courses(),  Side()->Downloads(), Side()->Settings(),
                Side()->Contents(), Side()->NotesPane(), Side()->TranscriptPane()};
    }
    // Which panes are on screen, as the letters L(ist), D(ownloads), S(ettings), C(ontents),
    // N(otes), T(ranscript).
    QString Shown() const
    {
        QString shown;
        const QString letters = "LDSCNT";
        // Letter i stands for Panes()[i], so both lists must change together.
        for (int i = 0; i < letters.size(); ++i)
            if (Panes()[i]->isVisible())
                shown += letters[i];
        return shown;
    }

    // Writes a course row straight into the courses table of the default database connection, with
    // an empty path and its name inside the info JSON.
    void AddCourse(const QByteArray &cid, const QString &name)
    {
        QSqlQuery insert;
        insert.prepare("INSERT INTO courses (lid, cid, info, path) VALUES (?, ?, ?, ?)");
        insert.addBindValue(QByteArray("L"));
        insert.addBindValue(cid);
        insert.addBindValue(QString("{\"name\": \"%1\"}").arg(name));
        insert.addBindValue(QString());
        // A failure here ends only this helper; the calling test goes on.
        QVERIFY(insert.exec());
    }

    // Opens a course with one video whose size array is {full, low} and returns its row. The
    // result is null if that row is not a WMedia.
    WMedia *OpenMedia(qint64 full, qint64 low)
    {
        Side()->Course(Storage(), {{"name", "C"}},
                       QJsonArray{Item(1, "vid", "Lesson <One>", {{"size", QJsonArray{full, low}}})}, {});
        return qobject_cast<WMedia *>(Pane()->Contents().value(0));
    }

    // Right-clicks the row's name label and waits up to 5 s. The "no menu" answer can never equal
    // a real list of entries, so a compare against it fails.
    QStringList MediaMenu(WMedia *media, const QString &choice = {})
    {
        probe.Arm(choice);
        QTest::mouseClick(media->findChild<QLabel *>("name"), Qt::RightButton);
        if (!QTest::qWaitFor([this] { return probe.seen; }, 5000))
            return {"no menu"};
        return probe.entries;
    }

private slots:
    void initTestCase()
    {
        // Runs once, before the first test.
        Test::NameApplication();
        Prepare();
    }

    void init()
    {
        // The sandbox comes first, so the window and the settings it reads are made inside it.
        box = std::make_unique<Test::Sandbox>();
        // A no-op, so a test that changes settings cannot restart the program.
        Configs::Restart = [] {};
        win = new Win(new Test::FakeDecoder);
        QVERIFY(QTest::qWaitForWindowExposed(win));
        QVERIFY(QDir().mkpath(Storage().path()));
    }

    // Teardown runs opposite to init: the window goes before the program state and the sandbox it
    // used.
    void cleanup()
    {
        delete win;
        win = nullptr;
        Test::EndProgram();
        box.reset();
    }

    // ---- the side bar and its panes

    void panesInOrder()
    {
        auto *layout = qobject_cast<QVBoxLayout *>(Side()->layout());
        QVERIFY(layout);
        // One layout item per pane, in the same order as Panes().
        QCOMPARE(layout->count(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(layout->itemAt(i)->widget(), Panes()[i]);
        QVERIFY(CONFS); // the settings pane made the settings store
        QCOMPARE(Side()->objectName(), QString("side"));
        QCOMPARE(Side()->Courses()->title->text(), T("SCourses", "Courses List"));
        QVERIFY(Side()->Courses()->back->isHidden());
        // Every pane but the list has a visible back button; the list's back button stays hidden
        // (checked above).
        for (WPane *pane : {static_cast<WPane *>(Side()->Downloads()), static_cast<WPane *>(Side()->Settings()),
                            static_cast<WPane *>(Side()->Contents())}) {
            QCOMPARE(pane->layoutDirection(), Qt::RightToLeft);
            QCOMPARE(pane->back->toolTip(), T("WPane", "Back to Courses"));
            QVERIFY(!pane->back->isHidden());
        }
    }

    void navigation()
    {
        AddCourse("a", "A");
        Side()->Home();
        QCOMPARE(Shown(), QString("L"));

        QTest::mouseClick(Side()->Courses()->setting, Qt::LeftButton);
        QCOMPARE(Shown(), QString("S"));
        // A course added meanwhile shows once the learner is back: the list is read anew.
        AddCourse("b", "B");
        QTest::mouseClick(Side()->Settings()->back, Qt::LeftButton);
        QCOMPARE(Shown(), QString("L"));
        QCOMPARE(Side()->Courses()->content->findChildren<WCourse *>().size(), 2);

        QTest::mouseClick(Side()->Courses()->download, Qt::LeftButton);
        QCOMPARE(Shown(), QString("D"));
        QTest::mouseClick(Side()->Downloads()->back, Qt::LeftButton);
        QCOMPARE(Shown(), QString("L"));

        // Opening a course shows only its contents and disables the course list.
        Side()->Course(Storage(), {{"name", "Opened"}}, QJsonArray{Item(1, "txt", "t")}, {});
        QCOMPARE(Shown(), QString("C"));
        QVERIFY(!Side()->Courses()->isEnabled()); // until the list is shown again
        QCOMPARE(Pane()->title->text(), QString("Opened"));
        // The notes pane stands in for the contents until its back button.
        QTest::mouseClick(Side()->NotesButton(), Qt::LeftButton);
        QCOMPARE(Shown(), QString("N"));
        QTest::mouseClick(Side()->NotesPane()->back, Qt::LeftButton);
        QCOMPARE(Shown(), QString("C"));
        // So does the transcript of the lesson in use.
        QTest::mouseClick(Side()->TranscriptButton(), Qt::LeftButton);
        QCOMPARE(Shown(), QString("T"));
        QTest::mouseClick(Side()->TranscriptPane()->back, Qt::LeftButton);
        QCOMPARE(Shown(), QString("C"));
        QTest::mouseClick(Side()->TranscriptButton(), Qt::LeftButton);
        // Opening a course while the transcript is shown brings back the contents pane.
        Side()->Course(Storage(), {{"name", "Other"}}, QJsonArray{Item(1, "txt", "t")}, {});
        QCOMPARE(Shown(), QString("C"));
        QTest::mouseClick(Side()->NotesButton(), Qt::LeftButton);
        Side()->Home();
        QCOMPARE(Shown(), QString("L"));
        // Another course opens on its contents, never on the notes of the last one.
        QTest::mouseClick(Side()->Courses()->setting, Qt::LeftButton);
        Side()->Course(Storage(), {{"name", "Again"}}, QJsonArray{Item(1, "txt", "t")}, {});
        QCOMPARE(Shown(), QString("C"));
        Side()->Home();
        QCOMPARE(Shown(), QString("L"));
        QVERIFY(Side()->Courses()->isEnabled());
    }

    // Types three keys half a second apart and checks that a single search, for the whole text,
    // fires about 1.5 s after the last key.
    void searchWaitsForLastKeystroke()
    {
        Probe pane;
        pane.resize(350, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.searchRow->isHidden());
        // The search button swaps the header for the search row.
        QTest::mouseClick(pane.searchButton, Qt::LeftButton);
        QVERIFY(pane.searchRow->isVisible());
        QVERIFY(pane.head->isHidden());
        QCOMPARE(pane.focusWidget(), pane.edit); // takes the keys once the window is active
        QCOMPARE(pane.edit->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(pane.edit->placeholderText(), T("WSPane", "Search"));

        pane.clock.start();
        // Zero means nothing typed yet; qMax keeps the recorded time at 1 or more, so every key
        // after the first waits 500 ms.
        qint64 typed = 0;
        for (const char *key : {"A", "b", "C"}) {
            if (typed)
                QTest::qWait(500);
            QTest::keyClicks(pane.edit, key);
            typed = qMax<qint64>(pane.clock.elapsed(), 1);
            // While a search is pending, the results are hidden behind an animated spinner.
            QVERIFY(pane.scroll->isHidden());
            QVERIFY(pane.spinner->isVisible());
            QVERIFY(pane.spinner->Animating());
        }
        // Two waits of 500 ms come before the last key, so at least 1000 ms must have passed.
        QVERIFY(typed >= 1000); // the keystrokes really were half a second apart
        QVERIFY(pane.queries.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(pane.queries.size(), 1, 4000);
        // The typed "Abc" reaches Search lowercased.
        QCOMPARE(pane.queries[0], QString("abc"));
        // The delay is counted from the last keystroke, not the first.
        const qint64 waited = pane.times[0] - typed;
        qInfo("searched %lld ms after the last keystroke", waited);
        // A coarse timer may fire up to 5 % early; one started at the first keystroke would
        // have fired a second earlier.
        QVERIFY2(waited >= 1400 && waited < 2500, qPrintable(QString::number(waited)));
        QVERIFY(pane.scroll->isVisible());
        QVERIFY(pane.spinner->isHidden());
        QVERIFY(!pane.spinner->Animating());
        // Long enough for any second timer to have fired.
        QTest::qWait(1700);
        QCOMPARE(pane.queries.size(), 1); // one search for the three keystrokes
    }

    // Closing the search row filters with empty text at once. The timer the keystroke started
    // still fires later and searches empty text a second time.
    void closeWhileSearchPending()
    {
        Probe pane;
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTest::mouseClick(pane.searchButton, Qt::LeftButton);
        QTest::keyClicks(pane.edit, "x");
        QVERIFY(pane.spinner->isVisible());

        QTest::mouseClick(pane.closeButton, Qt::LeftButton);
        QCOMPARE(pane.queries, QStringList{""}); // filtered with nothing at once
        QVERIFY(pane.edit->text().isEmpty());
        QVERIFY(pane.head->isVisible());
        QVERIFY(pane.searchRow->isHidden());
        QVERIFY(pane.scroll->isHidden()); // still behind the spinner until the timer fires

        // The second empty query comes from the pending timer; only then do the results come back.
        QTRY_COMPARE_WITH_TIMEOUT(pane.queries, (QStringList{"", ""}), 4000);
        QVERIFY(pane.scroll->isVisible());
        QVERIFY(pane.spinner->isHidden());
    }

    // Text set by the program, unlike typed text, starts no timer. The scroll area stays visible
    // and Search is never called.
    void programTextStartsNoSearch()
    {
        Probe pane;
        pane.show();
        pane.edit->setText("typed by the program");
        pane.CloseSearch();
        QTest::qWait(1700);
        QVERIFY(pane.queries.isEmpty());
        QVERIFY(pane.scroll->isVisible());
    }

    // ---- the course contents pane

    void markingHoldsSegmentOpen()
    {
        // One segment holding a text row and an exam. Tops() holds the segment, while Contents()
        // holds only the two lessons, in order.
        Side()->Course(Storage(), {{"name", "C"}},
                       QJsonArray{Item(1, "seg", "Part"), Item(2, "txt", "With words", {{"desc", "<b>Read</b> me"}}),
                                  Item(3, "exm", "Bare")},
                       {});
        auto *segment = qobject_cast<WSegment *>(Pane()->Tops().value(0));
        QVERIFY(segment);
        WContent *text = Pane()->Contents().value(0);
        WContent *exam = Pane()->Contents().value(1);
        QVERIFY(segment->body->isHidden());

        // Marking a row inside a closed segment opens it, locks its header (toggle off, opacity
        // 0.3, down arrow) and shows the row's description and highlight.
        text->Mark(true);
        QVERIFY(segment->expanded);
        QVERIFY(segment->body->isVisible());
        QVERIFY(!segment->head->toggle);
        QCOMPARE(segment->head->opacity->opacity(), 0.3);
        QCOMPARE(segment->head->arrow->pixmap(Qt::ReturnByValue).toImage(), Icon::Icons["dw"].toImage());
        QVERIFY(text->descLabel->isVisible());
        QVERIFY(text->styleSheet().contains("#223333"));

        // Held open: a click on the header does nothing while the item is in use.
        QTest::mouseClick(segment->head, Qt::LeftButton);
        QVERIFY(segment->body->isVisible());

        // Un-marking unlocks the header and drops the highlight, but leaves the segment open.
        text->Mark(false);
        QVERIFY(segment->body->isVisible()); // un-marking does not collapse
        QVERIFY(segment->head->toggle);
        QVERIFY(segment->head->opacity->opacity() > 0.99);
        QVERIFY(text->descLabel->isHidden());
        QVERIFY(text->styleSheet().isEmpty());
        // Now unlocked, a left click closes the segment and shows the up arrow; a right click does
        // not toggle it.
        QTest::mouseClick(segment->head, Qt::LeftButton);
        QVERIFY(segment->body->isHidden());
        QCOMPARE(segment->head->arrow->pixmap(Qt::ReturnByValue).toImage(), Icon::Icons["uw"].toImage());
        QTest::mouseClick(segment->head, Qt::RightButton);
        QVERIFY(segment->body->isHidden());

        exam->Mark(true); // no description: nothing more to show
        QCOMPARE(exam->descLabel, nullptr);
        QVERIFY(segment->body->isVisible());
    }

    void markingTopLevelRow()
    {
        // A course with empty info and one row outside any segment, so marking only touches the
        // row itself.
        Side()->Course(Storage(), {}, QJsonArray{Item(1, "txt", "Alone", {{"desc", "d"}})}, {});
        WContent *row = Pane()->Contents().value(0);
        row->Mark(true);
        QVERIFY(row->descLabel->isVisible());
        row->Mark(false);
        QVERIFY(row->descLabel->isHidden());
    }

    void clicksStartItems()
    {
        // Through the real controller, which marks what it starts.
        Side()->Course(Storage(), {}, QJsonArray{Item(1, "txt", "Page"), Item(2, "exm", "Test")}, {});
        WContent *page = Pane()->Contents().value(0);
        WContent *exam = Pane()->Contents().value(1);
        probe.Arm();
        // Right-clicks the time label if the row has one, else the name.
        QTest::mouseClick(page->findChild<QLabel *>("time") ? page->findChild<QLabel *>("time")
                                                             : page->findChild<QLabel *>("name"),
                          Qt::RightButton);
        QTest::qWait(50);
        QVERIFY(!probe.seen); // no menu on text or exam rows
        QVERIFY(page->styleSheet().isEmpty());

        // A left click starts the item and the controller marks it. Starting the exam then unmarks
        // the page, so one row is marked at a time.
        QTest::mouseClick(page->findChild<QLabel *>("name"), Qt::LeftButton);
        QTRY_VERIFY(!page->styleSheet().isEmpty());
        QTest::mouseClick(exam, Qt::LeftButton);
        QTRY_VERIFY(!exam->styleSheet().isEmpty());
        QVERIFY(page->styleSheet().isEmpty());
    }

    // Each row gives the item's low size, the files on disk, the variant the row should pick and
    // the menu entries expected. With a full size of 1000, "partial" (400 bytes) offers both
    // adding and deleting, while "oversized" (1200) counts as complete and offers only deletion.
    void mediaMenu_data()
    {
        QTest::addColumn<bool>("vlow");
        QTest::addColumn<qint64>("lowSize"); // the item's low-complexity size; the full one is 1000
        QTest::addColumn<qint64>("full");    // bytes on disk, -1 for no file
        QTest::addColumn<qint64>("low");
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("entries"); // A: Add to Download List, D: Delete File

        QTest::newRow("complete") << false << qint64(500) << qint64(1000) << qint64(-1) << 0 << "D";
        QTest::newRow("partial") << false << qint64(500) << qint64(400) << qint64(-1) << 0 << "AD";
        QTest::newRow("empty file") << false << qint64(500) << qint64(0) << qint64(-1) << 0 << "AD";
        QTest::newRow("missing") << false << qint64(500) << qint64(-1) << qint64(500) << 0 << "A";
        QTest::newRow("oversized") << false << qint64(500) << qint64(1200) << qint64(-1) << 0 << "D";
        // With the low preference set and a low size of 500, variant 1 is chosen. Its file is
        // missing, so only adding is offered, even though the full file is complete.
        QTest::newRow("vlow: low missing, full complete") << true << qint64(500) << qint64(1000) << qint64(-1) << 1
                                                          << "A";
        QTest::newRow("vlow: low partial") << true << qint64(500) << qint64(-1) << qint64(10) << 1 << "AD";
        QTest::newRow("vlow: low complete") << true << qint64(500) << qint64(-1) << qint64(500) << 1 << "D";
        QTest::newRow("vlow: low oversized") << true << qint64(500) << qint64(-1) << qint64(900) << 1 << "D";
        // A low size of 0 keeps variant 0 even with the low preference set, so the full file
        // decides; the small low file on disk is ignored.
        QTest::newRow("vlow without a low file: full complete") << true << qint64(0) << qint64(1000) << qint64(-1)
                                                                << 0 << "D";
        QTest::newRow("vlow without a low file: full missing") << true << qint64(0) << qint64(-1) << qint64(3) << 0
                                                               << "A";
    }

    void mediaMenu()
    {
        QFETCH(bool, vlow);
        QFETCH(qint64, lowSize);
        QFETCH(qint64, full);
        QFETCH(qint64, low);
        QFETCH(int, variant);
        QFETCH(QString, entries);

        // Set before the course opens.
        CONFS->low = vlow;
        WMedia *media = OpenMedia(1000, lowSize);
        QVERIFY(media);
        // -1 leaves that file absent.
        if (full >= 0)
            Sparse(Storage().filePath(Id(1) + ".dorv"), full);
        if (low >= 0)
            Sparse(Storage().filePath(Id(1) + "L.dorv"), low);
        QCOMPARE(media->Variant(), variant);
        // File(1) is the low variant's path whether or not that variant is in use.
        QCOMPARE(media->File(1), Storage().filePath(Id(1) + "L.dorv"));

        QStringList expected;
        if (entries.contains('A'))
            expected << T("WMedia", "Add to Download List");
        if (entries.contains('D'))
            expected << T("WMedia", "Delete File");
        // Load Captions is always last, after any A or D entry.
        expected << T("WMedia", "Load Captions...");
        QCOMPARE(MediaMenu(media), expected);
    }

    // Holding the button down opens the menu before release. A low size of 0 and no file on disk
    // give only Add and Load Captions.
    void mediaMenuByTapAndHold()
    {
        WMedia *media = OpenMedia(1000, 0);
        probe.Arm();
        QWidget *name = media->findChild<QLabel *>("name");
        QTest::mousePress(name, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return probe.seen; }, 5000));
        QTest::mouseRelease(name, Qt::LeftButton);
        QCOMPARE(probe.entries, (QStringList{T("WMedia", "Add to Download List"), T("WMedia", "Load Captions...")}));
    }

    // The first round cancels the dialog and the second confirms. Only the confirmed round may
    // remove the files, and it removes both variants.
    void deleteFileAsks()
    {
        WMedia *media = OpenMedia(1000, 500);
        Sparse(Storage().filePath(Id(1) + ".dorv"), 1000);
        Sparse(Storage().filePath(Id(1) + "L.dorv"), 20);
        for (const char *answer : {"Cancel", "Delete File"}) {
            MediaMenu(media, T("WMedia", "Delete File"));
            WDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = media->findChild<WDialog *>()));
            // The title as written, shown as text.
            QVERIFY(dialog->Label()->text().contains(T("WMedia", "Delete %1 File?").arg("Lesson &lt;One&gt;")));
            const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
            QCOMPARE(buttons.size(), 2);
            QCOMPARE(buttons[0]->text(), T("WMedia", "Cancel"));
            QCOMPARE(buttons[1]->text(), T("WMedia", "Delete File"));
            // The two buttons come in the order checked above: Cancel first, then Delete File.
            buttons[QByteArray(answer) == "Cancel" ? 0 : 1]->click();
            QTRY_VERIFY(!media->findChild<WDialog *>());
        }
        // The controller removed both variants.
        QVERIFY(!QFile::exists(Storage().filePath(Id(1) + ".dorv")));
        QVERIFY(!QFile::exists(Storage().filePath(Id(1) + "L.dorv")));
    }

    void disabledMediaRowIgnoresClicks()
    {
        WMedia *media = OpenMedia(1000, 0);
        Side()->setEnabled(false);
        // A right-button release at local point (5, 5), sent straight to the row rather than
        // through QTest.
        QMouseEvent right(QEvent::MouseButtonRelease, QPointF(5, 5), QCursor::pos(), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        probe.Arm();
        // While the side bar is disabled, event returns false for the click and no menu opens.
        QVERIFY(!media->event(&right));
        QTest::qWait(50);
        QVERIFY(!probe.seen);
        QEvent polish(QEvent::Polish); // only clicks are ignored
        QVERIFY(media->event(&polish));
        Side()->setEnabled(true);
    }

    // setText starts no search, so textEdited is emitted by hand. "BET" matching "Beta" shows the
    // filter ignores case.
    void searchThroughPane()
    {
        Side()->Course(Storage(), {}, QJsonArray{Item(1, "txt", "Alpha"), Item(2, "txt", "Beta")}, {});
        Pane()->searchButton->click();
        Pane()->edit->setText("BET");
        emit Pane()->edit->textEdited("BET");
        // The results return once the delayed search has run.
        QTRY_VERIFY_WITH_TIMEOUT(Pane()->scroll->isVisible(), 4000);
        QVERIFY(Pane()->Contents()[0]->isHidden());
        QVERIFY(!Pane()->Contents()[1]->isHidden());

        // Opening another course drops the filter of the first.
        Side()->Course(Storage(), {}, QJsonArray{Item(3, "txt", "Gamma")}, {});
        QVERIFY(Pane()->edit->text().isEmpty());
        QVERIFY(Pane()->searchRow->isHidden());
    }

    // Rows with right-to-left names, a long name, a marked first row and an opened segment. A
    // screenshot is saved to the temp folder for a person to look at.
    void rightToLeftRows()
    {
        win->resize(900, 700);
        const QJsonArray items{
            Item(1, "seg", "فصل اول: مقدمه", {{"desc", "<p>آشنایی با محیط و ابزارها</p>"}}),
            Item(2, "vid", "معرفی دوره", {{"time", 330000}, {"desc", "<p>در این جلسه با <b>اهداف</b> دوره آشنا می‌شویم.</p>"}}),
            Item(3, "aud", "گفتگو با استاد درباره‌ی مسیر یادگیری و منابع تکمیلی برای ادامه", {{"time", 3930000}}),
            Item(4, "txt", "Reading: Qt layouts", {{"time", 5}}),
            Item(5, "seg", "فصل دوم"),
            Item(6, "dls", "جزوه", {{"time", 90}}),
            Item(7, "exm", "آزمون پایانی", {{"exam", QJsonObject{{"time", 30}}}}),
        };
        Side()->Course(Storage(), {{"name", "مبانی برنامه‌نویسی با پایتون"}}, items, {});
        WContent *first = Pane()->Contents()[0];
        first->Mark(true);
        // Rows get their labels when their segment first opens.
        Pane()->Contents().last()->segment->Open(true);
        QCoreApplication::processEvents();
        const QImage shot = Side()->grab().toImage();
        QVERIFY(shot.save(QDir::temp().filePath("osmira-course.png")));

        // Every name starts with character 0x200F and holds its row number then ". ". Its right
        // edge lies within 16 px of the row's right edge, and its drawn width is at most 215 px.
        for (WContent *row : Pane()->Contents()) {
            auto *name = row->findChild<QLabel *>("name");
            QVERIFY(name->text().startsWith(QChar(0x200F)));
            QVERIFY(name->text().contains(QString::number(row->number) + ". "));
            // Number and name at the right, the icon at the left end of the row.
            const int nameRight = name->mapTo(row, QPoint(name->width(), 0)).x();
            QVERIFY2(nameRight >= row->width() - 16, qPrintable(QString::number(nameRight)));
            QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= 215);
        }
        // Contents() skips segments, so index 1 is the long audio item, numbered 2. Its label is
        // cut and ends with an ellipsis, and the tooltip keeps the full name.
        auto *longName = Pane()->Contents()[1]->findChild<QLabel *>("name");
        QVERIFY(longName->text().endsWith(QChar(0x2026)));
        QVERIFY(longName->text().startsWith(QChar(0x200F) + QString("2. ")));
        QCOMPARE(longName->toolTip(), items[2].toObject()["name"].toString());
    }

    // 2000 lessons cycling video, audio, text and exam, with a segment before every 20th. The
    // segments' ids start at 100000, so they never clash with lesson ids 1 to 2000. Only every
    // third lesson (i % 3 == 0) has a description.
    void largeCourse()
    {
        QJsonArray items;
        for (int i = 0; i < 2000; ++i) {
            if (i % 20 == 0)
                items << Item(100000 + i, "seg", QString("Segment %1").arg(i / 20), {{"desc", "<p>About it</p>"}});
            const QString type = QStringList{"vid", "aud", "txt", "exm"}[i % 4];
            items << Item(i + 1, type, QString("Lesson number %1 with a fairly long title").arg(i),
                          {{"time", 600000}, {"desc", i % 3 ? "" : "<p>A <b>short</b> description</p>"},
                           {"size", QJsonArray{1000, 0}}});
        }
        // Measures both wall time and processor time of opening the course and laying it out.
        const Stopwatch watch;
        Side()->Course(Storage(), {{"name", "Big"}}, items, {});
        QCoreApplication::processEvents();
        const qint64 built = watch.Wall();
        qInfo("a course of 2000 items opened in %lld ms (%lld ms of processor time)", built, watch.Cpu());
        QCOMPARE(Pane()->Contents().size(), 2000);

        const Stopwatch search;
        // The search time is only logged; the test asserts nothing about it, only that opening
        // took under 15 s.
        Pane()->Search("number 1999");
        const qint64 searched = search.Wall();
        qInfo("searched 2000 items in %lld ms", searched);
        QVERIFY2(built < 15000, "the course takes far too long to open");
    }
};

// Makes the application the tests need and runs every private slot of TstSide in order.
QTEST_MAIN(TstSide)
#include "tst_side.moc"
