// The main screens of the player as a learner sees them, on the sample course served by the
// local course server: each is saved as a picture (for the README and for review) and checked
// for Persian text drawn with real glyphs in the embedded font, for nothing of the other
// interface language, and for a name on every control a screen reader meets. All of it twice:
// in Persian, then in English (the pictures named "<screen>-en").
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "captions/CaptionIndex.h"
#include "captions/CaptionSession.h"
#include "captions/MCaption.h"
#include "captions/STranscript.h"
#include "course/Progress.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "course/WCaptionHit.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "course/WSegment.h"
#include "downloads/SDownloads.h"
#include "exam/BLoad.h"
#include "exam/MExam.h"
#include "exam/WQuestion.h"
#include "notes/Notes.h"
#include "notes/WNoteEdit.h"
#include "notes/WNotes.h"
#include "overlays/MError.h"
#include "overlays/MText.h"
#include "player/Decoder.h"
#include "server/CourseServer.h"
#include "store/Configs.h"
#include "tests/support/Interface.h"
#include "tests/support/SampleWindow.h"
#include "tests/support/TestSupport.h"
#include "ui/BButton.h"
#include "ui/WDialog.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

bool Persian(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x0600 && u <= 0x06FF) || (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

// What a widget shows as text, without markup.
QString Shown(const QWidget *widget)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        text = label->text();
        if (Qt::mightBeRichText(text)) {
            QTextDocument document;
            document.setHtml(text);
            text = document.toPlainText();
        }
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        text = button->text();
    } else if (const auto *browser = qobject_cast<const QTextEdit *>(widget)) {
        text = browser->toPlainText();
    }
    return text;
}

struct Glyphs
{
    int texts = 0;           // visible texts with Persian letters
    QStringList missing;     // texts with a letter the font they are drawn in has no glyph for
    QSet<QString> families;  // the fonts those texts resolved to
};

// Every visible text with Persian letters under `root` must be drawn in a font that has a glyph
// for each of its letters: a missing one is drawn as an empty box.
Glyphs Check(const QWidget *root)
{
    Glyphs found;
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        if (!widget->isVisible())
            continue;
        const QString text = Shown(widget);
        if (std::none_of(text.begin(), text.end(), Persian))
            continue;
        ++found.texts;
        const QFont font = qobject_cast<const QTextEdit *>(widget)
                               ? static_cast<const QTextEdit *>(widget)->document()->defaultFont()
                               : widget->font();
        found.families.insert(QFontInfo(font).family());
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Arabic);
        for (const QChar c : text)
            if (Persian(c) && !raw.supportsCharacter(c)) {
                found.missing.append(QStringLiteral("%1 (U+%2 in %3)")
                                         .arg(text.left(40))
                                         .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                         .arg(raw.familyName()));
                break;
            }
    }
    return found;
}

int Colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

}

class TstScreens : public QObject
{
    Q_OBJECT
public:
    explicit TstScreens(Language::Lang language) : lang(language) {}

private:
    const Language::Lang lang;
    QSet<QString> course; // the sample course's own texts, in its own language

    std::unique_ptr<Test::SamplePackage> package; // written once
    QDir shots{QStringLiteral(OSMIRA_SCREENS_DIR)};
    QByteArray lid, cid;

    std::unique_ptr<Test::SampleWindow> sample;
    Win *win = nullptr; // the sample's
    QList<QJsonObject> heard; // what the screen reader found on the last screen

    WContent *Item(int index) const { return sample->Item(index); }

    // Presses Tab until `reached` holds for the focused widget (closed segments are opened
    // with Enter on their headers on the way); the widget, or null.
    QWidget *TabTo(const std::function<bool(QWidget *)> &reached)
    {
        for (int i = 0; i < 300; ++i) {
            QWidget *focused = QApplication::focusWidget();
            if (focused && reached(focused))
                return focused;
            if (auto *head = qobject_cast<WSHead *>(focused))
                if (!head->segment->expanded)
                    QTest::keyClick(head, Qt::Key_Return);
            QTest::keyClick(focused ? focused : win, Qt::Key_Tab);
        }
        return nullptr;
    }

