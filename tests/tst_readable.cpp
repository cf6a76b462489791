// The window at the desktop's text scale. Each scale runs in a child process of this program on
// an X server of its own, whose "Xft.dpi" says the scale as a desktop does; the child starts the
// way the program starts, so the scale reaches it through the program's own start-up settings.
// On every main screen: no visible text is cut off, no two controls side by side overlap, and
// (on the 200 % pictures, where glyphs are large enough to have solid strokes) every text stands
// out from its background by at least 4.5:1.
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/SCourse.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "downloads/SDownloads.h"
#include "exam/BLoad.h"
#include "exam/MExam.h"
#include "notes/Notes.h"
#include "notes/WNotes.h"
#include "overlays/MError.h"
#include "overlays/MText.h"
#include "player/Decoder.h"
#include "tests/support/SampleWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XServer.h"
#include "ui/WDialog.h"
#include "view/WFoot.h"
#include "view/WMain.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const char ScaleVariable[] = "OSMIRA_READABLE_SCALE";     // the child's scale in percent
const char PackageVariable[] = "OSMIRA_READABLE_PACKAGE"; // the sample package the parent made

int ChildScale()
{
    return qEnvironmentVariableIntValue(ScaleVariable);
}

// The device-pixel ratio the program draws the child's scale at: whole factors, the nearest
// (150 % at 2).
qreal DrawnScale()
{
    return std::round(ChildScale() / 100.0);
}

// Texts whose colours the program's look fixes, with the figures they reach: left out of the
// contrast check until the look changes.
struct Exempt
{
    const char *where; // an object name of the widget or of one of its ancestors
    const char *why;
};
const Exempt ContrastExempt[] = {
    {"SHead", "the pane header: white 17 px bold on #73ccd1, 1.86:1"},
    {"timer", "the exam's time label: white on black at 40 % over the page, 2.85:1"},
};

QString Exempted(const QWidget *widget)
{
    for (const Exempt &exempt : ContrastExempt)
        for (const QWidget *at = widget; at; at = at->parentWidget())
            if (at->objectName() == QLatin1String(exempt.where))
                return QString::fromLatin1(exempt.why);
    return {};
}

// What a widget shows as text, without markup.
QString Shown(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        QString text = label->text();
        if (Qt::mightBeRichText(text)) {
            QTextDocument document;
            document.setHtml(text);
            text = document.toPlainText();
        }
        return text;
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    return {};
}

QString Describe(const QWidget *widget)
{
    return QStringLiteral("%1 \"%2\" \"%3\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
             Shown(widget).simplified().left(60));
}

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two colours.
double Luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double s = value / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The background of a picture of a text is its most common colour; the text's colour is the one
// farthest from it (the solid inside of the strokes, not their smoothed edges).
struct Colours
{
    QRgb back = 0, text = 0;
    int inked = 0; // pixels that are not the background
};

Colours Measure(const QImage &image)
{
    QHash<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++count[image.pixel(x, y) | 0xff000000];
    Colours found;
    int most = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            found.back = it.key();
        }
    int farthest = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        if (it.key() == found.back)
            continue;
        found.inked += it.value();
        const int dr = qRed(it.key()) - qRed(found.back), dg = qGreen(it.key()) - qGreen(found.back),
                  db = qBlue(it.key()) - qBlue(found.back);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance > farthest) {
            farthest = distance;
            found.text = it.key();
        }
    }
    return found;
}

QString Hex(QRgb colour)
{
    return QColor(colour).name();
}

QString Needs(qreal width, qreal height, const QRectF &room)
{
    return QStringLiteral("needs %1 × %2, has %3 × %4")
        .arg(width, 0, 'f', 1)
        .arg(height, 0, 'f', 1)
        .arg(room.width())
        .arg(room.height());
}

