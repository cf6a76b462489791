// The interface language switched while the program runs: every text on screen is said again
// in the chosen language, the side bar and its panes change sides and direction, and a lesson
// that plays meanwhile goes on playing. On the sample course served by the local course server.
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "captions/CaptionIndex.h"
#include "captions/STranscript.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "course/WCaptionHit.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "downloads/SDownloads.h"
#include "exam/BLoad.h"
#include "exam/MExam.h"
#include "exam/WQuestion.h"
#include "notes/Notes.h"
#include "notes/WNoteEdit.h"
#include "notes/WNotes.h"
#include "overlays/MError.h"
#include "overlays/MLoad.h"
#include "overlays/MText.h"
#include "player/Decoder.h"
#include "settings/SSettings.h"
#include "store/Configs.h"
#include "tests/support/Interface.h"
#include "tests/support/SampleWindow.h"
#include "tests/support/TestSupport.h"
#include "ui/BButton.h"
#include "ui/WPane.h"
#include "view/WFoot.h"
#include "view/WMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QtTest>

#include <memory>

class TstLanguage : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::SamplePackage> package; // written once
    QByteArray lid, cid;
    QSet<QString> course; // the sample course's own texts

    std::unique_ptr<Test::SampleWindow> sample;
    Win *win = nullptr; // the sample's

    WContent *Item(int index) const { return sample->Item(index); }

    void OpenSample() { QVERIFY(sample->Open()); }

    // Nothing on any window on screen is in the other language.
    void Clean(Language::Lang lang, const char *when)
    {
        QStringList wrong;
        int texts = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible()) {
                wrong << Test::OtherLanguage(top, lang, course);
                texts += Test::VisibleTexts(top).size();
            }
        QVERIFY2(texts > 15, qPrintable(QStringLiteral("only %1 texts on screen").arg(texts)));
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 (%2): ").arg(QLatin1String(when))
                                                 .arg(lang == Language::English ? "English" : "Persian") +
                                             wrong.join(QStringLiteral("\n  "))));
    }

    // A question is the course's: in either language a Persian one has its choices on the
    // right of their buttons, as it reads.
    void Choices()
    {
        MExam::Page *page = win->Main()->exam->Current();
        if (!win->Main()->exam->isVisible() || !page || !page->questions->isVisible())
            return;
        QVERIFY(!page->list.isEmpty());
        for (WQuestion *question : page->list) {
            const QRadioButton *button = question->findChildren<QRadioButton *>().value(0);
            const QLabel *label = question->findChild<QLabel *>(QStringLiteral("answer"));
            QVERIFY(button && label);
            QTRY_VERIFY2(button->mapTo(question, QPoint()).x() > label->mapTo(question, QPoint()).x(),
                         "a choice stands apart from its button");
        }
    }

    // The side bar stands where the language's lines begin, and its panes and the overlays
    // are laid out in the language's direction.
    void Directions(Language::Lang lang)
    {
        const Qt::LayoutDirection direction = lang == Language::English ? Qt::LeftToRight : Qt::RightToLeft;
        WSide *side = win->Side();
        const QList<QWidget *> parts{side->Courses(),  side->Contents(),       side->Settings(),
                                     side->Downloads(), side->NotesPane(),     side->TranscriptPane(),
                                     win->Main()->exam, win->Main()->error,    win->Main()->load};
        for (QWidget *part : parts)
            QVERIFY2(part->layoutDirection() == direction, part->metaObject()->className());
        if (WNoteEdit *editor = win->NoteEditor())
            QCOMPARE(editor->layoutDirection(), direction);
        // A pane's lines fit its width: nothing is cut at its far side.
        for (const WPane *pane : side->findChildren<WPane *>())
            if (pane->isVisible())
                QVERIFY2(pane->content->minimumSizeHint().width() <= pane->scroll->viewport()->width(),
                         qPrintable(QStringLiteral("%1 is %2 pixels wide in %3 (%4)")
                                        .arg(QLatin1String(pane->metaObject()->className()))
                                        .arg(pane->content->minimumSizeHint().width())
                                        .arg(pane->scroll->viewport()->width())
                                        .arg(lang == Language::English ? "English" : "Persian")));
        QTRY_VERIFY2(lang == Language::English ? side->geometry().right() < win->Main()->geometry().left()
                                               : side->geometry().left() > win->Main()->geometry().right(),
                     "the side bar is on the wrong side");
    }

