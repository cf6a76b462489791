/*
 * A flat icon button that never takes focus, shows a pointing-hand cursor and loads its icon by
 * name from the SVG resources; its accessible name follows its tooltip whenever the tooltip
 * changes.
 */
#include "ui/BButton.h"

#include <QEvent>

BButton::BButton(const QString &icon, const QString &tooltip, int iconSize, int width, int height,
                 int padBottom)
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tooltip);
    // A height of 0 makes the button square.
    setFixedSize(width, height ? height : width);
    SetIcon(icon);
    setIconSize(QSize(iconSize, iconSize));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    if (padBottom)
        setStyleSheet(QStringLiteral("QPushButton {padding-bottom: ") + QString::number(padBottom) + QLatin1Char('}'));
}

void BButton::SetIcon(const QString &name)
{
    setIcon(QIcon(QStringLiteral(":/img/") + name + QStringLiteral(".svg")));
}

bool BButton::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QPushButton::event(event);
}