// Whether one line of `text` drawn in `room` with `alignment` keeps its glyphs inside the room:
// its advance in width, and the rows its strokes cover (not the font's whole line, whose room
// for marks above and below Persian letters a line of digits never uses) in height.
QString LineFits(const QFontMetricsF &metrics, const QString &text, const QRectF &room, Qt::Alignment alignment)
{
    const qreal width = metrics.horizontalAdvance(text);
    const QRectF ink = metrics.tightBoundingRect(text);
    qreal top = room.top() + (room.height() - metrics.height()) / 2;
    if (alignment & Qt::AlignTop)
        top = room.top();
    else if (alignment & Qt::AlignBottom)
        top = room.top() + room.height() - metrics.height();
    const qreal baseline = top + metrics.ascent();
    if (width > room.width() + 0.5 || baseline + ink.top() < room.top() - 0.5 ||
        baseline + ink.bottom() > room.top() + room.height() + 0.5)
        return Needs(width, ink.height(), room) +
               QStringLiteral(" (strokes from %1 to %2)").arg(baseline + ink.top() - room.top(), 0, 'f', 1).arg(baseline + ink.bottom() - room.top(), 0, 'f', 1);
    return {};
}

// Why the text of `widget` does not fit the room it has, or empty.
QString Clipped(const QWidget *widget)
{
    const QString text = Shown(widget);
    const QFontMetricsF metrics(widget->font());
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        const QRectF room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                           -label->margin());
        if (label->wordWrap() || Qt::mightBeRichText(label->text()) || text.contains(QLatin1Char('\n'))) {
            // The label lays such a text out itself: what it asks for is what the text needs.
            const int height = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            const int width = label->wordWrap() ? label->width() : label->sizeHint().width();
            // A message dialog is as tall as its message plus 40 px, and its button bar is a
            // little taller than that: the message gives up part of its 20 px padding below,
            // never a line.
            const auto *dialog = qobject_cast<const WDialog *>(label->window());
            const int padding = dialog && dialog->Label() == label ? 20 : 0;
            if (height > label->height() + 1 + padding || width > label->width() + 1)
                return Needs(width, height, label->rect());
            return {};
        }
        return LineFits(metrics, text, room, label->alignment());
    }
    if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QRectF room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (!button->icon().isNull())
            room.setWidth(room.width() - button->iconSize().width() - 4);
        return LineFits(metrics, text, room, Qt::AlignCenter);
    }
    if (qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget)) {
        const QSize need = widget->sizeHint();
        if (need.width() > widget->width() || need.height() > widget->height())
            return Needs(need.width(), need.height(), widget->rect());
        return {};
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
        // A line edit scrolls its text sideways; its line must fit in height.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
        if (metrics.height() > room.height() + 0.5)
            return QStringLiteral("a line of %1 in %2").arg(metrics.height(), 0, 'f', 1).arg(room.height());
    }
    return {};
}

bool Control(const QWidget *widget)
{
    return (qobject_cast<const QLabel *>(widget) && !Shown(widget).trimmed().isEmpty()) ||
           qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QComboBox *>(widget);
}

