#pragma once
#include "course/WContent.h"

#include <QDir>

// A text page ("txt" or "dls").
class WText : public WContent
{
    Q_OBJECT
public:
    WText(int number, const QJsonObject &item, WSegment *segment, WExam *prerequisite,
          const QDir &storage);

    QString text;   // the body, its "/img" references pointing into the storage's "data" folder
    QString folder; // that "data" folder, absolute: the only place the page's pictures come from
};
