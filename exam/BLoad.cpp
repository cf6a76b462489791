/*
 * A clickable frame that acts as a button with a caption and a small spinner. The first instance
 * registers an accessibility factory. Busy turns the spinner and blocks the Clicked signal, which
 * a mouse release or Return, Enter or Space otherwise emits.
 */
#include "exam/BLoad.h"

#include "ui/WLoad.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {
// A screen reader meets it as the button it is, named by its caption.
QAccessibleInterface *ButtonFactory(const QString &className, QObject *object)
{
    // Only objects whose class name is BLoad get the button role; for anything else returning null
    // lets Qt use its other factories.
    if (className == QLatin1String("BLoad") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Button);
    return nullptr;
}
}

BLoad::BLoad(QString caption)
{
    // A function-local static initialises once, so the factory is installed by the first BLoad
    // only and not once per button.
    static const bool installed = [] {
        QAccessible::installFactory(ButtonFactory);
        return true;
    }();
    Q_UNUSED(installed)
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, as the other buttons over the player are.
    setFocusPolicy(Qt::TabFocus);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 7);
    box->setSpacing(6);
    QColor white(QStringLiteral("#FFF"));
    spinner = new WLoad(this, 12, 2, 0, &white, nullptr);
    label = new QLabel(caption, this);
    setAccessibleName(caption);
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

void BLoad::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!busy)
            emit Clicked();
        // These keys are consumed even while busy, so they never reach QFrame.
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void BLoad::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // The base handler runs first; the signal then follows unless busy.
    if (!busy)
        emit Clicked();
}
