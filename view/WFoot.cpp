#include "view/WFoot.h"

#include "course/BButton.h"
#include "view/WSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

WFoot::WFoot(QWidget *parent) : QFrame(parent)
{
    setFixedHeight(125);
    setStyleSheet(QStringLiteral("WFoot {background: QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, "
                                 "stop: 0 rgba(0, 0, 0, 0), stop: 1 rgba(0, 0, 0, 0.8));}"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 0, 10, 0);
    box->setSpacing(0);
    box->addStretch();

    auto *info = new QHBoxLayout;
    info->setContentsMargins(10, 0, 10, 5);
    title = new QLabel;
    title->setStyleSheet(QStringLiteral("QLabel {font-size: 17px; font-weight: bold}"));
    info->addWidget(title);
    box->addLayout(info);

    seek = new WSlider(0, 0, 0);
    seek->setTracking(false);
    box->addWidget(seek);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    play = new BButton(QStringLiteral("play"), tr("Play/Pause"), 20, 42, 0, 14);
    gain = new WGain;
    rate = new WRate(14);
    side = new BButton(QStringLiteral("side_on"), tr("Open Sidebar"), 22, 42, 0, 14);
    buttons->addWidget(play);
    buttons->addWidget(gain);
    buttons->addStretch();
    buttons->addWidget(rate);
    buttons->addSpacing(5);
    buttons->addWidget(side);
    box->addLayout(buttons);
}

void WFoot::Play(bool playing)
{
    play->setIcon(playing ? pauseIcon : playIcon);
}
