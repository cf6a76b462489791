/*
 * Drives the main window, built over a Test::FakeDecoder, with synthetic key, mouse, wheel and
 * window events and with clicks on its buttons. Each test then checks what the fake decoder
 * recorded (jumps, gains, rates, plays, sizes, stops), the window's own state and the stored
 * configs. Before each test, init builds a fresh Sandbox, installs a SleepGuard whose callbacks
 * count created and released display assertions, and constructs a new window. After each test,
 * cleanup tears these down in reverse order.
 */
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "platform/PreventSleep.h"
#include "store/Configs.h"
#include "tests/support/TestSupport.h"
#include "ui/BButton.h"
#include "ui/WDialog.h"
#include "view/WFoot.h"
#include "view/WHead.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QtTest>

// The main window's reactions to window, key and mouse events, observed through the calls
// they make on the decoder, the controls and the window itself.
class TstWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    // Owned by the test and deleted in cleanup; a test that deletes the window itself must set
    // this to null so cleanup's delete does nothing.
    Win *win = nullptr;
    // Handed to Win's constructor and kept here only to read back the calls the window made on it;
    // the test never deletes it.
    Test::FakeDecoder *decoder = nullptr;
    std::unique_ptr<Platform::SleepGuard> sleep;
    // Count successful assertion creations and releases made through the fake sleep guard; init
    // resets both to zero for each test.
    int created = 0, released = 0;
    // When set, the fake creation callback fails with code 5 and hands out no id.
    bool assertionFails = false;

    // sendEvent delivers synchronously and returns whether the receiver handled the event, which
    // several tests check in order to tell handled keys and buttons from ignored ones.
    bool Send(QObject *to, QEvent *event) { return QApplication::sendEvent(to, event); }

    // Sends only a press, with no release; the result is false for keys the window ignores, such
    // as a plain letter.
    bool Key(int key, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        return Send(win, &press);
    }

    // Returns column as x and row as y, so QPoint(1, 0) means the second column of the first row;
    // it assumes the window's layout is a QGridLayout.
    QPoint GridCell(QWidget *widget)
    {
        auto *grid = static_cast<QGridLayout *>(win->layout());
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rs, &cs);
        return {column, row};
    }