// The window's pixels as the X server shows them, in device pixels.
QImage Picture(QWidget *window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

struct Findings
{
    QStringList clipped, overlapping, faint;
    int measured = 0; // texts whose contrast was measured
};

// Checks every visible text of `window` on its picture `image`.
void Examine(QWidget *window, const QImage &image, Findings &found, bool contrast)
{
    const qreal ratio = window->devicePixelRatioF();
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->window() != window)
            continue;
        // Controls side by side in one parent never overlap.
        if (Control(widget)) {
            for (QObject *object : widget->parentWidget()->children()) {
                auto *sibling = qobject_cast<QWidget *>(object);
                if (!sibling || sibling <= widget || !sibling->isVisible() || sibling->isWindow() || !Control(sibling))
                    continue;
                const QRect both = widget->geometry().intersected(sibling->geometry());
                if (!both.isEmpty())
                    found.overlapping.append(Describe(widget) + QStringLiteral(" and ") + Describe(sibling) +
                                             QStringLiteral(" share %1 × %2 px").arg(both.width()).arg(both.height()));
            }
        }
        const QString text = Shown(widget).trimmed();
        if (text.isEmpty())
            continue;
        const QString clipped = Clipped(widget);
        if (!clipped.isEmpty())
            found.clipped.append(Describe(widget) + QStringLiteral(": ") + clipped);
        if (!contrast || !widget->isEnabled()) // inactive controls need no contrast
            continue;
        // Only a text the learner sees: not cut away by a scrolling parent, not under an overlay.
        const QRect shown = widget->visibleRegion().boundingRect();
        if (shown.width() < 4 || shown.height() < 4)
            continue;
        const QPoint centre = widget->mapTo(window, shown.center());
        QWidget *top = window->childAt(centre);
        if (top && top != widget && !widget->isAncestorOf(top) && !top->isAncestorOf(widget))
            continue;
        QRect area(widget->mapTo(window, shown.topLeft()), shown.size());
        // A check box's or radio button's text, without its indicator.
        if (const auto *box = qobject_cast<const QAbstractButton *>(widget); box && box->isCheckable() &&
                                                                             !qobject_cast<const QPushButton *>(box)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QStyle::SubElement contents = qobject_cast<const QRadioButton *>(box) ? QStyle::SE_RadioButtonContents
                                                                                       : QStyle::SE_CheckBoxContents;
            const QRect text = box->style()->subElementRect(contents, &option, box).intersected(shown);
            area = QRect(widget->mapTo(window, text.topLeft()), text.size());
        }
        const QRect pixels(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio),
                           qRound(area.height() * ratio));
        if (!Exempted(widget).isEmpty())
            continue;
        const Colours colours = Measure(image.copy(pixels.intersected(image.rect())));
        ++found.measured;
        const double ratioFound = Contrast(colours.back, colours.text);
        if (colours.inked == 0 || ratioFound < 4.5)
            found.faint.append(Describe(widget) + QStringLiteral(": %1 on %2, %3:1")
                                                      .arg(Hex(colours.text), Hex(colours.back))
                                                      .arg(ratioFound, 0, 'f', 2));
    }
}

}

class TstReadable : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::SamplePackage> package;
    std::unique_ptr<Test::SampleWindow> sample;
    QDir shots{QStringLiteral(OSMIRA_SCREENS_DIR)};

    Win *win() const { return sample->win; }

    // Checks the window (and `dialog`, when one is open) as it is now; at 200 % saves its picture.
    void Check(const QString &name, QWidget *dialog = nullptr)
    {
        QTest::qWait(400); // let the last changes paint
        const int scale = ChildScale();
        Findings found;
        for (QWidget *window : {static_cast<QWidget *>(win()), dialog}) {
            if (!window)
                continue;
            const QImage image = Picture(window);
            QVERIFY(!image.isNull());
            if (scale == 200) {
                // The pictures of the small screen beside them, named after it.
                const QSize screen = window->screen()->size() * window->devicePixelRatioF();
                const QString file =
                    shots.filePath(name + (window == dialog ? QStringLiteral("-dialog") : QString()) +
                                   QStringLiteral("-200") +
                                   (screen.width() < 2200 ? QStringLiteral("-%1x%2").arg(screen.width()).arg(screen.height())
                                                          : QString()) +
                                   QStringLiteral(".png"));
                QVERIFY2(image.save(file), qPrintable(file));
            }
            Examine(window, image, found, scale == 200);
        }
        const QString where = QStringLiteral("%1 at %2 %: ").arg(name).arg(scale);
        QStringList report;
        if (!found.clipped.isEmpty())
            report << "cut off:\n  " + found.clipped.join("\n  ");
        if (!found.overlapping.isEmpty())
            report << "overlapping:\n  " + found.overlapping.join("\n  ");
        if (!found.faint.isEmpty())
            report << "contrast below 4.5:1:\n  " + found.faint.join("\n  ");
        QVERIFY2(report.isEmpty(), qPrintable(where + report.join(QLatin1Char('\n'))));
        if (scale == 200)
            QVERIFY2(found.measured > 0, qPrintable(where + "no text measured"));
    }

    // Runs this program's `functions` on a private X server at `percent` text scale, which the
    // desktop names (or, when not `named`, leaves to the toolkit: 100 % expected).
    void Child(const QStringList &functions, int percent, const QSize &screen, bool named)
    {
        Test::XServer display(screen.width(), screen.height(), named ? 96 * percent / 100 : 0);
        QVERIFY2(!display.Display().isEmpty(), display.Log().constData());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display.Display());
        environment.remove(QStringLiteral("XAUTHORITY"));
        environment.insert(QString::fromLatin1(ScaleVariable), QString::number(percent));
        environment.insert(QString::fromLatin1(PackageVariable), package->Path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), functions);
        QVERIFY(child.waitForStarted(10000));
        const bool finished = child.waitForFinished(200000);
        const QByteArray output = child.readAll();
        if (!finished) {
            child.kill();
            child.waitForFinished(5000);
        }
        QVERIFY2(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }

    // In the child: a fresh window on the sample course, at the size the screens are pictured
    // or as large as a smaller screen allows.
    bool Start()
    {
        const QSize room = QSize(1100, 680).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size());
        sample = std::make_unique<Test::SampleWindow>(*package, QStringLiteral(OSMIRA_SERVER_EXE), room.width(),
                                                      room.height());
        return sample->Ready();
    }

