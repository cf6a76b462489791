/*
 * Qt Test suite for the course pane and its viewing-progress store. Tests build SCourse panes from
 * JSON item arrays made with Item() and IdOf(), then check the built widget tree, numbering,
 * durations, prerequisites, exam state, search filtering and caption hits, using the Outline(),
 * Flatten() and Find() helpers. Progress tests run against a fresh program database opened by the
 * Database fixture, plant rows in the metas table and read them back as 5-second coverage bitmaps.
 * Host implements CourseHost around the pane, answers caption queries from a list the test fills,
 * and records each query, limit and opened position. Every test builds its own pane, and each
 * database test holds one Database for its whole body.
 */
#include "course/CourseHost.h"
#include "course/ISection.h"
#include "course/Progress.h"
#include "course/SCourse.h"
#include "course/WCaptionHit.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "course/WSegment.h"
#include "course/WText.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>
#include <algorithm>

namespace {

// A stable identifier per name, so a test can name the exam it expects to be passed.
QString IdOf(const QString &name)
{
    // The first 12 bytes of the MD5 digest give 24 lower-case hex characters, the same length as
    // the item ids the pane decodes into 12-byte ids. The same name always gives the same id, so a
    // test can rebuild an id from a name.
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).left(12).toHex());
}

// Marks a key of `extra` that Item() removes.
const QJsonValue Missing = QStringLiteral("<missing>");

// A published item; media get a one-host "cdn" so that they are shown. Keys in `extra`
// override the defaults.
QJsonObject Item(const QString &type, const QString &name, const QJsonObject &extra = {})
{
    // Every item starts visible with stat 1. Because _id comes from the name, two items with the
    // same name share an id.
    QJsonObject item{{"_id", IdOf(name)}, {"type", type}, {"stat", 1}, {"name", name}};
    // Only vid and aud get the default cdn. Tests that hide media pass an empty or Missing cdn
    // through extra.
    if (type == "vid" || type == "aud")
        item["cdn"] = QJsonArray{1, 0};
    // Values are compared, so any extra whose value is the string "<missing>" removes its key
    // instead of setting it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        if (it.value() == Missing)
            item.remove(it.key());
        else
            item[it.key()] = it.value();
    return item;
}

// The built tree in short: "name<number>" per row, "[segment: rows]" per segment. A row whose
// segment pointer or parent widget disagrees with where it stands gets a "!".
QString Outline(const SCourse &pane)
{
    // A row counts as placed only if both checks hold: top-level rows expect a null segment and
    // pane.content as parent, and segment rows expect their segment and its body.
    const auto row = [](WContent *content, WSegment *segment, QWidget *parent) {
        const bool placed = content->segment == segment && content->parentWidget() == parent;
        return content->name + QString::number(content->number) + (placed ? "" : "!");
    };
    QStringList parts;
    // Tops() lists segments and top-level rows in display order. A top not parented directly to
    // pane.content adds a lone "!" before its entry.
    for (WSearch *top : pane.Tops()) {
        if (top->parentWidget() != pane.content)
            parts << "!";
        if (auto *segment = qobject_cast<WSegment *>(top)) {
            QStringList rows;
            for (WContent *content : segment->Rows())
                rows << row(content, segment, segment->body);
            // An empty segment prints as "[U:]", with no space before the bracket.
            parts << "[" + segment->name + ":" + (rows.isEmpty() ? "" : " " + rows.join(' ')) + "]";
        } else {
            // Every top that is not a segment is taken to be a WContent.
            parts << row(qobject_cast<WContent *>(top), nullptr, pane.content);
        }
    }
    return parts.join(' ');
}

// Every content object in tree order, to compare with SCourse::Contents().
QList<WContent *> Flatten(const SCourse &pane)
{
    // Segments contribute their Rows() in order, so the list follows the numbering order that
    // building() expects Contents() to match.
    QList<WContent *> all;
    for (WSearch *top : pane.Tops()) {
        if (auto *segment = qobject_cast<WSegment *>(top))
            all += segment->Rows();
        else
            all << qobject_cast<WContent *>(top);
    }
    return all;
}

WContent *Find(const SCourse &pane, const QString &name)
{
    // Names are stored lower-cased (see mediaFields), so callers pass lower-case names. The first
    // match is returned, or null if there is none.
    for (WContent *content : pane.Contents())
        if (content->name == name)
            return content;
    return nullptr;
}

// A fixed storage folder passed to Course(); mediaFields checks that a media row keeps it.
const QDir Storage(QStringLiteral("/srv/courses/c1"));

// A window around the pane that answers its rows as the main window would, with caption lines
// given by the test, and records what it was asked.
class Host : public QWidget, public CourseHost
{
public:
    bool AddCourse(const QString &) override { return false; }
    void Course(const QByteArray &, const QByteArray &) override {}
    void Home() override {}
    bool DbError(const QSqlError &) override { return false; }
    const QByteArray &CourseLid() const override { return lid; }
    const QByteArray &CourseCid() const override { return cid; }
    void Start(WContent *) override {}
    void Remove(WMedia *) override {}
    void Download(const WMedia *, int) override {}
    // Records every query and limit. The total is reported as `all` only when there are hits, so
    // clearing hits also reports zero.
    QVector<CaptionHit> FindCaptions(const QString &query, int limit, int *total) override
    {
        asked.append(query);
        limits.append(limit);
        *total = hits.isEmpty() ? 0 : all;
        return hits;
    }
    // Each click that opens a lesson at a caption line is appended with its media and seconds.
    void StartAt(WMedia *media, double seconds) override { opened.append({media, seconds}); }

    QByteArray lid, cid;
    // Caption lines returned for any query; the test fills them before searching.
    QVector<CaptionHit> hits;
    // Total reported to the pane: with 120 and two hits, the pane shows 118 more.
    int all = 0;
    QStringList asked;
    QList<int> limits;
    QList<QPair<WMedia *, double>> opened;
};

}

// QtTest runs each private slot as a test, and a slot ending in _data feeds rows to the test of
// the same name.
class TstCourse : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before any test.
    void initTestCase() { Test::NameApplication(); }

    void building_data();
    void building();
    void kinds();
    void durations_data();
    void durations();
    void mediaFields();
    void examFields();
    void examWithoutSettings();
    void prerequisiteChain();
    void passed_data();
    void passed();
    void imgSubstitution_data();
    void imgSubstitution();
    void search_data();
    void search();
    void searchKeepsSegmentsCollapsed();
    void captionHits();
    void descriptionLabel_data();
    void descriptionLabel();
    void visibleTextAsParsed_data();
    void visibleTextAsParsed();
    void rebuildReplacesObjects();
    void coverage_data();
    void coverage();
    void storedCoverageIsFitted_data();
    void storedCoverageIsFitted();
    void coverageStorage();
    void paneLoadsCoverageAndShowsShares();
    void resetKeepsExams();
};