    // A key to whatever has the focus, as the keyboard sends it.
    void Key(int key, const QString &text = QString())
    {
        QWidget *focused = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Click, focused ? focused : win, Qt::Key(key), text, Qt::NoModifier);
    }

    // The dialog a key opened is answered with its one button, from the keyboard.
    void Answer()
    {
        WDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<WDialog *>(top); d && d->isVisible())
                    return d;
            return static_cast<WDialog *>(nullptr);
        }()));
        const QStringList other = Test::OtherLanguage(dialog, lang, course);
        QVERIFY2(other.isEmpty(), qPrintable(other.join(QStringLiteral("; "))));
        QTRY_VERIFY(dialog->isActiveWindow());
        QWidget *button = nullptr;
        for (int i = 0; i < 10 && !qobject_cast<QPushButton *>(button = QApplication::focusWidget()); ++i)
            QTest::keyClick(button ? button : dialog, Qt::Key_Tab);
        QVERIFY(qobject_cast<QPushButton *>(button));
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }

    // Saves what the X server shows of the window, the video surface included, and checks its
    // Persian texts.
    // The control bar alone, cut from the window at its size; a hidden bar would come out black.
    void ShootBar(const QString &name)
    {
        WFoot *foot = win->Main()->foot;
        QVERIFY2(foot->isVisible(), qPrintable(name + ": the control bar is hidden"));
        const QRect bar(foot->mapTo(win, QPoint(0, 0)), foot->size());
        const QImage image = win->screen()->grabWindow(win->winId()).toImage().copy(bar);
        QVERIFY(image.save(shots.filePath(Named(name) + ".png")));
        QVERIFY2(Colours(image) > 5, qPrintable(name + ": a blank picture"));
    }

    // What a screen reader finds on the screen, read over the accessibility bus by a separate
    // process as Orca reads it: every control a learner can act on has a name.
    void Hear(const QString &name)
    {
        QList<QJsonObject> &found = heard;
        found.clear();
        const bool bars = win->Main()->foot->isVisible();
        // Reading the screen is activity, as a learner moving through it is: the bars stay up
        // however long the reading takes.
        QTimer active;
        if (bars) {
            connect(&active, &QTimer::timeout, win, [this] { win->Main()->Controls(true); });
            active.start(200);
        }
        QProcess walk;
        walk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The program joins the accessibility bus a moment after it starts.
        for (int attempt = 0; attempt < 10; ++attempt) {
            walk.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(OSMIRA_SOURCE_DIR "/tests/a11y/walk.py"),
                                                            QString::number(QCoreApplication::applicationPid())});
            // The walker asks this process for every object: the event loop must turn meanwhile.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(walk.state() == QProcess::NotRunning, 120000); }();
            if (walk.exitStatus() != QProcess::NormalExit || walk.exitCode() != 2)
                break;
            QTest::qWait(500);
        }
        if (bars) {
            active.stop();
            win->Main()->Controls(true);
            QTest::qWait(400);
        }
        [&] { QVERIFY2(walk.exitStatus() == QProcess::NormalExit && walk.exitCode() == 0, "the walker failed"); }();
        QStringList unnamed;
        for (const QByteArray &line : walk.readAllStandardOutput().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            found.append(entry);
            if (entry.value(QStringLiteral("interactive")).toBool() && entry.value(QStringLiteral("enabled")).toBool() &&
                entry.value(QStringLiteral("name")).toString().trimmed().isEmpty())
                unnamed.append(entry.value(QStringLiteral("role")).toString() + QStringLiteral(" \"") +
                               entry.value(QStringLiteral("description")).toString() + QStringLiteral("\" at ") +
                               entry.value(QStringLiteral("path")).toString());
        }
        if (QTest::currentTestFailed())
            return;
        [&] {
            QVERIFY2(found.size() > 10, qPrintable(name + ": the screen reader found almost nothing"));
            QVERIFY2(unnamed.isEmpty(), qPrintable(name + ": controls without a name:\n" + unnamed.join('\n')));
        }();
    }

    QString Named(const QString &name) const
    {
        return lang == Language::English ? name + QStringLiteral("-en") : name;
    }

    // `atLeast`: the Persian texts expected on the screen in Persian; in English only the
    // course's own texts are Persian.
    void Shoot(const QString &name, int atLeast)
    {
        QTest::qWait(400); // let the last changes paint
        const QImage image = win->screen()->grabWindow(win->winId()).toImage();
        QVERIFY(!image.isNull());
        const QString file = shots.filePath(Named(name) + ".png");
        QVERIFY2(image.save(file), qPrintable(file));
        QVERIFY2(Colours(image) > 20, qPrintable(name + ": a blank picture"));
        const QStringList other = Test::OtherLanguage(win, lang, course);
        QVERIFY2(other.isEmpty(), qPrintable(name + ": in the other language: " + other.join(QStringLiteral("; "))));
        const Glyphs glyphs = Check(win);
        if (lang == Language::Persian)
            QVERIFY2(glyphs.texts >= atLeast,
                     qPrintable(QStringLiteral("%1: %2 Persian texts").arg(name).arg(glyphs.texts)));
        QVERIFY2(glyphs.missing.isEmpty(), qPrintable(name + ": " + glyphs.missing.join(QStringLiteral("; "))));
        // In English a screen may have no Persian text at all.
        QVERIFY2(glyphs.families == QSet<QString>{QStringLiteral("dvfont")} ||
                     (lang == Language::English && glyphs.families.isEmpty()),
                 qPrintable(name + ": " + QStringList(glyphs.families.values()).join(QStringLiteral(", "))));
        Hear(name);
    }

    void OpenSample() { QVERIFY(sample->Open()); }

    // Starts the video lesson and plays it from `second` until the clock has passed `until`.
    void PlayVideo(int second, double until) { QVERIFY(sample->Play(second, until)); }