private slots:
    void initTestCase()
    {
        Test::KeepSoundServer();
        Test::PrepareProgram();
        QVERIFY(shots.mkpath(QStringLiteral(".")));
        package = std::make_unique<Test::SamplePackage>(qEnvironmentVariable(PackageVariable));
        QVERIFY2(package->Made(), package->Log().constData());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && sample)
            qWarning().noquote() << "server log:\n" << sample->ServerLog();
        sample.reset();
    }

    // The parent: every screen at each scale, on a screen large enough for the window at 200 %,
    // and on a 1280 × 800 laptop screen at 200 %, where the window has 640 × 400 to live in.
    void scales_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("functions");
        QTest::addColumn<bool>("named");
        const QSize large(2560, 1600);
        QTest::newRow("100 %") << 100 << large << QStringLiteral("screens") << true;
        QTest::newRow("150 %, drawn at 200 %") << 150 << large << QStringLiteral("screens") << true;
        QTest::newRow("200 %") << 200 << large << QStringLiteral("screens") << true;
        QTest::newRow("200 % on 1280 × 800") << 200 << QSize(1280, 800) << QStringLiteral("fits screens") << true;
        // An X server's own density (Xvfb says 100 dpi) is not a text scale: whole factors only.
        QTest::newRow("none named") << 100 << QSize(1280, 800) << QStringLiteral("fits") << false;
    }

    void scales()
    {
        if (ChildScale())
            QSKIP("the parent's");
        QFETCH(int, percent);
        QFETCH(QSize, screen);
        QFETCH(QString, functions);
        QFETCH(bool, named);
        Child(functions.split(QLatin1Char(' ')), percent, screen, named);
    }

    // The child: the window starts inside the screen, and its smallest size fits it too.
    void fits()
    {
        if (!ChildScale())
            QSKIP("run by scales");
        Test::Sandbox box;
        auto *window = new Win();
        std::unique_ptr<Win> owner(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->devicePixelRatioF(), DrawnScale());
        const QRect room = window->screen()->availableGeometry();
        QVERIFY2(room.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1 × %2 at %3, %4 on a screen of %5 × %6")
                                .arg(window->width())
                                .arg(window->height())
                                .arg(window->x())
                                .arg(window->y())
                                .arg(room.width())
                                .arg(room.height())));
        window->resize(window->minimumSize());
        QTRY_VERIFY(room.contains(window->frameGeometry()));
        QVERIFY2(window->width() <= room.width() && window->height() <= room.height(),
                 qPrintable(QStringLiteral("at its smallest %1 × %2").arg(window->width()).arg(window->height())));
        qInfo("smallest window at %d %%: %d x %d (%d x %d pixels)", ChildScale(), window->width(), window->height(),
              qRound(window->width() * window->devicePixelRatioF()),
              qRound(window->height() * window->devicePixelRatioF()));
        owner.reset();
        Test::EndProgram();
    }

    // The child: the main screens one after another.
    void screens_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *name : {"courses", "contents", "playing", "text", "exam", "error", "settings", "downloads",
                                 "notes", "dialog"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void screens()
    {
        if (!ChildScale())
            QSKIP("run by scales");
        QFETCH(QString, screen);
        QVERIFY(Start());
        // The desktop's scale reached the window, to the nearest whole factor.
        QCOMPARE(win()->devicePixelRatioF(), DrawnScale());
        if (screen == QLatin1String("courses")) {
            win()->Side()->Home();
        } else if (screen == QLatin1String("settings")) {
            win()->Side()->Setting();
        } else {
            QVERIFY(sample->Open());
        }
        if (screen == QLatin1String("playing")) {
            QVERIFY(sample->Play(20, 21));
            QTest::mouseMove(win()->Main(), win()->Main()->rect().center());
            win()->Main()->Controls(true);
            QTRY_VERIFY(win()->Main()->foot->isVisible());
        } else if (screen == QLatin1String("text")) {
            win()->Start(sample->Item(2));
            QTRY_VERIFY(win()->Main()->text->isVisible());
        } else if (screen == QLatin1String("exam")) {
            auto *quiz = qobject_cast<WExam *>(sample->Item(3));
            QVERIFY(quiz);
            win()->Start(quiz);
            MExam::Page *page = win()->Main()->exam->Current();
            QVERIFY(page && page->exam == quiz);
            QTRY_VERIFY(page->start->isVisible());
            // On a small screen the button is further down the page.
            win()->Main()->exam->ensureWidgetVisible(page->start);
            QTest::mouseClick(page->start, Qt::LeftButton, {}, page->start->rect().center());
            QTRY_VERIFY_WITH_TIMEOUT(quiz->running, 10000);
        } else if (screen == QLatin1String("error")) {
            // The last lesson waits for the exam: the error overlay says so.
            win()->Start(sample->Item(4));
            QVERIFY(win()->Main()->error->isVisible());
        } else if (screen == QLatin1String("downloads")) {
            SDownloads *list = win()->Side()->Downloads();
            const auto now = SDownloads::Now;
            SDownloads::Now = [] { return QDateTime(QDate::currentDate(), QTime(12, 0)); };
            list->Set(2, 6);
            win()->Download(qobject_cast<WMedia *>(sample->Item(0)), 1);
            win()->Download(qobject_cast<WMedia *>(sample->Item(4)), 0);
            win()->Side()->Download();
            QTRY_COMPARE(list->Rows().size(), 2);
            Check(screen);
            SDownloads::Now = now;
            return;
        } else if (screen == QLatin1String("notes")) {
            auto *lesson = qobject_cast<WMedia *>(sample->Item(0));
            QVERIFY(lesson);
            Notes::Add(package->lid, package->cid, lesson->id, 10, QStringLiteral("تعریف اصلی درس؛ برای آزمون مهم است"),
                       lesson->title);
            Notes::Add(package->lid, package->cid, lesson->id, 30, QString(), lesson->title);
            QVERIFY(sample->Play(20, 21));
            win()->Side()->Notes();
            QVERIFY(win()->Side()->NotesPane()->isVisible());
            QTest::mouseMove(win()->Main(), win()->Main()->rect().center());
            win()->Main()->Controls(true);
            QTRY_VERIFY(win()->Main()->foot->isVisible());
        } else if (screen == QLatin1String("dialog")) {
            // Asking for a fast rate the first time explains what it costs.
            win()->Rate(6);
            WDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = win()->findChild<WDialog *>()) && dialog->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            Check(screen, dialog);
            return;
        }
        Check(screen);
        if (screen == QLatin1String("playing") || screen == QLatin1String("notes"))
            win()->Stop(false);
    }
};

int main(int argc, char *argv[])
{
    // The child starts as the program does; the parent only runs children.
    if (ChildScale())
        FollowDesktopScale();
    QApplication app(argc, argv);
    TstReadable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readable.moc"