namespace {
// The program's own database file in a temporary folder, as the default connection.
struct Database
{
    // The folder is removed with the fixture, after EndProgram has run in the destructor body.
    QTemporaryDir dir;
    // QVERIFY returns early from the constructor on failure, which marks the test failed before
    // its body uses the database.
    Database() { QVERIFY(Test::Library(dir.filePath(QStringLiteral("dv5.db")))); }
    // Ending the program after each test keeps one test's database from reaching the next.
    ~Database() { Test::EndProgram(); }
    static void Store(const QByteArray &id, int key, const QVariant &num, const QVariant &buf)
    {
        QSqlQuery q;
        // REPLACE INTO is SQLite's insert-or-replace. Tests use it to plant rows that Progress did
        // not write, such as a damaged bitmap or a position under key 0.
        q.prepare(QStringLiteral("REPLACE INTO metas (id, key, num, buf) VALUES (?, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(key);
        q.addBindValue(num);
        q.addBindValue(buf);
        QVERIFY(q.exec());
    }
    static int Rows(const QByteArray &id)
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT count(*) FROM metas WHERE id = ?"));
        q.addBindValue(id);
        // -1 marks a failed query, so it never equals an expected row count.
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
};

using Spans = QList<QPair<int, int>>;
}

// Registering the span list lets QTest carry it in a data column.
Q_DECLARE_METATYPE(Spans)

// Spans in 5-second units, as the viewing record holds them, onto an item's bitmap.
void TstCourse::coverage_data()
{
    // Each span marks units from its first value up to, but not including, its second, one bit per
    // unit, low bit first. In "seek skips", {0, 6} sets units 0–5 (0x3f) and {9, 11} sets units 9
    // and 10 (0x06 in the second byte). That is 8 of 12 units: 66 % and 40 s.
    QTest::addColumn<int>("seconds");
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("covered");
    // 0-30 s, then 45-55 s after a seek: the skipped part is not credited.
    QTest::newRow("seek skips") << 60 << Spans{{0, 6}, {9, 11}} << QByteArray("3f06") << 66 << 40;
    // Overlapping and repeated spans set the same bits again, so coverage stays at 6 of 12 units:
    // 0x3f, 50 % and 30 s.
    QTest::newRow("watched again") << 60 << Spans{{0, 6}, {2, 4}, {0, 6}} << QByteArray("3f00") << 50 << 30;
    // 62 s: thirteen units, the last one 2 s long.
    QTest::newRow("short last unit") << 62 << Spans{{0, 13}} << QByteArray("ff1f") << 100 << 62;
    // 20 s is 4 units. The span is cut at unit 4, leaving units 2 and 3 set (0x0c): half the
    // lesson, 10 s.
    QTest::newRow("past the end") << 20 << Spans{{2, 50}} << QByteArray("0c") << 50 << 10;
    // The negative start is cut to 0, so unit 0 is set. The reversed span {3, 2} marks nothing,
    // leaving 1 of 4 units: 25 % and 5 s.
    QTest::newRow("before the start and reversed") << 20 << Spans{{-3, 1}, {3, 2}} << QByteArray("01") << 25 << 5;
    // With no length there are no units: the bitmap stays empty and both figures are 0.
    QTest::newRow("no length") << 0 << Spans{{0, 5}} << QByteArray("") << 0 << 0;
}

void TstCourse::coverage()
{
    QFETCH(int, seconds);
    QFETCH(Spans, spans);
    QFETCH(QByteArray, map);
    QFETCH(int, percent);
    QFETCH(int, covered);
    // Marks accumulate in one bitmap that starts empty, so marking grows it to the units' byte
    // count. Seconds counts the last, partial unit by its real length, so the 62 s row gives 12 ×
    // 5 + 2 = 62.
    QByteArray bits;
    for (const auto &span : spans)
        Progress::Mark(bits, Progress::Units(seconds), span.first, span.second);
    QCOMPARE(bits.toHex(), map);
    QCOMPARE(Progress::Percent(bits, Progress::Units(seconds)), percent);
    QCOMPARE(Progress::Seconds(bits, seconds), covered);
}

// Rows written by another version, or before the lesson's length changed, are cut or padded
// to the item's length and never read past it.
void TstCourse::storedCoverageIsFitted_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("fitted");
    // 10 s is 2 units in one byte. The second stored byte is dropped and bits 2–7 of the first are
    // cleared, leaving 0x03.
    QTest::newRow("longer") << 10 << QByteArray::fromHex("ffff") << QByteArray("03");
    // 60 s is 12 units, or two bytes, so an empty row is padded with zero bytes.
    QTest::newRow("shorter") << 60 << QByteArray() << QByteArray("0000");
    // 15 s is exactly 3 units, so only the low three bits survive.
    QTest::newRow("bits past the end") << 15 << QByteArray::fromHex("ff") << QByteArray("07");
    // A huge row is cut to the two bytes that 60 s needs, and the top four bits of the second byte
    // are cleared.
    QTest::newRow("a megabyte") << 60 << QByteArray(1 << 20, '\xff') << QByteArray("ff0f");
    // Units(12) rounds 2.4 up to 3. The first byte 'n' (0x6e), masked to three bits, gives 0x06.
    QTest::newRow("text") << 12 << QByteArray("not a bitmap") << QByteArray("06");
}

void TstCourse::storedCoverageIsFitted()
{
    QFETCH(int, seconds);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, fitted);
    QCOMPARE(Progress::Fit(stored, Progress::Units(seconds)).toHex(), fitted);

    // The same fitting must hold when the row is read back from the database, not only in the pure
    // function.
    Database db;
    const QByteArray id = QByteArray::fromHex("0102030405060708090a0b0c");
    Database::Store(id, Progress::Coverage, 0, stored);
    QCOMPARE(Progress::Load(id, seconds).toHex(), fitted);
    // Growing a damaged row stores a bitmap of the proper size.
    Progress::Add(id, seconds, {{0, 1}});
    QSqlQuery q(QStringLiteral("SELECT buf FROM metas WHERE key = 1"));
    QVERIFY(q.next());
    // The rewritten row must hold exactly (units + 7) / 8 bytes, whatever size the damaged row
    // had: for 60 s, 12 units make 2 bytes.
    QCOMPARE(q.value(0).toByteArray().size(), (Progress::Units(seconds) + 7) / 8);
}

