// The settings pane over a real settings table: what each control shows at start, what it
// writes when changed, the download window pair and its effect on the download list, the
// buffer slider that stores only on release, the two warnings and the reset dialog.
#include "app/Main.h"
#include "downloads/SDownloads.h"
#include "settings/SSettings.h"
#include "store/Configs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UrlSink.h"
#include "ui/BButton.h"
#include "ui/WDialog.h"
#include "view/WSlider.h"

#include <BuildConfig.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Looks the key up in the "SSettings" translation context, so the expected text follows whatever
// translation the pane itself shows.
QString Tr(const char *key)
{
    return QCoreApplication::translate("SSettings", key);
}

// The stored text of a setting; null when the key has no row.
QVariant Stored(const QString &key)
{
    // Runs on the default database connection, which is the library that init opens for each test.
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT val FROM configs WHERE key = ?"));
    query.addBindValue(key);
    query.exec();
    return query.next() ? query.value(0) : QVariant();
}

// Writes a row straight into the table; the tests call it before Make, so the pane reads the value
// as already stored at start.
void Store(const QString &key, const QString &value)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO configs (key, val) VALUES (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(value);
    QVERIFY(query.exec());
}

// Keeps the items in box order, so comparisons check the order of the choices as well as the
// choices themselves.
QStringList Items(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Presses at the vertical middle of the widget; the buttons state is LeftButton for press and move
// and NoButton on release, since no button is held after it; sendEvent delivers at once, so the
// caller can read the new value on the next line.
void Drag(QWidget *widget, QEvent::Type type, int x)
{
    const QPoint at(x, widget->height() / 2);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}

// The pane under test with its download list, built afresh in each test function on a fresh
// library.
class TstSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> sandbox;
    // Built before the pane and handed to it, so cleanup releases the pane first.
    std::unique_ptr<SDownloads> downloads;
    std::unique_ptr<SSettings> settings;

    // The config object must not exist before the pane is built and must exist after, so building
    // the pane is what brings it up; any row a test stores before this call is what the pane
    // starts from.
    void Make()
    {
        downloads = std::make_unique<SDownloads>();
        QVERIFY(!CONFS);
        settings = std::make_unique<SSettings>(downloads.get());
        QVERIFY(CONFS);
    }

    // Shown in the side bar's colours, as the program shows it.
    std::unique_ptr<QFrame> Side(int height)
    {
        // The program's style sheet, with a background rule for the frame added at the end, so the
        // pane is drawn as it would be in the side bar.
        QFile style(QStringLiteral(":/style/app.qss"));
        style.open(QIODevice::ReadOnly);
        auto side = std::make_unique<QFrame>();
        side->setObjectName(QStringLiteral("side"));
        side->setStyleSheet(QString::fromUtf8(style.readAll()) + "#side {background: #110022;}");
        // Fixed 350 px width; the drags and the screenshot depend on the pane having a real
        // laid-out size.
        side->setFixedSize(350, height);
        auto *box = new QVBoxLayout(side.get());
        box->setContentsMargins(0, 0, 0, 0);
        // The layout reparents the pane into the frame; Unside must take it back before the frame
        // is destroyed, or the frame would delete a pane still owned by `settings`.
        box->addWidget(settings.get());
        settings->show();
        side->show();
        return side;
    }
    void Unside(QFrame *side)
    {
        // Removing the pane from the layout and clearing its parent leaves `settings` as its only
        // owner again.
        side->layout()->removeWidget(settings.get());
        settings->setParent(nullptr);
    }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        Prepare();
        // Within no window: the list never starts a download here.
        SDownloads::Now = [] { return QDateTime(QDate::currentDate(), QTime(12, 0)); };
    }

    void init()
    {
        // A new sandbox per test function, so rows stored by one test never reach the next.
        sandbox = std::make_unique<Test::Sandbox>();
        QDir().mkpath(sandbox->DataDir());
        QVERIFY(Test::Library(sandbox->Path(QStringLiteral("dv5.db"))));
    }

    void cleanup()
    {
        // The pane goes before the download list it was given.
        settings.reset();
        downloads.reset();
        Test::EndProgram();
    }

    // Nothing stored: every control shows its default and nothing is written.
    void firstStart()
    {
        Make();
        QCOMPARE(settings->from->currentText(), QStringLiteral("Off"));
        QCOMPARE(settings->from->count(), 25);
        QVERIFY(settings->tillForm->isHidden());
        QCOMPARE(settings->buffer->value(), 2);
        QCOMPARE(settings->buffer->minimum(), 1);
        QCOMPARE(settings->buffer->maximum(), 99);
        QCOMPARE(settings->bufferLabel->text(), Tr("Buffer") + " 2MB");
        QVERIFY(settings->quality[0]->isChecked());
        QCOMPARE(settings->device->currentText(), QStringLiteral("Default Output Device"));
        QCOMPARE(settings->sample->currentText(), QStringLiteral("Auto"));
        QCOMPARE(settings->rate->currentText(), QStringLiteral("Auto"));
        for (QCheckBox *box : {settings->cont, settings->focus, settings->low, settings->gpu, settings->mono})
            QVERIFY(!box->isChecked());
        QVERIFY(settings->gpuWarn->isHidden());
        QVERIFY(!downloads->off->isHidden());
        // -1 is the same value the "Off" row of window_data expects.
        QCOMPARE(downloads->From(), -1);
        QVERIFY(!downloads->timer->isActive());
        // Beside the version row a new library starts with.
        QSqlQuery rows(QStringLiteral("SELECT COUNT(*) FROM configs WHERE key <> 'ver'"));
        rows.next();
        QCOMPARE(rows.value(0).toInt(), 0);
    }

    // Stored values are shown; a device that is gone falls back without a write.
    void storedValues()
    {
        // All stored before Make, so each control must take its starting state from the table.
        for (const auto &pair : QList<QPair<QString, QString>>{{"pcont", "1"},
                                                              {"ppause", "1"},
                                                              {"vlow", "1"},
                                                              {"vgpu", "1"},
                                                              {"vquality", "2"},
                                                              {"pcache", "7"},
                                                              {"adevice", "Gone Device"},
                                                              {"asample", "Int16"},
                                                              {"arate", "44100"},
                                                              {"amono", "1"}})
            Store(pair.first, pair.second);
        Make();
        for (QCheckBox *box : {settings->cont, settings->focus, settings->low, settings->gpu, settings->mono})
            QVERIFY2(box->isChecked(), qPrintable(box->text()));
        QVERIFY(!settings->gpuWarn->isHidden());
        // Stored quality numbers count from 1 and buttons from 0: "2" checks quality[1].
        QVERIFY(settings->quality[1]->isChecked());
        QCOMPARE(settings->buffer->value(), 7);
        QCOMPARE(settings->bufferLabel->text(), Tr("Buffer") + " 7MB");
        // "Gone Device" is not among the listed devices, so the box falls to index 0 while the
        // stored row keeps its text, showing the fallback writes nothing.
        QCOMPARE(settings->device->currentIndex(), 0);
        QCOMPARE(Stored("adevice").toString(), QStringLiteral("Gone Device"));
        QCOMPARE(settings->sample->currentText(), QStringLiteral("Int16"));
        QCOMPARE(settings->rate->currentText(), QStringLiteral("44100"));
    }

    // The "From" and "Till" pair: what is offered, what is stored, what the list is told.
    void window_data()
    {
        QTest::addColumn<QString>("storedFrom"); // empty: no row
        QTest::addColumn<QString>("storedTill");
        QTest::addColumn<QString>("from");      // chosen after start; empty: none
        QTest::addColumn<QString>("till");      // chosen after that; empty: none
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("dlfrom");
        QTest::addColumn<int>("dltill");

        // Hours from first through 24 inclusive; hours(6) is "6" to "24", 19 entries.
        const auto hours = [](int first) {
            QStringList list;
            for (int hour = first; hour <= 24; ++hour)
                list << QString::number(hour);
            return list;
        };
        // Choosing 22 offers only ends after it, 23 and 24; the stored end 6 is not after 22, so
        // it becomes 23, one hour past the start.
        QTest::newRow("22 with a stored end of 6") << "" << "6" << "22" << "" << QStringList{"23", "24"} << 22 << 23;
        QTest::newRow("23") << "" << "" << "23" << "" << QStringList{"24"} << 23 << 24;
        // An end of 0 is not after the start 5, so it becomes 6; in the next row 9 is after 5 and
        // stays.
        QTest::newRow("stored 5 with end 0") << "5" << "0" << "" << "" << hours(6) << 5 << 6;
        QTest::newRow("stored 5 with end 9") << "5" << "9" << "" << "" << hours(6) << 5 << 9;
        QTest::newRow("stored 0 with end 3") << "0" << "3" << "" << "" << hours(1) << 0 << 3;
        QTest::newRow("till 4 after 2 to 6") << "2" << "6" << "" << "4" << hours(3) << 2 << 4;
        QTest::newRow("moving the start keeps a later end") << "2" << "6" << "4" << "" << hours(5) << 4 << 6;
        // With "Off" dlfrom becomes -1 and the stored end 8 is left as it was; offered is never
        // checked because the test returns early.
        QTest::newRow("Off") << "5" << "8" << "Off" << "" << QStringList() << -1 << 8;
    }
    void window()
    {
        QFETCH(QString, storedFrom);
        QFETCH(QString, storedTill);
        QFETCH(QString, from);
        QFETCH(QString, till);
        QFETCH(QStringList, offered);
        QFETCH(int, dlfrom);
        QFETCH(int, dltill);
        // An empty value in the data means no row at all, not an empty row.
        if (!storedFrom.isEmpty())
            Store("dlfrom", storedFrom);
        if (!storedTill.isEmpty())
            Store("dltill", storedTill);
        Make();
        // setCurrentText only moves the current index, so the stored values below prove the pane
        // reacts to index changes without any click.
        if (!from.isEmpty())
            settings->from->setCurrentText(from);
        if (!till.isEmpty())
            settings->till->setCurrentText(till);

        QCOMPARE(Stored("dlfrom").toInt(), dlfrom);
        QCOMPARE(Stored("dltill").toInt(), dltill);
        QCOMPARE(int(CONFS->dlfrom), dlfrom);
        QCOMPARE(downloads->From(), dlfrom);
        // The list's "off" label shows exactly when there is no window, and the till form is its
        // opposite.
        QCOMPARE(downloads->off->isHidden(), dlfrom != -1);
        QCOMPARE(settings->tillForm->isHidden(), dlfrom == -1);
        // With no window the end list is not checked and no timer may run.
        if (dlfrom == -1) {
            QVERIFY(!downloads->timer->isActive());
            return;
        }
        QCOMPARE(Items(settings->till), offered);
        QCOMPARE(settings->till->currentText(), QString::number(dltill));
        QCOMPARE(downloads->Till(), dltill);
        QVERIFY(downloads->timer->isActive()); // re-armed for the new window
    }

    // A drag changes the label at every step and stores the value once, on release; the wheel
    // changes only the label.
    void bufferSlider()
    {
        Make();
        // The pane must be shown at its real size, since a drag position maps to a value through
        // the slider's width.
        auto side = Side(1000);
        QVERIFY(QTest::qWaitForWindowExposed(side.get()));
        WSlider *slider = settings->buffer;
        const int w = slider->width();
        // Press at 10%, moves to 50% and 80% of the width; each step further right must give a
        // larger value.
        Drag(slider, QEvent::MouseButtonPress, w / 10);
        const int first = slider->value();
        Drag(slider, QEvent::MouseMove, w / 2);
        const int middle = slider->value();
        QVERIFY(middle > first);
        QCOMPARE(settings->bufferLabel->text(), Tr("Buffer") + " " + QString::number(middle) + "MB");
        Drag(slider, QEvent::MouseMove, w * 4 / 5);
        const int last = slider->value();
        QVERIFY(last > middle);
        QCOMPARE(settings->bufferLabel->text(), Tr("Buffer") + " " + QString::number(last) + "MB");
        // Before release nothing is stored and the config object still holds the default 2.
        QVERIFY(Stored("pcache").isNull());
        QCOMPARE(int(CONFS->cache), 2);
        // Released at the x of the last move, so the value stored is exactly `last`.
        Drag(slider, QEvent::MouseButtonRelease, w * 4 / 5);
        QCOMPARE(Stored("pcache").toInt(), last);
        QCOMPARE(int(CONFS->cache), last);

        const QPoint at(w / 2, slider->height() / 2);
        // An angle delta of -120 is one downward wheel notch.
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        QVERIFY(slider->value() != last);
        QCOMPARE(settings->bufferLabel->text(), Tr("Buffer") + " " + QString::number(slider->value()) + "MB");
        // The wheel moved the slider, but the stored value is still the one from the release.
        QCOMPARE(Stored("pcache").toInt(), last);
        // Done before `side` goes out of scope and destroys the frame.
        Unside(side.get());
    }

    // Each box writes its own key, both ways.
    void checkBoxes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::newRow("Continue Playback") << 0 << "pcont";
        QTest::newRow("Pause on Focus Lost") << 1 << "ppause";
        QTest::newRow("Download Low Complexity File") << 2 << "vlow";
        QTest::newRow("Render Video Using GPU") << 3 << "vgpu";
        QTest::newRow("Mono Audio") << 4 << "amono";
    }
    void checkBoxes()
    {
        QFETCH(int, index);
        QFETCH(QString, key);
        Make();
        // The order here must match the indexes in checkBoxes_data.
        QCheckBox *box = QList<QCheckBox *>{settings->cont, settings->focus, settings->low, settings->gpu,
                                            settings->mono}[index];
        box->click();
        QCOMPARE(Stored(key).toInt(), 1);
        QSqlQuery rows(QStringLiteral("SELECT COUNT(*) FROM configs WHERE key <> 'ver'"));
        rows.next();
        // Only that box's key was written by the first click.
        QCOMPARE(rows.value(0).toInt(), 1); // that key and no other beside the version row
        box->click();
        // Unchecking stores 0 rather than removing the row.
        QCOMPARE(Stored(key).toInt(), 0);
    }

    void gpuWarning()
    {
        Make();
        settings->gpu->click();
        QVERIFY(!settings->gpuWarn->isHidden());
        // The gpu flag and the painter flag always move opposite ways, here and after the second
        // click.
        QVERIFY(CONFS->gpu && !CONFS->painter);
        settings->gpu->click();
        QVERIFY(settings->gpuWarn->isHidden());
        QVERIFY(!CONFS->gpu && CONFS->painter);
    }

    // A click on the checked button writes its number again; another button writes its own.
    void quality()
    {
        Make();
        auto side = Side(1000);
        QVERIFY(QTest::qWaitForWindowExposed(side.get()));
        // Real clicks through a shown window; clicking the button already checked still stores its
        // number.
        QTest::mouseClick(settings->quality[0], Qt::LeftButton);
        QCOMPARE(Stored("vquality").toInt(), 1);
        QTest::mouseClick(settings->quality[2], Qt::LeftButton);
        QCOMPARE(Stored("vquality").toInt(), 3);
        // The buttons are exclusive, so checking the third clears the first.
        QVERIFY(!settings->quality[0]->isChecked());
        QTest::mouseClick(settings->quality[1], Qt::LeftButton);
        QCOMPARE(Stored("vquality").toInt(), 2);
        QCOMPARE(int(CONFS->quality), 2);
        Unside(side.get());
    }

    void audioChoices()
    {
        // Starting from 44100 makes choosing "Auto" a real index change; choosing the box's
        // current item would emit nothing.
        Store("arate", "44100");
        Make();
        QCOMPARE(Items(settings->sample), (QStringList{"Auto", "Float", "Int16", "Int32", "UInt8"}));
        QCOMPARE(Items(settings->rate), (QStringList{"Auto", "48000", "44100", "32000", "24000", "22050", "16000",
                                                     "12000", "11025", "8000"}));
        settings->sample->setCurrentText("Float");
        QCOMPARE(Stored("asample").toString(), QStringLiteral("Float"));
        QCOMPARE(CONFS->ASample(), QStringLiteral("Float"));
        settings->rate->setCurrentText("Auto");
        // "Auto" is stored as rate 0.
        QCOMPARE(Stored("arate").toInt(), 0);
        settings->rate->setCurrentText("8000");
        QCOMPARE(Stored("arate").toInt(), 8000);
        QCOMPARE(int(CONFS->arate), 8000);
    }

    // The caption files' encoding: the stored choice shows (also one from outside the list),
    // and a choice is stored and read at once.
    void captionEncoding_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // With no row, the box shows its automatic entry.
        QTest::newRow("none yet") << QString() << "خودکار";
        // The box is searched by item data, so a stored name in any letter case finds the entry
        // and shows that entry's own text.
        QTest::newRow("Windows-1256") << "WINDOWS-1256" << "Windows-1256";
        QTest::newRow("lower case") << "utf-8" << "UTF-8";
        // A code page outside the list is still shown as stored.
        QTest::newRow("another code page") << "ISO-8859-6" << "ISO-8859-6";
    }

    void captionEncoding()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        if (!stored.isEmpty())
            Store("ccharset", stored);
        Make();
        QCOMPARE(settings->charset->currentText(), shown);
        // Items are matched by their data, which is the stored value, not the shown text.
        for (const QString &choice : {QStringLiteral("WINDOWS-1256"), QStringLiteral("Auto")}) {
            const int index = settings->charset->findData(choice);
            QVERIFY(index >= 0);
            // Only a user choice emits activated, so the test emits it itself; setCurrentIndex
            // would not.
            emit settings->charset->activated(index);
            QCOMPARE(Stored("ccharset").toString(), choice);
            QCOMPARE(CONFS->CaptionCharset(), choice);
        }
    }

    // "Cancel" changes nothing; "Reset DB" deletes the database and restarts.
    void resetDialog()
    {
        int restarts = 0;
        // The real restart is kept aside and replaced by a counter, so pressing "Reset DB" does
        // not end the test run; it is put back before the checks.
        const std::function<void()> restart = Configs::Restart;
        Configs::Restart = [&restarts] { ++restarts; };
        Make();
        const QString file = sandbox->Path("dv5.db");

        // QVERIFY inside the lambda returns from the lambda only; the test goes on but is already
        // marked failed.
        const auto press = [this](int which) {
            QTest::mouseClick(settings->reset, Qt::LeftButton);
            auto *dialog = settings->findChild<WDialog *>();
            QVERIFY(dialog);
            QCOMPARE(dialog->Label()->text(), "<div>" + Tr("Reset Database?") + "</div>");
            const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
            // The dialog has just two buttons, "Cancel" first, so 0 cancels and 1 resets.
            QCOMPARE(buttons.size(), 2);
            QCOMPARE(buttons[0]->text(), Tr("Cancel"));
            QCOMPARE(buttons[1]->text(), QStringLiteral("Reset DB"));
            QTest::mouseClick(buttons[which], Qt::LeftButton);
            // Flushing deferred deletions lets a dialog closed with deleteLater disappear before
            // the check below.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!settings->findChild<WDialog *>());
        };
        // Cancel must neither restart nor touch the database file.
        press(0);
        QCOMPARE(restarts, 0);
        QVERIFY(QFile::exists(file));
        // Reset removes the file and asks for exactly one restart.
        press(1);
        Configs::Restart = restart;
        QCOMPARE(restarts, 1);
        QVERIFY(!QFile::exists(file));
    }

    void help()
    {
        Test::UrlSink browser;
        // https links go to the sink's "Open" slot instead of a browser; the handler is removed
        // before the comparison.
        QDesktopServices::setUrlHandler("https", &browser, "Open");
        Make();
        QTest::mouseClick(settings->help, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("https");
        // Exactly one link was opened: the help site plus the settings help path.
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(QString::fromLatin1(Build::HelpSite) + "player/help/setting")});
    }

    void screenshot()
    {
        // A stored window and the gpu flag make the till form and the gpu warning show in the
        // image.
        Store("dlfrom", "2");
        Store("dltill", "6");
        Store("vgpu", "1");
        Make();
        auto side = Side(1040);
        QVERIFY(QTest::qWaitForWindowExposed(side.get()));
        // A short wait so painting settles before the grab.
        QTest::qWait(200);
        QVERIFY(side->grab().save(QDir::temp().filePath("osmira-settings.png")));
        Unside(side.get());
    }
};

// Builds the application object and runs each private slot as a test, with init and cleanup around
// every one.
QTEST_MAIN(TstSettings)
#include "tst_settings.moc"
