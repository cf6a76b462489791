/*
 * Lays out the player area and decides which layer shows in it: start screen, title bar, video
 * surface, still image, captions, loading and error overlays, exam and text pages, and control
 * bar. The constructor makes only the start screen and the title bar. Init makes the rest and sets
 * initialised, which most methods check before touching those layers. Open chooses the video
 * surface from the settings, Started fits it to the item's picture size, and resizeEvent places
 * every layer again whenever sizes change.
 */
#include "view/WMain.h"

#include "captions/MCaption.h"
#include "course/WMedia.h"
#include "exam/MExam.h"
#include "overlays/MError.h"
#include "overlays/MImage.h"
#include "overlays/MLoad.h"
#include "overlays/MText.h"
#include "player/ErrorCodes.h"
#include "store/Configs.h"
#include "ui/BButton.h"
#include "ui/Language.h"
#include "view/MVideoC.h"
#include "view/MVideoG.h"
#include "view/WFoot.h"
#include "view/WHead.h"
#include "view/WLogo.h"

#include <QDir>
#include <QLabel>
#include <QTimer>

extern "C" {
#include <libavutil/frame.h>
}

WMain::WMain()
{
    setObjectName(QStringLiteral("main"));
    setMinimumSize(250, 197);
    setAttribute(Qt::WA_Hover);
    // Made here, unlike the other layers, so resizeEvent can size them before Init runs.
    logo = new WLogo(this);
    head = new WHead(this);
}

void WMain::Init()
{
    image = new MImage(this);
    caption = new MCaption(this);
    load = new MLoad(this);
    exam = new MExam(this);
    text = new MText(this);

    side = new BButton(QStringLiteral("side_on"), QString(), 22, 34, 34);
    Language::Texts(side, [this] { side->setToolTip(tr("Toggle Sidebar")); });
    side->setParent(this);
    side->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 0.4); border-radius: 3px"));
    side->hide();

    // Not in the way of the lesson: it takes no clicks and goes by itself.
    notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("Notice"));
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->hide();
    noticeEnd = new QTimer(this);
    noticeEnd->setSingleShot(true);
    noticeEnd->setInterval(6000);
    connect(noticeEnd, &QTimer::timeout, notice, &QWidget::hide);

    error = new MError(this);
    foot = new WFoot(this);
    // Children stack in creation order, so these two were made first and must be raised above the
    // overlays made after them.
    logo->raise();
    head->raise();
    connect(exam, &MExam::Ended, this, [this] {
        // An error held back during an attempt is shown once the attempt ends; held is emptied
        // first so Error starts from an empty slot.
        const Held shown = held;
        held = Held();
        if (shown.code != ErrorCode::None)
            Error(shown.code, shown.sub, shown.text);
    });

    initialised = true;
    HideAll();
    SideIcon();
    resizeEvent(nullptr);
}

void WMain::Open(const QString &imageName, const QDir &dataFolder)
{
    load->Hide();
    exam->Init(dataFolder);
    image->Init(dataFolder);
    defaultImage = imageName;
    image->Show(imageName);

    const bool wantGpu = CONFS && CONFS->gpu;
    const bool nowHardware = CONFS && CONFS->hardware;
    const int nowQuality = CONFS ? CONFS->quality.load() : 1;
    // The surface is rebuilt only when the GPU, hardware or quality setting has changed since it
    // was made; otherwise the old one is kept.
    if (video && gpu == wantGpu && hardware == nowHardware && quality == nowQuality)
        return;
    // Deleting the old surface also releases the picture it holds; resizeEvent then places the new
    // one.
    delete video;
    if (wantGpu)
        video = new MVideoG(this);
    else
        video = new MVideoC(this);
    gpu = wantGpu;
    hardware = nowHardware;
    quality = nowQuality;
    resizeEvent(nullptr);
}

void WMain::Started(WMedia *media, int width, int height)
{
    controls = true;
    pictureWidth = width;
    pictureHeight = height;
    foot->Started(media);
    load->Hide();
    image->hide();
    // An audio item shows its own image, or the default one, in place of video.
    if (media->audio)
        image->Show(media->img.isEmpty() ? defaultImage : media->img);
    else if (video)
        video->Show(width, height);
    Controls(true);
    resizeEvent(nullptr);
}

void WMain::Error(int code, int sub, const QString &message)
{
    // The learner may not leave an attempt under way, so nothing may cover it either.
    if (initialised && exam->Running() && code != ErrorCode::None) {
        held = {code, sub, message};
        return;
    }
    // The start screen lies above the overlays: an error shown under it would go unseen.
    logo->hide();
    // HideAll also clears controls, so the control bar stays down until the next Started.
    HideAll();
    error->Show(code, sub, message);
}

void WMain::Text(WText *page)
{
    HideAll();
    side->show();
    text->Show(page);
    Controls(true);
}

void WMain::Exam(WExam *item)
{
    HideAll();
    side->show();
    exam->Show(item);
    Controls(true);
}

