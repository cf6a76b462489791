/*
 * Qt Test suite for the side bar's course list. Each test gets a fresh sandbox and window from
 * init, writes courses straight into the courses and course_extras tables through QSqlQuery, and
 * calls the side bar's Home to rebuild the list. It then inspects the resulting WCourse rows.
 * Right-click menus are watched and answered through the MenuProbe, and every file, https and http
 * URL the code would open is caught by UrlSink instead of reaching the desktop. Confirmation
 * dialogs are found as WDialog children of a row or the window and answered by clicking a button
 * found by its caption. The storage-removal rules are also checked directly against
 * Library::RemoveStorage and Library::Removable, with HOME and the working directory redirected
 * and then restored.
 */
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/Progress.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "downloads/SDownloads.h"
#include "library/Library.h"
#include "notes/Notes.h"
#include "settings/SSettings.h"
#include "store/Configs.h"
#include "tests/support/MenuProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UrlSink.h"
#include "ui/BButton.h"
#include "ui/LWrap.h"
#include "ui/WAction.h"
#include "ui/WDialog.h"

#include <BuildConfig.h>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QtTest>
#include <time.h>

namespace {

using Test::Stopwatch;

// Looks up the text the application shows for this context and source string, so comparisons
// follow whichever translation is loaded rather than the English source.
QString T(const char *context, const char *key)
{
    return QCoreApplication::translate(context, key);
}

// Returns the first push button under the dialog whose text equals caption exactly, or nullptr
// when none matches; callers that click the result depend on the caption being present.
QPushButton *DialogButton(WDialog *dialog, const QString &caption)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

// Creates the parent folders, then makes the file the requested size by resizing an empty file
// instead of writing its bytes, which keeps multi-GiB cases quick. A failing QVERIFY here returns
// only from this helper; the test is still marked failed.
void Sparse(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

}

// QTest calls init before and cleanup after every private slot, so each test works on its own
// sandbox, database and Win, and no state carries over between tests.
class TstCourses : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    // Created in init and deleted in cleanup; it is null between tests.
    Win *win = nullptr;
    Test::MenuProbe probe;
    // Registered in initTestCase as the handler for file, https and http URLs; its opened list is
    // cleared in each init so every test starts with no URLs.
    Test::UrlSink urls;
    // Base value for the "last" column written by Opened. Each call adds 1000 before writing, so a
    // later call always stores a larger value: the first writes base+1000, the second base+2000.
    qint64 clock = 1700000000000;

    // The course pane held by the current window's side bar; valid only while win is alive.
    SCourses *List() const { return win->Side()->Courses(); }

    // Only direct children of the list's content widget count, taken in child order; Names and the
    // ordering tests depend on that order.
    QList<WCourse *> Rows() const
    {
        return List()->content->findChildren<WCourse *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // Counts distinct row names. It equals Rows().size() only when no course appears twice, which
    // is how manyCourses detects duplicated rows.
    int Distinct() const
    {
        const QStringList names = Names();
        return QSet<QString>(names.begin(), names.end()).size();
    }

    QStringList Names() const
    {
        QStringList names;
        for (WCourse *row : Rows())
            names << row->nameLabel->text();
        return names;
    }

    // First row whose shown name matches exactly, with the original capitalisation, or nullptr if
    // there is none.
    WCourse *Row(const QString &name) const
    {
        for (WCourse *row : Rows())
            if (row->nameLabel->text() == name)
                return row;
        return nullptr;
    }

    // Resolves against whatever HOME holds at call time, so paths follow the sandbox.
    QString Home(const QString &name) const { return QDir(qEnvironmentVariable("HOME")).filePath(name); }

    // Inserts one course whose lid is "L-" followed by cid; cid "c1" gives lid "L-c1". The info
    // column holds a JSON object with name and desc, and the data column holds an empty JSON array
    // of items.
    void AddCourse(const QByteArray &cid, const QString &name, const QString &desc, const QString &path,
                   const QString &token = {})
    {
        QSqlQuery insert;
        insert.prepare("INSERT INTO courses (lid, cid, info, path, data) VALUES (?, ?, ?, ?, ?)");
        insert.addBindValue(QByteArray("L-") + cid);
        insert.addBindValue(cid);
        insert.addBindValue(QString::fromUtf8(QJsonDocument(QJsonObject{{"name", name}, {"desc", desc}}).toJson()));
        insert.addBindValue(path);
        insert.addBindValue(QByteArray("[]"));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        // The default token is a null QString, so no course_extras row is written; an empty but
        // non-null string would still write one.
        if (token.isNull())
            return;
        QSqlQuery extras;
        // The dltoken stored here is what the Download Page link is built from in pageLinks.
        extras.prepare("INSERT INTO course_extras (lid, cid, dltoken) VALUES (?, ?, ?)");
        extras.addBindValue(QByteArray("L-") + cid);
        extras.addBindValue(cid);
        extras.addBindValue(token);
        QVERIFY2(extras.exec(), qPrintable(extras.lastError().text()));
    }

    // What the session controller writes when it has opened a course.
    void Opened(const QByteArray &cid)
    {
        QSqlQuery last;
        last.prepare("UPDATE courses SET last = ? WHERE lid = ? AND cid = ?");
        // The shared clock is advanced before binding, so the most recently "opened" course always
        // has the largest value.
        last.addBindValue(clock += 1000);
        last.addBindValue(QByteArray("L-") + cid);
        last.addBindValue(cid);
        QVERIFY(last.exec());
        // Exactly one row must match, so a mistyped cid fails here instead of silently updating
        // nothing.
        QCOMPARE(last.numRowsAffected(), 1);
    }

    // Opens a row's menu with a right click and picks an entry (none: just look).
    QStringList Menu(WCourse *row, const QString &choice = {})
    {
        // The probe is armed before the click because the menu appears as a result of that click.
        probe.Arm(choice);
        QTest::mouseClick(row->nameLabel, Qt::RightButton);
        // Waits up to five seconds. On timeout it returns the single entry "no menu", so a
        // comparison against the expected entries fails with a readable value.
        if (!QTest::qWaitFor([this] { return probe.seen; }, 5000))
            return {"no menu"};
        return probe.entries;
    }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        Prepare();
        // Non-native dialogs make QFileDialog an ordinary widget, which changeStorage's timer can
        // find as the active modal widget and then drive.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // Routes these three schemes to the sink's Open slot, so nothing is handed to the desktop
        // during tests.
        for (const char *scheme : {"file", "https", "http"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &urls, "Open");
    }

    void init()
    {
        box = std::make_unique<Test::Sandbox>();
        // Restart is replaced by a lambda that does nothing, so any code path that would restart
        // the program has no effect in tests.
        Configs::Restart = [] {};
        win = new Win(new Test::FakeDecoder);
        // Later checks use isVisible and grab, which mean little until the window is actually
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(win));
        urls.opened.clear();
    }