void TstCourse::coverageStorage()
{
    Database db;
    const QByteArray lesson = QByteArray::fromHex("aaaaaaaaaaaaaaaaaaaaaaa1");
    // Add returns whether it changed the stored bitmap.
    QVERIFY(Progress::Add(lesson, 60, {{0, 6}}));
    QVERIFY(!Progress::Add(lesson, 60, {{2, 5}})); // nothing new: nothing written
    // Units 9 and 10 are new, so this call writes.
    QVERIFY(Progress::Add(lesson, 60, {{9, 11}}));
    QCOMPARE(Progress::Load(lesson, 60).toHex(), QByteArray("3f06"));
    // The remembered position under key 0 keeps its meaning.
    Database::Store(lesson, 0, 42, QVariant());
    // Reading key 0 back checks that writing coverage did not disturb the position row of the same
    // id.
    QSqlQuery position;
    position.prepare(QStringLiteral("SELECT num FROM metas WHERE id = ? AND key = 0"));
    position.addBindValue(lesson);
    QVERIFY(position.exec() && position.next());
    QCOMPARE(position.value(0).toInt(), 42);

    // More items than one query's batch, and pages read.
    QList<QByteArray> ids;
    // Ids differ only in their last two bytes (i, big-endian), so all 1200 are distinct. Offset 7
    // in every hundred gets coverage and offset 8 is marked read: 12 of each.
    for (int i = 0; i < 1200; ++i) {
        QByteArray id(12, '\0');
        id[10] = char(i >> 8);
        id[11] = char(i);
        ids << id;
        if (i % 100 == 7)
            Progress::Add(id, 10, {{1, 2}});
        if (i % 100 == 8)
            Progress::Read(id);
    }
    ids << lesson;
    const QHash<QByteArray, QByteArray> loaded = Progress::LoadMany(ids);
    // 12 covered, 12 read and the lesson. Ids with no rows are left out rather than mapped to an
    // empty value.
    QCOMPARE(loaded.size(), 12 + 12 + 1);
    // 10 s is 2 units, and span {1, 2} sets unit 1, giving 0x02.
    QCOMPARE(loaded.value(ids[1107]).toHex(), QByteArray("02"));
    // A read page has a non-empty entry even though it has no length.
    QVERIFY(!loaded.value(ids[1108]).isEmpty());
    QVERIFY(!loaded.contains(ids[1109]));

    // Reset removes every row of the listed ids, key 0 included, and leaves other ids alone.
    Progress::Reset({lesson});
    QCOMPARE(Database::Rows(lesson), 0);
    QCOMPARE(Database::Rows(ids[1107]), 1);

    // A later summary for the same course replaces the earlier one, so 1 of 4 gives 25.
    Progress::Summary("L", "C", 3, 4);
    Progress::Summary("L", "C", 1, 4);
    Progress::Summary("L2", "C", 9, 0); // a course without items has no figure
    const QHash<QByteArray, int> figures = Progress::Summaries();
    QCOMPARE(figures.size(), 1);
    QCOMPARE(figures.value(Progress::CourseKey("L", "C")), 25);
}

// The pane takes the course's coverage in one go and shows it on rows and segment headers.
void TstCourse::paneLoadsCoverageAndShowsShares()
{
    Database db;
    // The segment comes first, so all six items after it are its rows.
    const QJsonArray items{Item("seg", "part"),
                           Item("vid", "full", {{"time", 60000}}),
                           Item("vid", "most", {{"time", 100000}}),
                           Item("vid", "some", {{"time", 60000}}),
                           Item("txt", "page"),
                           Item("exm", "quiz"),
                           Item("vid", "damaged", {{"time", 20000}})};
    const auto id = [](const QString &name) { return QByteArray::fromHex(IdOf(name).toLatin1()); };
    // 12 of 12 units: fully watched.
    Progress::Add(id("full"), 60, {{0, 12}});
    Progress::Add(id("most"), 100, {{0, 18}}); // 90 %
    // 8 of 12 units, 66 %, which is shown as a share rather than a tick.
    Progress::Add(id("some"), 60, {{0, 6}, {9, 11}});
    // A 4096-byte row of set bits is fitted to 20 s (4 units), so the lesson reads as fully
    // watched.
    Database::Store(id("damaged"), Progress::Coverage, 99, QByteArray(4096, '\xff'));
    // A text page's only progress is being read, and that counts as done.
    Progress::Read(id("page"));

    SCourse pane;
    // The learner's exams list marks the quiz passed, which counts as done.
    pane.Course(Storage, {{"name", "Course"}}, items, {{"exams", QJsonArray{IdOf("quiz")}}});
    auto *segment = qobject_cast<WSegment *>(pane.Tops().value(0));
    QVERIFY(segment);
    // Rows get their labels on the first open, so the segment is opened before any label is read.
    segment->Open(true);
    const auto shown = [&](const QString &name) {
        return Find(pane, name)->findChild<QLabel *>(QStringLiteral("done"))->text();
    };
    // U+2714 is the tick shown on a done row.
    const QString check(QChar(0x2714));
    QCOMPARE(shown("full"), check);
    // 90 % is shown with the same tick as a full watch.
    QCOMPARE(shown("most"), check);
    // A right-to-left mark, U+200F, leads the percentage.
    QCOMPARE(shown("some"), QString(QChar(0x200F)) + "66%");
    QCOMPARE(shown("page"), check);
    QCOMPARE(shown("quiz"), check);
    QCOMPARE(shown("damaged"), check);
    QCOMPARE(Find(pane, "damaged")->Done(), 100);
    // Five of the six rows are done; only "some" is not.
    QCOMPARE(segment->head->share->text(), QString(QChar(0x200F)) + "5/6");
}

