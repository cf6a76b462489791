/*
 * Tests the settings store against a real SQLite file in a fresh sandbox per test. Each test
 * builds a window with a fake decoder, seeds or reads the configs table over its own connection,
 * and checks the loaded members against what was stored. Start, Launch and Quit must keep win
 * paired with one live program run: Launch sets win and Quit clears it, and cleanup relies on
 * that. Language is reset after every test because a loaded setting can switch it process-wide.
 */
#include "app/Win.h"
#include "store/Configs.h"
#include "tests/support/TestSupport.h"
#include "ui/Language.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

// The settings store over a real database: what a stored row loads as, and what each setter writes.
class TstConfigs : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    // Null between runs; cleanup uses this to tell whether a run still needs ending.
    Win *win = nullptr;

    // Rows are given as key and stored text; with no rows the second start reads whatever the
    // first start left behind.
    void Start(const QList<QPair<QString, QString>> &rows = {})
    {
        // Lay down the schema with a first start, then store the rows the way a later run left them.
        Launch();
        // The first run must end before seeding so the program's own connection does not hold the
        // file while the rows are written.
        Quit();
        {
            // A separately named connection keeps the seeding off the program's default
            // connection.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(box->Path("dv5.db"));
            QVERIFY(db.open());
            for (const auto &row : rows) {
                QSqlQuery q(db);
                // REPLACE overwrites any row the first start already wrote for the same key.
                q.prepare("REPLACE INTO configs (key, val) VALUES (?, ?)");
                q.addBindValue(row.first);
                q.addBindValue(row.second);
                QVERIFY(q.exec());
            }
        }
        // Removal happens after the scope closes, once the last handle to the connection has been
        // destroyed.
        QSqlDatabase::removeDatabase("seed");
        Launch();
    }

    void Launch()
    {
        // An empty restart callable is installed before each window is built, so a restart asked
        // for by the settings does nothing under test.
        Configs::Restart = [] {};
        win = new Win(new Test::FakeDecoder);
    }

    void Quit()
    {
        // Deleting the window comes before EndProgram; the crash test in
        // rateAndGainStoredWhenChanged reverses this order on purpose.
        delete win;
        win = nullptr;
        Test::EndProgram();
    }

    QString Stored(const QString &key)
    {
        QSqlQuery q;
        q.prepare("SELECT val FROM configs WHERE key = ?");
        q.addBindValue(key);
        q.exec();
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

private slots:
    void initTestCase() { Test::NameApplication(); }
    void init() { box = std::make_unique<Test::Sandbox>(); }
    void cleanup()
    {
        // Tests that already called Quit leave win null and are not ended twice.
        if (win)
            Quit();
        // A stored English start switched the interface; the next test starts in Persian.
        Language::Set(Language::Persian);
        box.reset();
    }

    void emptyTableGivesDefaults()
    {
        Start();
        QVERIFY(CONFS);
        QCOMPARE(CONFS->rate.load(), 5);
        QCOMPARE(CONFS->gain.load(), 50);
        QCOMPARE(CONFS->quality.load(), 1);
        QCOMPARE(CONFS->cache.load(), 2);
        QCOMPARE(CONFS->dlfrom.load(), -1);
        QCOMPARE(CONFS->dltill.load(), 0);
        // Painter drawing is on by default and each of the other video switches is off.
        QVERIFY(CONFS->painter && !CONFS->gpu && !CONFS->hardware && !CONFS->low);
        QVERIFY(!CONFS->pause && !CONFS->cont && !CONFS->ratea);
        QCOMPARE(CONFS->arate.load(), 0);
        QCOMPARE(CONFS->amono.load(), 0);
        QCOMPARE(CONFS->VApi(), QStringLiteral("Auto"));
        QCOMPARE(CONFS->ADevice(), QStringLiteral("Default Output Device"));
        QCOMPARE(CONFS->ASample(), QStringLiteral("Auto"));
        QCOMPARE(CONFS->lang.load(), 0); // Persian
        QCOMPARE(Language::Current(), Language::Persian);
    }

    void loadRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("loaded");
        // Cache values are held to 1..100, so 0 reads as 1 and 500 as 100, while 7 passes through.
        QTest::newRow("pcache 0 -> 1") << "pcache" << "0" << "cache" << "1";
        QTest::newRow("pcache 500 -> 100") << "pcache" << "500" << "cache" << "100";
        QTest::newRow("pcache 7") << "pcache" << "7" << "cache" << "7";
        // Quality out of range does not simply clamp: 7 becomes 3 but -2 becomes 1, the default
        // seen in emptyTableGivesDefaults.
        QTest::newRow("vquality 7 -> 3") << "vquality" << "7" << "quality" << "3";
        QTest::newRow("vquality -2 -> 1") << "vquality" << "-2" << "quality" << "1";
        // Loaded unchanged; the rate control then limits it to its own range.
        QTest::newRow("prate 40 held by the control") << "prate" << "40" << "rate" << "35";
        // Text that is not a number loads as 0 rather than the default 50.
        QTest::newRow("pgain text -> 0") << "pgain" << "loud" << "gain" << "0";
        QTest::newRow("dlfrom 22") << "dlfrom" << "22" << "dlfrom" << "22";
        QTest::newRow("dltill 24") << "dltill" << "24" << "dltill" << "24";
        QTest::newRow("arate 48000") << "arate" << "48000" << "arate" << "48000";
        QTest::newRow("amono 1") << "amono" << "1" << "amono" << "1";
        QTest::newRow("vgpu 1 -> gpu") << "vgpu" << "1" << "gpu" << "1";
        // Painter is loaded as the opposite of gpu; "abc" reads as gpu off, so painter stays on.
        QTest::newRow("vgpu 1 -> no painter") << "vgpu" << "1" << "painter" << "0";
        QTest::newRow("vgpu abc -> painter") << "vgpu" << "abc" << "painter" << "1";
        // Any nonzero number turns a switch on, so 2 loads as on.
        QTest::newRow("ppause 2 -> on") << "ppause" << "2" << "pause" << "1";
        QTest::newRow("pcont 1") << "pcont" << "1" << "cont" << "1";
        QTest::newRow("pratea 1") << "pratea" << "1" << "ratea" << "1";
        QTest::newRow("vlow 1") << "vlow" << "1" << "low" << "1";
        QTest::newRow("vhwd 1") << "vhwd" << "1" << "hardware" << "1";
        // An apostrophe in the stored text must come back unchanged.
        QTest::newRow("adevice with apostrophe") << "adevice" << "Built-in Audio 'Analog' Stereo" << "adevice"
                                                 << "Built-in Audio 'Analog' Stereo";
        QTest::newRow("asample Int16") << "asample" << "Int16" << "asample" << "Int16";
        QTest::newRow("vapi kept") << "vapi" << "Metal" << "vapi" << "Metal";
        QTest::newRow("ilang 1 -> English") << "ilang" << "1" << "lang" << "1";
        // A language this build does not know, or no number, starts in Persian.
        QTest::newRow("ilang 7 -> Persian") << "ilang" << "7" << "lang" << "0";
        QTest::newRow("ilang -1 -> Persian") << "ilang" << "-1" << "lang" << "0";
        QTest::newRow("ilang en -> Persian") << "ilang" << "en" << "lang" << "0";
        // A key the store does not know is ignored and leaves gain at its default.
        QTest::newRow("unknown key skipped") << "volume" << "99" << "gain" << "50";
    }

    void loadRules()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, member);
        QFETCH(QString, loaded);
        // One seeded row per data row, so every case starts from otherwise empty settings.
        Start({{key, stored}});
        // Every member is rendered as text, with switches as "0" or "1", so a single loaded column
        // can cover both numbers and names.
        const QMap<QString, QString> values = {
            {"cache", QString::number(CONFS->cache)},     {"quality", QString::number(CONFS->quality)},
            {"rate", QString::number(CONFS->rate)},       {"gain", QString::number(CONFS->gain)},
            {"dlfrom", QString::number(CONFS->dlfrom)},   {"dltill", QString::number(CONFS->dltill)},
            {"arate", QString::number(CONFS->arate)},     {"amono", QString::number(CONFS->amono)},
            {"gpu", QString::number(CONFS->gpu)},         {"painter", QString::number(CONFS->painter)},
            {"pause", QString::number(CONFS->pause)},     {"cont", QString::number(CONFS->cont)},
            {"ratea", QString::number(CONFS->ratea)},     {"low", QString::number(CONFS->low)},
            {"hardware", QString::number(CONFS->hardware)}, {"adevice", CONFS->ADevice()},
            {"asample", CONFS->ASample()},                {"vapi", CONFS->VApi()},
            {"lang", QString::number(CONFS->lang)},
        };
        // Catches a data row naming a member the table does not list, which would otherwise
        // compare against an empty string.
        QVERIFY(values.contains(member));
        QCOMPARE(values.value(member), loaded);
        // The window speaks the language it loaded.
        if (member == QLatin1String("lang"))
            QCOMPARE(int(Language::Current()), loaded.toInt());
    }

    // Every setter writes its row at once, and the next start loads it back.
    void settersPersist()
    {
        Start();
        CONFS->Cont(true);
        CONFS->Pause(true);
        CONFS->RateAlert(true);
        CONFS->DlFrom(1);
        CONFS->DlTill(6);
        CONFS->Cache(12);
        CONFS->Low(true);
        CONFS->Gpu(true);
        CONFS->Quality(2);
        CONFS->ADevice(QStringLiteral("O'Brien's DAC"));
        CONFS->ASample(QStringLiteral("Float"));
        CONFS->ARate(44100);
        CONFS->AMono(1);
        CONFS->Lang(1);
        // Only some rows are checked directly here; the restart below covers the rest.
        QCOMPARE(Stored("ilang"), QStringLiteral("1"));
        QCOMPARE(Stored("pcont"), QStringLiteral("1"));
        QCOMPARE(Stored("pratea"), QStringLiteral("1"));
        QCOMPARE(Stored("vgpu"), QStringLiteral("1"));
        QCOMPARE(Stored("adevice"), QStringLiteral("O'Brien's DAC"));
        // Turning gpu on also turns painter off at once, not only on the next load.
        QVERIFY(!CONFS->painter);

        Quit();
        Launch();
        // A plain Quit and Launch, with no seeding, must load every value written above.
        QVERIFY(CONFS->cont && CONFS->pause && CONFS->ratea && CONFS->low && CONFS->gpu && !CONFS->painter);
        QCOMPARE(CONFS->dlfrom.load(), 1);
        QCOMPARE(CONFS->dltill.load(), 6);
        QCOMPARE(CONFS->cache.load(), 12);
        QCOMPARE(CONFS->quality.load(), 2);
        QCOMPARE(CONFS->ADevice(), QStringLiteral("O'Brien's DAC"));
        QCOMPARE(CONFS->ASample(), QStringLiteral("Float"));
        QCOMPARE(CONFS->arate.load(), 44100);
        QCOMPARE(CONFS->amono.load(), 1);
        QCOMPARE(CONFS->lang.load(), 1);

        // Turning gpu off brings painter back and writes "0" rather than deleting the row.
        CONFS->Gpu(false);
        QVERIFY(CONFS->painter);
        QCOMPARE(Stored("vgpu"), QStringLiteral("0"));
    }

    // Volume and rate moved on the control bar are stored at once, so a killed process keeps
    // them; the orderly shut-down stores them as well.
    void rateAndGainStoredWhenChanged()
    {
        Start();
        // Moving the sliders is what triggers the writes checked below; the members are not set
        // directly here.
        win->Main()->foot->gain->slider->setValue(80);
        win->Main()->foot->rate->slider->setValue(4);
        QCOMPARE(Stored("pgain"), QStringLiteral("80"));
        QCOMPARE(Stored("prate"), QStringLiteral("4"));
        // The program is ended before the window is deleted, so its shut-down path never runs.
        Test::EndProgram(); // the process dies without the shut-down
        delete win;
        win = nullptr;
        Launch();
        QCOMPARE(CONFS->gain.load(), 80);
        QCOMPARE(CONFS->rate.load(), 4);

        // Plain assignment writes no row, so only the close below can store these values.
        CONFS->gain = 30;
        CONFS->rate = 10;
        // After close both values are stored even though no slider was moved.
        win->close(); // the orderly shut-down
        QCOMPARE(Stored("pgain"), QStringLiteral("30"));
        QCOMPARE(Stored("prate"), QStringLiteral("10"));
        Quit();
        Launch();
        QCOMPARE(CONFS->gain.load(), 30);
        QCOMPARE(CONFS->rate.load(), 10);
    }

    // The decoder thread reads the device name while the settings pane may change it.
    void stringReadsAreConsistentAcrossThreads()
    {
        Start();
        // The two names differ in length, so a read that mixes two writes would show up as a
        // string matching neither.
        const QString a = QStringLiteral("Device A with a long enough name to need its own buffer");
        const QString b = QStringLiteral("Device B");
        std::atomic<bool> done{false};
        std::atomic<int> torn{0};
        QThread *reader = QThread::create([&] {
            while (!done) {
                const QString name = CONFS->ADevice();
                // The default name is accepted because the reader may run before the first write.
                if (name != a && name != b && name != QStringLiteral("Default Output Device"))
                    ++torn;
            }
        });
        reader->start();
        // 2000 writes alternate between b and a while the reader loops.
        for (int i = 0; i < 2000; ++i)
            CONFS->ADevice(i % 2 ? a : b);
        // The reader checks the flag only between reads, so wait returns after its current read
        // finishes.
        done = true;
        reader->wait();
        delete reader;
        QCOMPARE(torn.load(), 0);
    }
};

// Generates main, which runs initTestCase once and then each test slot between init and cleanup.
QTEST_MAIN(TstConfigs)
#include "tst_configs.moc"
