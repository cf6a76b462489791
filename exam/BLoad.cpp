#include "exam/BLoad.h"

#include "ui/WLoad.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

BLoad::BLoad(QString caption)
{
    setCursor(Qt::PointingHandCursor);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 7);
    box->setSpacing(6);
    QColor white(QStringLiteral("#FFF"));
    spinner = new WLoad(this, 12, 2, 0, &white, nullptr);
    label = new QLabel(caption, this);
    box->addStretch();
    box->addWidget(spinner);
    box->addWidget(label);
    box->addStretch();
}

void BLoad::Busy(bool on)
{
    busy = on;
    spinner->Show(on ? 0 : 1);
}

void BLoad::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (!busy)
        emit Clicked();
}