// Reset forgets lessons and pages, keeps exam passes and an exam's retake wait.
void TstCourse::resetKeepsExams()
{
    Database db;
    // Four items, one of them a passed exam, so after the reset the course figure is 1 of 4.
    const QJsonArray items{Item("vid", "lesson", {{"time", 60000}}), Item("txt", "page"), Item("exm", "quiz"),
                           Item("exm", "final")};
    QSqlQuery q;
    // ResetCourse takes only lid and cid, so the course's items and the learner's passed exams are
    // stored under those keys first.
    q.prepare(QStringLiteral("INSERT INTO courses (lid, cid, data) VALUES (?, ?, ?)"));
    q.addBindValue(QByteArray("L"));
    q.addBindValue(QByteArray("C"));
    q.addBindValue(QJsonDocument(items).toJson());
    QVERIFY(q.exec());
    q.prepare(QStringLiteral("INSERT INTO course_extras (lid, cid, learner) VALUES (?, ?, ?)"));
    q.addBindValue(QByteArray("L"));
    q.addBindValue(QByteArray("C"));
    q.addBindValue(QJsonDocument(QJsonObject{{"exams", QJsonArray{IdOf("quiz")}}}).toJson());
    QVERIFY(q.exec());
    const auto id = [](const QString &name) { return QByteArray::fromHex(IdOf(name).toLatin1()); };
    Progress::Add(id("lesson"), 60, {{0, 12}});
    Database::Store(id("lesson"), 0, 55, QVariant());
    // A pending record is planted under the lesson so that the reset must remove it as well.
    Database::Store(id("lesson"), Progress::Pending, 0, QByteArray("record"));
    Progress::Read(id("page"));
    Database::Store(id("final"), 0, 1234, QVariant()); // a failed attempt's time

    Progress::ResetCourse("L", "C");
    // The lesson's coverage, position and pending rows all go, and so does the page's read mark.
    QCOMPARE(Database::Rows(id("lesson")), 0);
    QCOMPARE(Database::Rows(id("page")), 0);
    // The failed exam's key-0 row survives the reset.
    QCOMPARE(Database::Rows(id("final")), 1);
    // The summary is written from what remains: the passed quiz alone, 1 of 4, is 25 %.
    QCOMPARE(Progress::Summaries().value(Progress::CourseKey("L", "C")), 25);
}

void TstCourse::building_data()
{
    QTest::addColumn<QJsonArray>("items");
    QTest::addColumn<QString>("outline");

    // An empty array builds a pane with no tops.
    QTest::newRow("empty list") << QJsonArray() << "";
    // Numbering starts at 1 and counts top-level rows and segment rows alike; segments take no
    // number.
    QTest::newRow("rows before the first segment stand at top level")
        << QJsonArray{Item("txt", "a"), Item("vid", "b"), Item("seg", "S"), Item("txt", "c")}
        << "a1 b2 [S: c3]";
    // The empty segment U keeps its header.
    QTest::newRow("numbers run on across segments; empty segment kept")
        << QJsonArray{Item("seg", "S"), Item("txt", "a"), Item("exm", "b"), Item("seg", "T"),
                      Item("aud", "c"), Item("seg", "U")}
        << "[S: a1 b2] [T: c3] [U:]";
    // The hidden segment T is dropped, so b takes S as its segment pointer and S's body as its
    // parent.
    QTest::newRow("hidden segment: its rows join the previous segment")
        << QJsonArray{Item("seg", "S"), Item("txt", "a"), Item("seg", "T", {{"stat", 0}}),
                      Item("txt", "b")}
        << "[S: a1 b2]";
    // With no visible segment before it, a is parented to pane.content.
    QTest::newRow("hidden first segment: its rows stand at top level")
        << QJsonArray{Item("seg", "S", {{"stat", Missing}}), Item("txt", "a"), Item("seg", "T"),
                      Item("txt", "b")}
        << "a1 [T: b2]";
    // Only stat 0 or a missing stat hides an item; 2 and -1 are shown and numbered 1 and 2.
    QTest::newRow("stat 0 or missing hides and uses no number; other values show")
        << QJsonArray{Item("txt", "a", {{"stat", 0}}), Item("txt", "b", {{"stat", Missing}}),
                      Item("txt", "c", {{"stat", 2}}), Item("txt", "d", {{"stat", -1}})}
        << "c1 d2";
    // The unknown types x and y take numbers 2 and 4 but add no row, which leaves gaps in the
    // numbering.
    QTest::newRow("unknown type uses a number without a row")
        << QJsonArray{Item("txt", "a"), Item("quiz", "x"), Item("txt", "b"),
                      Item("", "y"), Item("seg", "S"), Item("txt", "c")}
        << "a1 b3 [S: c5]";
    QTest::newRow("hidden unknown type uses no number")
        << QJsonArray{Item("txt", "a"), Item("quiz", "x", {{"stat", 0}}), Item("txt", "b")}
        << "a1 b2";
    // A media row needs a non-empty cdn to be shown, and [0, 0] counts as non-empty. Text and exam
    // rows ignore cdn.
    QTest::newRow("media with empty or missing cdn hidden, [0,0] shown")
        << QJsonArray{Item("vid", "a", {{"cdn", QJsonArray()}}), Item("aud", "b", {{"cdn", Missing}}),
                      Item("vid", "c", {{"cdn", QJsonArray{0, 0}}}), Item("aud", "d"),
                      Item("txt", "e", {{"cdn", QJsonArray()}}),
                      Item("exm", "f", {{"cdn", QJsonArray()}})}
        << "c1 d2 e3 f4";
    // Elements that are not objects neither show nor take a number, so a is 1.
    QTest::newRow("elements that are not objects are skipped")
        << QJsonArray{42, "seg", QJsonValue(), QJsonArray{Item("txt", "x")}, true, Item("txt", "a")}
        << "a1";
}

void TstCourse::building()
{
    QFETCH(QJsonArray, items);
    QFETCH(QString, outline);

    SCourse pane;
    pane.Course(Storage, {{"name", "Course"}}, items, {});
    QCOMPARE(Outline(pane), outline);
    // Contents() must list rows in the same order as the tree.
    QCOMPARE(pane.Contents(), Flatten(pane));
    // Course() shows the pane; rebuildReplacesObjects checks that the pane starts hidden.
    QVERIFY(!pane.isHidden());
    QCOMPARE(pane.scroll->widget(), pane.content);
}

void TstCourse::kinds()
{
    SCourse pane;
    pane.Course(Storage, {},
                QJsonArray{Item("vid", "v"), Item("aud", "a"), Item("txt", "t"), Item("dls", "d"),
                           Item("exm", "e")},
                {});
    const QList<WContent *> all = pane.Contents();
    QCOMPARE(all.size(), 5);
    // dls builds a text row, like txt.
    const WContent::TYPE types[] = {WContent::MEDIA, WContent::MEDIA, WContent::TEXT,
                                    WContent::TEXT, WContent::EXAM};
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(all[i]->type, types[i]);
    // The audio flag is what tells aud from vid.
    QVERIFY(!qobject_cast<WMedia *>(all[0])->audio);
    QVERIFY(qobject_cast<WMedia *>(all[1])->audio);
    QVERIFY(qobject_cast<WText *>(all[2]));
    QVERIFY(qobject_cast<WText *>(all[3]));
    QVERIFY(qobject_cast<WExam *>(all[4]));
}

