#pragma once
#include <QColor>
#include <QVariant>
#include <QWidget>

class QPaintEvent;
class QVariantAnimation;

// The spinner: a rotating, breathing arc with the percentage in its centre once a fraction
// of the work is known. Interface thread only.
class WLoad : public QWidget
{
    Q_OBJECT
public:
    // `arc` is required; `background` may be null (then nothing is filled). Both are copied.
    // Built hidden, with a fixed size of diameter + penWidth + 2 each way.
    WLoad(QWidget *parent, int diameter, int penWidth, int textSize, QColor *arc,
          QColor *background);

    // 1 or more stops and hides; otherwise shows, starting the animation if it is not running.
    void Show(double fraction);
    void Hide();

    double Progress() const { return progress; }
    bool Animating() const;
    // The percentage text drawn for `fraction`; empty when none is drawn.
    static QString Percent(double fraction);

public slots:
    void Animate(QVariant value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int diameter;
    int penWidth;
    int textSize;
    QColor arc;
    QColor background; // invalid: none
    double progress = 0;
    double value = 0; // 0 .. 2 over one cycle
    QVariantAnimation *animation;
};
