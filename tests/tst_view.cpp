#include "app/Main.h"
#include "captions/MCaption.h"
#include "course/ISection.h"
#include "course/WMedia.h"
#include "exam/MExam.h"
#include "overlays/MError.h"
#include "overlays/MImage.h"
#include "overlays/MLoad.h"
#include "overlays/MText.h"
#include "store/Configs.h"
#include "tests/support/TestSupport.h"
#include "ui/BButton.h"
#include "view/LTime.h"
#include "view/MVideoC.h"
#include "view/MVideoG.h"
#include "view/WFoot.h"
#include "view/WHead.h"
#include "view/WLogo.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QFile>
#include <QLabel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolTip>
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
}

#include <memory>

// The player view, its title bar and its control bar as real widgets: what shows, where,
// and what the controls emit, seen from the outside.
namespace {

QString ApplicationStyle()
{
    QFile file(QStringLiteral(":/style/app.qss"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// A media item as the course model builds it: `seconds` long, with sections at `starts`.
std::unique_ptr<WMedia> Media(int seconds, const QList<int> &starts = {}, bool audio = false,
                              const QString &img = QString(), const QString &title = QStringLiteral("Lesson title"),
                              const QString &part = QStringLiteral("Part at %1"))
{
    QJsonArray sections;
    for (int start : starts)
        sections.append(QJsonObject{{"name", part.arg(start)}, {"time", start}});
    const QJsonObject item{{"_id", "0123456789abcdef01234567"},
                           {"type", audio ? "aud" : "vid"},
                           {"stat", 1},
                           {"name", title},
                           {"time", seconds * 1000},
                           {"img", img},
                           {"cdn", QJsonArray{1, 0}},
                           {"items", sections}};
    return std::make_unique<WMedia>(1, item, nullptr, nullptr, QDir::temp());
}

// An RGB picture of one colour, as the video path hands the painter surface.
AVFrame *Picture(int w, int h, QRgb colour)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_RGB32;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 0);
    for (int y = 0; y < h; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(frame->data[0] + y * frame->linesize[0]), w, colour);
    return frame;
}

QImage Render(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage IconImage(const QIcon &icon, int size)
{
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Visible pixels of `image` inside `area`.
int Inked(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 40;
    return count;
}

QString Hex(QRgb pixel)
{
    return qAlpha(pixel) == 0 ? QStringLiteral("none") : QColor(pixel).name();
}

bool Visible(QWidget *widget)
{
    return widget && widget->isVisibleTo(widget->parentWidget());
}

}

class TstView : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> window; // stands in for the main window: the style sheet, a grid
    WMain *main = nullptr;
    std::unique_ptr<WMedia> media;

    void Build(const QSize &size = QSize(1000, 600))
    {
        window = std::make_unique<QWidget>();
        window->setStyleSheet(ApplicationStyle() + QStringLiteral("QWidget#frame {background: #000}"));
        window->setObjectName(QStringLiteral("frame"));
        main = new WMain;
        main->setParent(window.get());
        window->resize(size);
        main->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        main->Init();
    }

    QWidget *Surface() const { return dynamic_cast<QWidget *>(main->Surface()); }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        Prepare();
        QVERIFY(Test::Library(QStringLiteral(":memory:")));
        CONFS = new Configs;
    }

    void cleanupTestCase() { Test::EndProgram(); }

    void init()
    {
        CONFS->gpu = false;
        CONFS->painter = true;
        CONFS->hardware = false;
        CONFS->quality = 1;
    }

    void cleanup()
    {
        window.reset();
        media.reset();
        main = nullptr;
    }

    // Bottom to top, so that the bars and overlays are never covered by what they sit on.
    void stacking()
    {
        Build();
        main->Open(QString(), QDir::temp());
        QList<QWidget *> order;
        for (QObject *child : main->children())
            if (auto *widget = qobject_cast<QWidget *>(child))
                order.append(widget);
        auto *notice = main->findChild<QLabel *>(QStringLiteral("Notice"));
        QVERIFY(notice);
        const QList<QWidget *> want{Surface(),  main->image, main->caption, main->caption->NoticeLabel(),
                                    main->load, static_cast<QWidget *>(main->exam), main->text, main->side,
                                    notice,     main->error, main->foot, main->StartScreen(), main->head};
        QCOMPARE(order, want);
    }

    void aspectFit_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("wide picture") << QSize(1000, 600) << QSize(1920, 800) << QRect(0, 91, 1000, 417);
        QTest::newRow("4:3 picture") << QSize(1000, 600) << QSize(640, 480) << QRect(100, 0, 800, 600);
        QTest::newRow("same shape") << QSize(1000, 600) << QSize(500, 300) << QRect(0, 0, 1000, 600);
        QTest::newRow("portrait") << QSize(1000, 600) << QSize(1080, 1920) << QRect(331, 0, 338, 600);
        QTest::newRow("narrow area") << QSize(400, 700) << QSize(1280, 720) << QRect(0, 237, 400, 225);
    }

