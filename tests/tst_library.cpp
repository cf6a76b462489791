/*
 * Each test runs against a fresh sandbox library, a temporary folder that holds course.json, and a
 * window built on a FakeDecoder. A test writes a package into the folder, calls Win::AddCourse on
 * it, and then checks two things: the courses and course_extras tables, read with raw SQL on the
 * default connection, and the visible WDialog that reports the problem or asks whether to replace.
 * cleanup deletes any visible dialogs first, then the window, then ends the program, and only
 * after that drops the folder and the sandbox.
 */
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/SCourses.h"
#include "library/CoursePackage.h"
#include "store/Configs.h"
#include "tests/support/TestSupport.h"
#include "ui/WDialog.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

// Adding course packages to the library: checked before anything is stored, stored whole.
class TstLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    // Made anew in init, so every test begins with no course.json in it.
    std::unique_ptr<QTemporaryDir> folder;
    Win *win = nullptr;

    // The package that AddCourse accepts. Each bad row in badPackagesAddNothing_data changes or
    // removes one field of it, so a row's failure points at that field alone.
    static QJsonObject Valid()
    {
        return QJsonObject{
            {"lid", "0a1b2c"},
            {"cid", "00112233445566778899aabb"},
            {"token", "secret-token"},
            {"key", "0123456789abcdef0123456789ABCDEF"},
            {"dltoken", "page"},
            {"info", QJsonObject{{"name", QString::fromUtf8("دوره نمونه")}, {"img", "c.png"}}},
            {"data", QJsonArray{QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaaa"}, {"type", "seg"}, {"stat", 1}}}},
            {"learner", QJsonObject{{"exams", QJsonArray()}}},
        };
    }

    // Truncates and rewrites course.json. If the open fails, QVERIFY marks the test failed but
    // returns only from this helper.
    void Write(const QByteArray &bytes)
    {
        QFile f(folder->filePath("course.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The table name is pasted into the SQL, so only the literal names used by these tests should
    // go in. The query runs on the default connection.
    static int Count(const char *table)
    {
        QSqlQuery q(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table));
        q.next();
        return q.value(0).toInt();
    }

    // Returns the first visible WDialog among the top-level widgets, or null. A hidden dialog is
    // never returned, so cleanup's loop deletes only visible ones.
    static WDialog *Dialog()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<WDialog *>(w); d && d->isVisible())
                return d;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        Test::PrepareProgram();
    }

    void init()
    {
        box = std::make_unique<Test::Sandbox>();
        folder = std::make_unique<QTemporaryDir>();
        win = new Win(new Test::FakeDecoder);
    }

    void cleanup()
    {
        while (WDialog *d = Dialog())
            delete d;
        delete win;
        Test::EndProgram();
        folder.reset();
        box.reset();
    }

    void addsValidPackage()
    {
        QVERIFY(win->Side()->Courses()->empty); // the empty library says so and offers to add
        Write(QJsonDocument(Valid()).toJson());
        QVERIFY(win->AddCourse(folder->path()));
        // Joining on both keys returns a row only when both tables hold the course, so one row
        // proves both parts were stored.
        QSqlQuery q("SELECT hex(c.lid), hex(c.cid), c.path, c.info, e.token, e.ckey, e.dltoken, c.last "
                    "FROM courses c JOIN course_extras e ON e.lid = c.lid AND e.cid = c.cid");
        QVERIFY(q.next());
        // SQLite's hex() writes upper case, so the id "0a1b2c" reads back as "0A1B2C".
        QCOMPARE(q.value(0).toString(), QStringLiteral("0A1B2C"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("00112233445566778899AABB"));
        // The path is stored in absolute form.
        QCOMPARE(q.value(2).toString(), QDir(folder->path()).absolutePath());
        QVERIFY(q.value(3).toString().contains(QString::fromUtf8("دوره نمونه")));
        QCOMPARE(q.value(4).toByteArray(), QByteArray("secret-token"));
        // The key in Valid() has an upper-case half, yet it comes back all lower case.
        QCOMPARE(q.value(5).toString(), QStringLiteral("0123456789abcdef0123456789abcdef"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("page"));
        QVERIFY(q.value(7).toLongLong() > 0);
        QVERIFY(!win->Side()->Courses()->empty); // the list now shows it
    }

    // Only the program gives a new library its sample course: a window made by a test or a
    // tool starts empty, whatever sample the build was configured with.
    void sampleCourseOnlyWhenGiven_data()
    {
        QTest::addColumn<QString>("sample"); // "-": none, "": the package folder, else a name in it
        QTest::addColumn<int>("courses");
        QTest::newRow("none") << "-" << 0;
        QTest::newRow("given") << "" << 1;
        QTest::newRow("folder not there") << "gone" << 0;
    }

    // The window is rebuilt over a new sandbox, with Win::SampleCourse set only while it is
    // constructed. It is then cleared so that later windows see none. The row "gone" names a
    // folder that does not exist, so no course is added.
    void sampleCourseOnlyWhenGiven()
    {
        QFETCH(QString, sample);
        QFETCH(int, courses);
        Write(QJsonDocument(Valid()).toJson());
        delete win;
        Test::EndProgram();
        box = std::make_unique<Test::Sandbox>(); // a new library
        // "-" gives an empty string, "" gives the folder itself, and any other value gives a path
        // inside the folder.
        Win::SampleCourse = sample == "-" ? QString() : sample.isEmpty() ? folder->path() : folder->filePath(sample);
        win = new Win(new Test::FakeDecoder);
        Win::SampleCourse.clear();
        QCOMPARE(Count("courses"), courses);
    }

    void badPackagesAddNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("problem");
        // Returns Valid() with one key changed. A QJsonValue::Undefined value removes the key
        // instead of setting it.
        const auto with = [](const char *key, const QJsonValue &value) {
            QJsonObject o = Valid();
            if (value.isUndefined())
                o.remove(QLatin1String(key));
            else
                o.insert(QLatin1String(key), value);
            return QJsonDocument(o).toJson();
        };
        // Empty bytes mean Write is skipped, so course.json is absent.
        QTest::newRow("no file") << QByteArray() << int(CoursePackage::NoFile);
        QTest::newRow("not json") << QByteArray("{nope") << int(CoursePackage::NotJson);
        // A JSON array parses but is not an object, so it is reported as NotJson, the same as
        // unparsable text.
        QTest::newRow("json array") << QByteArray("[]") << int(CoursePackage::NotJson);
        QTest::newRow("cid too short") << with("cid", "0011") << int(CoursePackage::BadKey);
        QTest::newRow("cid not hex") << with("cid", "zz112233445566778899aabb") << int(CoursePackage::BadKey);
        QTest::newRow("lid number") << with("lid", 12) << int(CoursePackage::BadKey);
        QTest::newRow("key wrong length") << with("key", "abc") << int(CoursePackage::BadKey);
        QTest::newRow("token missing") << with("token", QJsonValue::Undefined) << int(CoursePackage::BadField);
        QTest::newRow("info array") << with("info", QJsonArray()) << int(CoursePackage::BadField);
        QTest::newRow("data object") << with("data", QJsonObject()) << int(CoursePackage::BadField);
        QTest::newRow("name missing") << with("info", QJsonObject{{"img", "x"}}) << int(CoursePackage::BadField);
    }

    void badPackagesAddNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, problem);
        if (!bytes.isEmpty())
            Write(bytes);
        QVERIFY(!win->AddCourse(folder->path()));
        WDialog *dialog = Dialog();
        QVERIFY(dialog);
        // The label must be the Problem's message, HTML-escaped and wrapped in a div.
        QCOMPARE(dialog->Label()->text(),
                 QStringLiteral("<div>") + CoursePackage::Message(CoursePackage::Problem(problem)).toHtmlEscaped() +
                     QStringLiteral("</div>"));
        QVERIFY(!dialog->Label()->text().startsWith(QStringLiteral("<div>Package"))); // shown in Persian
        // Both tables are empty: the check fails before anything is stored.
        QCOMPARE(Count("courses"), 0);
        QCOMPARE(Count("course_extras"), 0);
    }

    void existingCourseReplacedOnlyWhenAsked()
    {
        Write(QJsonDocument(Valid()).toJson());
        QVERIFY(win->AddCourse(folder->path()));
        QJsonObject second = Valid();
        second.insert("token", "new-token");
        Write(QJsonDocument(second).toJson());

        // The same lid and cid are added again. AddCourse returns false and a dialog with two
        // buttons asks what to do.
        QVERIFY(!win->AddCourse(folder->path()));
        WDialog *dialog = Dialog();
        QVERIFY(dialog);
        auto buttons = dialog->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 2);
        buttons[0]->click(); // cancel
        QSqlQuery q("SELECT token FROM course_extras");
        QVERIFY(q.next());
        // Cancel leaves the first token in place.
        QCOMPARE(q.value(0).toByteArray(), QByteArray("secret-token"));

        QVERIFY(!win->AddCourse(folder->path()));
        // The third attempt waits for the dialog to appear before pressing replace.
        QTRY_VERIFY(Dialog());
        Dialog()->findChildren<QPushButton *>()[1]->click(); // replace
        q.exec("SELECT token FROM course_extras");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toByteArray(), QByteArray("new-token"));
        // Replacing keeps a single courses row and does not add a second one.
        QCOMPARE(Count("courses"), 1);
    }

    void failedStoreLeavesNoHalfCourse()
    {
        Write(QJsonDocument(Valid()).toJson());
        // With course_extras gone, the second part of the store fails. courses stays empty, so the
        // first part was not kept alone.
        QVERIFY(QSqlQuery().exec("DROP TABLE course_extras"));
        QVERIFY(!win->AddCourse(folder->path()));
        QVERIFY(Dialog());
        QCOMPARE(Count("courses"), 0);
    }
};

QTEST_MAIN(TstLibrary)
#include "tst_library.moc"
