#include "view/WSlider.h"

#include "course/BButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

WSlider::WSlider(int minimum, int maximum, int value) : QSlider(Qt::Horizontal)
{
    setFocusPolicy(Qt::NoFocus);
    setRange(minimum, maximum);
    setValue(value);
}

WGain::WGain()
{
    setFixedSize(42, 42);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    button = new BButton(QStringLiteral("volume"), tr("Mute/Unmute"), 24, 42, 0, 14);
    slider = new WSlider(0, 100, 50);
    slider->setFixedHeight(28);
    slider->hide();
    box->addWidget(button);
    box->addWidget(slider);
    connect(button, &QPushButton::clicked, this, &WGain::Toggle);
}

void WGain::Toggle()
{
    slider->setValue(slider->value() <= 0 ? 50 : 0);
}

void WGain::Set(int value, bool relative)
{
    slider->setValue(relative ? slider->value() + value : value);
}

void WGain::enterEvent(QEvent *)
{
    setFixedWidth(170);
    slider->show();
}

void WGain::leaveEvent(QEvent *)
{
    slider->hide();
    setFixedWidth(42);
    QCoreApplication::processEvents();
}

WRate::WRate(int bottomMargin)
{
    setFixedSize(36, 40);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, bottomMargin);
    slider = new WSlider(0, 35, 5);
    slider->hide();
    label = new QLabel(QStringLiteral("1.0x"));
    label->setStyleSheet(QStringLiteral(
        "background: #DDD; color: #111; border-radius: 3px; font-size: 12px; padding: 2px 3px; font-weight: bold"));
    label->setFixedSize(36, 16);
    box->addWidget(slider);
    box->addWidget(label);
}

void WRate::Set(int value, bool relative)
{
    slider->setValue(relative ? slider->value() + value : value);
}

void WRate::enterEvent(QEvent *)
{
    setFixedWidth(170);
    slider->show();
}

void WRate::leaveEvent(QEvent *)
{
    slider->hide();
    setFixedWidth(36);
    QCoreApplication::processEvents();
}
