#include "ui/WAction.h"

#include <QLabel>

WAction::WAction(const QString &text, QObject *parent) : QWidgetAction(parent)
{
    setText(text); // also for readers of the action itself, such as accessibility
    label = new QLabel(text);
    setDefaultWidget(label);
}