private slots:
    void initTestCase()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        package = std::make_unique<Test::SamplePackage>();
        QVERIFY2(package->Made(), package->Log().constData());
        lid = package->lid;
        cid = package->cid;
        course = Test::CourseTexts(package->Path());
        QVERIFY(course.size() > 10);
    }

    void init()
    {
        sample = std::make_unique<Test::SampleWindow>(*package, QStringLiteral(OSMIRA_SERVER_EXE));
        QVERIFY2(sample->Ready(), qPrintable(sample->Error()));
        win = sample->win;
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && sample)
            qWarning().noquote() << "server log:\n" << sample->ServerLog();
        sample.reset();
        win = nullptr;
        // The next test starts in Persian, as a new start does.
        Language::Set(Language::Persian);
    }

    // A lesson plays on through two switches: the engine is not started again and its clock
    // keeps running, while the window's texts and directions follow each language.
    void switchWhilePlaying()
    {
        OpenSample();
        auto *lesson = qobject_cast<WMedia *>(Item(0));
        QVERIFY(lesson);
        Decoder *engine = win->Engine();
        Test::Heard started(engine, &Decoder::Started);
        win->Start(lesson);
        QVERIFY(started.wait(15000));
        QTRY_VERIFY_WITH_TIMEOUT(engine->Clock() >= 2, 15000);
        QTest::mouseMove(win->Main(), win->Main()->rect().center());
        win->Main()->Controls(true);
        QTRY_VERIFY(win->Main()->foot->isVisible());
        Clean(Language::Persian, "before");
        Directions(Language::Persian);

        // To English in the settings pane, back by the key, which works while the pane is away.
        for (const Language::Lang lang : {Language::English, Language::Persian}) {
            const double before = engine->Clock();
            if (lang == Language::English)
                Test::ChooseLanguage(win, lang);
            else
                QTest::keyClick(win, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(Language::Current(), lang);
            QCOMPARE(CONFS->lang.load(), int(lang));
            QCOMPARE(win->Side()->Settings()->language->currentData().toInt(), int(lang));
            win->Main()->Controls(true);
            Clean(lang, "while playing");
            Directions(lang);
            QVERIFY(engine->isRunning());
            QTRY_VERIFY_WITH_TIMEOUT(engine->Clock() >= before + 2, 15000);
            QCOMPARE(started.size(), 1);
        }
        win->Stop(false);
    }

    // Each screen, set up in Persian, switched to English and back: nothing of the other
    // language stays on it.
    void screens_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *screen : {"courses", "settings", "downloads", "contents", "search", "notes", "note editor",
                                   "transcript", "exam", "exam running", "exam result", "error", "text"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }

    void screens()
    {
        QFETCH(QString, screen);
        WSide *side = win->Side();
        if (screen == QLatin1String("courses")) {
            side->Home();
        } else if (screen == QLatin1String("settings")) {
            side->Setting();
            // Both warnings up.
            side->Settings()->from->setCurrentText(QStringLiteral("22"));
            side->Settings()->gpu->setChecked(true);
        } else if (screen == QLatin1String("downloads")) {
            side->Download();
        } else {
            OpenSample();
            if (screen == QLatin1String("search")) {
                QTRY_VERIFY_WITH_TIMEOUT(win->CaptionText()->Ready(), 15000);
                SCourse *contents = side->Contents();
                QTest::mouseClick(contents->searchButton, Qt::LeftButton);
                for (const QChar c : QStringLiteral("فرمول"))
                    QTest::sendKeyEvent(QTest::Click, contents->edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTRY_COMPARE_WITH_TIMEOUT(contents->Hits().size(), 2, 5000);
                // What the learner typed, and the lines inside the audio lesson's file.
                course.insert(QStringLiteral("فرمول"));
                for (const WCaptionHit *hit : contents->Hits())
                    course.insert(hit->hit.text);
            } else if (screen == QLatin1String("notes")) {
                auto *lesson = qobject_cast<WMedia *>(Item(0));
                Notes::Add(lid, cid, lesson->id, 12, QString(), lesson->title);
                Notes::Add(lid, cid, lesson->id, 30, QStringLiteral("یادداشت"), lesson->title);
                course.insert(QStringLiteral("یادداشت"));
                side->Notes();
                QTRY_COMPARE(side->NotesPane()->Rows().size(), 2);
            } else if (screen == QLatin1String("note editor")) {
                Test::Heard started(win->Engine(), &Decoder::Started);
                win->Start(Item(0));
                QVERIFY(started.wait(15000));
                win->AddNote();
                QVERIFY(win->NoteEditor() && win->NoteEditor()->isVisible());
            } else if (screen == QLatin1String("transcript")) {
                Test::Heard started(win->Engine(), &Decoder::Started);
                win->Start(Item(0));
                QVERIFY(started.wait(15000));
                side->Transcript();
                QTRY_VERIFY(side->TranscriptPane()->isVisible());
            } else if (screen.startsWith(QLatin1String("exam"))) {
                auto *quiz = qobject_cast<WExam *>(Item(3));
                QVERIFY(quiz);
                win->Start(quiz);
                MExam::Page *page = win->Main()->exam->Current();
                QTRY_VERIFY(page->start->isVisible());
                if (screen == QLatin1String("exam running")) {
                    QTest::mouseClick(page->start, Qt::LeftButton, {}, page->start->rect().center());
                    QTRY_VERIFY_WITH_TIMEOUT(quiz->running, 10000);
                }
                if (screen == QLatin1String("exam result")) {
                    QTest::mouseClick(page->start, Qt::LeftButton, {}, page->start->rect().center());
                    QTRY_VERIFY_WITH_TIMEOUT(quiz->running, 10000);
                    QTest::mouseClick(page->end, Qt::LeftButton, {}, page->end->rect().center());
                    QVERIFY(page->result->isVisible());
                }
            } else if (screen == QLatin1String("error")) {
                win->Start(Item(4)); // waits for the exam
                QVERIFY(win->Main()->error->isVisible());
            } else if (screen == QLatin1String("text")) {
                win->Start(Item(2));
                QTRY_VERIFY(win->Main()->text->isVisible());
            }
        }
        Clean(Language::Persian, "first");
        Test::ChooseLanguage(win, Language::English);
        Clean(Language::English, "switched");
        Directions(Language::English);
        Choices();
        Test::ChooseLanguage(win, Language::Persian);
        Clean(Language::Persian, "back");
        Directions(Language::Persian);
        Choices();
        win->Stop(false);
    }

    // The choice is kept: the next start comes up in English.
    void startsInTheStoredLanguage()
    {
        Test::ChooseLanguage(win, Language::English);
        sample->Close();
        Prepare(); // as a new start does, in Persian until the settings are read
        QCOMPARE(Language::Current(), Language::Persian);
        QVERIFY(sample->Show());
        win = sample->win;
        QCOMPARE(Language::Current(), Language::English);
        QCOMPARE(win->Side()->Settings()->language->currentText(), QStringLiteral("English"));
        win->Side()->Home();
        Clean(Language::English, "started");
        Directions(Language::English);
    }

    // The control is reached with Tab, has a name, and switches with the arrow keys.
    void controlByKeyboard()
    {
        win->Side()->Setting();
        win->activateWindow();
        win->setFocus();
        QTRY_VERIFY(win->hasFocus() || win->isAncestorOf(QApplication::focusWidget()));
        QComboBox *control = win->Side()->Settings()->language;
        for (int i = 0; i < 100 && QApplication::focusWidget() != control; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : win, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control);
        QCOMPARE(control->accessibleName(), QCoreApplication::translate("SSettings", "Interface Language"));
        QVERIFY(!control->accessibleName().isEmpty());
        const QString persianName = control->accessibleName();
        QTest::keyClick(control, Qt::Key_Down);
        QCOMPARE(Language::Current(), Language::English);
        QCOMPARE(control->accessibleName(), QStringLiteral("Language"));
        QCOMPARE(QApplication::focusWidget(), control); // the switch leaves the focus where it was
        QTest::keyClick(control, Qt::Key_Up);
        QCOMPARE(Language::Current(), Language::Persian);
        QCOMPARE(control->accessibleName(), persianName);
    }
};

QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