void TstCourse::durations_data()
{
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("label"); // "-" when the row has no time label

    // Media time is in milliseconds and is truncated to whole seconds; zero seconds gets no time
    // label.
    QTest::newRow("media 999 ms") << Item("vid", "m", {{"time", 999}}) << 0 << "-";
    QTest::newRow("media 1500 ms") << Item("vid", "m", {{"time", 1500}}) << 1 << "00:01";
    QTest::newRow("media 45 s") << Item("aud", "m", {{"time", 45000}}) << 45 << "00:45";
    // 330999 ms truncates to 330 s, not 331.
    QTest::newRow("media 330 s") << Item("vid", "m", {{"time", 330999}}) << 330 << "05:30";
    // From one hour up, the label adds an hours field without padding.
    QTest::newRow("media 3930 s") << Item("vid", "m", {{"time", 3930000}}) << 3930 << "1:05:30";
    QTest::newRow("media 10 h") << Item("vid", "m", {{"time", 36000000}}) << 36000 << "10:00:00";
    // At a full day the label exists but is empty.
    QTest::newRow("media a day") << Item("vid", "m", {{"time", 86400000}}) << 86400 << "";
    QTest::newRow("media without time") << Item("vid", "m") << 0 << "-";
    // Text time is in minutes: 5 × 60 = 300 s.
    QTest::newRow("text 5 min") << Item("txt", "t", {{"time", 5}}) << 300 << "05:00";
    QTest::newRow("dls 90 min") << Item("dls", "t", {{"time", 90}}) << 5400 << "1:30:00";
    QTest::newRow("text without time") << Item("txt", "t") << 0 << "-";
    // An exam keeps minutes in the field, but its row shows the time in seconds.
    QTest::newRow("exam 30 min") << Item("exm", "e", {{"exam", QJsonObject{{"time", 30}}}}) << 30
                                 << "30:00";
    // Only exam.time sets an exam's limit.
    QTest::newRow("exam time at the top level is not its limit")
        << Item("exm", "e", {{"time", 30}}) << 0 << "-";
    // Minutes whose seconds pass the int range are held at its end: wrapped around, 71582789
    // minutes would read as 44 seconds.
    QTest::newRow("text minutes beyond int seconds") << Item("txt", "t", {{"time", 71582789}}) << INT_MAX << "";
    // A negative overflow is held at INT_MIN.
    QTest::newRow("text minutes below int seconds") << Item("txt", "t", {{"time", -71582789}}) << INT_MIN << "";
    // INT_MAX minutes is far past the range and is held at INT_MAX seconds.
    QTest::newRow("text at the largest int") << Item("txt", "t", {{"time", INT_MAX}}) << INT_MAX << "";
    // An exam keeps minutes, so the large value fits and is stored as given; its label is empty.
    QTest::newRow("exam minutes beyond int seconds")
        << Item("exm", "e", {{"exam", QJsonObject{{"time", 71582789}}}}) << 71582789 << "";
}

void TstCourse::durations()
{
    QFETCH(QJsonObject, item);
    QFETCH(int, duration);
    QFETCH(QString, label);

    SCourse pane;
    pane.Course(Storage, {}, QJsonArray{item}, {});
    QCOMPARE(pane.Contents().size(), 1);
    WContent *content = pane.Contents().first();
    QCOMPARE(content->duration, duration);
    // A missing "time" label reads as "-", so rows without one fit the same column.
    auto *time = content->findChild<QLabel *>("time");
    QCOMPARE(time ? time->text() : QString("-"), label);
}

void TstCourse::mediaFields()
{
    // The third section, 7, is not an object and is skipped, leaving two.
    const QJsonArray sections{QJsonObject{{"name", "Start"}, {"time", 0}},
                              QJsonObject{{"name", "Middle part"}, {"time", 125}}, 7};
    SCourse pane;
    pane.Course(Storage, {},
                QJsonArray{Item("vid", "Big Lesson",
                                {{"_id", "0123456789ABCDEFabcdef01"},
                                 {"desc", "<P>Hello <B>World</B></P>"},
                                 {"img", "Still.PNG"},
                                 {"size", QJsonArray{5000000000.0, 3000000000.0}},
                                 {"cdn", QJsonArray{1023, 6}},
                                 {"items", sections}}),
                           Item("aud", "short", {{"size", QJsonArray{700}}, {"cdn", QJsonArray{4}}})},
                {});
    QCOMPARE(pane.Contents().size(), 2);

    auto *big = qobject_cast<WMedia *>(pane.Contents()[0]);
    QVERIFY(big);
    // name is the title lower-cased. desc is lower-cased as well, markup included.
    QCOMPARE(big->name, QString("big lesson"));
    QCOMPARE(big->title, QString("Big Lesson"));
    QCOMPARE(big->desc, QString("<p>hello <b>world</b></p>"));
    QCOMPARE(big->id.size(), 12);
    // The hex _id is decoded to 12 bytes whatever its case, and Hex() gives it back in lower case.
    QCOMPARE(big->id, QByteArray::fromHex("0123456789abcdefabcdef01"));
    QCOMPARE(big->Hex(), QString("0123456789abcdefabcdef01"));
    QCOMPARE(big->img, QString("Still.PNG"));
    // Sizes past the int range survive as 64-bit values.
    QCOMPARE(big->size[0], Q_INT64_C(5000000000));
    QCOMPARE(big->size[1], Q_INT64_C(3000000000));
    QCOMPARE(big->cdn[0], 1023);
    QCOMPARE(big->cdn[1], 6);
    QCOMPARE(big->storage, Storage);
    QCOMPARE(big->prerequisite, nullptr);
    QCOMPARE(big->sections.size(), 2);
    QCOMPARE(big->sections[0]->name, QString("Start"));
    QCOMPARE(big->sections[0]->time, 0);
    QCOMPARE(big->sections[1]->name, QString("Middle part"));
    QCOMPARE(big->sections[1]->time, 125);

    auto *small = qobject_cast<WMedia *>(pane.Contents()[1]);
    QVERIFY(small);
    QCOMPARE(small->size[0], Q_INT64_C(700));
    // A missing second size or cdn entry reads as 0.
    QCOMPARE(small->size[1], Q_INT64_C(0));
    QCOMPARE(small->cdn[0], 4);
    QCOMPARE(small->cdn[1], 0);
    QVERIFY(small->sections.isEmpty());
    QVERIFY(small->img.isEmpty());
}