    void cleanup()
    {
        // Teardown runs in the reverse order of init: the window goes first, then the program-wide
        // state, and the sandbox last.
        delete win;
        win = nullptr;
        Test::EndProgram();
        box.reset();
    }

    // Rows are ordered by their last-opened value, newest first, with never-opened courses after
    // them. After beta and then alpha are opened, the order is Alpha, Beta, Gamma. After gamma and
    // then beta are opened, it becomes Beta, Gamma, Alpha.
    void newestOpenedFirst()
    {
        for (const char *name : {"Alpha", "Beta", "Gamma"})
            AddCourse(QByteArray(name).toLower(), name, {}, {});
        Opened("beta");
        Opened("alpha");
        // Home rebuilds the list from the database, so the second round sees the new values.
        win->Side()->Home();
        QCOMPARE(Names(), (QStringList{"Alpha", "Beta", "Gamma"})); // never opened: last

        Opened("gamma");
        Opened("beta");
        win->Side()->Home();
        QCOMPARE(Names(), (QStringList{"Beta", "Gamma", "Alpha"}));
        QVERIFY(List()->isVisible());
        QVERIFY(List()->isEnabled());
    }

    // The label shows the name as stored, while the row's name, desc and tooltip fields hold
    // lower-case copies. The lid comes from AddCourse's "L-" prefix.
    void rowShowsCourse()
    {
        AddCourse("c1", "Qt Widgets in DEPTH", "<p>A <b>bold</b> course</p>", Home("c1"));
        win->Side()->Home();
        WCourse *row = Row("Qt Widgets in DEPTH");
        QVERIFY(row);
        QCOMPARE(row->nameLabel->toolTip(), QString("qt widgets in depth"));
        QCOMPARE(row->name, QString("qt widgets in depth"));
        QCOMPARE(row->desc, QString("<p>a <b>bold</b> course</p>"));
        QCOMPARE(row->lid, QByteArray("L-c1"));
        auto *desc = row->findChild<QLabel *>("desc");
        QVERIFY(desc);
        QVERIFY(desc->text().contains("<b>bold</b>")); // shown as written, as rich text
        QCOMPARE(desc->textInteractionFlags(), Qt::NoTextInteraction);
        // The size button's tooltip is the course's storage path.
        QCOMPARE(row->size->toolTip(), Home("c1"));
    }

    // Descriptions measure their text once per width instead of through QLabel; the sizes,
    // and with them the rows' layout, must stay QLabel's own.
    void descriptionSizesAreQLabels_data()
    {
        // The rows cover a single word, right-to-left text, several paragraphs with a link, an
        // unbreakable long word and empty text.
        QTest::addColumn<QString>("html");
        QTest::newRow("one word") << "<p>x</p>";
        QTest::newRow("persian paragraph")
            << "<p>در این دوره با <b>مبانی</b> برنامه‌نویسی و طراحی رابط کاربری آشنا می‌شویم و چند پروژه‌ی کاربردی "
               "را از ابتدا تا انتها می‌سازیم.</p>";
        QTest::newRow("two paragraphs and a link")
            << "<p>Qt Widgets in depth: layouts, style sheets and painting.</p><p>See <a href='https://x.example/'>"
               "the notes</a> for more.</p>";
        QTest::newRow("a word wider than the side bar")
            << "<p>https://very.long.example/path/that/does/not/break/anywhere/at/all/in/the/side/bar</p>";
        QTest::newRow("empty") << "";
    }

