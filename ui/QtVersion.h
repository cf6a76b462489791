#pragma once
// The few widget-API types Qt 6 changed, named once, so that a class overrides the same
// function and reads the same event on Qt 5 and Qt 6.
#include <QMouseEvent>
#include <QPoint>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using EnterEvent = QEnterEvent; // the argument of QWidget::enterEvent
using NativeResult = qintptr;   // the result of QWidget::nativeEvent
#else
using EnterEvent = QEvent;
using NativeResult = long;
#endif

// Where on the screen a mouse event happened, in whole pixels.
inline QPoint GlobalPos(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->globalPosition().toPoint();
#else
    return event->globalPos();
#endif
}
