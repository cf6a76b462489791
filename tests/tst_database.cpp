/*
 * Checks what the program does with its SQLite library in the data folder across separate
 * sessions: the schema of a first start, the one-time import of an older `dv.db` into `dv5.db`,
 * the moving aside of that file to a free `dv4*.db` name, the handling of a library written by
 * another version, the reset dialog for an unusable file, and the reset itself. Each `Start()`
 * call builds and deletes a `Win` and ends the program, so consecutive calls act as consecutive
 * sessions on the same files. `Rows` and `Exec` open their own named connections only while the
 * program is closed, so the test can lay down files before a start and inspect them afterwards.
 * `init` gives each test a fresh sandbox and `cleanup` deletes any dialog left behind before that
 * sandbox is dropped.
 */
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "store/Configs.h"
#include "tests/support/TestSupport.h"
#include "ui/Language.h"
#include "ui/WDialog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// Starts and ends the program's window the way a learner's session would, over one data folder.
class TstDatabase : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;

    // Building the window runs the program's start-up against the sandbox's data folder, and
    // deleting it then calling EndProgram runs the shut-down; every check that follows a call
    // relies on both halves having finished.
    void Start()
    {
        auto *win = new Win(new Test::FakeDecoder);
        delete win;
        Test::EndProgram();
    }

    // Reads a whole table of a closed database file through a private connection.
    static QList<QStringList> Rows(const QString &file, const QString &sql)
    {
        // Each row becomes a list of column texts, so expected values can be written as nested
        // string lists.
        QList<QStringList> rows;
        {
            // A connection of its own name, so it never touches the default connection the program
            // uses; the inner scope drops this handle before removeDatabase, which Qt requires for
            // a connection no longer in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(file);
            // The open result is not checked here; a file that cannot be opened yields no rows, so
            // the caller's comparison fails instead.
            db.open();
            QSqlQuery q(sql, db);
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                rows << row;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return rows;
    }

    // Runs the statements in order on a file, failing the test at the first statement that does
    // not execute and naming that statement.
    static void Exec(const QString &file, const QStringList &statements)
    {
        {
            // A second connection name, kept apart from "peek" and from the program's default
            // connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            for (const QString &s : statements)
                QVERIFY2(QSqlQuery(db).exec(s), qPrintable(s));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
    }

    // A library laid down by a later version, with one course whose folder is `folder`.
    static QStringList OtherLibrary(const QString &folder)
    {
        // Compared with the schema a first start creates, `courses` here has an extra `later`
        // column, there is no `uniq` index and no `course_extras`, and `ver` is 2; its single
        // course (lid 0a0b, cid 0c0d, named "Later", one content entry) points at `folder`.
        return {
            "CREATE TABLE courses (lid BLOB, cid BLOB, data BLOB, info TEXT, path TEXT, sync INTEGER, star INTEGER, "
            "last INTEGER, later TEXT, PRIMARY KEY (lid, cid))",
            "CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, lid BLOB, cid BLOB, mid BLOB, low INTEGER, "
            "size INTEGER, name TEXT)",
            "CREATE TABLE uploads (id INTEGER PRIMARY KEY AUTOINCREMENT, body BLOB)",
            "CREATE TABLE metas (id BLOB, key INTEGER, num INTEGER, buf BLOB, PRIMARY KEY (id, key))",
            "CREATE TABLE configs (key TEXT PRIMARY KEY, val BLOB)",
            "INSERT INTO configs (key, val) VALUES ('ver', '2')",
            "INSERT INTO courses (lid, cid, data, info, path) VALUES (x'0a0b', x'0c0d', "
            "'[{\"_id\":\"aaaaaaaaaaaaaaaaaaaaaaa1\",\"type\":\"txt\",\"stat\":1,\"name\":\"page\"}]', "
            "'{\"name\":\"Later\"}', '" + folder + "')"};
    }

    // An older library with two courses.
    void MakeOld()
    {
        // SQLite cannot create a file in a missing folder, so the data folder is made before dv.db
        // is written.
        QDir().mkpath(box->DataDir());
        // The old `courses` table has no `data`, `sync`, `last` or `star` columns and an `extra`
        // column; the import test shows that the missing columns arrive as NULL and that `extra`
        // is dropped.
        Exec(box->Path("dv.db"),
             {"CREATE TABLE courses (lid BLOB, cid BLOB, info TEXT, path TEXT, extra TEXT)",
              "INSERT INTO courses VALUES (x'0a0b', x'0c0d', '{\"name\":\"old one\"}', '/media/c1', 'x')",
              "INSERT INTO courses VALUES (x'1a1b', x'1c1d', '{\"name\":\"old two\"}', '/media/c2', 'y')"});
    }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        // The interface's catalogue from the start, as the program has it: a dialog made before
        // the window sets the language speaks it too.
        Language::Set(Language::Persian);
    }
    // A new sandbox for each test function and each data row, so files left by one never reach the
    // next.
    void init() { box = std::make_unique<Test::Sandbox>(); }
    void cleanup()
    {
        // Dialogs are top-level widgets that the window does not own, so the ones a test leaves
        // open (such as the reset dialog) are deleted here.
        const auto dialogs = QApplication::topLevelWidgets();
        for (QWidget *w : dialogs)
            if (qobject_cast<WDialog *>(w))
                delete w;
        // The sandbox goes last, after nothing holds its files any more.
        box.reset();
    }

    void firstStartCreatesSchema()
    {
        // A first start on an empty data folder creates dv5.db.
        Start();
        const QString db = box->Path("dv5.db");
        QVERIFY(QFile::exists(db));
        // The group and other read/write bits must all be clear, so only the owner can read or
        // write the file.
        QCOMPARE(QFile::permissions(db) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // Ordering by rowid checks the creation order; the LIKE filter drops the rows SQLite adds
        // itself, such as the automatic primary-key indexes and `sqlite_sequence` for
        // AUTOINCREMENT.
        const auto schema = Rows(db, "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                                     "ORDER BY rowid");
        const QList<QStringList> expected = {
            {"table", "courses",
             "CREATE TABLE courses (lid BLOB, cid BLOB, data BLOB, info TEXT, path TEXT, sync INTEGER, star INTEGER, "
             "last INTEGER, PRIMARY KEY (lid, cid))"},
            {"table", "downloads",
             "CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, lid BLOB, cid BLOB, mid BLOB, low INTEGER, "
             "size INTEGER, name TEXT)"},
            {"index", "uniq", "CREATE UNIQUE INDEX uniq ON downloads (lid, cid, mid, low)"},
            {"table", "uploads", "CREATE TABLE uploads (id INTEGER PRIMARY KEY AUTOINCREMENT, body BLOB)"},
            {"table", "metas", "CREATE TABLE metas (id BLOB, key INTEGER, num INTEGER, buf BLOB, PRIMARY KEY (id, key))"},
            {"table", "configs", "CREATE TABLE configs (key TEXT PRIMARY KEY, val BLOB)"},
            // Per-course data the rows above have no columns for.
            {"table", "course_extras",
             "CREATE TABLE course_extras (lid BLOB, cid BLOB, token BLOB, stamp BLOB, ckey TEXT, learner TEXT, "
             "dltoken TEXT, PRIMARY KEY (lid, cid))"},
        };
        // The SQL text is compared word for word, so any change to a CREATE statement must be made
        // here too.
        QCOMPARE(schema, expected);
        // A first start stores no setting beyond the version row.
        QCOMPARE(Rows(db, "SELECT key, val FROM configs"), (QList<QStringList>{{"ver", "1"}}));
    }

    void laterStartChangesNothing()
    {
        Start();
        const QString db = box->Path("dv5.db");
        // Rows are written between sessions while the program is closed, the way a library that is
        // already in use looks.
        Exec(db, {"INSERT INTO courses (lid, cid, info, path) VALUES (x'01', x'02', '{}', '/p')",
                  "INSERT INTO configs (key, val) VALUES ('pgain', '70')"});
        // A second start on an existing dv5.db neither recreates nor empties its tables.
        Start();
        QCOMPARE(Rows(db, "SELECT count(*) FROM courses"), (QList<QStringList>{{"1"}}));
        // Only the volume stored at shut-down is written back; the version row is untouched.
        QCOMPARE(Rows(db, "SELECT key, val FROM configs WHERE key IN ('ver', 'pgain') ORDER BY key"),
                 (QList<QStringList>{{"pgain", "70"}, {"ver", "1"}}));
    }

    void importsOlderLibraryOnce()
    {
        MakeOld();
        Start();
        const QString db = box->Path("dv5.db");
        // Both old courses are copied by lid and cid with their info and path; the columns the old
        // file lacks come through as NULL.
        QCOMPARE(Rows(db, "SELECT hex(lid), hex(cid), data, info, path, sync, last FROM courses ORDER BY lid"),
                 (QList<QStringList>{{"0A0B", "0C0D", "NULL", "{\"name\":\"old one\"}", "/media/c1", "NULL", "NULL"},
                                     {"1A1B", "1C1D", "NULL", "{\"name\":\"old two\"}", "/media/c2", "NULL", "NULL"}}));
        // After the import the old file exists only under the aside name dv4.db.
        QVERIFY(!QFile::exists(box->Path("dv.db")));
        QVERIFY(QFile::exists(box->Path("dv4.db")));

        // A third start imports nothing, even if the rows were removed meanwhile.
        Exec(db, {"DELETE FROM courses"});
        // No dv.db remains, so there is nothing left to import.
        Start();
        QCOMPARE(Rows(db, "SELECT count(*) FROM courses"), (QList<QStringList>{{"0"}}));
    }

    void importKeepsExistingCourse()
    {
        Start();
        const QString db = box->Path("dv5.db");
        // This row uses the same lid and cid as the old file's first course, which makes the two
        // collide at import.
        Exec(db, {"INSERT INTO courses (lid, cid, info, path, sync) VALUES (x'0a0b', x'0c0d', '{\"name\":\"new\"}', "
                  "'/new', 7)"});
        MakeOld();
        Start();
        // When lid and cid collide, the row already in dv5.db wins (info "new", path /new, sync
        // 7); only the course that does not collide (1A1B) is added.
        QCOMPARE(Rows(db, "SELECT hex(lid), info, path, sync FROM courses ORDER BY lid"),
                 (QList<QStringList>{{"0A0B", "{\"name\":\"new\"}", "/new", "7"},
                                     {"1A1B", "{\"name\":\"old two\"}", "/media/c2", "NULL"}}));
    }

    void unknownVersionLeavesFileAlone()
    {
        MakeOld();
        const QString db = box->Path("dv5.db");
        // A dv5.db with version 2 and no other table stands for a library this program does not
        // know.
        Exec(db, {"CREATE TABLE configs (key TEXT PRIMARY KEY, val BLOB)", "INSERT INTO configs VALUES ('ver', '2')"});
        Start();
        QVERIFY(QFile::exists(box->Path("dv.db")));
        // Two rows, the configs table and its primary-key index, show that no table was created
        // and nothing was imported; dv.db is left in place.
        QCOMPARE(Rows(db, "SELECT name FROM sqlite_master"), (QList<QStringList>{{"configs"}, {"sqlite_autoindex_configs_1"}}));
    }

    // The old file moves aside under a free name whatever is already there, so courses the
    // learner deletes afterwards never come back from it.
    void importRunsOnceWhateverNamesExist_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("aside");
        // Each row lists the files made before the start and the name the old file is expected to
        // take: dv4.db taken gives dv4-1.db, and dv4.db plus dv4-1.db taken gives dv4-2.db.
        QTest::newRow("dv4.db taken") << QStringList{"dv4.db"} << "dv4-1.db";
        QTest::newRow("dv4.db and dv4-1.db taken") << QStringList{"dv4.db", "dv4-1.db"} << "dv4-2.db";
    }

    void importRunsOnceWhateverNamesExist()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, aside);
        MakeOld();
        for (const QString &name : present) {
            QFile f(box->Path(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each placeholder holds its own name, so it can later be checked for being
            // overwritten.
            f.write(name.toUtf8());
        }
        Start();
        const QString db = box->Path("dv5.db");
        QCOMPARE(Rows(db, "SELECT count(*) FROM courses"), (QList<QStringList>{{"2"}}));
        QVERIFY(!QFile::exists(box->Path("dv.db")));
        // The aside copy still holds the two old courses.
        QCOMPARE(Rows(box->Path(aside), "SELECT count(*) FROM courses"), (QList<QStringList>{{"2"}}));
        for (const QString &name : present) { // earlier files keep what they hold
            QFile f(box->Path(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), name.toUtf8());
        }

        // With the courses deleted, two further sessions must not bring them back from any of the
        // dv4 files.
        Exec(db, {"DELETE FROM courses"});
        Start();
        Start();
        QCOMPARE(Rows(db, "SELECT count(*) FROM courses"), (QList<QStringList>{{"0"}}));
    }

    // A library laid down by another version is used as it stands: its courses are listed and
    // open (with no extras of ours), no table is added or changed, and no reset is offered.
    void otherVersionServesItsCourses_data()
    {
        QTest::addColumn<QString>("extras"); // its own "course_extras", if it has one
        // An empty string adds no statement, so the library has no `course_extras` at all.
        QTest::newRow("without course_extras") << QString();
        QTest::newRow("with a course_extras of its own shape")
            << "CREATE TABLE course_extras (lid BLOB, cid BLOB, other TEXT)";
    }

    void otherVersionServesItsCourses()
    {
        QFETCH(QString, extras);
        QDir().mkpath(box->DataDir());
        const QString db = box->Path("dv5.db");
        const QString folder = box->Path("course");
        QVERIFY(QDir().mkpath(folder));
        QStringList statements = OtherLibrary(folder);
        if (!extras.isEmpty())
            statements << extras;
        Exec(db, statements);
        // The schema is taken before the program runs and again after it ends; ordering by name
        // makes the two lists comparable.
        const QString schemaSql = "SELECT type, name, sql FROM sqlite_master ORDER BY name";
        const auto schema = Rows(db, schemaSql);

        // Only visible dialogs are counted, because a hidden WDialog can still be among the
        // top-level widgets.
        const auto dialogs = [] {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                n += qobject_cast<WDialog *>(w) && w->isVisible();
            return n;
        };
        auto *decoder = new Test::FakeDecoder;
        auto *win = new Win(decoder);
        // One WCourse widget per listed course, found under the course list's content widget.
        const auto rows = win->Side()->Courses()->content->findChildren<WCourse *>();
        QCOMPARE(rows.size(), 1);
        // The label text comes from the "name" field of the row's info JSON.
        QCOMPARE(rows[0]->nameLabel->text(), QStringLiteral("Later"));
        QCOMPARE(dialogs(), 0);

        // The same lid and cid as the row laid down in OtherLibrary.
        win->Course(QByteArray::fromHex("0a0b"), QByteArray::fromHex("0c0d"));
        QTRY_COMPARE_WITH_TIMEOUT(decoder->opened.size(), 1, 30000); // no server: the stored course
        // One entry, matching the single item in the row's `data` array.
        QCOMPARE(win->Side()->Contents()->Contents().size(), 1);
        QCOMPARE(dialogs(), 0);
        delete win;
        Test::EndProgram();

        // After shut-down the schema and the version row are exactly as the other version left
        // them.
        QCOMPARE(Rows(db, schemaSql), schema);
        QCOMPARE(Rows(db, "SELECT key, val FROM configs"), (QList<QStringList>{{"ver", "2"}}));
    }

    // A course added to a library of another version keeps its access token, content key and
    // learner record across a restart where the file has a table for them; where it has none,
    // the course is not added and the learner is told. Either way the rows that library keeps
    // under the key of our pending reports are its own and stay; ours are sent and dropped.
    void otherVersionKeepsAddedCourseOrSays_data()
    {
        QTest::addColumn<QString>("extras"); // the library's "course_extras", if it has one
        // Whether AddCourse is expected to succeed for this row.
        QTest::addColumn<bool>("added");
        QTest::newRow("without course_extras") << QString() << false;
        QTest::newRow("with a course_extras of our shape")
            << "CREATE TABLE course_extras (lid BLOB, cid BLOB, token BLOB, stamp BLOB, ckey TEXT, learner TEXT, "
               "dltoken TEXT, PRIMARY KEY (lid, cid))"
            << true;
    }

    void otherVersionKeepsAddedCourseOrSays()
    {
        QFETCH(QString, extras);
        QFETCH(bool, added);
        QDir().mkpath(box->DataDir());
        const QString db = box->Path("dv5.db");
        QTemporaryDir package;
        QStringList statements = OtherLibrary(box->Path("course"));
        if (!extras.isEmpty())
            statements << extras;
        // Two rows under key 2 are laid down: one with id 0102 holding text, and one whose id is
        // twelve 'm' bytes and whose buffer is assembled from these bytes; the final check expects
        // only the first of them to remain.
        const QByteArray record = QByteArray::fromHex("6e02") + "tok" + QByteArray(12, 'm') + QByteArray(16, '\0');
        statements << "INSERT INTO metas (id, key, num, buf) VALUES (x'0102', 2, 7, 'its own')"
                   << "INSERT INTO metas (id, key, num, buf) VALUES (x'" + QByteArray(12, 'm').toHex() + "', 2, 0, x'" +
                          record.toHex() + "')";
        Exec(db, statements);
        {
            // The package is a folder holding course.json; the lid, cid and key are given as hex
            // text, and info, data and learner as JSON values.
            QFile json(QDir(package.path()).filePath("course.json"));
            QVERIFY(json.open(QIODevice::WriteOnly));
            json.write(QJsonDocument(QJsonObject{
                                         {"lid", "0a1b2c"},
                                         {"cid", "00112233445566778899aabb"},
                                         {"token", "secret-token"},
                                         {"key", "0123456789abcdef0123456789abcdef"},
                                         {"dltoken", "page"},
                                         {"info", QJsonObject{{"name", "Added"}}},
                                         {"data", QJsonArray{QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaaa"}, {"type", "seg"}, {"stat", 1}}}},
                                         {"learner", QJsonObject{{"exams", QJsonArray{"x"}}}},
                                     })
                           .toJson());
        }

        auto *win = new Win(new Test::FakeDecoder);
        // In these rows AddCourse returns true only when the library has a `course_extras` table
        // of the shape this program creates.
        QCOMPARE(win->AddCourse(package.path()), added);
        WDialog *told = nullptr;
        // The last visible dialog found is taken as the message shown to the learner.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<WDialog *>(w); d && d->isVisible())
                told = d;
        // A dialog appears exactly when adding failed.
        QCOMPARE(!told, added);
        if (told)
            QVERIFY(told->Label()->text().contains(QCoreApplication::translate("Win", "Other Version Courses.")));
        delete win;
        Test::EndProgram();
        // A fresh session on the same file checks what survived the restart.
        Start();

        // With the course added there are two courses, "Later" and "Added"; without it there is
        // only the library's own course.
        QCOMPARE(Rows(db, "SELECT count(*) FROM courses"), (QList<QStringList>{{added ? "2" : "1"}}));
        if (added)
            QCOMPARE(Rows(db, "SELECT e.token, e.ckey, e.learner FROM courses c JOIN course_extras e "
                              "ON e.lid = c.lid AND e.cid = c.cid WHERE hex(c.lid) = '0A1B2C'"),
                     (QList<QStringList>{{"secret-token", "0123456789abcdef0123456789abcdef", "{\"exams\":[\"x\"]}"}}));
        // Only the row with id 0102 is left under key 2.
        QCOMPARE(Rows(db, "SELECT hex(id), num, buf FROM metas WHERE key = 2"),
                 (QList<QStringList>{{"0102", "7", "its own"}}));
    }

    void brokenOldFileStaysForNextStart()
    {
        QDir().mkpath(box->DataDir());
        QFile old(box->Path("dv.db"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' are not an SQLite file, so the import cannot read it.
        old.write(QByteArray(4096, 'x'));
        old.close();
        Start();
        // A failed import leaves dv.db in place at its full size and not renamed, so a later start
        // can try again.
        QVERIFY(QFile::exists(box->Path("dv.db")));
        QCOMPARE(QFileInfo(box->Path("dv.db")).size(), 4096);
        QVERIFY(!QFile::exists(box->Path("dv4.db")));
        // The new library is still created and is empty.
        QCOMPARE(Rows(box->Path("dv5.db"), "SELECT count(*) FROM courses"), (QList<QStringList>{{"0"}}));
    }

    // A file that cannot serve as the database: the reset dialog, nothing deleted, no crash.
    void unusableDatabaseOffersOnlyReset_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("not a database") << false;
        // A directory at the database's path cannot be opened as a file at all.
        QTest::newRow("a folder in its place") << true;
    }

    void unusableDatabaseOffersOnlyReset()
    {
        QFETCH(bool, folder);
        QDir().mkpath(box->DataDir());
        const QString db = box->Path("dv5.db");
        if (folder) {
            QVERIFY(QDir().mkpath(db));
        } else {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 8192 bytes of 'z' give a file that exists but is not a database.
            f.write(QByteArray(8192, 'z'));
        }
        int restarts = 0;
        // The restart hook is replaced by a counter, so pressing the reset button does not
        // relaunch anything.
        Configs::Restart = [&] { ++restarts; };

        auto *win = new Win(new Test::FakeDecoder);
        // Gives the start-up work queued on the event loop time to run and show its dialog.
        QTest::qWait(100);
        // The set-up and the course list meet the same fault; the learner sees it once.
        WDialog *dialog = nullptr;
        int shown = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<WDialog *>(w)) {
                dialog = d;
                // A bool adds 0 or 1, so `shown` counts the visible dialogs among all the WDialogs
                // found.
                shown += d->isVisible();
            }
        QVERIFY(dialog);
        QCOMPARE(shown, 1);
        // The reset is the only way on: neither Escape nor a window close dismisses it.
        QTest::keyClick(dialog, Qt::Key_Escape);
        // close() returns false when the dialog refuses to close.
        QVERIFY(!dialog->close());
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QCOMPARE(restarts, 0);
        const auto buttons = dialog->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->text(), QCoreApplication::translate("Win", "Reset APP"));
        const QString said = QCoreApplication::translate("Win", "DB %1 Error.");
        // Only the text before the %1 placeholder is matched, since the placeholder is filled with
        // the error.
        QVERIFY(dialog->Label()->text().contains(said.left(said.indexOf(QStringLiteral("%1")))));
        // Nothing has been deleted before the learner presses reset.
        QVERIFY(QFileInfo::exists(db));
        QCOMPARE(CONFS->gain.load(), 50); // settings fall back to their defaults

        if (!folder) {
            // The folder case is not clicked; only the file case checks that reset removes the
            // database and asks for a restart once.
            buttons[0]->click();
            QCOMPARE(restarts, 1);
            QVERIFY(!QFileInfo::exists(db));
        }
        delete win;
        Test::EndProgram();
        if (!folder) {
            Start(); // the restarted program finds an empty library
            // The start after the reset finds no file and creates a new library whose only setting
            // is the version row.
            QCOMPARE(Rows(db, "SELECT key, val FROM configs"), (QList<QStringList>{{"ver", "1"}}));
        }
    }

    void resetRemovesOnlyTheDatabase()
    {
        MakeOld();
        // After this session dv5.db holds the imported courses and the old file lies aside as
        // dv4.db.
        Start();
        int restarts = 0;
        Configs::Restart = [&] { ++restarts; };
        auto *win = new Win(new Test::FakeDecoder);
        // An older file put back while the program runs: not the reset's to remove.
        QVERIFY(QFile(box->Path("dv4.db")).copy(box->Path("dv.db")));
        // Reset removes dv5.db and asks for a restart, while dv.db and dv4.db are both left in
        // place.
        Configs::Reset();
        QCOMPARE(restarts, 1);
        QVERIFY(!QFile::exists(box->Path("dv5.db")));
        QVERIFY(QFile::exists(box->Path("dv.db")));
        QVERIFY(QFile::exists(box->Path("dv4.db")));
        delete win;
        Test::EndProgram();
    }
};

// QTEST_MAIN builds the application object that the widget-based tests need and runs the private
// slots in order.
QTEST_MAIN(TstDatabase)
#include "tst_database.moc"
