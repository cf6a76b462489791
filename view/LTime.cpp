/*
 * Shows a played item's position and length as text, and switches between elapsed and remaining
 * time on each mouse release. Total picks the display format and resets the position, so it must
 * come before Playing.
 */
#include "view/LTime.h"

#include <QTime>

LTime::LTime()
{
    setText(QStringLiteral("00:00:00"));
    setFixedSize(110, 18);
    setContentsMargins(0, 0, 0, 0);
    setStyleSheet(QStringLiteral("font-size: 14px"));
}

void LTime::Total(int seconds)
{
    total = seconds;
    // Example: 75 s picks m:ss, so position 9 shows 0:09/1:15.
    format = seconds < 60     ? QStringLiteral("ss")
             : seconds < 600  ? QStringLiteral("m:ss")
             : seconds < 3600 ? QStringLiteral("mm:ss")
                              : QStringLiteral("h:mm:ss");
    Playing(0);
}

QString LTime::Format(int seconds) const
{
    return QTime(0, 0).addSecs(qMax(seconds, 0)).toString(format);
}

void LTime::Playing(int second)
{
    position = second;
    setText(remaining ? QLatin1Char('-') + Format(total - second) + QLatin1Char('/') + Format(total)
                      : Format(second) + QLatin1Char('/') + Format(total));
}

void LTime::mouseReleaseEvent(QMouseEvent *)
{
    remaining = !remaining;
    Playing(position);
}