void TstCourse::examFields()
{
    const QJsonArray questions{QJsonObject{{"_id", IdOf("q1")}, {"desc", "Q1"}, {"opts", QJsonArray{"a", "b"}}},
                               QJsonObject{{"_id", IdOf("q2")}, {"desc", "Q2"}, {"opts", QJsonArray{"c"}}}};
    SCourse pane;
    pane.Course(Storage, {},
                QJsonArray{Item("exm", "Final",
                                {{"items", questions},
                                 {"exam", QJsonObject{{"time", 20}, {"mark", 70}, {"wait", 15},
                                                      {"preq", 5}, {"online", 1}}}})},
                {});
    auto *exam = qobject_cast<WExam *>(pane.Contents().value(0));
    QVERIFY(exam);
    // count follows the number of questions, and each nonzero exam flag reads as true.
    QCOMPARE(exam->questions, questions);
    QCOMPARE(exam->count, 2);
    QCOMPARE(exam->duration, 20);
    QCOMPARE(exam->mark, 70);
    QCOMPARE(exam->wait, 15);
    QVERIFY(exam->preq);
    QVERIFY(exam->online);
    QVERIFY(!exam->passed);
    QVERIFY(!exam->running);
}

void TstCourse::examWithoutSettings()
{
    SCourse pane;
    // An exam with no exam object gets zero settings and does not gate the row after it.
    pane.Course(Storage, {}, QJsonArray{Item("exm", "bare"), Item("txt", "after")}, {});
    auto *exam = qobject_cast<WExam *>(pane.Contents().value(0));
    QVERIFY(exam);
    QCOMPARE(exam->count, 0);
    QVERIFY(exam->questions.isEmpty());
    QCOMPARE(exam->duration, 0);
    QCOMPARE(exam->mark, 0);
    QCOMPARE(exam->wait, 0);
    QVERIFY(!exam->preq);
    QVERIFY(!exam->online);
    QCOMPARE(pane.Contents().value(1)->prerequisite, nullptr);
}

void TstCourse::prerequisiteChain()
{
    // An exam with preq set gates every later row until the next gating exam.
    const QJsonObject gate{{"exam", QJsonObject{{"preq", 1}}}};
    SCourse pane;
    pane.Course(Storage, {},
                QJsonArray{Item("txt", "before"), Item("exm", "a", gate), Item("txt", "between"),
                           Item("seg", "S"), Item("vid", "in segment"), Item("exm", "plain"),
                           Item("exm", "hidden gate", {{"stat", 0}, {"exam", gate["exam"]}}),
                           Item("exm", "b", gate), Item("seg", "T"), Item("txt", "after")},
                {});
    // Returns "no row" for a name that was not built, so a missing row fails the comparison
    // instead of being dereferenced.
    const auto gateOf = [&](const char *name) -> QString {
        WContent *content = Find(pane, name);
        if (!content)
            return "no row";
        return content->prerequisite ? content->prerequisite->name : QString("none");
    };
    QCOMPARE(gateOf("before"), QString("none"));
    // A gate does not gate itself.
    QCOMPARE(gateOf("a"), QString("none"));
    QCOMPARE(gateOf("between"), QString("a"));
    QCOMPARE(gateOf("in segment"), QString("a"));
    QCOMPARE(gateOf("plain"), QString("a")); // gated, but gates nothing
    // A gating exam is itself gated by the gate before it.
    QCOMPARE(gateOf("b"), QString("a"));
    // The hidden gate is skipped, so "after" is gated by b across the segment boundary.
    QCOMPARE(gateOf("after"), QString("b"));
}

void TstCourse::passed_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QJsonObject>("learner");
    QTest::addColumn<bool>("passed");

    const QString lower = "0123456789abcdef01234567";
    const QString upper = lower.toUpper();
    QTest::newRow("listed") << lower << QJsonObject{{"exams", QJsonArray{"ffffffffffffffffffffffff", lower}}}
                            << true;
    // The id and the list entries are compared as written: a difference in case means not passed,
    // while the same upper-case text on both sides matches.
    QTest::newRow("listed in upper case") << lower << QJsonObject{{"exams", QJsonArray{upper}}} << false;
    QTest::newRow("document in upper case") << upper << QJsonObject{{"exams", QJsonArray{lower}}} << false;
    QTest::newRow("both in upper case") << upper << QJsonObject{{"exams", QJsonArray{upper}}} << true;
    QTest::newRow("not listed") << lower << QJsonObject{{"exams", QJsonArray{"ffffffffffffffffffffffff"}}}
                                << false;
    // Without an exams array, nothing is passed.
    QTest::newRow("no exams key") << lower << QJsonObject{{"other", QJsonArray{lower}}} << false;
    QTest::newRow("exams not an array") << lower << QJsonObject{{"exams", lower}} << false;
}

void TstCourse::passed()
{
    QFETCH(QString, id);
    QFETCH(QJsonObject, learner);
    QFETCH(bool, passed);

    SCourse pane;
    pane.Course(Storage, {}, QJsonArray{Item("exm", "e", {{"_id", id}})}, learner);
    auto *exam = qobject_cast<WExam *>(pane.Contents().value(0));
    QVERIFY(exam);
    QCOMPARE(exam->passed, passed);
}