    void descriptionSizesAreQLabels()
    {
        QFETCH(QString, html);
        // Both labels receive identical rich text, wrapped in the same line-height block that
        // course rows use for descriptions.
        const QString text = "<div style='line-height: 1.1;'>" + html + "</div>";
        // Inside the side bar, so the application style sheet gives both the same font.
        auto *frame = new QWidget(win->Side());
        auto *wrap = new LWrap(text);
        auto *plain = new QLabel(text);
        plain->setWordWrap(true);
        // The same parent, object name and margins make any style sheet rule for "desc" apply
        // equally to both labels.
        for (QLabel *label : {static_cast<QLabel *>(wrap), plain}) {
            label->setParent(frame);
            label->setObjectName("desc");
            label->setContentsMargins(0, 5, 0, 0);
        }
        // Font, size hint, minimum size hint and height-for-width all have to agree. A failing
        // QCOMPARE or QVERIFY inside the lambda leaves only the lambda, so later stages still run
        // and report as well.
        const auto same = [&](const char *when) {
            QCOMPARE(wrap->font(), plain->font());
            const QSize ours = wrap->sizeHint(), qts = plain->sizeHint();
            QVERIFY2(ours == qts, qPrintable(QString("%1: %2x%3 against %4x%5")
                                                 .arg(when).arg(ours.width()).arg(ours.height())
                                                 .arg(qts.width()).arg(qts.height())));
            QVERIFY2(wrap->minimumSizeHint() == plain->minimumSizeHint(), when);
            // The widths include the degenerate 0 and 1 and the QWIDGETSIZE_MAX limit, as well as
            // ordinary values.
            for (int width : {0, 1, 60, 183, 250, 318, 320, 611, 2000, QWIDGETSIZE_MAX})
                QVERIFY2(wrap->heightForWidth(width) == plain->heightForWidth(width),
                         qPrintable(QString("%1, width %2").arg(when).arg(width)));
        };
        same("as built");
        QCOMPARE(wrap->text(), plain->text());
        // Only a label reporting height-for-width is given its height from the width by layouts.
        QVERIFY(wrap->hasHeightForWidth());

        // A new font, new margins and a new text are measured anew.
        for (QLabel *label : {static_cast<QLabel *>(wrap), plain})
            label->setStyleSheet("QLabel {font-size: 19px}");
        same("bigger font");
        for (QLabel *label : {static_cast<QLabel *>(wrap), plain})
            label->setContentsMargins(15, 0, 15, 7);
        same("other margins");
        for (QLabel *label : {static_cast<QLabel *>(wrap), plain})
            label->setText(text + text);
        same("longer text");
        // Deleting the frame also deletes both labels, which are its children.
        delete frame;
    }

    // The row shows whole MiB, rounded down, of the non-hidden files directly in the folder. For
    // example, 1048576 + 524288 = 1572864 bytes is 1.5 MiB and shows "1MB", while 1048575 bytes
    // shows "0MB".
    void sizes_data()
    {
        QTest::addColumn<QList<qint64>>("files"); // directly in the folder
        QTest::addColumn<QList<qint64>>("data");  // in its "data" sub-folder
        QTest::addColumn<qint64>("hidden");       // a hidden file, 0 for none
        QTest::addColumn<QString>("text");

        using L = QList<qint64>;
        QTest::newRow("1.5 MiB in two files") << L{1048576, 524288} << L{} << qint64(0) << "1MB";
        QTest::newRow("1.5 MiB in one file") << L{1572864} << L{} << qint64(0) << "1MB";
        QTest::newRow("one byte short of a MiB") << L{1048575} << L{} << qint64(0) << "0MB";
        QTest::newRow("data sub-folder does not count") << L{1048575} << L{52428800} << qint64(0) << "0MB";
        QTest::newRow("hidden files do not count") << L{1048575} << L{} << qint64(5242880) << "0MB";
        // 5368709120 / 1048576 = 5120; this size does not fit in 32 bits, so the total has to be
        // summed in 64 bits.
        QTest::newRow("past 4 GiB") << L{5368709120} << L{} << qint64(0) << "5120MB";
        QTest::newRow("empty folder") << L{} << L{} << qint64(0) << "0MB";
    }

    void sizes()
    {
        QFETCH(QList<qint64>, files);
        QFETCH(QList<qint64>, data);
        QFETCH(qint64, hidden);
        QFETCH(QString, text);

        const QString folder = Home("course");
        QVERIFY(QDir().mkpath(folder));
        // Top-level files are named 0.dorv, 1.dorv and so on, data files go under data/, and the
        // hidden file is .cache.
        for (int i = 0; i < files.size(); ++i)
            Sparse(folder + QString("/%1.dorv").arg(i), files[i]);
        for (int i = 0; i < data.size(); ++i)
            Sparse(folder + QString("/data/%1.png").arg(i), data[i]);
        if (hidden)
            Sparse(folder + "/.cache", hidden);
        AddCourse("c", "C", {}, folder);
        win->Side()->Home();
        QCOMPARE(Rows().size(), 1);
        QCOMPARE(Rows()[0]->size->text(), text);
    }

