/*
 * Finds the host as the widget's top-level window; null stays null.
 */
#include "course/CourseHost.h"

#include <QWidget>

CourseHost *HostOf(const QWidget *widget)
{
    return widget ? dynamic_cast<CourseHost *>(widget->window()) : nullptr;
}
