#include "app/Main.h"
#include "tests/support/TestSupport.h"
#include "ui/WDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QtTest>

class TstDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> parent;

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        Prepare();
    }

    void init()
    {
        parent = std::make_unique<QWidget>();
        parent->setGeometry(100, 100, 800, 500);
        parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(parent.get()));
    }

    void cleanup() { parent.reset(); }

    // Either button closes and deletes the dialog; only its own action runs, after the close.
    void buttonClosesThenActs_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
    }

    void buttonClosesThenActs()
    {
        QFETCH(int, pressed);
        QList<int> ran;
        bool visibleWhenActing = true;
        QPointer<WDialog> dialog = new WDialog(parent.get());
        dialog->Button(QStringLiteral("Cancel"), [&] { ran << 0; visibleWhenActing = dialog && dialog->isVisible(); })
            ->Button(QStringLiteral("Delete"), [&] { ran << 1; visibleWhenActing = dialog && dialog->isVisible(); })
            ->Message(QStringLiteral("Sure?"));
        QVERIFY(dialog->isVisible());
        const auto buttons = dialog->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), QStringLiteral("Cancel"));
        buttons[pressed]->click();
        QCOMPARE(ran, QList<int>{pressed});
        QVERIFY(!visibleWhenActing);
        QTRY_VERIFY(dialog.isNull());
    }

    void buttonWithoutAction()
    {
        QPointer<WDialog> dialog = new WDialog(parent.get());
        dialog->Button(QStringLiteral("Close"))->Message(QStringLiteral("Done."));
        dialog->findChild<QPushButton *>()->click();
        QTRY_VERIFY(dialog.isNull());
    }

    // Escape and a window close act as the button that only dismisses (Cancel, Close) and never
    // run an action; a dialog whose every button acts stays open until one is pressed.
    void escapeActsAsCancel_data()
    {
        QTest::addColumn<QStringList>("buttons"); // a leading "!" marks a button with an action
        QTest::addColumn<bool>("closes");
        QTest::newRow("cancel and action") << QStringList{"Cancel", "!Delete"} << true;
        QTest::newRow("close alone") << QStringList{"Close"} << true;
        QTest::newRow("action alone") << QStringList{"!Reset"} << false;
        QTest::newRow("two actions") << QStringList{"!Copy", "!Open"} << false;
    }

    void escapeActsAsCancel()
    {
        QFETCH(QStringList, buttons);
        QFETCH(bool, closes);
        for (const bool byEscape : {true, false}) {
            QStringList ran;
            QPointer<WDialog> dialog = new WDialog(parent.get());
            for (const QString &button : buttons) {
                if (button.startsWith('!'))
                    dialog->Button(button.mid(1), [&ran, button] { ran << button; });
                else
                    dialog->Button(button);
            }
            dialog->Message(QStringLiteral("Sure?"));
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            if (byEscape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
            QCoreApplication::processEvents();
            QVERIFY(ran.isEmpty());
            if (closes) {
                QTRY_VERIFY(dialog.isNull()); // gone, as after a press of its button
            } else {
                QTest::qWait(50);
                QVERIFY(dialog);
                QVERIFY(dialog->isVisible());
                dialog->findChild<QPushButton *>()->click(); // its buttons still work
                QCOMPARE(ran, QStringList{buttons[0]});
                QTRY_VERIFY(dialog.isNull());
            }
        }
    }

    // The message sits in a division and the dialog grows with it, so a long message is
    // never cut; the dialog is centred on its parent window and modal to it.
    void messageShapesDialog()
    {
        const auto show = [this](const QString &text) {
            auto *dialog = new WDialog(parent.get());
            dialog->Button(QStringLiteral("OK"))->Message(text);
            return dialog;
        };
        const QString text = QString::fromUtf8("آیا از حذف فایل‌ها اطمینان دارید؟ ").repeated(8);
        WDialog *longer = show(text);
        WDialog *shorter = show(QStringLiteral("OK?"));
        QVERIFY(QTest::qWaitForWindowExposed(longer));
        QCOMPARE(longer->Label()->text(), QStringLiteral("<div>") + text + QStringLiteral("</div>"));
        QVERIFY(longer->Label()->wordWrap());
        QVERIFY(longer->height() > shorter->height());
        QVERIFY(shorter->height() >= 100);
        QCOMPARE(longer->windowModality(), Qt::WindowModal);
        QVERIFY(longer->windowFlags() & Qt::FramelessWindowHint);
        const QPoint centre = parent->mapToGlobal(parent->rect().center());
        QVERIFY(qAbs(longer->geometry().center().x() - centre.x()) <= 2);
        delete longer;
        delete shorter;
    }

    // What the learner sees: light text drawn on the dark dialog, in the embedded font.
    void rendersPersianText()
    {
        auto *dialog = new WDialog(parent.get());
        dialog->Button(QStringLiteral("OK"))->Message(QString::fromUtf8("ریست برنامه"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->Label()->fontInfo().family(), QStringLiteral("dvfont"));
        const QImage image = dialog->Label()->grab().toImage();
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                light += qGray(image.pixel(x, y)) > 160;
        QVERIFY2(light > 50, qPrintable(QString::number(light)));
        image.save(QDir::temp().filePath("osmira-dialog.png"));
        QTest::qWait(500);
        QGuiApplication::primaryScreen()->grabWindow(0, dialog->x(), dialog->y(), dialog->width(), dialog->height()).save(QDir::temp().filePath("osmira-dialog-screen.png"));
        delete dialog;
    }
};

QTEST_MAIN(TstDialog)
#include "tst_dialog.moc"
