#pragma once
#include "course/WContent.h"

#include <QJsonArray>

// An exam. Its `duration` holds the time limit in minutes (0: none).
class WExam : public WContent
{
    Q_OBJECT
public:
    WExam(int number, const QJsonObject &item, WSegment *segment, WExam *prerequisite,
          bool passed);

    QJsonArray questions;
    int count;
    int mark; // percent of correct answers needed to pass
    int wait; // minutes before a retake after a failed attempt
    bool preq;   // gates the items that follow it
    bool online; // the server checks each attempt
    bool passed;
    bool running = false;
};
