#include "ui/WLoad.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

WLoad::WLoad(QWidget *parent, int diameter, int penWidth, int textSize, QColor *arc,
             QColor *background)
    : QWidget(parent), diameter(diameter), penWidth(penWidth), textSize(textSize),
      arc(arc ? *arc : QColor(Qt::white)), background(background ? *background : QColor()),
      animation(new QVariantAnimation(this))
{
    hide();
    setFixedSize(diameter + penWidth + 2, diameter + penWidth + 2);
    animation->setStartValue(0.0);
    animation->setEndValue(2.0);
    animation->setDuration(2000);
    animation->setLoopCount(-1);
    connect(animation, &QVariantAnimation::valueChanged, this, &WLoad::Animate);
}

void WLoad::Show(double fraction)
{
    progress = fraction;
    if (progress >= 1) {
        Hide();
        return;
    }
    if (animation->state() != QAbstractAnimation::Running)
        animation->start();
    show();
    update();
}

void WLoad::Hide()
{
    animation->stop();
    hide();
}

bool WLoad::Animating() const
{
    return animation->state() == QAbstractAnimation::Running;
}

QString WLoad::Percent(double fraction)
{
    if (!(fraction > 0))
        return {};
    // std::round goes half away from zero, so 0.005 already reads 1%.
    return QStringLiteral("%1%").arg(static_cast<long long>(std::round(fraction * 100)));
}

void WLoad::Animate(QVariant v)
{
    value = v.toDouble();
    update();
}

void WLoad::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (background.isValid())
        painter.fillRect(event->rect(), background);

    QPen pen(arc, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);

    // The arc grows from 45 to 315 degrees in the first half of a cycle and shrinks back in
    // the second, while its start keeps moving; time adds a slow steady turn on top.
    const double start = value <= 1 ? value * 225 : (value - 1) * 495 + 225;
    const double span = value <= 1 ? value * 270 + 45 : (value - 1) * -270 + 315;
    // A full turn is 5760 sixteenths; folding keeps the angle small on a long-running spinner.
    const int turn = (animation->currentTime() / 2) % 5760;
    const QRect square((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter);
    painter.drawArc(square, -(static_cast<int>(start * 16) + turn), -static_cast<int>(span * 16));

    // Spinners built without a text size never draw one (a pixel size of 0 is invalid).
    const QString text = Percent(progress);
    if (text.isEmpty() || textSize <= 0)
        return;
    pen.setColor(QColor(QStringLiteral("#FFF")));
    painter.setPen(pen);
    QFont font = painter.font();
    font.setPixelSize(textSize);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, text);
}