void TstCourse::imgSubstitution_data()
{
    QTest::addColumn<QString>("storage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // "@" stands for the absolute "data" folder

    // Every "/img" becomes the storage folder's absolute "data" path.
    QTest::newRow("picture reference") << "/srv/courses/c1" << "<img src='/img/a.png'>"
                                       << "<img src='@/a.png'>";
    // Replacement ignores word boundaries: "x/imgy" becomes "x@y".
    QTest::newRow("every occurrence, inside words too")
        << "/srv/courses/c1" << "/img/a.png x/imgy /img" << "@/a.png x@y @";
    QTest::newRow("case-sensitive") << "/srv/courses/c1" << "/IMG/a.png /Img" << "/IMG/a.png /Img";
    // The inserted path is not scanned again, so a storage path that contains /img stays intact.
    QTest::newRow("storage path holding /img is not replaced again")
        << "/home/u/img/c1" << "/img/a.png" << "@/a.png";
    // A relative storage folder is resolved against the current directory.
    QTest::newRow("relative storage made absolute") << "courses/c1" << "/img/b.png" << "@/b.png";
    // A page without text gets an empty text.
    QTest::newRow("no body") << "/srv/courses/c1" << QString() << "";
}

void TstCourse::imgSubstitution()
{
    QFETCH(QString, storage);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // Builds the absolute data path from the current directory, which the relative-storage row
    // needs.
    const QString data = QDir::current().absoluteFilePath(storage + "/data");
    QVERIFY(QDir::isAbsolutePath(data));
    SCourse pane;
    QJsonObject item = Item("txt", "page");
    // A null text leaves the key out entirely.
    if (!text.isNull())
        item["text"] = text;
    pane.Course(QDir(storage), {}, QJsonArray{item}, {});
    auto *page = qobject_cast<WText *>(pane.Contents().value(0));
    QVERIFY(page);
    // Each "@" in the expected text is replaced by that absolute path.
    QCOMPARE(page->text, QString(expected).replace("@", data));
}

void TstCourse::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("visible"); // segment names as written, row names in lower case

    // Full display order: segments keep their written case, and rows show their lower-cased names.
    const QStringList all{"intro", "Basics", "alpha", "beta", "Advanced", "gamma", "extras", "delta",
                          "Empty"};
    QTest::newRow("empty query shows all") << "" << all;
    // A row match brings its segment header back, but not its sibling rows.
    QTest::newRow("row name shows its segment") << "alpha" << QStringList{"Basics", "alpha"};
    // Row descriptions are lower-cased, so "test" finds "Final TEST".
    QTest::newRow("row description, lower-cased") << "test" << QStringList{"Advanced", "gamma"};
    // Descriptions are searched with their markup, so a tag can match.
    QTest::newRow("markup of a description counts") << "<b>" << QStringList{"intro"};
    QTest::newRow("top-level row") << "welcome" << QStringList{"intro"};
    // Segment names are compared as written, so a lower-case query misses "Basics".
    QTest::newRow("capitalised segment name does not match lower-case query")
        << "basics" << QStringList();
    // A segment that matches on its own shows only its header, none of its rows.
    QTest::newRow("segment name matches alone") << "extras" << QStringList{"extras"};
    QTest::newRow("segment description matches alone") << "first steps" << QStringList{"Basics"};
    QTest::newRow("segment with a matching row and its own match")
        << "ext" << QStringList{"extras", "delta"};
    // Basics shows for beta and extras shows for delta; neither segment name contains "ta".
    QTest::newRow("substring in several rows") << "ta" << QStringList{"Basics", "beta", "extras", "delta"};
    // Row text is lower case, so a query with any capital finds no row.
    QTest::newRow("rows compare case-sensitively") << "Alpha" << QStringList();
    QTest::newRow("no match") << "zzz" << QStringList();
}

void TstCourse::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, visible);

    SCourse pane;
    pane.Course(Storage, {},
                QJsonArray{Item("txt", "Intro", {{"desc", "<b>Welcome</b>"}}),
                           Item("seg", "Basics", {{"desc", "first steps"}}), Item("txt", "Alpha"),
                           Item("vid", "Beta"), Item("seg", "Advanced"),
                           Item("exm", "Gamma", {{"desc", "Final TEST"}}),
                           Item("seg", "extras"), Item("dls", "Delta", {{"desc", "extended"}}),
                           Item("seg", "Empty")},
                {});
    // Hide everything first, so that the query also has to bring rows back.
    pane.Search("zzz");
    // The first search hides everything, so this query must also bring rows back.
    pane.Search(query);

    QStringList shown;
    for (WSearch *top : pane.Tops()) {
        if (!top->isHidden())
            shown << top->name;
        if (auto *segment = qobject_cast<WSegment *>(top))
            for (WContent *row : segment->Rows())
                if (!row->isHidden())
                    shown << row->name;
    }
    QCOMPARE(shown, visible);

    // Each row's own Search() must agree with what the pane shows.
    for (WContent *row : pane.Contents())
        QCOMPARE(row->Search(query), visible.contains(row->name));
}

void TstCourse::searchKeepsSegmentsCollapsed()
{
    SCourse pane;
    pane.Course(Storage, {}, QJsonArray{Item("seg", "S"), Item("txt", "match")}, {});
    auto *segment = qobject_cast<WSegment *>(pane.Tops().value(0));
    QVERIFY(segment);
    // A new segment starts collapsed, with its body hidden.
    QVERIFY(!segment->expanded);
    QVERIFY(segment->body->isHidden());
    // The segment's own name does not match, so only its row brings it back.
    QCOMPARE(segment->Search("match"), false);
    pane.Search("match");
    // Showing the header for a matching row does not expand the segment.
    QVERIFY(!segment->isHidden());
    QVERIFY(!segment->expanded);
    QVERIFY(segment->body->isHidden());
}

