/*
 * Finds the exam host as the widget's top-level window, or null.
 */
#include "exam/ExamHost.h"

#include <QWidget>

ExamHost *ExamHostOf(const QWidget *widget)
{
    return widget ? dynamic_cast<ExamHost *>(widget->window()) : nullptr;
}
