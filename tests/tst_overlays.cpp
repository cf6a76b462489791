/*
 * Widget tests for the player's overlays: the error overlay MError, the spinner WLoad, the loading
 * overlay MLoad, the text view MText and the picture view MImage. Helpers in the unnamed namespace
 * read back what a widget shows: pixel counts and colours from rendered images, the action buttons
 * that are switched on, and the image fragments of a text document. One MError on errorArea serves
 * every shared error test for the whole run, so errorRows and the error tests after it each start
 * from the state the previous Show left. Most other tests build their widget on a fresh area from
 * NewArea. A URL handler set in initTestCase routes https links to browser, so a click on a help
 * link is recorded in browser.opened for comparison.
 */
#include "app/Main.h"
#include "course/WText.h"
#include "overlays/MError.h"
#include "overlays/MImage.h"
#include "overlays/MLoad.h"
#include "overlays/MText.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UrlSink.h"
#include "ui/WLoad.h"

#include <BuildConfig.h>
#include <QDesktopServices>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariantAnimation>
#include <QtTest>

#include <memory>

namespace {

// The left-to-right mark is appended to drive names in the data rows, and the rows expect it to
// appear in the message unchanged, right after the name.
const QString Lrm = QString(QChar(0x200E));

QString HelpSite(const QString &path)
{
    // Every expected help address is a relative path such as "player/help/errors#fopen" appended
    // to Build::HelpSite.
    return QString::fromLatin1(Build::HelpSite) + path;
}

QString ApplicationStyle()
{
    // If the resource cannot be opened, readAll yields empty bytes and the area gets no style
    // sheet at all.
    QFile file(QStringLiteral(":/style/app.qss"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Pixels of `image` near `colour`, for telling the two warning icons apart.
int CountNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts only when it is nearly opaque (alpha above 200) and each channel is
            // within 19 of colour. For example, (0xE0, 0x30, 0x5E) matches the pink because green
            // is off by 12, but the same pink at half alpha does not.
            if (c.alpha() > 200 && qAbs(c.red() - colour.red()) < 20
                && qAbs(c.green() - colour.green()) < 20 && qAbs(c.blue() - colour.blue()) < 20)
                ++count;
        }
    return count;
}

// The widget's own painting on a transparent image, without any background behind it.
QImage Render(QWidget *widget)
{
    // The premultiplied image starts fully transparent, so every pixel the widget leaves unpainted
    // reads alpha 0; spinnerArc relies on that for its empty angle.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The render flags leave out DrawWindowBackground, so only what the widget and its children
    // paint ends up in the image.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool Near(const QColor &a, const QColor &b, int tolerance)
{
    // Alpha is ignored here, so callers that care check it separately, as spinnerText does. The
    // bounds are inclusive: a channel exactly tolerance away still matches.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Which of the four action buttons a row left switched on: D(ownload again), R(etry), E(xam), S(upport).
QString Actions(const MError &overlay)
{
    QString shown;
    // isHidden reads each button's own hidden flag, so the result is the same whether or not the
    // overlay itself is shown. zeroOnlyHides depends on this after it hides the overlay.
    if (!overlay.redownload->isHidden())
        shown += QLatin1Char('D');
    if (!overlay.retry->isHidden())
        shown += QLatin1Char('R');
    if (!overlay.exam->isHidden())
        shown += QLatin1Char('E');
    if (!overlay.support->isHidden())
        shown += QLatin1Char('S');
    return shown;
}

// One image fragment of a text document as Pictures reads it back.
struct Picture
{
    QString name;
    // The width set on the image format; 0 when the view set none, as for a missing file.
    qreal width;
    // The MText::NaturalWidth property; intProperty gives 0 when the view did not record one.
    int natural;
};

QList<Picture> Pictures(const QTextDocument *document)
{
    QList<Picture> found;
    // Walks every block and every fragment in document order, so the indexes follow the order of
    // the img tags in the page.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                found.append({image.name(), image.width(), image.intProperty(MText::NaturalWidth)});
            }
        }
    return found;
}

} // namespace

class TstOverlays : public QObject
{
    Q_OBJECT

    Test::UrlSink browser;
    std::unique_ptr<QWidget> errorArea; // holds `error` for the whole run
    MError *error = nullptr;            // one overlay for the whole table, so rows follow each other
    std::unique_ptr<QWidget> area;      // a fresh player area for the other tests

    // A black player area with the application's style sheet, as the main window gives it.
    static std::unique_ptr<QWidget> MakeArea(int w, int h)
    {
        auto made = std::make_unique<QWidget>();
        made->setStyleSheet(ApplicationStyle());
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        made->setPalette(palette);
        made->setAutoFillBackground(true);
        made->resize(w, h);
        made->show();
        // An area that is not exposed in time only logs a warning; the test goes on and can then
        // fail on geometry or grabs.
        if (!QTest::qWaitForWindowExposed(made.get()))
            qWarning("area not exposed");
        return made;
    }