void WMain::HideAll()
{
    controls = false;
    if (!initialised)
        return;
    load->Hide();
    error->hide();
    exam->hide();
    text->hide();
    image->hide();
    foot->hide();
    side->hide();
    caption->hide();
    if (video)
        video->Show(0, 0);
}

void WMain::Stop()
{
    HideAll();
    if (initialised)
        image->Show(defaultImage);
}

void WMain::Logo()
{
    HideAll();
    logo->show();
}

double WMain::Lag() const
{
    return video ? video->Lag() : 0;
}

void WMain::Paint(AVFrame *frame)
{
    if (video)
        video->Paint(frame);
    else
        av_frame_free(&frame); // a picture before any course opened: ours to drop
    // A picture arriving ends any loading display.
    if (initialised)
        load->Hide();
}

void WMain::Loading(double fraction, const QString &message)
{
    // The start screen goes as soon as loading is reported, even before Init.
    logo->hide();
    if (!initialised)
        return;
    error->hide();
    load->Show(fraction, message);
}

void WMain::Silent()
{
    if (!initialised)
        return;
    notice->setText(tr("No Sound Output."));
    notice->adjustSize();
    notice->show();
    // Restarting the single-shot timer gives a repeated notice another six seconds.
    noticeEnd->start();
    resizeEvent(nullptr);
}

void WMain::Controls(bool active)
{
    if (!initialised)
        return;
    if (active) {
        // Activity resets the idle count. Only the third inactive call in a row hides the
        // controls; later inactive calls return until there is activity again.
        idle = 0;
    } else if (++idle != 3) {
        return;
    }
    foot->setVisible(active && controls);
    PlaceCaption();
    // The title bar and the cursor change only when the visibility actually flips, and the cursor
    // is blanked only in full screen.
    if (head->isHidden() != active)
        return;
    head->setVisible(active);
    setCursor(!active && window()->isFullScreen() ? Qt::BlankCursor : Qt::ArrowCursor);
}

void WMain::Side(bool open)
{
    sideOpen = open;
    SideIcon();
}

void WMain::Vertical(bool value)
{
    vertical = value;
    SideIcon();
}

void WMain::SideIcon()
{
    if (!initialised)
        return;
    // A closed side bar uses one icon; an open one uses the vertical or the normal icon, depending
    // on the layout.
    const QIcon &icon = !sideOpen ? sideClosedIcon : vertical ? sideOnVIcon : sideOnIcon;
    side->setIcon(icon);
    foot->side->setIcon(icon);
}

void WMain::resizeEvent(QResizeEvent *)
{
    const int w = width(), h = height();
    logo->setFixedSize(w, h);
    head->setFixedWidth(w);
    if (!initialised)
        return;
    picture = QRect(0, 0, w, h);
    if (video && w > 0 && h > 0) {
        // An item without a known picture size (audio) leaves the surface the whole area.
        const int pw = pictureWidth > 0 && pictureHeight > 0 ? pictureWidth : w;
        const int ph = pictureWidth > 0 && pictureHeight > 0 ? pictureHeight : h;
        // Example: a 1000x500 area with a 1920x1080 picture gives fw 889 and fh 563; since 500 <
        // 563, the surface is 889x500 at x 55.
        const int fw = qRound(double(h) * pw / ph);
        const int fh = qRound(double(w) * ph / pw);
        if (h < fh)
            video->Size(QPoint((w - fw) / 2, 0), QSize(fw, h));
        else
            video->Size(QPoint(0, (h - fh) / 2), QSize(w, fh));
        // The captions are placed against picture; while the still image is hidden, it follows the
        // video surface.
        if (image->isHidden()) // an audio lesson's picture fills the view
            picture = h < fh ? QRect((w - fw) / 2, 0, fw, h) : QRect(0, (h - fh) / 2, w, fh);
    }
    for (QWidget *layer : {static_cast<QWidget *>(load), static_cast<QWidget *>(image), static_cast<QWidget *>(error)})
        if (layer)
            layer->setFixedSize(w, h);
    // Pages to read start below the title bar: it stays shown over them and would otherwise
    // cover their first lines.
    const int top = qMin(head->height(), h);
    for (QWidget *page : {static_cast<QWidget *>(exam), static_cast<QWidget *>(text)})
        if (page) {
            page->move(0, top);
            page->setFixedSize(w, h - top);
        }
    // The notice is centred horizontally, 10 pixels below the title bar's height.
    notice->move((w - notice->width()) / 2, top + 10);
    side->move(w - 48, h - 48);
    foot->move(0, h - foot->height());
    foot->setFixedWidth(w);
    caption->setGeometry(0, 0, w, h);
    PlaceCaption();
}

void WMain::PlaceCaption()
{
    // Captions stop above the control bar while it shows, and at the bottom edge otherwise.
    if (caption)
        caption->Place(picture, foot->isVisible() ? foot->y() : height());
}