private slots:
    // Runs once before all tests, so Prepare's application-wide setup is shared by every test.
    void initTestCase()
    {
        Test::NameApplication();
        Prepare();
    }

    // The guard is installed before the window is constructed, so any sleep request made during
    // construction already goes through the fake.
    void init()
    {
        box = std::make_unique<Test::Sandbox>();
        created = released = 0;
        assertionFails = false;
        // The creation callback returns 5 when told to fail and 7 for any other reason string.
        // Otherwise it writes the id 100 + created (101 for the first) and returns 0. The release
        // callback only counts.
        sleep = std::make_unique<Platform::SleepGuard>(Platform::SleepAssertion{
            [this](const QString &reason, uint32_t *id) {
                if (assertionFails)
                    return 5;
                if (reason != QStringLiteral("Palying Video"))
                    return 7;
                *id = uint32_t(100 + ++created);
                return 0;
            },
            [this](uint32_t) { ++released; }});
        Platform::SetSleepGuard(sleep.get());
        // Turns a restart request made during a test into a no-op.
        Configs::Restart = [] {};
        decoder = new Test::FakeDecoder;
        win = new Win(decoder);
        // Geometry and layout checks need a window that has really been shown.
        QVERIFY(QTest::qWaitForWindowExposed(win));
    }

    void cleanup()
    {
        // The window goes before the program state is ended and before the guard it may still
        // release through is removed; the sandbox goes last.
        delete win;
        win = nullptr;
        Test::EndProgram();
        Platform::SetSleepGuard(nullptr);
        box.reset();
    }

    void startsWithStoredControls()
    {
        QVERIFY(win->isVisible());
        QVERIFY(win->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(win->size(), QSize(900, 600));
        QCOMPARE(win->minimumSize(), QSize(352, 199));
        // A fresh sandbox yields gain 50 and rate step 5.
        QCOMPARE(win->Main()->foot->gain->slider->value(), 50);
        QCOMPARE(win->Main()->foot->rate->slider->value(), 5);
        QVERIFY(!decoder->sizes.isEmpty());
        QCOMPARE(decoder->sizes.last(), win->Main()->size());
    }

    void orientationFollowsWidth()
    {
        // At 900 pixels wide, the side bar sits beside the player in column 1 and is capped at
        // 350.
        WSide *side = win->Side();
        QCOMPARE(win->Orientation(), 0);
        QCOMPARE(GridCell(side), QPoint(1, 0));
        QCOMPARE(side->maximumWidth(), 350);

        // The switch lies between 650 and 651. At 650 or less, orientation 1 puts the side bar
        // below the player (row 1, column 0) with no width cap. At 651 or more, it returns to
        // column 1 with the 350 cap.
        const struct { int width, orientation, sideWidth; QPoint cell; } steps[] = {
            {650, 1, QWIDGETSIZE_MAX, {0, 1}}, {651, 0, 350, {1, 0}}, {600, 1, QWIDGETSIZE_MAX, {0, 1}},
            {400, 1, QWIDGETSIZE_MAX, {0, 1}}, {1200, 0, 350, {1, 0}}, {700, 0, 350, {1, 0}},
        };
        for (const auto &step : steps) {
            win->resize(step.width, 500);
            // The layout reacts to the resize only once events are processed.
            QCoreApplication::processEvents();
            QCOMPARE(win->Orientation(), step.orientation);
            QCOMPARE(side->maximumWidth(), step.sideWidth);
            QCOMPARE(GridCell(side), step.cell);
        }
    }

    void arrowsAndExtraButtonsSkipTenSeconds()
    {
        // The fake keeps its position at 100, so every back skip reports 90 and every forward skip
        // reports 110, each with its direction.
        decoder->position = 100;
        QVERIFY(Key(Qt::Key_Left));
        QVERIFY(Key(Qt::Key_Right));
        // The Back and Forward mouse buttons act on release, the same way as the Left and Right
        // arrows.
        QMouseEvent back(QEvent::MouseButtonRelease, QPointF(5, 5), QCursor::pos(), Qt::BackButton, Qt::NoButton, Qt::NoModifier);
        QVERIFY(Send(win, &back));
        QMouseEvent forth(QEvent::MouseButtonRelease, QPointF(5, 5), QCursor::pos(), Qt::ForwardButton, Qt::NoButton, Qt::NoModifier);
        QVERIFY(Send(win, &forth));
        const QList<QPair<int, int>> expected = {
            {90, Decoder::JBACK}, {110, Decoder::JFORE}, {90, Decoder::JBACK}, {110, Decoder::JFORE}};
        QCOMPARE(decoder->jumps, expected);

        // A right-button release is not handled: sendEvent returns false and no jump is added.
        QMouseEvent other(QEvent::MouseButtonRelease, QPointF(5, 5), QCursor::pos(), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QVERIFY(!Send(win, &other));
        QCOMPARE(decoder->jumps.size(), 4);
    }

    void volumeAndRateStep()
    {
        WFoot *foot = win->Main()->foot;
        // Up, Up, Down moves the gain 50 → 51 → 52 → 51. The decoder receives the slider value
        // divided by 100 (0.51), and the config stores 51.
        QVERIFY(Key(Qt::Key_Up));
        QVERIFY(Key(Qt::Key_Up));
        QVERIFY(Key(Qt::Key_Down));
        QCOMPARE(foot->gain->slider->value(), 51);
        QCOMPARE(decoder->gains.last(), 0.51);
        QCOMPARE(CONFS->gain.load(), 51);

        // "[" lowers the rate step from 5 to 4, which the decoder and the label show as 0.9.
        QVERIFY(Key(Qt::Key_BracketLeft, "["));
        QCOMPARE(foot->rate->slider->value(), 4);
        QCOMPARE(decoder->rates.last(), 0.9);
        QCOMPARE(foot->rate->label->text(), QStringLiteral("0.9x"));
        QCOMPARE(CONFS->rate.load(), 4);

        // One wheel notch is 120 units of angle delta. Up then down twice, starting from 51, gives
        // 52, 51, 50.
        QWheelEvent up(QPointF(5, 5), win->Main()->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QVERIFY(Send(win->Main(), &up));
        QWheelEvent down(QPointF(5, 5), win->Main()->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QVERIFY(Send(win->Main(), &down));
        QVERIFY(Send(win->Main(), &down));
        QCOMPARE(foot->gain->slider->value(), 50);
    }

    void fasterRateWarnsUntilUnderstood()
    {
        // Counts the WDialog top-level windows that are currently visible.
        const auto dialogs = [] {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                n += w->inherits("WDialog") && w->isVisible();
            return n;
        };
        // The first step above 1.0x opens one warning dialog. Clicking its button sets
        // CONFS->ratea and closes it, after which a further "]" opens no dialog.
        QVERIFY(Key(Qt::Key_BracketRight, "]"));
        QCOMPARE(win->Main()->foot->rate->label->text(), QStringLiteral("1.1x"));
        QCOMPARE(dialogs(), 1);
        QWidget *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("WDialog") && w->isVisible())
                dialog = w;
        // Clicks the first push button found in the dialog found above.
        dialog->findChild<QPushButton *>()->click();
        QTRY_COMPARE(dialogs(), 0);
        QVERIFY(CONFS->ratea);
        QVERIFY(Key(Qt::Key_BracketRight, "]"));
        QCOMPARE(dialogs(), 0);
    }

    void escapeAndReturn()
    {
        // Escape is handled even when the window is not full screen and leaves it unchanged.
        // Return enters full screen, Enter toggles it back, and Escape leaves it. The QTRY forms
        // wait because the change of state arrives asynchronously.
        QVERIFY(Key(Qt::Key_Escape));
        QVERIFY(!win->isFullScreen());
        QVERIFY(Key(Qt::Key_Return));
        QTRY_VERIFY(win->isFullScreen());
        QVERIFY(Key(Qt::Key_Enter));
        QTRY_VERIFY(!win->isFullScreen());
        QVERIFY(Key(Qt::Key_Return));
        QTRY_VERIFY(win->isFullScreen());
        QVERIFY(Key(Qt::Key_Escape));
        QTRY_VERIFY(!win->isFullScreen());
        QVERIFY(!Key(Qt::Key_A, "a"));
    }

    // "?" (or "؟" on a Persian keyboard) lists every key in a sheet that Escape closes.
    void questionMarkListsTheKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("?") << int(Qt::Key_Question) << QStringLiteral("?");
        QTest::newRow("persian") << 0x061F << QStringLiteral("\u061F");
    }

    void questionMarkListsTheKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QVERIFY(Key(key, text));
        WDialog *sheet = nullptr;
        // The sheet is a WDialog child of the window and may become visible only after events are
        // processed.
        QTRY_VERIFY((sheet = win->findChild<WDialog *>()) && sheet->isVisible());
        const QString shown = sheet->Label()->text();
        // Compares against the strings translated in the "Win" context, so the check holds under
        // whatever translator Prepare installed.
        QVERIFY(shown.contains(QCoreApplication::translate("Win", "Keyboard Shortcuts")));
        for (const char *what : {"Play or pause", "Ten seconds back or ahead", "Add a note at this moment",
                                 "Captions on or off", "This list"})
            QVERIFY2(shown.contains(QCoreApplication::translate("Win", what)), what);
        // QPointer becomes null on deletion, so waiting for !open proves that Escape destroys the
        // sheet rather than only hiding it.
        QPointer<WDialog> open = sheet;
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!open);
    }

    // Space, the media key, the play button and a double click all toggle; the display stays
    // awake with a single assertion while playing.
    void playToggleHoldsOneAssertion()
    {
        // Trace of the counters: Space plays (created 1), the button pauses (released 1),
        // MediaPlay plays (created 2), the double click pauses (released 2), Space plays (created
        // 3). Each of the five toggles reaches the decoder as Play(-1).
        QVERIFY(Key(Qt::Key_Space, " "));
        QVERIFY(win->IsPlaying());
        QCOMPARE(created, 1);
        win->Main()->foot->play->click(); // pause
        QVERIFY(!win->IsPlaying());
        QCOMPARE(released, 1);
        QVERIFY(Key(Qt::Key_MediaPlay));
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QCursor::pos(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(Send(win->Main(), &dbl)); // pause again
        QVERIFY(Key(Qt::Key_Space, " "));
        QCOMPARE(decoder->plays, (QList<int>{-1, -1, -1, -1, -1}));
        QCOMPARE(created, 3);
        QCOMPARE(released, 2);

        // A second play request while playing creates nothing more.
        PreventSleep(true);
        QCOMPARE(created, 3);
    }

    void failedAssertionIsNotReleased()
    {
        // A failed creation leaves nothing to release, so the false call releases nothing.
        // Afterwards two true calls create once and one false call releases once.
        assertionFails = true;
        PreventSleep(true);
        PreventSleep(false);
        QCOMPARE(released, 0);
        assertionFails = false;
        PreventSleep(true);
        PreventSleep(true);
        PreventSleep(false);
        QCOMPARE(created, 1);
        QCOMPARE(released, 1);
    }

    void focusPausesOnlyWhenAsked()
    {
        // Without the Pause setting, losing and regaining focus calls nothing on the decoder. With
        // it, deactivation sends Play(0) and activation sends Play(1).
        QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
        QVERIFY(Send(win, &deactivate));
        QVERIFY(Send(win, &activate));
        QVERIFY(decoder->plays.isEmpty());

        CONFS->Pause(true);
        QVERIFY(Send(win, &deactivate));
        QVERIFY(Send(win, &activate));
        QCOMPARE(decoder->plays, (QList<int>{0, 1}));
        QVERIFY(!win->IsPlaying()); // the control bar and the sleep state keep their previous state
        QCOMPARE(created, 0);
    }

    void dragMovesWindowExceptFullScreen()
    {
        WMain *view = win->Main();
        const QPoint start = win->pos();
        const QPoint g = view->mapToGlobal(QPoint(100, 100));
        // Pressing at (100, 100) and moving by (30, 20) with the left button held moves the window
        // by the same offset. Moves after the release, and drags in full screen, leave it where it
        // is.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), g, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QVERIFY(Send(view, &press));
        QMouseEvent move(QEvent::MouseMove, QPointF(130, 120), g + QPoint(30, 20), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QVERIFY(Send(view, &move));
        QCOMPARE(win->pos(), start + QPoint(30, 20));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(130, 120), g + QPoint(30, 20), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QVERIFY(Send(view, &release));
        QMouseEvent after(QEvent::MouseMove, QPointF(200, 200), g + QPoint(100, 100), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QVERIFY(Send(view, &after));
        QCOMPARE(win->pos(), start + QPoint(30, 20));

        win->showFullScreen();
        QTRY_VERIFY(win->isFullScreen());
        const QPoint full = win->pos();
        // Reuses the same press and move events; in full screen the position must not change.
        QVERIFY(Send(view, &press));
        QVERIFY(Send(view, &move));
        QCOMPARE(win->pos(), full);
    }

    void middleClickTogglesFullScreen()
    {
        // A middle-button release on the player view toggles full screen each time.
        QMouseEvent middle(QEvent::MouseButtonRelease, QPointF(5, 5), QCursor::pos(), Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
        QVERIFY(Send(win->Main(), &middle));
        QTRY_VERIFY(win->isFullScreen());
        QVERIFY(Send(win->Main(), &middle));
        QTRY_VERIFY(!win->isFullScreen());
    }

    void playerViewResizeTellsDecoder()
    {
        // The decoder is told the view's size in device pixels. For example, a 800×600 view at
        // ratio 1.5 gives 1200×900.
        decoder->sizes.clear();
        win->resize(1000, 700);
        QTRY_VERIFY(!decoder->sizes.isEmpty());
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        QCOMPARE(decoder->sizes.last(),
                 QSize(qRound(win->Main()->width() * ratio), qRound(win->Main()->height() * ratio)));
    }

    // A change of the player view still queued when the window closes arrives while the window
    // is taken apart: the window no longer handles the view's events then (it crashed on Qt 6.8,
    // where a layout queued at the close resized the view).
    void viewChangedAtCloseIsLeftAlone()
    {
        // The test passes when deleting the window, with the resize still queued on its view,
        // completes; win is nulled so cleanup does not delete it again.
        QWidget *view = win->Main();
        QMetaObject::invokeMethod(view, [view] { view->resize(view->width() / 2, view->height() / 2); },
                                  Qt::QueuedConnection);
        delete win;
        win = nullptr;
    }

    void titleBarButtons()
    {
        WHead *head = win->Main()->head;
        // setWindowFlags hides a shown widget, so the visibility check confirms that the window
        // was shown again after pinning.
        head->pin->click();
        QVERIFY(win->Pinned());
        QVERIFY(win->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(win->isVisible());
        head->pin->click();
        QVERIFY(!(win->windowFlags() & Qt::WindowStaysOnTopHint));

        // The full and norm buttons swap visibility to match the window's state.
        head->full->click();
        QTRY_VERIFY(win->isFullScreen());
        QTRY_VERIFY(!head->norm->isHidden());
        QVERIFY(head->full->isHidden());
        head->norm->click();
        QTRY_VERIFY(!win->isFullScreen());
        QTRY_VERIFY(head->norm->isHidden());
        QVERIFY(!head->full->isHidden());
    }

    void sideBarToggles()
    {
        QVERIFY(!win->Side()->isHidden());
        // The footer's side button hides the side bar, and the player view's own side button shows
        // it again.
        win->Main()->foot->side->click();
        QVERIFY(win->Side()->isHidden());
        win->Main()->side->click();
        QVERIFY(!win->Side()->isHidden());
    }

    // Closing the window, by its button or otherwise, ends in the same orderly shut-down.
    void closeShutsDown()
    {
        CONFS->gain = 70;
        CONFS->rate = 8;
        // Closing by the header button hides the window and calls Stop(true) exactly once. ORDER
        // BY key returns pgain before prate, which matches 70 then 8.
        win->Main()->head->close->click();
        QVERIFY(!win->isVisible());
        QCOMPARE(decoder->stops, QList<bool>{true});
        QSqlQuery q("SELECT key, val FROM configs WHERE key IN ('pgain', 'prate') ORDER BY key");
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("70"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("8"));
    }
};

// Creates the application and runs each private slot with init before it and cleanup after it.
QTEST_MAIN(TstWindow)
#include "tst_window.moc"
