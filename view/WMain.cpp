#include "view/WMain.h"

#include "course/BButton.h"
#include "view/WFoot.h"
#include "view/WHead.h"
#include "view/WLogo.h"

extern "C" {
#include <libavutil/frame.h>
}

WMain::WMain()
{
    setObjectName(QStringLiteral("main"));
    setMinimumSize(250, 197);
    setAttribute(Qt::WA_Hover);
    logo = new WLogo(this);
    head = new WHead(this);
}

void WMain::Init()
{
    side = new BButton(QStringLiteral("side_on"), tr("Toggle Sidebar"), 22, 34, 34);
    side->setParent(this);
    side->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 0.4); border-radius: 3px"));
    side->hide();
    foot = new WFoot(this);
    logo->raise();
    head->raise();

    initialised = true;
    HideAll();
    SideIcon();
    resizeEvent(nullptr);
}

void WMain::HideAll()
{
    controls = false;
    if (foot)
        foot->hide();
    if (side)
        side->hide();
}

void WMain::Stop()
{
    HideAll();
}

void WMain::Logo()
{
    HideAll();
    logo->show();
}

void WMain::Paint(AVFrame *frame)
{
    // Pictures are owned by the receiver; there is no surface to hand them to yet.
    av_frame_free(&frame);
}

void WMain::Loading(double, const QString &)
{
    logo->hide();
}

void WMain::Controls(bool active)
{
    if (!initialised)
        return;
    if (active) {
        idle = 0;
    } else if (++idle != 3) {
        return;
    }
    foot->setVisible(active && controls);
    if (!head->isHidden() == active)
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
    side->move(w - 48, h - 48);
    foot->move(0, h - foot->height());
    foot->setFixedWidth(w);
}