// The caption lines the host finds are listed below the rows: the lesson and the moment, the
// line escaped with the match in bold and each line in its direction, how many more there
// are; a click opens the lesson at the line. No query, no lines and no question to the host.
void TstCourse::captionHits()
{
    Host host;
    // The host is made the pane's parent before Course(); in this test that is the only link
    // between them.
    auto *pane = new SCourse;
    pane->setParent(&host);
    pane->Course(Storage, {}, QJsonArray{Item("vid", "Alpha"), Item("txt", "Page"), Item("aud", "Beta")}, {});
    WContent *beta = Find(*pane, "beta");
    QVERIFY(beta);
    // The second hit names an id the course does not hold, so the pane drops it. The Persian line
    // checks right-to-left output.
    host.hits = {{beta->id, 75.4, QStringLiteral("one <b> & two\nخط دوم"), "en"},
                 {QByteArray(12, '\x7f'), 3, "a lesson the course does not list", "en"}};
    // 120 in all and 2 returned: the "more" label counts the remaining 118, the dropped hit
    // included.
    host.all = 120;
    pane->Search("two");
    // The pane asks the host once for each non-empty query, passing its HitLimit.
    QCOMPARE(host.asked, QStringList{"two"});
    QCOMPARE(host.limits, QList<int>{SCourse::HitLimit});
    QCOMPARE(pane->Hits().size(), 1);
    WCaptionHit *hit = pane->Hits()[0];
    QVERIFY(!hit->isHidden());
    // Beta is row 3, and 75.4 s is shown as 1:15; each part is led by a right-to-left mark.
    QCOMPARE(hit->place->text(), QStringLiteral("\u200F3. Beta \u00B7 \u200F1:15"));
    // The line is HTML-escaped before the match is bolded, and each text line becomes its own div
    // with its own direction.
    QCOMPARE(hit->text->text(), QStringLiteral("<div dir=\"ltr\">one &lt;b&gt; &amp; <b>two</b></div><div dir=\"rtl\">خط دوم</div>"));
    QVERIFY(pane->HitsMore());
    QCOMPARE(pane->HitsMore()->text(), SCourse::tr("%1 More Caption Lines").arg(118));
    // The rows are filtered as before.
    QVERIFY(Find(*pane, "alpha")->isHidden() && beta->isHidden());

    // Clicking inside the hit opens Beta at the exact caption time, not the rounded one.
    QTest::mouseClick(hit, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(host.opened.size(), 1);
    QCOMPARE(host.opened[0].first, qobject_cast<WMedia *>(beta));
    QCOMPARE(host.opened[0].second, 75.4);

    // An empty query does not ask the host and clears the hits.
    pane->Search(QString());
    QCOMPARE(host.asked.size(), 1);
    QVERIFY(pane->Hits().isEmpty());
    QVERIFY(!pane->HitsMore());
    host.hits.clear();
    // With no hits, the hits container is hidden.
    pane->Search("zzz");
    QVERIFY(pane->Hits().isEmpty());
    QVERIFY(!pane->findChild<QWidget *>("hits")->isVisibleTo(pane));
}

void TstCourse::descriptionLabel_data()
{
    QTest::addColumn<QString>("desc");
    QTest::addColumn<bool>("label");

    QTest::newRow("text") << "<p>Some <b>words</b></p>" << true;
    QTest::newRow("missing") << QString() << false;
    // Markup with only white space inside gives no label.
    QTest::newRow("markup only") << "<p><br/></p><div> </div>" << false;
    // Non-breaking-space entities count as white space.
    QTest::newRow("white space and entities") << " \n\t&nbsp;<p>&#160;</p>" << false;
    // One visible character is enough for a label.
    QTest::newRow("a single character") << "<i>.</i>" << true;
}

// Markup is judged without the parser where it is plainly text; the answer must be the parser's.
void TstCourse::visibleTextAsParsed_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("paragraph") << "<p>A <b>bold</b> word</p>";
    QTest::newRow("persian with a joiner") << "<p>می\u200cشود</p>";
    QTest::newRow("style only") << "<style>p {color: red}</style>";
    QTest::newRow("style in capitals") << "<STYLE>p {color: red}</STYLE><p> </p>";
    QTest::newRow("script only") << "<script>var x = 1;</script>";
    QTest::newRow("comment only") << "<!-- a note --><p> </p>";
    QTest::newRow("title in a head") << "<html><head><title>T</title></head><body> </body></html>";
    QTest::newRow("quoted '>' in an attribute") << "<a title='x > y'> </a>";
    QTest::newRow("quoted '>' and text") << "<a title=\"x > y\">z</a>";
    QTest::newRow("a bare '<'") << "<p>1 < 2</p>";
    QTest::newRow("a lone '<'") << "<";
    QTest::newRow("unclosed tag") << "<p";
    QTest::newRow("hidden by a rule") << "<p style='display: none'>x</p>";
    QTest::newRow("entity only") << "<p>&nbsp;</p>";
    QTest::newRow("entity text") << "<p>&amp;</p>";
    QTest::newRow("picture only") << "<img src='a.png'>";
    QTest::newRow("line breaks only") << "<br><br/>";
    QTest::newRow("plain text") << "just words";
    QTest::newRow("white space") << " \n\t ";
}

void TstCourse::visibleTextAsParsed()
{
    QFETCH(QString, html);
    const QString plain = QTextDocumentFragment::fromHtml(html).toPlainText();
    // The reference answer: whether the Qt parser's plain text has any character that is not a
    // space.
    const bool parsed = std::any_of(plain.begin(), plain.end(), [](QChar c) { return !c.isSpace(); });
    // HasVisibleText must give the parser's answer for every row, including styles, scripts,
    // comments and broken markup.
    QCOMPARE(HasVisibleText(html), parsed);
}

void TstCourse::descriptionLabel()
{
    QFETCH(QString, desc);
    QFETCH(bool, label);

    QJsonObject extra;
    // A null desc leaves the key out, which gives the "missing" row.
    if (!desc.isNull())
        extra["desc"] = desc;
    SCourse pane;
    // The segment and the row share the same description.
    pane.Course(Storage, {}, QJsonArray{Item("seg", "S", extra), Item("txt", "row", extra)}, {});
    auto *segment = qobject_cast<WSegment *>(pane.Tops().value(0));
    QVERIFY(segment);
    WContent *row = pane.Contents().value(0);
    QVERIFY(row);
    // The segment's label is built together with the pane.
    QCOMPARE(segment->descLabel != nullptr, label);
    // The row gets its labels when its segment first opens.
    QCOMPARE(row->descLabel, nullptr);
    segment->Open(true);
    QCOMPARE(row->descLabel != nullptr, label);
    if (label) {
        // The label keeps the markup as written; the search text is lower case.
        QVERIFY(row->descLabel->text().contains(desc));
        // The row's description label starts hidden.
        QVERIFY(row->descLabel->isHidden());
        QCOMPARE(row->desc, desc.toLower());
    }
}

void TstCourse::rebuildReplacesObjects()
{
    SCourse pane;
    // A pane starts hidden until a course is built.
    QVERIFY(pane.isHidden());
    pane.Course(Storage, {{"name", "First"}},
                QJsonArray{Item("seg", "S"), Item("vid", "old media", {{"items", QJsonArray{
                                                                         QJsonObject{{"name", "x"}}}}}),
                           Item("txt", "old text")},
                {});
    QCOMPARE(pane.title->text(), QString("First"));
    // The QPointers turn null once the old objects are deleted, which the checks below rely on.
    QPointer<QWidget> oldContent = pane.content;
    QPointer<WSearch> oldSegment = pane.Tops().value(0);
    QPointer<WContent> oldRow = pane.Contents().value(0);
    QVERIFY(oldSegment && oldRow);

    pane.Course(QDir("/srv/courses/c2"), {{"name", "Second"}},
                QJsonArray{Item("txt", "new text"), Item("exm", "new exam")}, {});

    QCOMPARE(pane.title->text(), QString("Second"));
    QCOMPARE(Outline(pane), QString("new text1 new exam2"));
    // A fresh content widget replaces the old one, and the scroll area shows the new one.
    QVERIFY(pane.content != oldContent);
    QCOMPARE(pane.scroll->widget(), pane.content);
    for (WContent *row : pane.Contents())
        QVERIFY(!oldContent->isAncestorOf(row));

    // Deferred, not immediate: a row may be rebuilt away while its own click is handled.
    QVERIFY(oldContent && oldSegment && oldRow);
    // The old content is hidden at once, and deleted only when deferred deletes run.
    QVERIFY(oldContent->isHidden());
    // Flushing deferred deletes destroys the old content together with its segment and row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!oldContent);
    QVERIFY(!oldSegment);
    QVERIFY(!oldRow);
    QVERIFY(pane.content);
    QCOMPARE(pane.Contents().size(), 2);

    // Search works on the new rows only.
    pane.Search("exam");
    // "new text" does not contain "exam" but "new exam" does, so only the second row shows.
    QVERIFY(pane.Contents()[0]->isHidden());
    QVERIFY(!pane.Contents()[1]->isHidden());
}

QTEST_MAIN(TstCourse)
#include "tst_course.moc"
