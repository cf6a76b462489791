#pragma once
#include <QFrame>
#include <QIcon>

class BButton;
class QLabel;
class WGain;
class WRate;
class WSlider;

// The control bar at the bottom of the player view.
class WFoot : public QFrame
{
    Q_OBJECT
public:
    explicit WFoot(QWidget *parent);
    void Play(bool playing);

    BButton *side;
    BButton *play;
    WSlider *seek;
    WRate *rate;
    WGain *gain;

private:
    QIcon playIcon{QStringLiteral(":/img/play.svg")};
    QIcon pauseIcon{QStringLiteral(":/img/pause.svg")};
    QLabel *title;
};