    // The surface takes the picture's shape, centred, filling one of the two directions.
    void aspectFit()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, picture);
        QFETCH(QRect, placed);
        Build(area);
        main->Open(QString(), QDir::temp());
        media = Media(60);
        main->Started(media.get(), picture.width(), picture.height());
        QVERIFY(Visible(Surface()));
        QCOMPARE(Surface()->geometry(), placed);
        for (QWidget *layer : {static_cast<QWidget *>(main->load), static_cast<QWidget *>(main->image),
                               static_cast<QWidget *>(main->error)})
            QCOMPARE(layer->size(), area);
        QCOMPARE(main->foot->geometry(), QRect(0, area.height() - 125, area.width(), 125));
        QCOMPARE(main->side->pos(), QPoint(area.width() - 48, area.height() - 48));
    }

    // A resize of the player area fits the surface again.
    void refitOnResize()
    {
        Build();
        main->Open(QString(), QDir::temp());
        media = Media(60);
        main->Started(media.get(), 1920, 800);
        main->resize(1200, 600);
        QCOMPARE(Surface()->geometry(), QRect(0, 50, 1200, 500));
        main->resize(1000, 800);
        QCOMPARE(Surface()->geometry(), QRect(0, 191, 1000, 417));
        QCOMPARE(main->StartScreen()->size(), QSize(1000, 800));
        QCOMPARE(main->head->width(), 1000);
        QCOMPARE(main->foot->geometry(), QRect(0, 675, 1000, 125));
    }

    // The title bar stays over a text page or an exam: they start below it, so that their first
    // lines stay readable; the overlays for media still cover the whole area.
    // A lesson plays without sound: a short note, centred below the title bar, that takes no
    // clicks and goes by itself.
    void silentNote()
    {
        Build();
        main->Open(QString(), QDir::temp());
        auto *notice = main->findChild<QLabel *>(QStringLiteral("Notice"));
        QVERIFY(notice && notice->isHidden());
        main->Silent();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), WMain::tr("No Sound Output."));
        QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(qAbs(notice->geometry().center().x() - main->width() / 2) <= 1);
        QVERIFY(notice->y() > main->head->geometry().bottom());
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), 8000);
    }

    void pagesBelowTitleBar()
    {
        Build();
        main->Open(QString(), QDir::temp());
        main->Text(nullptr);
        for (const QSize &size : {QSize(1000, 600), QSize(700, 900)}) {
            main->resize(size);
            const int top = main->head->geometry().bottom() + 1;
            QVERIFY(main->head->isVisible());
            QCOMPARE(main->text->geometry(), QRect(0, top, size.width(), size.height() - top));
            QCOMPARE(static_cast<QWidget *>(main->exam)->geometry(), QRect(0, top, size.width(), size.height() - top));
            QCOMPARE(main->error->geometry(), QRect(QPoint(0, 0), size));
            QCOMPARE(main->load->geometry(), QRect(QPoint(0, 0), size));
        }
    }

    void autoHide_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("window") << false;
        QTest::newRow("full screen") << true;
    }

    // The third idle tick hides both bars, and in full screen the cursor; activity brings
    // them back with the arrow.
    void autoHide()
    {
        QFETCH(bool, fullScreen);
        Build();
        if (fullScreen) {
            window->showFullScreen();
            QTRY_VERIFY(window->isFullScreen());
        }
        main->Open(QString(), QDir::temp());
        media = Media(60);
        main->Started(media.get(), 1280, 720);
        QVERIFY(Visible(main->foot) && Visible(main->head));

        main->Controls(false);
        main->Controls(false);
        QVERIFY(Visible(main->foot) && Visible(main->head));
        main->Controls(false);
        QVERIFY(!Visible(main->foot) && !Visible(main->head));
        QCOMPARE(main->cursor().shape(), fullScreen ? Qt::BlankCursor : Qt::ArrowCursor);
        for (int tick = 0; tick < 4; ++tick)
            main->Controls(false);
        QVERIFY(!Visible(main->foot) && !Visible(main->head));

        main->Controls(true);
        QVERIFY(Visible(main->foot) && Visible(main->head));
        QCOMPARE(main->cursor().shape(), Qt::ArrowCursor);

        // Activity restarts the count.
        main->Controls(false);
        main->Controls(false);
        main->Controls(true);
        main->Controls(false);
        main->Controls(false);
        QVERIFY(Visible(main->foot));
    }

    // Between HideAll and the next Started activity shows the title bar only.
    void controlBarWaitsForStart()
    {
        Build();
        main->Open(QString(), QDir::temp());
        media = Media(60);
        main->Started(media.get(), 1280, 720);
        for (int tick = 0; tick < 3; ++tick)
            main->Controls(false);
        main->HideAll();
        main->Controls(true);
        QVERIFY(Visible(main->head));
        QVERIFY(!Visible(main->foot));
        main->Stop();
        main->Controls(true);
        QVERIFY(!Visible(main->foot));
        main->Started(media.get(), 1280, 720);
        QVERIFY(Visible(main->foot));
    }

    // The first picture ends the loading overlay; the loading overlay itself covers the logo
    // and an old error.
    void loadingAndFirstPicture()
    {
        Build();
        main->Open(QString(), QDir::temp());
        main->Logo();
        QVERIFY(Visible(main->StartScreen()));
        main->Error(1, 0, QString());
        QVERIFY(Visible(main->error));
        main->Loading(0, QString());
        QVERIFY(Visible(main->load));
        QVERIFY(!Visible(main->StartScreen()));
        QVERIFY(!Visible(main->error));

        media = Media(60);
        main->Started(media.get(), 64, 36);
        main->Loading(0.5, QString()); // the file is still being fetched after the start
        QVERIFY(Visible(main->load));
        AVFrame *frame = Picture(64, 36, qRgb(20, 200, 40));
        main->Paint(frame);
        QVERIFY(!Visible(main->load));
        QCOMPARE(main->Surface()->Frame(), frame);
    }

    void views_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("error") << "error" << QStringList{"error", "head"};
        QTest::newRow("text") << "text" << QStringList{"text", "side", "head"};
        QTest::newRow("exam") << "exam" << QStringList{"side", "head"};
        QTest::newRow("logo") << "logo" << QStringList{"logo", "head"};
        QTest::newRow("stop") << "stop" << QStringList{"image", "head"};
    }

    // Each view hides what the item before it showed.
    void views()
    {
        QFETCH(QString, call);
        QFETCH(QStringList, shown);
        QTemporaryDir data;
        QImage cover(40, 40, QImage::Format_RGB32);
        cover.fill(Qt::red);
        QVERIFY(cover.save(data.filePath(QStringLiteral("cover.png"))));
        Build();
        main->Open(QStringLiteral("cover.png"), QDir(data.path()));
        main->StartScreen()->hide();
        media = Media(60);
        main->Started(media.get(), 1280, 720);
        main->Loading(0.3, QStringLiteral("slow"));

        if (call == QLatin1String("error"))
            main->Error(550, 0, QString());
        else if (call == QLatin1String("text"))
            main->Text(nullptr);
        else if (call == QLatin1String("exam"))
            main->Exam(nullptr);
        else if (call == QLatin1String("logo"))
            main->Logo();
        else
            main->Stop();

        const QList<QPair<QString, QWidget *>> parts{
            {"surface", Surface()},  {"image", main->image}, {"load", main->load},
            {"text", main->text},    {"side", main->side},   {"error", main->error},
            {"foot", main->foot},    {"logo", main->StartScreen()}, {"head", main->head}};
        QStringList visible;
        for (const auto &part : parts)
            if (Visible(part.second))
                visible.append(part.first);
        QCOMPARE(visible, shown);
    }

    void audioItem_data()
    {
        QTest::addColumn<QString>("img");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("own picture") << "item.png" << qRgb(0, 0, 255);
        QTest::newRow("course picture") << "" << qRgb(255, 0, 0);
    }

    // An audio item shows its picture, or the course's, instead of the surface.
    void audioItem()
    {
        QFETCH(QString, img);
        QFETCH(QRgb, colour);
        QTemporaryDir data;
        for (const auto &file : {qMakePair(QStringLiteral("cover.png"), qRgb(255, 0, 0)),
                                 qMakePair(QStringLiteral("item.png"), qRgb(0, 0, 255))}) {
            QImage picture(40, 40, QImage::Format_RGB32);
            picture.fill(file.second);
            QVERIFY(picture.save(data.filePath(file.first)));
        }
        Build();
        main->Open(QStringLiteral("cover.png"), QDir(data.path()));
        media = Media(60, {}, true, img);
        main->Started(media.get(), 0, 0);
        QVERIFY(Visible(main->image));
        QVERIFY(!Visible(Surface()));
        const QImage shot = main->image->grab().toImage();
        QCOMPARE(Hex(shot.pixel(shot.width() / 2, shot.height() / 2)), Hex(colour));
    }

    void surfaceRebuild_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("rebuilt");
        QTest::addColumn<bool>("opengl");
        QTest::newRow("nothing changed") << "" << false << false;
        QTest::newRow("vgpu") << "vgpu" << true << true;
        QTest::newRow("vquality") << "vquality" << true << false;
        QTest::newRow("vhwd") << "vhwd" << true << false;
        QTest::newRow("vlow only") << "vlow" << false << false;
    }

    // The surface survives course openings and is replaced only when one of its settings
    // changed; changing a setting during play replaces nothing until the next opening.
    void surfaceRebuild()
    {
        QFETCH(QString, setting);
        QFETCH(bool, rebuilt);
        QFETCH(bool, opengl);
        Build();
        main->Open(QString(), QDir::temp());
        QPointer<QWidget> first = Surface();
        QVERIFY(qobject_cast<MVideoC *>(first));
        media = Media(60);
        main->Started(media.get(), 1280, 720);

        if (setting == QLatin1String("vgpu")) {
            CONFS->gpu = true;
            CONFS->painter = false;
        } else if (setting == QLatin1String("vquality")) {
            CONFS->quality = 3;
        } else if (setting == QLatin1String("vhwd")) {
            CONFS->hardware = true;
        } else if (setting == QLatin1String("vlow")) {
            CONFS->low = true;
        }
        main->Started(media.get(), 1280, 720);
        QCOMPARE(Surface(), first.data());

        main->Open(QString(), QDir::temp());
        QCOMPARE(first.isNull(), rebuilt);
        QVERIFY(Surface());
        QCOMPARE(qobject_cast<MVideoG *>(Surface()) != nullptr, opengl);
        QCOMPARE(Surface()->isHidden(), rebuilt); // a new one waits for the next start
        QCOMPARE(Surface()->geometry(), QRect(0, 18, 1000, 563));
        const QList<QWidget *> below = Surface()->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(below.first(), Surface()); // a new surface goes under everything too
        CONFS->low = false;
    }

    // The toggle icons follow the side bar's state and the window's orientation.
    void toggleIcons()
    {
        Build();
        const auto icon = [](const char *name) {
            return IconImage(QIcon(QStringLiteral(":/img/%1.svg").arg(QLatin1String(name))), 22);
        };
        const struct {
            bool open, vertical;
            const char *name;
        } cases[] = {{true, false, "side_on"}, {true, true, "side_on_v"}, {false, true, "side"}, {false, false, "side"}};
        for (const auto &c : cases) {
            main->Side(c.open);
            main->Vertical(c.vertical);
            QCOMPARE(IconImage(main->side->icon(), 22), icon(c.name));
            QCOMPARE(IconImage(main->foot->side->icon(), 22), icon(c.name));
        }
    }

    // The start screen covers the whole area in black, over a picture that is still up.
    void startScreen()
    {
        Build();
        main->Open(QString(), QDir::temp());
        media = Media(60);
        main->Started(media.get(), 1000, 600);
        main->Paint(Picture(1000, 600, qRgb(200, 200, 0)));
        main->Logo();
        const QImage shot = window->grab().toImage();
        for (const QPoint &at : {QPoint(20, 300), QPoint(500, 590), QPoint(980, 120)})
            QCOMPARE(Hex(shot.pixel(at)), QStringLiteral("#000000"));
        QStringList texts;
        for (QLabel *label : main->StartScreen()->findChildren<QLabel *>())
            texts.append(label->text());
        QVERIFY(texts.contains(QStringLiteral("OsmiraPlayer")));
        QVERIFY(texts.contains(QStringLiteral("Version 5.2.0.28")));
    }

    // The title bar's buttons follow the window's state; the pin icon its pinning.
    void titleBar()
    {
        Build();
        WHead *head = main->head;
        QVERIFY(!Visible(head->norm) && Visible(head->max) && Visible(head->full));
        head->State(true, false);
        QVERIFY(Visible(head->norm) && !Visible(head->max) && Visible(head->full));
        head->State(false, true);
        QVERIFY(Visible(head->norm) && Visible(head->max) && !Visible(head->full));
        head->State(false, false);
        QVERIFY(!Visible(head->norm) && Visible(head->max) && Visible(head->full));

        const QImage on = IconImage(QIcon(QStringLiteral(":/img/pin_on.svg")), 16);
        head->Pin(true);
        QCOMPARE(IconImage(head->pin->icon(), 16), on);
        head->Pin(false);
        QCOMPARE(IconImage(head->pin->icon(), 16), IconImage(QIcon(QStringLiteral(":/img/pin.svg")), 16));
        QCOMPARE(head->app->text(), QStringLiteral("OsmiraPlayer"));
        QCOMPARE(head->height(), 70);
    }

    // The seek bar of a 180-second item, half played and five sixths downloaded, two pixels a
    // second wide and `height` high.
    WSlider *HalfPlayedBar(const QList<int> &sections, int height)
    {
        Build();
        media = Media(180, sections);
        WFoot *foot = main->foot;
        foot->Started(media.get());
        foot->Playing(90);
        foot->Downloading(150);
        WSlider *seek = foot->seek;
        seek->setFixedWidth(360);
        seek->setFixedHeight(height);
        return seek;
    }

    // The seek bar for a 180-second item with sections at 0, 60 and 120 seconds, half played
    // and five sixths downloaded: three segments split by two empty columns.
    void seekBarPixels()
    {
        WSlider *seek = HalfPlayedBar({0, 60, 120}, 12);
        const QImage image = Render(seek);
        const int top = 12 / 2 - 1;

        QString row[2];
        for (int y = top; y <= top + 1; ++y) {
            QStringList runs;
            QString last;
            int from = 0;
            for (int x = 0; x <= 360; ++x) {
                const QString colour = x < 360 ? Hex(image.pixel(x, y)) : QString();
                if (colour != last) {
                    if (x > 0)
                        runs.append(QStringLiteral("%1-%2 %3").arg(from).arg(x - 1).arg(last));
                    last = colour;
                    from = x;
                }
            }
            row[y - top] = runs.join(QStringLiteral(", "));
        }
        const QString want = QStringLiteral(
            "0-0 none, 1-118 #73ccd1, 119-120 none, 121-179 #73ccd1, 180-238 #cccccc, 239-240 none, "
            "241-299 #cccccc, 300-359 #555555");
        QCOMPARE(row[0], want);
        QCOMPARE(row[1], want);
        QCOMPARE(Inked(image, QRect(0, 0, 360, top)), 0); // two pixels high, nothing above
        QCOMPARE(Inked(image, QRect(0, top + 2, 360, 12 - top - 2)), 0);
    }

    // A passage on the seek bar: its start alone a mark across the bar, then a band from start
    // to end over the played part, in a colour of its own; the repeat button names the next press.
    void passageOnSeekBar()
    {
        WSlider *seek = HalfPlayedBar({}, 16);
        WFoot *foot = main->foot;
        const int top = 16 / 2 - 1;
        const QRect above(0, 0, 160, top); // clear of the handle at 180
        const QString mark = QStringLiteral("#f5a623");

        QCOMPARE(Inked(Render(seek), above), 0);
        QCOMPARE(foot->repeat->toolTip(), WFoot::tr("Repeat: Set Start"));

        foot->Passage(30, -1);
        QImage image = Render(seek);
        QCOMPARE(Inked(image, above), 2 * 4); // columns 59-60, four rows above the bar
        QCOMPARE(Hex(image.pixel(59, top - 3)), mark);
        QCOMPARE(Hex(image.pixel(60, top - 3)), mark);
        QCOMPARE(Hex(image.pixel(75, top)), QStringLiteral("#73ccd1"));
        QCOMPARE(foot->repeat->toolTip(), WFoot::tr("Repeat: Set End"));

        foot->Passage(30, 45);
        image = Render(seek);
        QCOMPARE(Hex(image.pixel(59, top - 3)), mark);
        QCOMPARE(Hex(image.pixel(89, top - 3)), mark);
        QVERIFY(qAlpha(image.pixel(75, top - 2)) > 40);
        const QString band = Hex(image.pixel(75, top));
        for (const QString &other : {QStringLiteral("#73ccd1"), QStringLiteral("#cccccc"), QStringLiteral("#555555"),
                                     QStringLiteral("#3d8f94"), mark})
            QVERIFY2(band != other, qPrintable(band));
        QCOMPARE(Hex(image.pixel(50, top)), QStringLiteral("#73ccd1"));
        QCOMPARE(Hex(image.pixel(100, top)), QStringLiteral("#73ccd1"));
        QCOMPARE(Inked(image, QRect(92, 0, 68, top)), 0); // nothing beyond its end
        QCOMPARE(Inked(image, QRect(0, 0, 57, top)), 0);
        QCOMPARE(foot->repeat->toolTip(), WFoot::tr("Stop Repeating"));

        foot->Passage(-1, -1);
        QCOMPARE(Inked(Render(seek), above), 0);
    }

    // Hovering names the section under the mouse; the first one until the second begins.
    void sectionTooltip_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("name");
        QTest::newRow("first third") << 40 << "Part at 0";
        QTest::newRow("middle third") << 180 << "Part at 60";
        QTest::newRow("at the second start") << 119 << "Part at 60";
        QTest::newRow("just before it") << 118 << "Part at 0";
        QTest::newRow("last third") << 300 << "Part at 120";
    }

    void sectionTooltip()
    {
        QFETCH(int, x);
        QFETCH(QString, name);
        Build();
        media = Media(180, {0, 60, 120});
        WFoot *foot = main->foot;
        foot->Started(media.get());
        WSlider *seek = foot->seek;
        seek->setFixedWidth(360); // section starts at (358 * t / 180): 0, 119, 238
        QHelpEvent help(QEvent::ToolTip, QPoint(x, 5), seek->mapToGlobal(QPoint(x, 5)));
        QVERIFY(QApplication::sendEvent(seek, &help));
        QTRY_COMPARE(QToolTip::text(), name);
        QToolTip::hideText();
    }

    // Clicks beyond the downloaded part do nothing; a click inside seeks at once; a drag
    // stops at the limit and seeks on release.
    void seekHeldToDownloaded()
    {
        Build();
        media = Media(180);
        WFoot *foot = main->foot;
        foot->Started(media.get());
        foot->show();
        WSlider *seek = foot->seek;
        seek->setFixedWidth(360);
        foot->Downloading(90); // the first half, up to x = 180
        QSignalSpy seeks(seek, &QSlider::valueChanged);
        const auto send = [seek](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(x, 6), QPointF(seek->mapToGlobal(QPoint(x, 6))),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(seek, &event);
            return event.isAccepted();
        };

        QVERIFY(send(QEvent::MouseButtonPress, 300, Qt::LeftButton)); // taken, so no window drag starts
        send(QEvent::MouseButtonRelease, 300, Qt::NoButton);
        QCOMPARE(seeks.count(), 0);
        QCOMPARE(seek->value(), 0);

        send(QEvent::MouseButtonPress, 100, Qt::LeftButton);
        QCOMPARE(seeks.count(), 1);
        QVERIFY(qAbs(seek->value() - 50) <= 2);
        foot->Playing(20); // the decoder reports while the handle is held: it stays where the user has it
        QVERIFY(qAbs(seek->sliderPosition() - 50) <= 2);
        send(QEvent::MouseMove, 340, Qt::LeftButton);
        QVERIFY2(qAbs(seek->sliderPosition() - 90) <= 2, qPrintable(QString::number(seek->sliderPosition())));
        QCOMPARE(seeks.count(), 1); // no tracking: nothing while dragging
        send(QEvent::MouseButtonRelease, 340, Qt::NoButton);
        QCOMPARE(seeks.count(), 2);
        QVERIFY(seek->value() <= 90 && seek->value() >= 88);
        foot->Playing(20);
        QCOMPARE(seek->value(), 20); // released: positions show again, without a seek
        QCOMPARE(seeks.count(), 2);
    }

    void timeFormats_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QString>("remaining");
        QTest::newRow("59 s") << 59 << 5 << "00/59" << "05/59" << "-54/59";
        QTest::newRow("under 10 min") << 599 << 65 << "0:00/9:59" << "1:05/9:59" << "-8:54/9:59";
        QTest::newRow("10 min") << 600 << 65 << "00:00/10:00" << "01:05/10:00" << "-08:55/10:00";
        QTest::newRow("2 h") << 7200 << 3725 << "0:00:00/2:00:00" << "1:02:05/2:00:00" << "-0:57:55/2:00:00";
    }

    // The length picks the format; a click on the time switches to the remaining time at
    // once, and back.
    void timeFormats()
    {
        QFETCH(int, total);
        QFETCH(int, second);
        QFETCH(QString, start);
        QFETCH(QString, elapsed);
        QFETCH(QString, remaining);
        Build();
        media = Media(total);
        WFoot *foot = main->foot;
        main->Started(media.get(), 1280, 720);
        LTime *time = foot->Time();
        QCOMPARE(time->text(), start);
        foot->Playing(second);
        QCOMPARE(time->text(), elapsed);
        QTest::mouseClick(time, Qt::LeftButton);
        QCOMPARE(time->text(), remaining);
        QTest::mouseClick(time, Qt::LeftButton);
        QCOMPARE(time->text(), elapsed);
    }

    // The section label shows the section the position is in, hides before the first one,
    // and is set again only when the section changes.
    void sectionLabel()
    {
        Build();
        media = Media(180, {10, 60, 120});
        WFoot *foot = main->foot;
        main->Open(QString(), QDir::temp());
        main->Started(media.get(), 1280, 720);
        QLabel *label = foot->SectionLabel();
        QCOMPARE(foot->TitleLabel()->text(), QStringLiteral("Lesson title"));
        QVERIFY(!Visible(label));
        foot->Playing(5);
        QVERIFY(!Visible(label));
        foot->Playing(10);
        QVERIFY(Visible(label));
        QCOMPARE(label->text(), QStringLiteral("Part at 10"));
        label->setText(QStringLiteral("marker"));
        foot->Playing(59);
        QCOMPARE(label->text(), QStringLiteral("marker")); // same section: not set again
        foot->Playing(60);
        QCOMPARE(label->text(), QStringLiteral("Part at 60"));
        foot->Playing(179);
        QCOMPARE(label->text(), QStringLiteral("Part at 120"));
        foot->Playing(3);
        QVERIFY(!Visible(label));

        // A new item without sections starts with the label hidden.
        auto plain = Media(30);
        main->Started(plain.get(), 1280, 720);
        foot->Playing(20);
        QVERIFY(!Visible(label));
        QCOMPARE(foot->seek->maximum(), 30);
    }

    // A long section name is cut to 300 pixels with an ellipsis.
    void longNamesElided()
    {
        Build();
        QJsonObject item{{"_id", "0123456789abcdef01234567"}, {"type", "vid"}, {"stat", 1},
                         {"name", QString(200, QLatin1Char('w'))}, {"time", 60000},
                         {"items", QJsonArray{QJsonObject{{"name", QString(200, QLatin1Char('m'))}, {"time", 0}}}}};
        WMedia long_(1, item, nullptr, nullptr, QDir::temp());
        WFoot *foot = main->foot;
        foot->Started(&long_);
        foot->Playing(1);
        for (QLabel *label : {foot->TitleLabel(), foot->SectionLabel()}) {
            QVERIFY(label->text().endsWith(QChar(0x2026)));
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 300);
        }
    }

    // The item and its sections may go before the bar is told (a new course): the bar lets
    // go of them, and its gaps and tooltip with them.
    void itemDeletedFirst()
    {
        Build();
        media = Media(180, {0, 60});
        WFoot *foot = main->foot;
        main->Started(media.get(), 1280, 720);
        WSlider *seek = foot->seek;
        seek->setFixedWidth(360);
        seek->setFixedHeight(12);
        foot->Playing(70);
        QCOMPARE(Hex(Render(seek).pixel(119, 5)), QStringLiteral("none"));
        media.reset();
        foot->Playing(80);
        QCOMPARE(seek->value(), 80);
        QCOMPARE(Hex(Render(seek).pixel(119, 5)), QStringLiteral("#73ccd1"));
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(200, 5), seek->mapToGlobal(QPoint(200, 5)));
        QApplication::sendEvent(seek, &help);
        QVERIFY(QToolTip::text().isEmpty());
    }

    // Mute goes to 0 and unmute always to 50; the speaker's waves follow the volume.
    void volume()
    {
        Build();
        WGain *gain = main->foot->gain;
        QSignalSpy changes(gain->slider, &QSlider::valueChanged);
        gain->Set(80, false);
        QCOMPARE(gain->slider->value(), 80);
        QTest::mouseClick(gain->button, Qt::LeftButton);
        QCOMPARE(gain->slider->value(), 0);
        QTest::mouseClick(gain->button, Qt::LeftButton);
        QCOMPARE(gain->slider->value(), 50);
        QCOMPARE(changes.count(), 3);
        gain->Set(1, true);
        QCOMPARE(gain->slider->value(), 51);
        gain->Set(-2, true);
        QCOMPARE(gain->slider->value(), 49);

        // In a 48-pixel icon the inner wave spans x 28..33, the outer one x 28..42 (x 36..42
        // only the outer); the speaker itself ends at x 24.
        const QRect inner(28, 16, 6, 16), outer(36, 6, 7, 36), speaker(6, 8, 18, 32);
        const struct {
            int value;
            bool inner, outer;
        } cases[] = {{0, false, false}, {50, true, false}, {100, true, true}, {25, true, false}};
        for (const auto &c : cases) {
            gain->Set(c.value, false);
            const QImage icon = IconImage(gain->button->icon(), 48);
            QVERIFY(Inked(icon, speaker) > 100);
            QCOMPARE(Inked(icon, inner) > 10, c.inner);
            QCOMPARE(Inked(icon, outer) > 10, c.outer);
            if (c.value == 25) { // half the opacity of the inner wave at 50
                int sum25 = 0, sum50 = 0;
                gain->Set(50, false);
                const QImage full = IconImage(gain->button->icon(), 48);
                for (int y = inner.top(); y <= inner.bottom(); ++y)
                    for (int x = inner.left(); x <= inner.right(); ++x) {
                        sum25 += qAlpha(icon.pixel(x, y));
                        sum50 += qAlpha(full.pixel(x, y));
                    }
                QVERIFY2(qAbs(sum25 * 2 - sum50) < sum50 / 10, qPrintable(QStringLiteral("%1 %2").arg(sum25).arg(sum50)));
            }
        }
    }

    // Rate positions run 0..35 and step by one from where they are.
    void rate()
    {
        Build();
        WRate *rate = main->foot->rate;
        QCOMPARE(rate->slider->value(), 5);
        QCOMPARE(rate->label->text(), QStringLiteral("1.0x"));
        rate->Set(1, true);
        QCOMPARE(rate->slider->value(), 6);
        rate->Set(40, false);
        QCOMPARE(rate->slider->value(), 35);
        rate->Set(1, true);
        QCOMPARE(rate->slider->value(), 35);
        rate->Set(0, false);
        rate->Set(-1, true);
        QCOMPARE(rate->slider->value(), 0);
    }

    // Hovering opens a control's slider, leaving closes it again.
    void hoverOpensSliders()
    {
        Build();
        WGain *gain = main->foot->gain;
        WRate *rate = main->foot->rate;
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QApplication::sendEvent(gain, &enter);
        QCOMPARE(gain->width(), 170);
        QVERIFY(Visible(gain->slider));
        QApplication::sendEvent(gain, &leave);
        QCOMPARE(gain->width(), 42);
        QVERIFY(!Visible(gain->slider));
        QApplication::sendEvent(rate, &enter);
        QCOMPARE(rate->width(), 170);
        QVERIFY(Visible(rate->slider));
        QApplication::sendEvent(rate, &leave);
        QCOMPARE(rate->width(), 36);
        QVERIFY(!Visible(rate->slider));
    }

    // The whole view with both bars over a painted picture, as the user sees it.
    void screenshot()
    {
        Build(QSize(900, 560));
        main->Open(QString(), QDir::temp());
        main->Loading(0, QString());
        media = Media(1500, {0, 300, 700, 1100}, false, QString(),
                      QStringLiteral("درس سوم: آشنایی با لایه‌ها"), QStringLiteral("بخش %1"));
        main->Started(media.get(), 1280, 720);
        main->foot->Play(true);
        main->foot->Downloading(1000);
        main->foot->Playing(420);
        // A picture of the player area's drawing size, as the video path scales it.
        const QSize area = Surface()->size();
        AVFrame *frame = Picture(area.width(), area.height(), qRgb(40, 90, 160));
        main->Paint(frame);
        const QImage shot = window->grab().toImage();
        const QString path = qEnvironmentVariable("OSMIRA_VIEW_SHOT");
        if (!path.isEmpty())
            shot.save(path);

        // Picture in the middle, darkened under the bars at the top and the bottom.
        const QRgb middle = shot.pixel(450, 280);
        QCOMPARE(Hex(middle), QStringLiteral("#285aa0"));
        const QColor top = shot.pixelColor(450, 30), bottom = shot.pixelColor(450, 525);
        QVERIFY2(top.blue() > 20 && top.blue() < 120, qPrintable(top.name()));
        QVERIFY2(bottom.blue() > 20 && bottom.blue() < 120, qPrintable(bottom.name()));
        // The seek bar is drawn across the width in its three colours.
        const QRect bar = main->foot->seek->geometry().translated(main->foot->pos());
        const int y = bar.top() + bar.height() / 2 - 1;
        QSet<QString> colours;
        for (int x = bar.left(); x < bar.right(); ++x)
            colours.insert(Hex(shot.pixel(x, y)));
        QVERIFY(colours.contains(QStringLiteral("#73ccd1")));
        QVERIFY(colours.contains(QStringLiteral("#cccccc")));
        QVERIFY(colours.contains(QStringLiteral("#555555")));
    }
};

QTEST_MAIN(TstView)
#include "tst_view.moc"
