#pragma once
#include <QIcon>
#include <QWidget>

class BButton;
class WFoot;
class WHead;
class WLogo;
struct AVFrame;

// The player area: stacks the start screen, the bars and (as they are added) the video
// surface and overlays, decides which are visible and lays them out.
class WMain : public QWidget
{
    Q_OBJECT
public:
    WMain();
    void Init();

    void HideAll();
    void Stop();
    void Logo();
    void Paint(AVFrame *frame);
    void Loading(double fraction, const QString &text);
    void Controls(bool active);
    void Side(bool open);
    void Vertical(bool vertical);

    WHead *head;
    WFoot *foot = nullptr;
    BButton *side = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void SideIcon();

    bool initialised = false;
    bool vertical = false;
    bool sideOpen = true;
    bool controls = false;
    int idle = 0;
    WLogo *logo;
    QIcon sideClosedIcon{QStringLiteral(":/img/side.svg")};
    QIcon sideOnIcon{QStringLiteral(":/img/side_on.svg")};
    QIcon sideOnVIcon{QStringLiteral(":/img/side_on_v.svg")};
};
