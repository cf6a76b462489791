#pragma once
#include <QSlider>
#include <QWidget>

class BButton;
class QLabel;

// The slider of the control bar: seek, volume and rate.
class WSlider : public QSlider
{
    Q_OBJECT
public:
    WSlider(int minimum, int maximum, int value);
};

// Volume: a mute button that reveals its slider while hovered.
class WGain : public QWidget
{
    Q_OBJECT
public:
    WGain();
    void Set(int value, bool relative);

    BButton *button;
    WSlider *slider;

public slots:
    void Toggle();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

// Playback rate: a label that reveals its slider while hovered.
class WRate : public QWidget
{
    Q_OBJECT
public:
    explicit WRate(int bottomMargin);
    void Set(int value, bool relative);

    WSlider *slider;
    QLabel *label;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