    QWidget *NewArea(int w, int h)
    {
        // Assigning destroys the previous area, and with it every widget parented to it, so the
        // overlays the tests create with new need no delete of their own.
        area = MakeArea(w, h);
        return area.get();
    }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        Prepare();
        // QTEST_MAIN pins the default DPI to 96; the program sees the screen's, and text
        // pictures are scaled by the ratio of the two.
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, false);
        // The handler records each https address in browser.opened instead of passing it on, so
        // the tests can count clicks and compare targets.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "Open");
        errorArea = MakeArea(700, 450);
        // The overlay is created once and kept, so each error row meets whatever the row before it
        // left on screen.
        error = new MError(errorArea.get());
        error->setGeometry(errorArea->rect());
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        area.reset();
        errorArea.reset();
    }

    // Each test starts with no recorded links, so size() checks count only its own clicks.
    void init() { browser.opened.clear(); }

    // ---- error overlay ----

    void errorRows_data()
    {
        // Per row: code, sub and text go to Show. notice expects the amber icon rather than the
        // pink one. message is the label's exact text and bar the bar's visibility. actions holds
        // the letters Actions returns. caption and anchor give the help link's text and target.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sub");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QString>("caption"); // empty: no help link
        QTest::addColumn<QString>("anchor");

        const QString errHelp = QStringLiteral("راهنمای این خطا");
        const QString appDl = QStringLiteral("دانلود نسخه جدید");
        const QString none;
        // Rows run in this order on one overlay: each must undo what the previous one showed.
        QTest::newRow("1 update notice") << 1 << 0 << none << true
            << QStringLiteral("نسخه جدیدی از برنامه در دسترس است.") << true << none << appDl << "../#p2";
        // Playback rows print the code, a dash and the sub-code negated: sub -1 reads "600-1".
        // They switch on Redownload and Retry, and show no link.
        QTest::newRow("600 playback") << 600 << -1 << none << false
            << QStringLiteral("خطای 600-1 حین پخش فایل روی داد.") << true << "DR" << none << none;
        // The network sub-code appears both in the message and in the anchor, as net99.
        QTest::newRow("3 network") << 3 << 99 << none << false
            << QStringLiteral("خطای شبکه 99 هنگام اتصال به سرور روی داد.") << true << none
            << QStringLiteral("راهنمای خطاهای شبکه") << "errors#net99";
        QTest::newRow("4 audio") << 4 << 7 << none << false
            << QStringLiteral("خطای 7. در پخش صدا روی داد.") << true << none << errHelp << "settings#aud-err";
        // The exam row shows only the Exam button and no help link.
        QTest::newRow("5 exam") << 5 << 0 << none << false
            << QStringLiteral("شما آزمون پیش نیاز این بخش را نگذرانده اید.") << true << "E" << none << none;
        // The file rows 11 to 13 share one caption and the Retry button, and each has its own
        // anchor.
        QTest::newRow("11 open") << 11 << 2 << none << false
            << QStringLiteral("خطای 2 هنگام باز کردن فایل روی داد.") << true << "R" << errHelp << "errors#fopen";
        QTest::newRow("12 read") << 12 << 5 << none << false
            << QStringLiteral("خطای 5 هنگام خواندن فایل روی داد.") << true << "R" << errHelp << "errors#fread";
        QTest::newRow("13 write") << 13 << 28 << none << false
            << QStringLiteral("خطای 28 هنگام نوشتن فایل روی داد.") << true << "R" << errHelp << "errors#fwrite";
        // The text is the drive name and goes into the message as given, trailing mark included;
        // sub is the number the message asks to be freed.
        QTest::newRow("14 space") << 14 << 350 << QString(QStringLiteral("Data") + Lrm) << false
            << QString(QStringLiteral("در درایو Data") + Lrm + QStringLiteral(" حداقل 350 مگابایت فضا خالی کنید."))
            << true << "R" << errHelp << "errors#fspace";
        // A placeholder-like drive name is text, not a second placeholder.
        QTest::newRow("14 drive named %2") << 14 << 9 << QString(QStringLiteral("D%2") + Lrm) << false
            << QString(QStringLiteral("در درایو D%2") + Lrm + QStringLiteral(" حداقل 9 مگابایت فضا خالی کنید."))
            << true << "R" << errHelp << "errors#fspace";
        // Rows 550, 581 and 1 share the update caption and the relative anchor "../#p2".
        QTest::newRow("550 update required") << 550 << 0 << none << false
            << QStringLiteral("این نسخه از برنامه دیگر پشتیبانی نمیشود، لطفا نسخه جدید را دانلود و نصب کنید.")
            << true << none << appDl << "../#p2";
        // Rows 580 and 582 have a fixed message but no bar, no actions and no link.
        QTest::newRow("580 unknown file") << 580 << 0 << none << false
            << QStringLiteral("این فایل آپلود نشده یا توسط ناشر از سرور حذف گشته است.") << false << none << none << none;
        QTest::newRow("581 file needs update") << 581 << 0 << none << false
            << QStringLiteral("پخش این فایل به نسخه جدیدتری از برنامه نیاز دارد.") << true << none << appDl << "../#p2";
        QTest::newRow("582 incomplete") << 582 << 0 << none << false
            << QStringLiteral("این فایل هنوز کاملا آپلود نشده است.") << false << none << none << none;
        // Rows 583 and 584 offer only the Support button.
        QTest::newRow("583 expired") << 583 << 0 << none << false
            << QStringLiteral("دانلود این حساب محدود شده است. برای اطلاعات بیشتر با پشتیبانی تماس بگیرید.")
            << true << "S" << none << none;
        QTest::newRow("584 limited") << 584 << 0 << none << false
            << QStringLiteral("دسترسی به این مطلب به یکی از دلایل پشت سر نگذاشتن آزمون پیش نیاز، عدم پرداخت اقساط یا ... ممکن نیست. برای اطلاعات بیشتر با پشتیبانی تماس بگیرید.")
            << true << "S" << none << none;
        // The negation also applies to 0 and to other codes in the range: -2 gives "602-2" and 0
        // gives "611-0".
        QTest::newRow("602 sub -2") << 602 << -2 << none << false
            << QStringLiteral("خطای 602-2 حین پخش فایل روی داد.") << true << "DR" << none << none;
        QTest::newRow("611 sub 0") << 611 << 0 << none << false
            << QStringLiteral("خطای 611-0 حین پخش فایل روی داد.") << true << "DR" << none << none;
        // The engine's row ignores the text and negates whatever sub-code it gets.
        QTest::newRow("716 with text") << 716 << -22 << QStringLiteral("ignored") << false
            << QStringLiteral("خطای 716-22 حین پخش فایل روی داد.") << true << "DR" << none << none;
        QTest::newRow("600 sub INT_MIN") << 600 << int(INT_MIN) << none << false
            << QStringLiteral("خطای 600-2147483648 حین پخش فایل روی داد.") << true << "DR" << none << none;
        // Codes with no row of their own in this table, negative ones included, get a generic
        // message built as code-sub, with no bar, actions or link. For example, 16 with sub -3
        // reads "16--3".
        QTest::newRow("599 empty") << 599 << 7 << none << false
            << QStringLiteral("خطای نامشخص 599-7 روی داد.") << false << none << none << none;
        // When a text is given, it replaces the generic message entirely.
        QTest::newRow("599 text") << 599 << 7 << QStringLiteral("Disk on fire") << false
            << QStringLiteral("Disk on fire") << false << none << none << none;
        QTest::newRow("9 empty") << 9 << 0 << none << false
            << QStringLiteral("خطای نامشخص 9-0 روی داد.") << false << none << none << none;
        QTest::newRow("10 text") << 10 << 4 << QStringLiteral("Server said no") << false
            << QStringLiteral("Server said no") << false << none << none << none;
        // A raiser's text is shown as it stands, markup characters included.
        QTest::newRow("15 markup text") << 15 << 0 << QStringLiteral("a <b>b</b> & c") << false
            << QStringLiteral("a <b>b</b> & c") << false << none << none << none;
        QTest::newRow("16 empty") << 16 << -3 << none << false
            << QStringLiteral("خطای نامشخص 16--3 روی داد.") << false << none << none << none;
        QTest::newRow("2 empty") << 2 << 0 << none << false
            << QStringLiteral("خطای نامشخص 2-0 روی داد.") << false << none << none << none;
        QTest::newRow("551 empty") << 551 << 1 << none << false
            << QStringLiteral("خطای نامشخص 551-1 روی داد.") << false << none << none << none;
        QTest::newRow("-1 empty") << -1 << 3 << none << false
            << QStringLiteral("خطای نامشخص -1-3 روی داد.") << false << none << none << none;
        QTest::newRow("-700 text") << -700 << 0 << QStringLiteral("negative") << false
            << QStringLiteral("negative") << false << none << none << none;
        QTest::newRow("INT_MIN empty") << int(INT_MIN) << 0 << none << false
            << QStringLiteral("خطای نامشخص -2147483648-0 روی داد.") << false << none << none << none;
    }

    void errorRows()
    {
        QFETCH(int, code);
        QFETCH(int, sub);
        QFETCH(QString, text);
        QFETCH(bool, notice);
        QFETCH(QString, message);
        QFETCH(bool, bar);
        QFETCH(QString, actions);
        QFETCH(QString, caption);
        QFETCH(QString, anchor);

        // The anchor is read before Show, so a row without a link can prove the anchor was left
        // alone.
        const QString before = error->Anchor();
        error->Show(code, sub, text);
        QVERIFY(error->isVisible());
        QCOMPARE(error->MessageLabel()->text(), message);
        QCOMPARE(error->Bar()->isVisible(), bar);
        QCOMPARE(Actions(*error), actions);

        // More than 500 pixels of one colour marks which icon is set. Zero pixels of the other
        // colour rules out the wrong icon or both being drawn.
        const QImage icon = error->IconLabel()->pixmap(Qt::ReturnByValue).toImage();
        const int pink = CountNear(icon, QColor(0xE0, 0x24, 0x5E));
        const int amber = CountNear(icon, QColor(0xF5, 0xA6, 0x23));
        QVERIFY2(notice ? amber > 500 && pink == 0 : pink > 500 && amber == 0,
                 qPrintable(QStringLiteral("pink %1 amber %2").arg(pink).arg(amber)));

        // isVisible can be trusted here because the overlay was just shown on an exposed area.
        QCOMPARE(error->link->isVisible(), !caption.isEmpty());
        if (caption.isEmpty()) {
            QCOMPARE(error->Anchor(), before); // kept for a later row with a link
            return;
        }
        QCOMPARE(error->link->text(), caption);
        QCOMPARE(error->Anchor(), anchor);
        // The click goes through the real mouse path to the link, which passes the address to the
        // URL handler.
        QTest::mouseClick(error->link, Qt::LeftButton);
        QCOMPARE(browser.opened.size(), 1);
        // For example, the anchor "errors#net99" must open HelpSite("player/help/errors#net99").
        QCOMPARE(browser.opened[0].toString(), HelpSite(QStringLiteral("player/help/") + anchor));
    }

    // The update link lands on the player page at fragment p2 once the browser resolves "..".
    void updateLinkResolves()
    {
        // Row 581 carries the anchor "../#p2". The raw address is player/help/../#p2, and
        // normalising its path segments turns it into player/#p2.
        error->Show(581, 0, {});
        error->link->click();
        QCOMPARE(browser.opened.size(), 1);
        QCOMPARE(browser.opened[0].adjusted(QUrl::NormalizePathSegments).toString(),
                 HelpSite(QStringLiteral("player/#p2")));
    }

    void zeroOnlyHides_data()
    {
        // Each row first shows a different kind of error, so hiding is checked after the link,
        // bar, icon and buttons were left in different states.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sub");
        QTest::newRow("after network") << 3 << 42;
        QTest::newRow("after notice") << 1 << 0;
        QTest::newRow("after playback") << 603 << -5;
        QTest::newRow("after expired") << 583 << 0;
    }

    void zeroOnlyHides()
    {
        QFETCH(int, code);
        QFETCH(int, sub);
        error->Show(code, sub, {});
        const QString message = error->MessageLabel()->text();
        // cacheKey changes when the pixmap is replaced, so an equal key shows the icon was not
        // swapped.
        const qint64 icon = error->IconLabel()->pixmap(Qt::ReturnByValue).cacheKey();
        const QString actions = Actions(*error);
        // These flags are read with isHidden because, once the overlay is hidden, isVisible would
        // be false for every child.
        const bool link = !error->link->isHidden();
        const QString caption = error->link->text();
        const QString anchor = error->Anchor();
        const bool bar = !error->Bar()->isHidden();

        // Code 0 only hides, even with a non-zero sub and a text; nothing that was shown gets
        // rewritten.
        error->Show(0, 77, QStringLiteral("text"));
        QVERIFY(!error->isVisible());
        QCOMPARE(error->MessageLabel()->text(), message);
        QCOMPARE(error->IconLabel()->pixmap(Qt::ReturnByValue).cacheKey(), icon);
        QCOMPARE(Actions(*error), actions);
        QCOMPARE(!error->link->isHidden(), link);
        QCOMPARE(error->link->text(), caption);
        QCOMPARE(error->Anchor(), anchor);
        QCOMPARE(!error->Bar()->isHidden(), bar);
    }

    // A row without a help link hides the one the previous row showed; the anchor stays.
    void linkDoesNotLinger_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("3 then 5") << 3 << 5;
        QTest::newRow("11 then 583") << 11 << 583;
        QTest::newRow("1 then 584") << 1 << 584;
        QTest::newRow("550 then 600") << 550 << 600;
        QTest::newRow("14 then fallback") << 14 << 42;
    }

    void linkDoesNotLinger()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        // Sub 1 and the text "C:" give row 14 a drive name; for the other first codes they only
        // fill the message or are ignored.
        error->Show(first, 1, QStringLiteral("C:"));
        QVERIFY(error->link->isVisible());
        const QString anchor = error->Anchor();
        // None of the second codes has a help link of its own.
        error->Show(second, 1, {});
        QVERIFY(error->isVisible());
        QVERIFY(error->link->isHidden());
        QCOMPARE(error->Anchor(), anchor);
    }

    // The update form, also called on its own: only the "App DL" link, no action button.
    void showUpForm()
    {
        error->Show(602, -2, {}); // leaves Redownload and Retry on
        error->Show(0, 0, {});
        // ShowUp takes its argument as the message as it stands, with the update caption and
        // target.
        error->ShowUp(QStringLiteral("newer build"));
        QVERIFY(error->isVisible());
        QVERIFY(error->Bar()->isVisible());
        // Redownload and Retry, left on by 602, must be switched off by ShowUp itself.
        QCOMPARE(Actions(*error), QString());
        QCOMPARE(error->MessageLabel()->text(), QStringLiteral("newer build"));
        QVERIFY(error->link->isVisible());
        QCOMPARE(error->link->text(), QStringLiteral("دانلود نسخه جدید"));
        error->link->click();
        QCOMPARE(browser.opened.value(0).toString(), HelpSite(QStringLiteral("player/help/../#p2")));
    }

    // The panel stays centred and within its bounds, and the longest message is not cut.
    void errorLayout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("large") << QSize(700, 450);
        QTest::newRow("minimum player") << QSize(250, 197);
    }

    void errorLayout()
    {
        QFETCH(QSize, size);
        NewArea(size.width(), size.height());
        // This overlay is separate from the shared one and goes away with the area.
        auto *overlay = new MError(area.get());
        overlay->setGeometry(area->rect());
        overlay->Show(584, 0, {});
        // Letting events run gives the layout its final sizes before the panel is measured.
        QCoreApplication::processEvents();
        const QWidget *panel = overlay->MessageLabel()->parentWidget();
        // The panel is the message label's parent, and it must stay within 350 by 210.
        QVERIFY(panel->width() <= 350 && panel->height() <= 210);
        // Within one pixel, to allow for an odd difference between the panel and overlay widths.
        QVERIFY(qAbs(panel->geometry().center().x() - overlay->rect().center().x()) <= 1);
        // At the minimum player width of 250 the full-fit check is skipped; only the large size
        // must show the whole message.
        if (size.width() >= 350) {
            const QLabel *label = overlay->MessageLabel();
            // A wrapped label whose height for its width fits its actual height has no lines cut
            // off.
            QVERIFY(label->heightForWidth(label->width()) <= label->height());
        }
        // The later Shows are only grabbed to image files for a person to look at; nothing here
        // compares them.
        overlay->Show(14, 1200, QStringLiteral("Macintosh HD") + Lrm);
        QCoreApplication::processEvents();
        overlay->grab().save(QStringLiteral("/tmp/ovl_error_%1x%2.png").arg(size.width()).arg(size.height()));
        overlay->Show(602, -2, {});
        QCoreApplication::processEvents();
        overlay->grab().save(QStringLiteral("/tmp/ovl_error602_%1x%2.png").arg(size.width()).arg(size.height()));
        overlay->Show(1, 0, {});
        QCoreApplication::processEvents();
        overlay->grab().save(QStringLiteral("/tmp/ovl_error1_%1x%2.png").arg(size.width()).arg(size.height()));
    }

    // ---- spinner ----

    void percent_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        // Zero and negative progress show no percentage at all.
        QTest::newRow("0") << 0.0 << QString();
        QTest::newRow("negative") << -0.3 << QString();
        // Percentages round to the nearest whole number, with halves going up: 0.004 gives 0.4 and
        // "0%", 0.005 gives 0.5 and "1%", 0.015 gives "2%", and 0.999 gives 99.9 and "100%".
        QTest::newRow("0.004") << 0.004 << "0%";
        QTest::newRow("0.005") << 0.005 << "1%";
        QTest::newRow("0.015") << 0.015 << "2%";
        QTest::newRow("0.5") << 0.5 << "50%";
        QTest::newRow("0.994") << 0.994 << "99%";
        QTest::newRow("0.999") << 0.999 << "100%";
    }

    void percent()
    {
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(WLoad::Percent(progress), text);
    }

    void spinnerSize_data()
    {
        QTest::addColumn<int>("diameter");
        QTest::addColumn<int>("pen");
        QTest::addColumn<int>("text");
        // Diameter, pen width and text size as each caller passes them; a text size of 0 draws no
        // percentage (see spinnerText).
        QTest::newRow("loading overlay") << 80 << 9 << 14;
        QTest::newRow("side bar") << 50 << 8 << 22;
        QTest::newRow("exam button") << 12 << 2 << 0;
        QTest::newRow("download row") << 14 << 3 << 0;
    }

    void spinnerSize()
    {
        QFETCH(int, diameter);
        QFETCH(int, pen);
        QFETCH(int, text);
        QColor arc(Qt::white);
        // The arc colour is passed by address, and each test keeps it alive for as long as the
        // spinner exists.
        WLoad load(nullptr, diameter, pen, text, &arc, nullptr);
        // A new spinner stays hidden until the first Show.
        QVERIFY(load.isHidden());
        // For example, 80 + 9 + 2 gives a 91 by 91 widget.
        QCOMPARE(load.size(), QSize(diameter + pen + 2, diameter + pen + 2));
        // Equal minimum and maximum sizes mean layouts cannot stretch or shrink it.
        QCOMPARE(load.minimumSize(), load.maximumSize());
    }

    void spinnerShowHide()
    {
        QColor arc(QStringLiteral("#73ccd1"));
        QWidget *parent = NewArea(200, 200);
        auto *load = new WLoad(parent, 80, 9, 14, &arc, nullptr);
        // Any fraction below 1 shows the spinner and animates it, 0.999 included.
        load->Show(0.999);
        QVERIFY(load->isVisible());
        QVERIFY(load->Animating());
        load->Show(0.4);
        QVERIFY(load->isVisible());
        // 1 hides the spinner and stops the turn.
        load->Show(1);
        QVERIFY(!load->isVisible());
        QVERIFY(!load->Animating());
        load->Show(0);
        // A value past 1 hides the spinner just as 1 does, even right after Show(0).
        load->Show(1.7);
        QVERIFY(!load->isVisible());
        QVERIFY(!load->Animating());
        load->Show(0.2);
        // Hide stops the spinner whatever fraction was last shown.
        load->Hide();
        QVERIFY(!load->isVisible());
        QVERIFY(!load->Animating());
    }

    // A new fraction while spinning keeps the turn going instead of jumping back to its start.
    void spinnerNotRestarted()
    {
        QColor arc(Qt::white);
        QWidget *parent = NewArea(200, 200);
        auto *load = new WLoad(parent, 50, 8, 22, &arc, nullptr);
        // The spinner's animation is found by type, since the spinner does not expose it.
        auto *animation = load->findChild<QVariantAnimation *>();
        QVERIFY(animation);
        load->Show(0);
        // Waiting until the turn is 300 ms in means a restart to 0 would show up as a smaller
        // time.
        QTRY_VERIFY(animation->currentTime() >= 300);
        const int before = animation->currentTime();
        load->Show(0.3);
        load->Show(0.6);
        QVERIFY(animation->currentTime() >= before);
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
    }

    // The arc follows the animation value: at 0 a 45-degree arc below 3 o'clock, at 1 all but
    // the 45 degrees between 9 and half past 10, half-way the upper-left half.
    void spinnerArc_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("paintedAngle");
        QTest::addColumn<int>("emptyAngle");
        // Angles are in degrees, counter-clockwise from 3 o'clock, as spinnerArc samples them; -22
        // lies just below 3 o'clock.
        QTest::newRow("start") << 0.0 << -22 << 90;
        QTest::newRow("middle") << 1.0 << 0 << 157;
        QTest::newRow("quarter") << 0.5 << 150 << -60;
    }

    void spinnerArc()
    {
        QFETCH(double, value);
        QFETCH(int, paintedAngle);
        QFETCH(int, emptyAngle);
        QColor arc(Qt::red);
        QWidget *parent = NewArea(200, 200);
        auto *load = new WLoad(parent, 80, 9, 14, &arc, nullptr);
        load->show(); // painted without the animation running, so time adds no turn
        // Animate sets the animation value that the painting uses directly.
        load->Animate(value);
        const QImage image = Render(load);
        // For the 91-pixel widget the centre is at (45.5, 45.5).
        const QPointF centre(image.width() / 2.0, image.height() / 2.0);
        auto at = [&](int degrees) {
            const double radians = qDegreesToRadians(double(degrees));
            // Radius 40 is half the diameter of 80, on the stroke's centre line. The y term is
            // negated because image rows grow downwards, so 90 degrees samples straight above the
            // centre.
            return image.pixelColor((centre + QPointF(40 * qCos(radians), -40 * qSin(radians))).toPoint());
        };
        // A painted angle must be opaque and strongly red, the arc colour set above.
        QVERIFY(at(paintedAngle).alpha() > 200 && at(paintedAngle).red() > 200);
        // An empty angle must be untouched, which Render's transparent fill makes visible as alpha
        // 0.
        QCOMPARE(at(emptyAngle).alpha(), 0);
    }

    // The percentage is white text in the middle; none without a fraction or a text size.
    void spinnerText_data()
    {
        QTest::addColumn<int>("textSize");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("no fraction") << 14 << 0.0 << false;
        QTest::newRow("fraction") << 14 << 0.42 << true;
        QTest::newRow("no text size") << 0 << 0.42 << false;
    }

    void spinnerText()
    {
        QFETCH(int, textSize);
        QFETCH(double, progress);
        QFETCH(bool, drawn);
        QColor arc(QStringLiteral("#73ccd1"));
        QWidget *parent = NewArea(200, 200);
        auto *load = new WLoad(parent, 80, 9, textSize, &arc, nullptr);
        load->Show(progress);
        const QImage image = Render(load);
        int white = 0;
        // The box spans x 25 to 65 and y 30 to 60 around the centre, inside the ring (radius 40,
        // pen 9), so arc pixels are never counted.
        for (int y = 30; y < 61; ++y)
            for (int x = 25; x < 66; ++x)
                white += Near(image.pixelColor(x, y), Qt::white, 60) && image.pixelColor(x, y).alpha() > 100;
        // More than five near-white, mostly opaque pixels count as text.
        QCOMPARE(white > 5, drawn);
    }

    // ---- loading overlay ----

    void loadingOverlay()
    {
        QWidget *parent = NewArea(600, 400);
        MLoad load(parent);
        load.setGeometry(parent->rect());
        QVERIFY(load.isHidden());
        // The message is built through translate in the QObject context, and the label is expected
        // to show its translated form.
        const QString message = QCoreApplication::translate("QObject", "Error %1 while downloading from %2")
                                    .arg(503).arg(QStringLiteral("dl2.osmira.example"));

        // Progress 0 shows the spinner turning without a percentage; with no message, neither the
        // label nor the help button appears.
        load.Show(0, {});
        QVERIFY(load.isVisible());
        QVERIFY(load.Spinner()->isVisible());
        QVERIFY(load.Spinner()->Animating());
        QCOMPARE(load.Spinner()->Progress(), 0.0);
        QVERIFY(!load.Label()->isVisible());
        QVERIFY(!load.HelpButton()->isVisible());

        load.Show(0.5, message);
        QCOMPARE(load.Label()->text(), QStringLiteral("خطای 503 در دانلود از dl2.osmira.example"));
        QVERIFY(load.Label()->isVisible());
        QVERIFY(load.HelpButton()->isVisible());
        QCOMPARE(load.HelpButton()->text(), QStringLiteral("راهنمای مشکلات شبکه"));
        QCOMPARE(load.Spinner()->Progress(), 0.5);
        // Letting events run gives the label its laid-out width before the fit check.
        QCoreApplication::processEvents();
        // The whole message fits its label: a wrapped line is not cut off.
        QVERIFY(load.Label()->heightForWidth(load.Label()->width()) <= load.Label()->height());
        QTest::qWait(700); // a little way into the cycle, for a look at the arc
        load.grab().save(QStringLiteral("/tmp/ovl_loading.png"));

        load.Show(0.6, {}); // the message ended: the help goes with it
        QVERIFY(load.isVisible());
        QVERIFY(!load.Label()->isVisible());
        QVERIFY(!load.HelpButton()->isVisible());

        // 0.999 still counts as under way; only 1 hides the overlay and stops the spinner.
        load.Show(0.999, message);
        QVERIFY(load.Spinner()->isVisible());
        load.Show(1, message);
        QVERIFY(!load.isVisible());
        QVERIFY(!load.Spinner()->Animating());
        QVERIFY(load.Spinner()->isHidden());

        // Once hidden, further 1s do not touch the overlay, even if it was shown behind its back.
        load.show();
        // The overlay is visible here only because of the plain show() above; Show(1) does not
        // hide it again.
        load.Show(1, {});
        QVERIFY(load.isVisible());
        load.Hide();
        QVERIFY(load.isVisible());

        // A new show clears that, so the next hide works again.
        load.Show(0.1, {});
        load.Hide();
        QVERIFY(!load.isVisible());
        QVERIFY(!load.Spinner()->Animating());
    }

    void loadingHelpOpensPlayerPage()
    {
        QWidget *parent = NewArea(600, 400);
        MLoad load(parent);
        load.setGeometry(parent->rect());
        // Any non-empty message brings up the help button.
        load.Show(0.2, QStringLiteral("slow host"));
        QTest::mouseClick(load.HelpButton(), Qt::LeftButton);
        QCOMPARE(browser.opened.size(), 1);
        // Unlike the error overlay's links, this one goes to the player page itself, with no help/
        // part.
        QCOMPARE(browser.opened[0].toString(), HelpSite(QStringLiteral("player/")));
    }

    void loadingWhileSpinningNotRestarted()
    {
        QWidget *parent = NewArea(600, 400);
        MLoad load(parent);
        load.Show(0, {});
        auto *animation = load.Spinner()->findChild<QVariantAnimation *>();
        // The loading overlay forwards to the same spinner, so a message arriving mid-turn must
        // keep the time too.
        QTRY_VERIFY(animation->currentTime() >= 300);
        const int before = animation->currentTime();
        load.Show(0.25, QStringLiteral("x"));
        QVERIFY(animation->currentTime() >= before);
    }

    // ---- text view ----

    // A wide and a narrow picture in one page, through the course model's path rewriting.
    void textPicturesFit()
    {
        QTemporaryDir storage;
        QVERIFY(storage.isValid());
        QDir(storage.path()).mkdir(QStringLiteral("data"));
        QImage wide(1000, 200, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        QVERIFY(wide.save(storage.filePath(QStringLiteral("data/wide.png"))));
        QImage narrow(120, 80, QImage::Format_RGB32);
        narrow.fill(Qt::darkMagenta);
        QVERIFY(narrow.save(storage.filePath(QStringLiteral("data/narrow.png"))));

        // The /img/ sources are rewritten by WText to files under the storage's data folder, as
        // the name check below shows. gone.png has no file.
        const QJsonObject item{{QStringLiteral("name"), QStringLiteral("page")},
                               {QStringLiteral("type"), QStringLiteral("txt")},
                               {QStringLiteral("text"),
                                QStringLiteral("<div><p>سلام</p><img src=\"/img/wide.png\"><p>میان</p>"
                                               "<img src=\"/img/narrow.png\"><img src=\"/img/gone.png\"></div>")}};
        WText page(1, item, nullptr, nullptr, QDir(storage.path()));

        QWidget *parent = NewArea(1200, 500);
        auto *view = new MText(parent);
        view->setGeometry(0, 0, 500, 400);
        view->Show(&page);
        QVERIFY(view->isVisible());
        const QString plain = view->toPlainText();

        struct Step
        {
            int width;
            int wide;
            int narrow;
        };
        // Shrinking, widening back past the natural width, and a view too narrow for any.
        const Step steps[] = {{500, 476, 120}, {1100, 1000, 120}, {700, 676, 120},
                              {130, 106, 106}, {900, 876, 120}, {20, 0, 0}};
        for (const Step &step : steps) {
            view->resize(step.width, 400);
            QCoreApplication::processEvents();
            const QList<Picture> pictures = Pictures(view->document());
            QCOMPARE(pictures.size(), 3);
            QCOMPARE(pictures[0].name, storage.filePath(QStringLiteral("data/wide.png")));
            QCOMPARE(pictures[0].natural, 1000);
            QCOMPARE(pictures[1].natural, 120);
            QCOMPARE(int(pictures[0].width), step.wide);
            QCOMPARE(int(pictures[1].width), step.narrow);
            QCOMPARE(int(pictures[2].width), 0); // missing: no width to show it at
            // Resizing may change only image widths, never the page's text.
            QCOMPARE(view->toPlainText(), plain);
        }

        // Laid out at the fitted width, the page needs no sideways scrolling.
        view->resize(500, 400);
        QCoreApplication::processEvents();
        // With every picture at most 24 narrower than the view, the document fits, and the
        // horizontal scroll bar has no range.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QVERIFY(view->document()->idealWidth() <= view->viewport()->width());
    }

    void textPicturesStayInside_data()
    {
        QTest::addColumn<QString>("src"); // "<root>" stands for the folder that holds the course
        QTest::addColumn<bool>("shown");
        QTest::newRow("own picture") << "/img/in.png" << true;
        // The ../ is resolved first, and the path still ends inside the folder.
        QTest::newRow("own picture, roundabout") << "/img/sub/../in.png" << true;
        QTest::newRow("missing picture") << "/img/gone.png" << false;
        QTest::newRow("up out of the folder") << "/img/../../outside.png" << false;
        QTest::newRow("absolute path") << "<root>/outside.png" << false;
        QTest::newRow("file address") << "file://<root>/outside.png" << false;
        // link.png is made below as a symbolic link to outside.png, so only a check on the
        // resolved target rejects it.
        QTest::newRow("link inside pointing out") << "/img/link.png" << false;
        QTest::newRow("relative name") << "outside.png" << false;
        // This row climbs to a sibling folder whose name starts with the course folder's name, so
        // a check that compared path text by prefix alone would accept it.
        QTest::newRow("sibling folder with the same prefix") << "/img/../../course #1%-x/data/in.png" << false;
    }

    // A page shows pictures from its course's folder and reads no other file of the learner's.
    void textPicturesStayInside()
    {
        QFETCH(QString, src);
        QFETCH(bool, shown);
        QTemporaryDir root;
        // Characters that mean something in an address, in the folder of the course.
        QDir(root.path()).mkpath("course #1%/data/sub");
        QDir(root.path()).mkpath("course #1%-x/data");
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        for (const char *name : {"outside.png", "course #1%/data/in.png", "course #1%-x/data/in.png"})
            QVERIFY(picture.save(root.filePath(name)));
        // The link sits inside the course's data folder but points at the file outside it.
        QVERIFY(QFile::link(root.filePath("outside.png"), root.filePath("course #1%/data/link.png")));

        src.replace("<root>", root.path());
        // The page's root is the "course #1%" folder; /img/ maps to its data subfolder.
        WText page(1, {{"text", "<p>x</p><img src=\"" + src + "\">"}}, nullptr, nullptr,
                   QDir(root.filePath("course #1%")));
        QWidget *parent = NewArea(600, 400);
        auto *view = new MText(parent);
        view->setGeometry(0, 0, 500, 300);
        view->Show(&page);
        QCoreApplication::processEvents();

        const QList<Picture> pictures = Pictures(view->document());
        QCOMPARE(pictures.size(), 1);
        // The natural width is 40 only when the picture was actually read.
        QCOMPARE(pictures[0].natural, shown ? 40 : 0);
        // The document may hold the resource as encoded bytes or as a decoded QImage, so both
        // forms are read.
        const QVariant loaded = view->document()->resource(QTextDocument::ImageResource, QUrl(pictures[0].name));
        const QImage image = loaded.userType() == QMetaType::QByteArray ? QImage::fromData(loaded.toByteArray())
                                                                        : qvariant_cast<QImage>(loaded);
        QCOMPARE(image.width() == 40, shown);
    }

    // Showing is already fitted, before any resize, and a new page forgets the old pictures.
    void textShowFitsAndReplaces()
    {
        QTemporaryDir storage;
        QDir(storage.path()).mkdir(QStringLiteral("data"));
        QImage wide(900, 100, QImage::Format_RGB32);
        wide.fill(Qt::gray);
        QVERIFY(wide.save(storage.filePath(QStringLiteral("data/a.png"))));

        QWidget *parent = NewArea(800, 500);
        auto *view = new MText(parent);
        view->setGeometry(0, 0, 400, 300);
        view->show();
        QCoreApplication::processEvents();

        WText first(1, {{QStringLiteral("text"), QStringLiteral("<img src=\"/img/a.png\">")}}, nullptr, nullptr,
                    QDir(storage.path()));
        view->Show(&first);
        // The picture is already fitted at Show time: 400 − 24 gives 376, before any resize event.
        QCOMPARE(int(Pictures(view->document()).value(0).width), 376);
        // The document margin is 10 on each side of the text.
        QCOMPARE(view->document()->documentMargin(), 10.0);

        WText second(2, {{QStringLiteral("text"), QStringLiteral("<p>فقط متن</p>")}}, nullptr, nullptr,
                     QDir(storage.path()));
        view->Show(&second);
        // A resize after the second page must not bring back an image from the first.
        view->resize(200, 300);
        QVERIFY(Pictures(view->document()).isEmpty());
        QCOMPARE(view->toPlainText(), QStringLiteral("فقط متن"));
    }

    // ---- image view ----

    void imageHides_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QStringLiteral("nothing.png");
        QTest::newRow("not a picture") << QStringLiteral("notes.txt");
        QTest::newRow("outside the folder") << QStringLiteral("../outside.png");
        QTest::newRow("absolute") << QStringLiteral("/outside.png");
    }

    void imageHides()
    {
        QFETCH(QString, name);
        QTemporaryDir storage;
        QDir root(storage.path());
        root.mkdir(QStringLiteral("data"));
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(root.filePath(QStringLiteral("data/ok.png"))));
        QVERIFY(image.save(root.filePath(QStringLiteral("outside.png"))));
        QFile notes(root.filePath(QStringLiteral("data/notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();

        QWidget *parent = NewArea(300, 200);
        MImage view(parent);
        // Names given to Show are resolved against the folder set here.
        view.Init(QDir(root.filePath(QStringLiteral("data"))));
        // A good picture is shown first, so each bad name must hide a view that was visible.
        view.Show(QStringLiteral("ok.png"));
        QVERIFY(view.isVisible());
        // The absolute row swaps in a real absolute path to outside.png, which exists, so only the
        // folder rule can hide it.
        view.Show(name.startsWith(QLatin1Char('/')) ? root.filePath(QStringLiteral("outside.png")) : name);
        QVERIFY(!view.isVisible());
    }

    // A picture of four coloured quarters: the sharp square shows them exactly, the blurred
    // copy behind at 80 % shows where its quarters meet, which gives its placement.
    void imageGeometry_data()
    {
        QTest::addColumn<QSize>("size");
        // The sharp square's side is two thirds of the shorter side, rounded, and it is centred.
        // For 600 by 400: 400 × 2/3 is about 267, (600 − 267) / 2 is about 166, and (400 − 267) /
        // 2 is about 66.
        QTest::addColumn<QRect>("square");
        QTest::addColumn<int>("splitX");     // where the copy's left and right halves meet ...
        QTest::addColumn<int>("alongY");     // ... along this row
        QTest::addColumn<int>("splitY");     // where its top and bottom halves meet ...
        QTest::addColumn<int>("alongX");     // ... along this column
        // The expected colour there is (0, 0, 204): blue 255 at 80 % over black, within 8 per
        // channel.
        QTest::addColumn<QPoint>("dimBlue"); // inside the copy's bottom-left quarter
        // M = 600, s = 10: the copy is 610 x 620, 10 further left and 20 further down.
        QTest::newRow("landscape") << QSize(600, 400) << QRect(166, 66, 267, 267) << 295 << 20 << 210
                                   << 100 << QPoint(100, 380);
        // In every row the sampled row, column and dimBlue point lie outside the sharp square, so
        // only the blurred copy is read there.
        QTest::newRow("portrait") << QSize(400, 600) << QRect(66, 166, 267, 267) << 195 << 20 << 310
                                  << 20 << QPoint(20, 500);
        QTest::newRow("square") << QSize(480, 480) << QRect(80, 80, 320, 320) << 236 << 20 << 248
                                << 20 << QPoint(60, 430);
    }

    void imageGeometry()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, square);
        QFETCH(int, splitX);
        QFETCH(int, alongY);
        QFETCH(int, splitY);
        QFETCH(int, alongX);
        QFETCH(QPoint, dimBlue);

        QTemporaryDir storage;
        // 1200 by 1200 in four 600-pixel quarters: red at top left, green at top right, blue at
        // bottom left, white at bottom right.
        QImage picture(1200, 1200, QImage::Format_RGB32);
        {
            QPainter painter(&picture);
            painter.fillRect(0, 0, 600, 600, Qt::red);
            painter.fillRect(600, 0, 600, 600, Qt::green);
            painter.fillRect(0, 600, 600, 600, Qt::blue);
            painter.fillRect(600, 600, 600, 600, Qt::white);
        }
        QVERIFY(picture.save(storage.filePath(QStringLiteral("quarters.png"))));

        QWidget *parent = NewArea(size.width(), size.height());
        auto *view = new MImage(parent);
        view->setGeometry(parent->rect());
        view->Init(QDir(storage.path()));
        view->Show(QStringLiteral("quarters.png"));
        QVERIFY(view->isVisible());
        // The parent is grabbed rather than the view, so the black area, the blurred copy and the
        // square come out together.
        const QImage shot = parent->grab().toImage();

        // The sharp square: exact colours in its corners, not one pixel beyond.
        QCOMPARE(shot.pixelColor(square.topLeft()), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(square.topRight()), QColor(Qt::green));
        QCOMPARE(shot.pixelColor(square.bottomLeft()), QColor(Qt::blue));
        QCOMPARE(shot.pixelColor(square.bottomRight()), QColor(Qt::white));
        // One pixel past the left and top edges must already differ, so the square starts exactly
        // at the expected corner.
        QVERIFY(shot.pixelColor(square.topLeft() - QPoint(1, 0)) != QColor(Qt::red));
        QVERIFY(shot.pixelColor(square.topLeft() - QPoint(0, 1)) != QColor(Qt::red));
        // QRect's bottomRight is the last pixel inside, so one step further right or down must
        // fall outside the square.
        QVERIFY(shot.pixelColor(square.bottomRight() + QPoint(1, 0)) != QColor(Qt::white));
        QVERIFY(shot.pixelColor(square.bottomRight() + QPoint(0, 1)) != QColor(Qt::white));

        // The blurred copy at 80 % over black.
        QVERIFY2(Near(shot.pixelColor(dimBlue), QColor(0, 0, 204), 8),
                 qPrintable(shot.pixelColor(dimBlue).name()));

        // Moves right along row alongY until green is at least red, the step from the copy's red
        // quarter into its green one; that x must be within 2 of splitX.
        int x = 0;
        while (x < shot.width() && shot.pixelColor(x, alongY).green() < shot.pixelColor(x, alongY).red())
            ++x;
        QVERIFY2(qAbs(x - splitX) <= 2, qPrintable(QString::number(x)));
        int y = 0;
        // Moves down column alongX until blue is at least red, the step from the copy's red
        // quarter into its blue one; that y must be within 2 of splitY.
        while (y < shot.height() && shot.pixelColor(alongX, y).blue() < shot.pixelColor(alongX, y).red())
            ++y;
        QVERIFY2(qAbs(y - splitY) <= 2, qPrintable(QString::number(y)));
    }
};

QTEST_MAIN(TstOverlays)
#include "tst_overlays.moc"