    void sizeOfMissingFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << "/nonexistent/osmira/course";
        QTest::newRow("empty path") << "";
        QTest::newRow("relative path") << "course";
    }

    void sizeOfMissingFolders()
    {
        QFETCH(QString, path);
        // A relative or empty path must not measure the working directory.
        const QString cwd = QDir::currentPath();
        // With HOME as the working directory, 10 MiB files sit both there and in its "course"
        // folder. An empty path measuring the working directory, or a relative "course" resolved
        // against it, would show "10MB" instead of "0MB".
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("HOME")));
        Sparse(Home("big.dorv"), 10485760);
        Sparse(Home("course/big.dorv"), 10485760);
        AddCourse("c", "C", {}, path);
        win->Side()->Home();
        // The working directory is restored before the comparisons, so a failure cannot leave it
        // changed for later tests.
        QDir::setCurrent(cwd);
        QCOMPARE(Rows().size(), 1);
        QCOMPARE(Rows()[0]->size->text(), QString("0MB"));
    }

    // The space and the '#' in the name must arrive as part of a local file path, not be read as a
    // URL fragment.
    void sizeButtonOpensFolder()
    {
        AddCourse("c", "C", {}, Home("my course#1"));
        win->Side()->Home();
        QTest::mouseClick(Rows()[0]->size, Qt::LeftButton);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(Home("my course#1"))});
    }

    // Queries are matched as given against the lower-cased name and against the description's raw
    // markup, tags and attributes included. Because the query is not lower-cased, "Linear" matches
    // nothing.
    void searchMatchesNamesAndMarkup_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("empty shows all") << "" << QStringList{"Linear Algebra", "Persian Poetry", "Cooking"};
        QTest::newRow("name in lower case") << "linear" << QStringList{"Linear Algebra"};
        QTest::newRow("tag name inside the description") << "table" << QStringList{"Persian Poetry"};
        QTest::newRow("attribute inside the description") << "href" << QStringList{"Cooking"};
        QTest::newRow("description text, lower-cased") << "matrices" << QStringList{"Linear Algebra"};
        QTest::newRow("Persian text") << "حافظ" << QStringList{"Persian Poetry"};
        QTest::newRow("upper case never matches") << "Linear" << QStringList{};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }

    void searchMatchesNamesAndMarkup()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);

        AddCourse("a", "Linear Algebra", "<p>Vectors and MATRICES</p>", {});
        AddCourse("b", "Persian Poetry", "<table><tr><td>حافظ</td></tr></table>", {});
        AddCourse("c", "Cooking", "<a href='x'>recipes</a>", {});
        win->Side()->Home();
        List()->Search("zzz"); // everything hidden first, so the query must bring rows back
        List()->Search(query);
        QStringList visible;
        for (WCourse *row : Rows())
            if (!row->isHidden())
                visible << row->nameLabel->text();
        QCOMPARE(visible, shown);
    }

    void menuHasSevenEntries()
    {
        AddCourse("c", "C", {}, {});
        win->Side()->Home();
        const QStringList expected{T("WCourse", "Support Page"), T("WCourse", "Download Page"),
                                   T("WCourse", "Show Storage Location"), T("WCourse", "Change Storage Location"),
                                   T("WCourse", "Reset Progress"), T("WCourse", "Delete Files"),
                                   T("WCourse", "Delete Course")};
        // Confirms a translation is loaded, so the comparison below checks translated entries
        // rather than the English source.
        QVERIFY(expected[0] != "Support Page"); // really translated
        QCOMPARE(Menu(Rows()[0]), expected);
        QCOMPARE(probe.plain, 0);
        // A click on the description opens the same menu as one on the name.
        probe.Arm();
        QTest::mouseClick(Rows()[0]->findChild<QLabel *>("desc"), Qt::RightButton);
        QVERIFY(QTest::qWaitFor([this] { return probe.seen; }, 5000));
        QCOMPARE(probe.entries, expected);
        // So does holding a finger (or the button) on the row.
        probe.Arm();
        QTest::mousePress(Rows()[0]->nameLabel, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return probe.seen; }, 5000));
        QTest::mouseRelease(Rows()[0]->nameLabel, Qt::LeftButton);
        QCOMPARE(probe.entries, expected);
    }

    void pageLinks()
    {
        // These cid bytes are not printable text, so the links carry them as hex.
        const QByteArray cid = QByteArray::fromHex("00ff10");
        AddCourse(cid, "C", {}, {}, "tok/en?x");
        win->Side()->Home();
        // The base is the help site, then the hex form of the lid ("L-" plus cid), then a slash.
        // The support page appends the cid in hex.
        const QString base = QString::fromLatin1(Build::HelpSite) + QByteArray("L-" + cid).toHex() + "/";
        Menu(Rows()[0], T("WCourse", "Support Page"));
        QTRY_COMPARE(urls.opened.size(), 1);
        QCOMPARE(urls.opened[0], QUrl(base + "00ff10"));
        Menu(Rows()[0], T("WCourse", "Download Page"));
        QTRY_COMPARE(urls.opened.size(), 2);
        // The server's token stays one path segment.
        QCOMPARE(urls.opened[1], QUrl(base + "tok%2Fen%3Fx/#00ff10"));
    }

    void showStorage()
    {
        // "here" is created below, but "gone<b>" never exists, which gives one folder that can be
        // shown and one that cannot.
        AddCourse("here", "Here", {}, Home("here"));
        AddCourse("gone", "Gone", {}, Home("gone<b>"));
        QVERIFY(QDir().mkpath(Home("here")));
        win->Side()->Home();

        Menu(Row("Here"), T("WCourse", "Show Storage Location"));
        QTRY_COMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(Home("here"))});
        // A folder that opens successfully raises no dialog.
        QVERIFY(!Row("Here")->findChild<WDialog *>());

        // A folder that cannot be shown: its path is offered for copying.
        Menu(Row("Gone"), T("WCourse", "Show Storage Location"));
        WDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = Row("Gone")->findChild<WDialog *>()));
        // The missing folder adds no URL; only the earlier one was opened.
        QCOMPARE(urls.opened.size(), 1);
        // The dialog shows the path with HTML-escaped markup, while the clipboard below receives
        // the raw path.
        QVERIFY(dialog->Label()->text().contains(Home("gone&lt;b&gt;")));
        QPushButton *copy = DialogButton(dialog, T("WCourse", "Copy"));
        QVERIFY(copy);
        copy->click();
        QCOMPARE(QApplication::clipboard()->text(), Home("gone<b>"));
    }

    void changeStorage()
    {
        AddCourse("c", "C", {}, Home("old"));
        QVERIFY(QDir().mkpath(Home("old")));
        QVERIFY(QDir().mkpath(Home("new place")));
        win->Side()->Home();

        bool answered = false;
        QString caption, start;
        bool foldersOnly = false;
        QTimer chooser;
        // The file dialog's exec blocks the test, so a 10 ms timer polls for the active modal
        // QFileDialog. It stops once the dialog is found, records what was asked, selects the new
        // folder and accepts.
        connect(&chooser, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            chooser.stop();
            caption = dialog->windowTitle();
            // Canonical paths compare equal even if the sandbox path passes through symbolic
            // links.
            start = QDir(dialog->directory()).canonicalPath();
            foldersOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
            dialog->selectFile(Home("new place"));
            static_cast<QDialog *>(dialog)->accept();
            answered = true;
        });
        chooser.start(10);
        Menu(Rows()[0], T("WCourse", "Change Storage Location"));
        QTRY_VERIFY(answered);
        QCOMPARE(caption, T("WCourse", "Choose New Location"));
        QCOMPARE(start, QDir(Home("old")).canonicalPath());
        QVERIFY(foldersOnly);
        // The new path reaches both the row and the database row.
        QCOMPARE(Rows()[0]->path, Home("new place"));
        QSqlQuery path("SELECT path FROM courses");
        QVERIFY(path.next());
        QCOMPARE(path.value(0).toString(), Home("new place"));
        QVERIFY(QDir(Home("old")).exists()); // nothing is moved
    }

    void deleteFiles()
    {
        // Only the course's own files go (its item's media, its picture); once they are gone
        // the folder is empty and goes too.
        const QString folder = Home("course");
        // The file is named after the item's _id that the data column gets below, and info's img
        // names the picture in data/.
        Sparse(folder + "/aaaaaaaaaaaaaaaaaaaaaaaa.dorv", 3145728);
        Sparse(folder + "/data/pic.png", 100);
        AddCourse("c", "My COURSE", {}, folder);
        QSqlQuery named;
        QVERIFY(named.exec("UPDATE courses SET data = '[{\"_id\": \"aaaaaaaaaaaaaaaaaaaaaaaa\"}]', "
                           "info = '{\"name\": \"My COURSE\", \"img\": \"pic.png\"}'"));
        win->Side()->Home();
        // 3145728 bytes is exactly 3 MiB.
        QCOMPARE(Rows()[0]->size->text(), QString("3MB"));

        // Cancel is answered first and must leave the folder in place; the second round confirms
        // and the folder must then be gone.
        for (const char *answer : {"Cancel", "Delete Files"}) {
            Menu(Rows()[0], T("WCourse", "Delete Files"));
            WDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = Rows()[0]->findChild<WDialog *>()));
            QVERIFY(dialog->Label()->text().contains(T("WCourse", "Delete %1 Files?").arg("my course")));
            // "Cancel" stands before the action.
            const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
            QCOMPARE(buttons.size(), 2);
            QCOMPARE(buttons[0]->text(), T("WCourse", "Cancel"));
            QCOMPARE(buttons[1]->text(), T("WCourse", "Delete Files"));
            QPointer<WDialog> gone = dialog;
            DialogButton(dialog, T("WCourse", answer))->click();
            // The dialog deletes itself once it is answered; a QPointer detects this without
            // touching freed memory.
            QTRY_VERIFY(!gone);
            QCOMPARE(QDir(folder).exists(), QByteArray(answer) == "Cancel");
        }
        // The size shown is recomputed after deletion, while the course row itself remains.
        QCOMPARE(Rows()[0]->size->text(), QString("0MB"));
        QCOMPARE(Rows().size(), 1); // the course itself stays
    }

    // "Reset Progress" asks first; then the lessons' and pages' coverage and positions go,
    // and the row's figure counts the exam that stays passed, whose retake wait stays too.
    void resetProgressAsksFirst()
    {
        AddCourse("c", "My COURSE", {}, {});
        QSqlQuery q;
        // Four items, all with stat 1: a video lesson, a text page and two exams.
        QVERIFY(q.exec("UPDATE courses SET data = '[{\"_id\":\"aaaaaaaaaaaaaaaaaaaaaaa1\",\"type\":\"vid\",\"stat\":1,"
                       "\"time\":60000,\"cdn\":[1]},{\"_id\":\"aaaaaaaaaaaaaaaaaaaaaaa2\",\"type\":\"txt\",\"stat\":1},"
                       "{\"_id\":\"aaaaaaaaaaaaaaaaaaaaaaa3\",\"type\":\"exm\",\"stat\":1},"
                       "{\"_id\":\"aaaaaaaaaaaaaaaaaaaaaaa4\",\"type\":\"exm\",\"stat\":1}]'"));
        q.prepare("INSERT INTO course_extras (lid, cid, learner) VALUES (?, ?, ?)");
        q.addBindValue(QByteArray("L-c"));
        q.addBindValue(QByteArray("c"));
        // The learner record marks the third item, an exam, as passed.
        q.addBindValue(QByteArray(R"({"exams":["aaaaaaaaaaaaaaaaaaaaaaa3"]})"));
        QVERIFY(q.exec());
        const QByteArray lesson = QByteArray::fromHex("aaaaaaaaaaaaaaaaaaaaaaa1");
        const QByteArray page = QByteArray::fromHex("aaaaaaaaaaaaaaaaaaaaaaa2");
        const QByteArray exam = QByteArray::fromHex("aaaaaaaaaaaaaaaaaaaaaaa4");
        Progress::Add(lesson, 60, {{0, 12}});
        Progress::Read(page);
        // With 3 of 4 items counted as done, the row first shows 75%.
        Progress::Summary("L-c", "c", 3, 4);
        // Adds a key-0 meta value of 40 for the lesson and for the second exam.
        for (const QByteArray &id : {lesson, exam}) {
            q.prepare("REPLACE INTO metas (id, key, num) VALUES (?, 0, 40)");
            q.addBindValue(id);
            QVERIFY(q.exec());
        }
        const auto rows = [] { QSqlQuery c("SELECT count(*) FROM metas"); c.next(); return c.value(0).toInt(); };
        QCOMPARE(rows(), 4);
        win->Side()->Home();
        // The figure begins with a right-to-left mark (U+200F) before the translated percentage
        // text.
        const QString figure = QString(QChar(0x200F)) + T("WCourse", "%1% done");
        QCOMPARE(Rows()[0]->done->text(), figure.arg(75));

        for (const char *answer : {"Cancel", "Reset Progress"}) {
            Menu(Rows()[0], T("WCourse", "Reset Progress"));
            WDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = Rows()[0]->findChild<WDialog *>()));
            // The name as the course has it: the lower-case copy is only for searching.
            QVERIFY(dialog->Label()->text().contains(T("WCourse", "Reset %1 Progress?").arg("My COURSE")));
            const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
            QCOMPARE(buttons.size(), 2);
            QCOMPARE(buttons[0]->text(), T("WCourse", "Cancel"));
            QCOMPARE(buttons[1]->text(), T("WCourse", "Reset Progress"));
            QPointer<WDialog> gone = dialog;
            DialogButton(dialog, T("WCourse", answer))->click();
            QTRY_VERIFY(!gone);
            // Cancel leaves all four meta rows; confirming the reset leaves exactly one.
            QCOMPARE(rows(), QByteArray(answer) == "Cancel" ? 4 : 1);
        }
        QSqlQuery wait;
        wait.prepare("SELECT num FROM metas WHERE id = ? AND key = 0");
        wait.addBindValue(exam);
        // The one remaining row is the exam's key-0 value.
        QVERIFY(wait.exec() && wait.next());
        // After the reset the figure drops to 25%, that is 1 of 4.
        QCOMPARE(Rows()[0]->done->text(), figure.arg(25));
        // Rebuilding the list from storage gives the same 25%, so the reset also reached the
        // stored figure and not just the visible label.
        win->Side()->Home();
        QCOMPARE(Rows()[0]->done->text(), figure.arg(25));
    }

    void deleteFilesKeepsWhatIsNotTheCourses()
    {
        // A course added in place in a folder of the learner's: only the course's files go.
        const QString folder = Home("Downloads");
        Sparse(folder + "/aaaaaaaaaaaaaaaaaaaaaaaa.dorv", 1000);
        // A file named by the item id followed by "L" is removed as well, as the check after the
        // deletion requires.
        Sparse(folder + "/aaaaaaaaaaaaaaaaaaaaaaaaL.dorv", 1000);
        Sparse(folder + "/notes.txt", 10);
        Sparse(folder + "/data/holiday.png", 10);
        AddCourse("c", "C", {}, folder);
        QSqlQuery named;
        QVERIFY(named.exec("UPDATE courses SET data = '[{\"_id\": \"aaaaaaaaaaaaaaaaaaaaaaaa\"}]'"));
        win->Side()->Home();
        Menu(Rows()[0], T("WCourse", "Delete Files"));
        WDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = Rows()[0]->findChild<WDialog *>()));
        DialogButton(dialog, T("WCourse", "Delete Files"))->click();
        QTRY_VERIFY(!QFile::exists(folder + "/aaaaaaaaaaaaaaaaaaaaaaaa.dorv"));
        QVERIFY(!QFile::exists(folder + "/aaaaaaaaaaaaaaaaaaaaaaaaL.dorv"));
        // Files not named after the course's items stay, including a picture in data/ that the
        // course does not name.
        QVERIFY(QFile::exists(folder + "/notes.txt"));
        QVERIFY(QFile::exists(folder + "/data/holiday.png"));
    }

    void deleteFilesOfCourseWithoutPath()
    {
        // An empty path is the working directory to QDir: nothing there may go.
        const QString cwd = QDir::currentPath();
        // The working directory is pointed at HOME, which holds keep.txt, so deleting through an
        // empty path would remove a file this test can see.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("HOME")));
        Sparse(Home("keep.txt"), 1);
        AddCourse("c", "C", {}, "");
        win->Side()->Home();
        Menu(Rows()[0], T("WCourse", "Delete Files"));
        WDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = Rows()[0]->findChild<WDialog *>()));
        DialogButton(dialog, T("WCourse", "Delete Files"))->click();
        // The working directory is restored before the assertion, so a failure cannot leave it
        // changed.
        QDir::setCurrent(cwd);
        QVERIFY(QFile::exists(Home("keep.txt")));
    }

    void refusedDeletions_data()
    {
        QTest::addColumn<QString>("path"); // "~" stands for the home folder, "@" for the working directory
        QTest::addColumn<bool>("removed");

        // Only a real subfolder below home may be removed. Empty, relative and dot paths, home
        // itself however written, a link to home and home's parent are all refused.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("relative") << "sub" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("home") << "~" << false;
        QTest::newRow("home with a slash") << "~/" << false;
        QTest::newRow("home through ..") << "~/sub/.." << false;
        QTest::newRow("link to home") << "~/sub/link" << false;
        QTest::newRow("folder holding home") << "~/.." << false;
        QTest::newRow("a course folder") << "~/sub" << true;
    }

    void refusedDeletions()
    {
        QFETCH(QString, path);
        QFETCH(bool, removed);

        // The home folder sits inside a throw-away parent, so even a wrong answer stays in the sandbox.
        QTemporaryDir outer;
        const QString home = outer.filePath("home");
        // sub/data/x gives the course folder some content, and canary marks home itself.
        QVERIFY(QDir().mkpath(home + "/sub/data"));
        Sparse(home + "/canary", 1);
        Sparse(home + "/sub/data/x", 1);
        // sub/link points back at home, so removal has to resolve links rather than trust the path
        // text.
        QVERIFY(QFile::link(home, home + "/sub/link"));
        const QByteArray oldHome = qgetenv("HOME");
        const QString cwd = QDir::currentPath();
        qputenv("HOME", home.toUtf8());
        QVERIFY(QDir::setCurrent(home));
        // "~" is expanded by plain text replacement, so "~/sub/.." becomes a path that still ends
        // in "..".
        const bool result = Library::RemoveStorage(QString(path).replace("~", home));
        QDir::setCurrent(cwd);
        // HOME and the working directory are restored before any comparison can return early.
        qputenv("HOME", oldHome);

        QCOMPARE(result, removed);
        // The canary must survive every row, including the one where sub is removed.
        QVERIFY(QFile::exists(home + "/canary"));
        QCOMPARE(QFile::exists(home + "/sub"), !removed);
    }

    void rootIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << "/";
        QTest::newRow("root through ..") << "/tmp/..";
        QTest::newRow("root with dots") << "/./";
    }

    void rootIsRefused()
    {
        QFETCH(QString, path);
        // Only the answer can be checked: a wrong one would wipe the machine. The check
        // sits in front of the removal; the home cases above show that it is applied.
        QVERIFY(QDir(QFileInfo(path).canonicalFilePath()).isRoot());
        QVERIFY(!Library::Removable(path));
    }

    void deleteOnlyCourse()
    {
        const QString folder = Home("only");
        Sparse(folder + "/a.dorv", 10);
        AddCourse("only", "Only", {}, folder);
        win->Side()->Home();
        QCOMPARE(Rows().size(), 1);
        QVERIFY(!List()->empty);

        // Without notes the usual question; Cancel keeps the course.
        QVERIFY(Notes::Add("kept", "kept", "mid", 3, "another course", "Lesson") > 0);
        Menu(Rows()[0], T("WCourse", "Delete Course"));
        WDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = Rows()[0]->findChild<WDialog *>()));
        QVERIFY(dialog->Label()->text().contains(T("WCourse", "Delete %1 Course?").arg("only")));
        DialogButton(dialog, T("WCourse", "Cancel"))->click();
        QTRY_VERIFY(!Rows()[0]->findChild<WDialog *>());
        QCOMPARE(Rows().size(), 1);

        // With notes the question says they go with it; another course's stay.
        QVERIFY(Notes::Add("L-only", "only", "mid", 3, "gone with the course", "Lesson") > 0);
        Menu(Rows()[0], T("WCourse", "Delete Course"));
        QTRY_VERIFY((dialog = Rows()[0]->findChild<WDialog *>()));
        QVERIFY(dialog->Label()->text().contains(T("WCourse", "Delete %1 Course and its notes?").arg("only")));
        DialogButton(dialog, T("WCourse", "Delete Course"))->click();

        QTRY_VERIFY(Rows().isEmpty());
        QSqlQuery count("SELECT COUNT(*) FROM courses");
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 0);
        // Deleting a course removes its row and its notes but leaves its files on disk.
        QVERIFY(QFile::exists(folder + "/a.dorv")); // files stay
        QCOMPARE(Notes::Course("L-only", "only").size(), 0);
        QCOMPARE(Notes::Course("kept", "kept").size(), 1);
        // The list stays on screen with its note and its header buttons.
        QVERIFY(List()->isVisible());
        QVERIFY(List()->isEnabled());
        // An empty list shows its empty note together with the download and settings buttons.
        QVERIFY(List()->empty && List()->empty->isVisible());
        QVERIFY(List()->download->isVisible());
        QVERIFY(List()->setting->isVisible());
        QVERIFY(!List()->Show());
    }

    void emptyLibrary()
    {
        QVERIFY(List()->isVisible());
        // The screenshot is saved to the temp folder for inspection; only the save's success is
        // checked.
        QVERIFY(win->Side()->grab().save(QDir::temp().filePath("osmira-empty-list.png")));
        QVERIFY(List()->empty);
        // The empty note is the translated text wrapped in a div.
        QCOMPARE(List()->empty->text(), "<div>" + T("SCourses", "Courses Empty.") + "</div>");
        QVERIFY(T("SCourses", "Courses Empty.") != "Courses Empty.");
        QVERIFY(!List()->searchButton->isVisible()); // nothing to search
        // The download button switches the side bar to the downloads pane.
        QTest::mouseClick(List()->download, Qt::LeftButton);
        QVERIFY(win->Side()->Downloads()->isVisible());
        QVERIFY(!List()->isVisible());

        // The course is added while the list is hidden; coming back through the downloads back
        // button rebuilds the list and shows it.
        AddCourse("c", "New", {}, {});
        QTest::mouseClick(win->Side()->Downloads()->back, Qt::LeftButton);
        QVERIFY(List()->isVisible());
        QCOMPARE(Names(), QStringList{"New"});
        QVERIFY(!List()->empty);
        QVERIFY(List()->searchButton->isVisible());
    }

    void failedQueryHidesEverything()
    {
        AddCourse("c", "C", {}, {});
        // Renaming the table makes the list's query fail on the next rebuild.
        QVERIFY(QSqlQuery().exec("ALTER TABLE courses RENAME TO broken"));
        win->Side()->Home();
        QVERIFY(!List()->isVisible());
        // After the failure, none of the side bar's panes is left visible.
        for (QWidget *pane : {static_cast<QWidget *>(win->Side()->Contents()),
                              static_cast<QWidget *>(win->Side()->Settings()),
                              static_cast<QWidget *>(win->Side()->Downloads())})
            QVERIFY(!pane->isVisible());
        // The window tells the learner.
        WDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = win->findChild<WDialog *>()));
        // The message must name the failing table, either by its new or its old name.
        QVERIFY(dialog->Label()->text().contains("broken") || dialog->Label()->text().contains("courses"));
    }

    void disabledRowsIgnoreClicks()
    {
        AddCourse("c", "C", {}, {});
        win->Side()->Home();
        List()->Hide();
        QVERIFY(!List()->isVisible());
        QVERIFY(!Rows()[0]->isEnabled());
        // The event is sent straight to the row rather than through the mouse helpers, so it
        // cannot miss the row; the row must refuse it.
        QMouseEvent right(QEvent::MouseButtonRelease, QPointF(5, 5), QCursor::pos(), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        probe.Arm();
        QVERIFY(!Rows()[0]->event(&right));
        // Gives a menu time to appear; the probe must still have seen none.
        QTest::qWait(50);
        QVERIFY(!probe.seen);
        // Only clicks are ignored: a disabled row is still styled, laid out and painted.
        QEvent polish(QEvent::Polish);
        // Polish events are still accepted by the disabled row.
        QVERIFY(Rows()[0]->event(&polish));
    }

    void leftClickOpensCourse()
    {
        // Through the real controller: with the course server out of reach it opens the
        // stored course, shows its contents and notes when it was opened.
        AddCourse("c", "C", {}, Home("c"));
        win->Side()->Home();
        QTest::mouseClick(Rows()[0]->findChild<QLabel *>("desc"), Qt::LeftButton);
        QTRY_VERIFY(win->Side()->Contents()->isVisible());
        QVERIFY(!List()->isVisible());
        QSqlQuery last("SELECT last FROM courses");
        QVERIFY(last.next());
        // Opening the course writes its last-opened value.
        QVERIFY(!last.value(0).isNull());
    }

    void rightToLeftRows()
    {
        AddCourse("a", "مبانی برنامه‌نویسی", "<p>دوره‌ای برای آشنایی با <b>پایتون</b> و مفاهیم پایه.</p>",
                  Home("a"));
        AddCourse("b", "Linear Algebra", "<p>Vectors, matrices and a long description that wraps over lines.</p>",
                  Home("b"));
        // 220200960 bytes is 210 MiB, so this row's size text is wider than "0MB".
        Sparse(Home("a/x.dorv"), 220200960);
        win->Side()->Home();
        QCoreApplication::processEvents();
        const QImage shot = win->Side()->grab().toImage();
        QVERIFY(shot.save(QDir::temp().filePath("osmira-course-list.png")));

        for (WCourse *row : Rows()) {
            // Persian and Latin titles alike are drawn against the right edge.
            QLabel *name = row->nameLabel;
            // The label's area in side-bar coordinates, which matches the grabbed image.
            const QRect area(name->mapTo(win->Side(), QPoint()), name->size());
            int leftmost = area.right() + 1;
            // Scans columns left to right and stops at the first one containing a pixel with
            // lightness above 128. It takes the text to be lighter than the background.
            for (int x = area.left(); x <= area.right() && leftmost > area.right(); ++x)
                for (int y = area.top(); y <= area.bottom(); ++y)
                    if (QColor(shot.pixel(x, y)).lightness() > 128) {
                        leftmost = x;
                        break;
                    }
            const int advance = name->fontMetrics().horizontalAdvance(name->text());
            // For right-aligned text, the first lit column lies no further left than the right
            // edge minus the text's advance, with 4 pixels of slack for glyph bearings.
            QVERIFY2(leftmost >= area.right() - advance - 4, qPrintable(name->text()));
            // The name label extends to within one pixel of the row's right edge.
            QVERIFY(name->mapTo(row, QPoint(name->width(), 0)).x() >= row->width() - 1);
            // The size button sits at the left end.
            QVERIFY(row->size->mapTo(row, QPoint()).x() <= 1);
            QVERIFY(row->size->width() < row->width() / 2);
        }
    }

    void manyCourses()
    {
        // One transaction around the 500 inserts keeps the setup short; the timing below covers
        // only the list.
        QSqlDatabase::database().transaction();
        for (int i = 0; i < 500; ++i) {
            const QString folder = Home(QString("c%1").arg(i));
            // Each folder holds 1, 2, 3 and 4 MiB files, 10 MiB in total, which is why the first
            // row shows "10MB".
            for (int f = 0; f < 4; ++f)
                Sparse(folder + QString("/%1.dorv").arg(f), 1048576 * (f + 1));
            AddCourse(QByteArray::number(i), QString("Course %1").arg(i),
                      "<p>A course <b>description</b> long enough to wrap over two lines of the side bar.</p>",
                      folder, "tok");
        }
        QSqlDatabase::database().commit();

        const Stopwatch watch;
        win->Side()->Home();
        QCoreApplication::processEvents();
        const qint64 built = watch.Wall();
        qInfo("500 courses listed in %lld ms (%lld ms of processor time)", built, watch.Cpu());
        // The first screenful is there at once; the rest follow on the next turns of the loop.
        QVERIFY(!Rows().isEmpty());
        // After one pass of the event loop only part of the list exists, which shows rows are
        // added over later turns.
        QVERIFY(Rows().size() < 500);
        QCOMPARE(Rows()[0]->size->text(), QString("10MB"));
        // A generous upper bound that catches only a badly slow build, not small timing noise.
        QVERIFY2(built < 15000, "the list takes far too long to build");
        QTRY_COMPARE(Rows().size(), 500);
        QCOMPARE(Distinct(), 500);

        // A list shown again while it fills starts over: no row twice, none lost.
        win->Side()->Home();
        // Two rebuilds in a row while the list is still filling must still end with each course
        // shown exactly once.
        win->Side()->Home();
        QTRY_COMPARE(Rows().size(), 500);
        // Waits a little longer, so rows added late by an abandoned build would show up in the
        // count.
        QTest::qWait(100);
        QCOMPARE(Rows().size(), 500);
        QCOMPARE(Distinct(), 500);

        // A search while it fills looks through every course, built or not.
        win->Side()->Home();
        QVERIFY(Rows().size() < 500);
        // The query is already lower case, and it finds course 499 even though that row was not
        // built before the search.
        List()->Search(QStringLiteral("course 499"));
        QStringList visible;
        for (WCourse *row : Rows())
            if (!row->isHidden())
                visible << row->nameLabel->text();
        QCOMPARE(visible, QStringList{"Course 499"});
        QCOMPARE(Rows().size(), 500);
    }
};

// Generates main, which creates the application object and runs every private slot; the moc
// include provides the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(TstCourses)
#include "tst_courses.moc"