private slots:
    void initTestCase()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        QVERIFY(shots.mkpath(QStringLiteral(".")));
        package = std::make_unique<Test::SamplePackage>();
        QVERIFY2(package->Made(), package->Log().constData());
        lid = package->lid;
        cid = package->cid;
        course = Test::CourseTexts(package->Path());
        // The notes the screens add are the learner's own texts.
        course += {QStringLiteral("تعریف اصلی درس؛ برای آزمون مهم است"), QStringLiteral("مثال دوم: فرمول E = mc² را دوباره ببینم"),
                   QStringLiteral("پرسش برای جلسه بعد"), QStringLiteral("نکته")};
    }

    void init()
    {
        sample = std::make_unique<Test::SampleWindow>(*package, QStringLiteral(OSMIRA_SERVER_EXE));
        QVERIFY2(sample->Ready(), qPrintable(sample->Error()));
        win = sample->win;
        // Chosen as a learner does; the library is new, so it starts in Persian.
        if (lang != Language::Persian)
            Test::ChooseLanguage(win, lang);
        QCOMPARE(Language::Current(), lang);
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && sample)
            qWarning().noquote() << "server log:\n" << sample->ServerLog();
        sample.reset();
        win = nullptr;
        Language::Set(Language::Persian);
    }

    void courseList()
    {
        win->Side()->Home();
        Shoot(QStringLiteral("courses"), 2);
    }

    void videoPlaying()
    {
        OpenSample();
        auto *lesson = qobject_cast<WMedia *>(Item(0));
        QVERIFY(lesson);
        Test::Heard started(win->Engine(), &Decoder::Started);
        int second = -1;
        // Bound to this scope: reports still queued when the function returns must not
        // write to its variables.
        QObject scope;
        connect(win->Engine(), &Decoder::Playing, &scope, [&](int at, bool) { second = qMax(second, at); });
        win->Start(lesson);
        QVERIFY(started.wait(15000));
        // The picture alone: the captions have screens of their own.
        QTRY_VERIFY_WITH_TIMEOUT(win->Captions()->Track() >= 0, 10000);
        QTest::keyClick(win, Qt::Key_C);
        QVERIFY(!win->Captions()->Shown());
        win->Jump(20); // into the second chapter, so that the seek bar shows its marks and progress
        QTRY_VERIFY_WITH_TIMEOUT(second >= 22, 15000);
        // The bars show on activity; move the pointer over the picture.
        QTest::mouseMove(win->Main(), win->Main()->rect().center());
        Shoot(QStringLiteral("playing"), 5);
        // The seek bar and the rate say where the lesson is and how fast it goes.
        const auto find = [&](const QString &name) {
            for (const QJsonObject &entry : heard)
                if (entry.value(QStringLiteral("name")).toString() == name)
                    return entry;
            return QJsonObject();
        };
        const QJsonObject seek = find(QCoreApplication::translate("WFoot", "Seek"));
        QCOMPARE(seek.value(QStringLiteral("role")).toString(), QStringLiteral("slider"));
        QVERIFY2(seek.value(QStringLiteral("value")).toObject().value(QStringLiteral("current")).toDouble() >= 20,
                 qPrintable(QJsonDocument(seek).toJson()));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+:\\d\\d \\S+ \\d+:\\d\\d$"))
                     .match(seek.value(QStringLiteral("description")).toString())
                     .hasMatch(),
                 qPrintable(QJsonDocument(seek).toJson()));
        const QJsonObject rate = find(QCoreApplication::translate("WRate", "Playback Rate"));
        QCOMPARE(rate.value(QStringLiteral("role")).toString(), QStringLiteral("slider"));
        QCOMPARE(rate.value(QStringLiteral("description")).toString(), QStringLiteral("1.0x"));
        win->Stop(false);
    }

    // Captions over the playing video: the Persian line of the moment, with a formula in
    // Latin letters inside it, each part in its own direction.
    void captions()
    {
        OpenSample();
        PlayVideo(20, 21);
        QTRY_COMPARE_WITH_TIMEOUT(win->Main()->caption->Showing().value(0).text,
                                  QStringLiteral("فرمول E = mc² را ببینید"), 10000);
        QTest::mouseMove(win->Main(), win->Main()->rect().center());
        win->Main()->Controls(true);
        QTRY_VERIFY(win->Main()->foot->isVisible());
        Shoot(QStringLiteral("captions"), 5);
        win->Stop(false);
    }

    // The transcript pane beside the playing video: every line with its time, the line of the
    // moment highlighted.
    void transcript()
    {
        OpenSample();
        PlayVideo(60, 61);
        QTRY_VERIFY_WITH_TIMEOUT(!win->Captions()->Model().IsEmpty(), 10000);
        QTest::mouseClick(win->Side()->TranscriptButton(), Qt::LeftButton);
        STranscript *pane = win->Side()->TranscriptPane();
        QTRY_VERIFY(pane->isVisible());
        QTRY_VERIFY(pane->Highlighted() >= 0);
        QCOMPARE(pane->Rows()[pane->Highlighted()]->text->text().contains(QStringLiteral("Newton")), true);
        QTest::mouseMove(win->Main(), win->Main()->rect().center());
        win->Main()->Controls(true);
        Shoot(QStringLiteral("transcript"), 8);
        win->Stop(false);
    }

    // The contents search: a word of the captions finds its lines in the video lesson's caption
    // file and in the stream inside the audio lesson's file; a screen reader hears each line.
    void captionSearch()
    {
        OpenSample();
        QTRY_VERIFY_WITH_TIMEOUT(win->CaptionText()->Ready(), 15000);
        SCourse *contents = win->Side()->Contents();
        QTest::mouseClick(contents->searchButton, Qt::LeftButton);
        for (const QChar c : QStringLiteral("فرمول"))
            QTest::sendKeyEvent(QTest::Click, contents->edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTRY_COMPARE_WITH_TIMEOUT(contents->Hits().size(), 2, 5000);
        QCOMPARE(contents->Hits()[0]->media.data(), qobject_cast<WMedia *>(Item(0)));
        QCOMPARE(contents->Hits()[1]->media.data(), qobject_cast<WMedia *>(Item(1)));
        // The audio lesson's captions come from inside its media file.
        for (const WCaptionHit *hit : contents->Hits())
            course.insert(hit->hit.text);
        Shoot(QStringLiteral("search"), 5);
        for (WCaptionHit *hit : contents->Hits()) {
            bool said = false;
            for (const QJsonObject &entry : std::as_const(heard))
                said |= entry.value(QStringLiteral("name")).toString() == hit->accessibleName();
            QVERIFY2(said, qPrintable(hit->accessibleName()));
        }
    }

    // A lesson with notes: their marks on the seek bar, and the notes pane beside it.
    void notes()
    {
        OpenSample();
        auto *lesson = qobject_cast<WMedia *>(Item(0));
        auto *next = qobject_cast<WMedia *>(Item(1));
        QVERIFY(lesson && next);
        const int length = lesson->duration;
        QVERIFY(length > 30);
        Notes::Add(lid, cid, lesson->id, length / 6, QStringLiteral("تعریف اصلی درس؛ برای آزمون مهم است"), lesson->title);
        Notes::Add(lid, cid, lesson->id, length / 2, QString(), lesson->title);
        Notes::Add(lid, cid, lesson->id, length * 4 / 5,
                   QStringLiteral("مثال دوم: فرمول E = mc² را دوباره ببینم"), lesson->title);
        Notes::Add(lid, cid, next->id, 12, QStringLiteral("پرسش برای جلسه بعد"), next->title);

        Test::Heard started(win->Engine(), &Decoder::Started);
        int second = -1;
        QObject scope;
        connect(win->Engine(), &Decoder::Playing, &scope, [&](int at, bool) { second = qMax(second, at); });
        win->Start(lesson);
        QVERIFY(started.wait(15000));
        win->Jump(length / 3);
        QTRY_VERIFY_WITH_TIMEOUT(second >= length / 3 + 1, 15000);
        QTRY_COMPARE(win->Main()->foot->seek->NoteMarkList().size(), 3);
        win->Side()->Notes();
        QVERIFY(win->Side()->NotesPane()->isVisible());
        QTest::mouseMove(win->Main(), win->Main()->rect().center());
        win->Main()->Controls(true);
        QTRY_VERIFY(win->Main()->foot->isVisible());
        Shoot(QStringLiteral("notes"), 5);

        // The control bar alone, for a closer look at the marks.
        ShootBar(QStringLiteral("notes-bar"));
        win->Stop(false);
    }

    // A passage being repeated: its band on the seek bar and the lit repeat button; also the
    // control bar alone, where the band is seen at its size.
    void passage()
    {
        OpenSample();
        auto *lesson = qobject_cast<WMedia *>(Item(0));
        QVERIFY(lesson);
        // Two notes of the lesson beside the passage: the bar shows both kinds of marks.
        const QList<Note> noted = Notes::Item(lid, cid, lesson->id);
        if (noted.size() < 2) {
            Notes::Add(lid, cid, lesson->id, lesson->duration / 2, QStringLiteral("نکته"), lesson->title);
            Notes::Add(lid, cid, lesson->id, lesson->duration * 4 / 5, QString(), lesson->title);
        }
        Test::Heard started(win->Engine(), &Decoder::Started);
        win->Start(lesson);
        QVERIFY(started.wait(15000));
        QTRY_VERIFY(win->Main()->foot->seek->NoteMarkList().size() >= 2);
        Decoder *engine = win->Engine();
        win->Jump(20);
        QTRY_VERIFY_WITH_TIMEOUT(engine->Clock() >= 21, 15000);
        WFoot *foot = win->Main()->foot;
        foot->repeat->click();
        QVERIFY(win->PassageFrom() >= 0);
        QVERIFY(QTest::qWaitFor([&] { return engine->Clock() >= win->PassageFrom() + 6; }, 15000));
        foot->repeat->click();
        QVERIFY(win->PassageTo() > win->PassageFrom());
        QTest::mouseMove(win->Main(), win->Main()->rect().center());
        // The controls hide again after a while without the mouse moving.
        win->Main()->Controls(true);
        QTRY_VERIFY(foot->isVisible());
        Shoot(QStringLiteral("passage"), 5);
        ShootBar(QStringLiteral("passage-bar"));
        win->Stop(false);
    }

    // A learner who watched the first lesson, half of the next and read the page: the rows,
    // the segment headers and then the course list show it.
    void progress()
    {
        OpenSample();
        int media = 0;
        for (WContent *item : win->Side()->Contents()->Contents()) {
            if (item->type != WContent::MEDIA || media > 1)
                continue;
            const int units = Progress::Units(item->duration);
            Progress::Add(item->id, item->duration, {{0, media++ ? units / 2 : units}});
            item->Progressed();
        }
        QCOMPARE(media, 2);
        win->Start(Item(2));
        QTRY_VERIFY(win->Main()->text->isVisible());
        for (WSearch *top : win->Side()->Contents()->Tops())
            if (auto *segment = qobject_cast<WSegment *>(top))
                segment->Open(true);
        Shoot(QStringLiteral("progress"), 5);

        win->Close(0, 0, QString());
        QTRY_VERIFY(win->Side()->findChild<WCourse *>());
        QTRY_VERIFY(win->Side()->findChild<WCourse *>()->done->isVisible());
        Shoot(QStringLiteral("courses-progress"), 3);
    }

    // Without a mouse: Tab reaches the lessons, the arrows move between them, Enter opens one,
    // and each row tells a screen reader its title, kind and length.
    void keyboardReachesTheLessons()
    {
        OpenSample();
        win->activateWindow();
        win->setFocus();
        QTRY_VERIFY(win->hasFocus() || win->isAncestorOf(QApplication::focusWidget()));
        WContent *row = nullptr;
        for (int i = 0; i < 200 && !row; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : win, Qt::Key_Tab);
            row = qobject_cast<WContent *>(QApplication::focusWidget());
            // A closed segment opens with Enter on its header.
            if (auto *head = qobject_cast<WSHead *>(QApplication::focusWidget()))
                if (!head->segment->expanded)
                    QTest::keyClick(head, Qt::Key_Return);
        }
        QVERIFY2(row, "Tab never reached a lesson");
        QCOMPARE(row, Item(0));
        const QString spoken = row->accessibleName();
        QVERIFY2(spoken.contains(qobject_cast<WMedia *>(row) ? QStringLiteral("1. ") : QString()), qPrintable(spoken));
        QVERIFY2(spoken.contains(QCoreApplication::translate("WContent", "Video lesson")), qPrintable(spoken));
        QVERIFY2(QRegularExpression(QStringLiteral("\\d+:\\d\\d")).match(spoken).hasMatch(), qPrintable(spoken));
        QTest::keyClick(row, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), Item(1));
        QTest::keyClick(Item(1), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), Item(2));
        QTest::keyClick(Item(2), Qt::Key_Return);
        QTRY_VERIFY(win->Main()->text->isVisible());
    }

    // Without a mouse, from opening a course to closing it: a lesson opened, paused and
    // played, sought, sped up, a note added, the exam taken and handed in.
    void keyboardOnly()
    {
        win->Side()->Home();
        win->activateWindow();
        win->setFocus();
        QTRY_VERIFY(win->hasFocus() || win->isAncestorOf(QApplication::focusWidget()));
        QTRY_VERIFY(win->Side()->findChild<WCourse *>());
        QWidget *row = TabTo([](QWidget *w) { return qobject_cast<WCourse *>(w) != nullptr; });
        QVERIFY2(row, "Tab never reached the course");
        QTest::keyClick(row, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(win->Side()->Contents()->Contents().size(), 5, 10000);

        auto *lesson = qobject_cast<WMedia *>(Item(0));
        QVERIFY(lesson);
        QVERIFY2(TabTo([&](QWidget *w) { return w == lesson; }), "Tab never reached the lesson");
        Decoder *engine = win->Engine();
        Test::Heard started(engine, &Decoder::Started);
        QTest::keyClick(lesson, Qt::Key_Return);
        QVERIFY(started.wait(15000));
        QTRY_VERIFY_WITH_TIMEOUT(engine->Clock() >= 1, 15000);

        // From the lesson's row to the player: Escape, then the player's keys.
        QTest::keyClick(lesson, Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(win));
        BButton *play = win->Main()->foot->play;
        Key(Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(play->accessibleName(), QCoreApplication::translate("WFoot", "Play"));
        Key(Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(play->accessibleName(), QCoreApplication::translate("WFoot", "Pause"));
        const double before = engine->Clock();
        Key(Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(engine->Clock() >= before + 9, 15000);
        Key(Qt::Key_BracketRight, QStringLiteral("]"));
        QCOMPARE(win->Main()->foot->rate->slider->value(), 6);
        Answer(); // the word on the load of a faster rate
        QVERIFY(CONFS->ratea);
        // Xvfb has no window manager to give the window back its activation.
        win->activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(win));

        Key(Qt::Key_N, QStringLiteral("n"));
        QTRY_VERIFY(win->NoteEditor() && win->NoteEditor()->Edit()->hasFocus());
        QTest::keyClicks(win->NoteEditor()->Edit(), QStringLiteral("keyboard"));
        QTest::keyClick(win->NoteEditor()->Edit(), Qt::Key_Return);
        QTRY_VERIFY(!win->NoteEditor());
        QCOMPARE(Notes::Item(lid, cid, lesson->id).size(), 1);

        auto *quiz = qobject_cast<WExam *>(Item(3));
        QVERIFY(quiz);
        QVERIFY2(TabTo([&](QWidget *w) { return w == quiz; }), "Tab never reached the exam");
        QTest::keyClick(quiz, Qt::Key_Return);
        MExam::Page *page = win->Main()->exam->Current();
        QVERIFY(page && page->exam == quiz);
        QTRY_VERIFY(page->start->isVisible());
        QVERIFY2(TabTo([&](QWidget *w) { return w == page->start; }), "Tab never reached the start button");
        Key(Qt::Key_Space, QStringLiteral(" "));
        QTRY_VERIFY_WITH_TIMEOUT(quiz->running, 10000);
        // The first choice of every question, with Tab and Space.
        for (WQuestion *question : page->list) {
            auto *first = question->findChildren<QRadioButton *>().value(0);
            QVERIFY(first);
            QVERIFY2(TabTo([&](QWidget *w) { return w == first; }), "Tab never reached a choice");
            Key(Qt::Key_Space, QStringLiteral(" "));
            QVERIFY(first->isChecked());
        }
        QVERIFY2(TabTo([&](QWidget *w) { return w == page->end; }), "Tab never reached the end button");
        Key(Qt::Key_Return);
        QVERIFY(!quiz->running);
        QTRY_VERIFY(page->result->isVisible());
        const QStringList other = Test::OtherLanguage(win, lang, course);
        QVERIFY2(other.isEmpty(), qPrintable(other.join(QStringLiteral("; "))));

        BButton *back = win->Side()->Contents()->back;
        QVERIFY2(TabTo([&](QWidget *w) { return w == back; }), "Tab never reached the way back");
        Key(Qt::Key_Space, QStringLiteral(" "));
        QTRY_VERIFY(win->Side()->Courses()->isVisible());
        QVERIFY(!win->Side()->Contents()->isVisible());
    }

    void textPage()
    {
        OpenSample();
        win->Start(Item(2));
        QTRY_VERIFY(win->Main()->text->isVisible());
        Shoot(QStringLiteral("text"), 5);
    }

    void exam()
    {
        OpenSample();
        auto *quiz = qobject_cast<WExam *>(Item(3));
        QVERIFY(quiz);
        win->Start(quiz);
        MExam::Page *page = win->Main()->exam->Current();
        QVERIFY(page && page->exam == quiz);
        QTRY_VERIFY(page->start->isVisible());
        QTest::mouseClick(page->start, Qt::LeftButton, {}, page->start->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(quiz->running, 10000); // once the server has allowed the attempt
        Shoot(QStringLiteral("exam"), 8);
    }

    // An attempt scrolled to the end of its page: the "End Exam" button and the lines under it
    // stay clear of the time label and of the side-bar toggle, small and at full screen.
    void examEnd_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("exam-end-small") << false;
        QTest::newRow("exam-end-full") << true;
    }

    void examEnd()
    {
        QFETCH(bool, full);
        if (full) {
            win->showFullScreen();
            // Without a window manager the X server leaves the size to the program.
            win->setGeometry(win->screen()->geometry());
            QTRY_COMPARE(win->size(), win->screen()->size());
        } else {
            win->resize(win->minimumSize());
        }
        OpenSample();
        auto *quiz = qobject_cast<WExam *>(Item(3));
        QVERIFY(quiz);
        win->Start(quiz);
        MExam *view = win->Main()->exam;
        MExam::Page *page = view->Current();
        QVERIFY(page && page->exam == quiz);
        QTRY_VERIFY(page->start->isVisible());
        QTest::mouseClick(page->start, Qt::LeftButton, {}, page->start->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(quiz->running, 10000);
        QVERIFY(view->Timer()->isVisible());
        QTest::qWait(200);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        Shoot(QTest::currentDataTag(), 3);

        const QRect end(page->end->mapTo(view, QPoint()), page->end->size());
        const QWidget *toggle = win->Main()->side;
        QVERIFY(toggle->isVisible());
        QVERIFY(view->viewport()->geometry().contains(end));
        QVERIFY(!end.intersects(view->Timer()->geometry()));
        QVERIFY(!end.intersects(QRect(view->mapFromGlobal(toggle->mapToGlobal(QPoint())), toggle->size())));
        QTest::mouseClick(page->end, Qt::LeftButton, {}, page->end->rect().center());
        QVERIFY(!quiz->running);
        win->showNormal();
    }

    // The last lesson waits for the exam: the error overlay says so.
    void errorOverlay()
    {
        OpenSample();
        win->Start(Item(4));
        QVERIFY(win->Main()->error->isVisible());
        Shoot(QStringLiteral("error"), 5);
        // A screen reader meets the overlay as an alert that says its message.
        const QString message = QTextDocumentFragment::fromHtml(win->Main()->error->MessageLabel()->text()).toPlainText();
        bool alert = false;
        for (const QJsonObject &entry : heard)
            alert = alert || (entry.value(QStringLiteral("role")).toString() == QStringLiteral("alert") &&
                              entry.value(QStringLiteral("name")).toString() == message);
        QVERIFY2(alert, qPrintable(message));
    }

    // A build the server no longer supports: the start screen gives way to the message and
    // its download link, and the side bar is gone.
    void updateRequired()
    {
        QVERIFY2(sample->Serve({QStringLiteral("--update"), QStringLiteral("29-30")}), sample->ServerLog().constData());
        win->CheckUpdate();
        MError *error = win->Main()->error;
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
        QTRY_VERIFY(win->Side()->isHidden());
        QWidget *seen = win->Main()->childAt(win->Main()->rect().center());
        QVERIFY(seen && (seen == error || error->isAncestorOf(seen)));
        QVERIFY(error->link->isVisible());
        Shoot(QStringLiteral("update-required"), 2);
    }

    void settings()
    {
        win->Side()->Setting();
        Shoot(QStringLiteral("settings"), 8);
    }

    void downloads()
    {
        OpenSample();
        SDownloads *list = win->Side()->Downloads();
        const auto now = SDownloads::Now;
        SDownloads::Now = [] { return QDateTime(QDate::currentDate(), QTime(12, 0)); };
        list->Set(2, 6); // closed: the rows wait for the night
        win->Download(qobject_cast<WMedia *>(Item(0)), 1);
        win->Download(qobject_cast<WMedia *>(Item(4)), 0);
        win->Side()->Download();
        QTRY_COMPARE(list->Rows().size(), 2);
        Shoot(QStringLiteral("downloads"), 4);
        SDownloads::Now = now;
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    int failed = 0;
    for (const Language::Lang lang : {Language::Persian, Language::English}) {
        TstScreens screens(lang);
        failed += QTest::qExec(&screens, argc, argv);
    }
    return failed;
}
#include "tst_screens.moc"
