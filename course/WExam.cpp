/*
 * Builds an exam row: its questions come from the item's "items" array, and its time limit, pass
 * mark, retake wait and the two flags from the item's "exam" object.
 */
#include "course/WExam.h"

WExam::WExam(int number, const QJsonObject &item, WSegment *segment, WExam *prerequisite,
             bool passed)
    : WContent(number, item, segment, prerequisite, EXAM),
      questions(item.value(QLatin1String("items")).toArray()), count(questions.size()),
      passed(passed)
{
    const QJsonObject exam = item.value(QLatin1String("exam")).toObject();
    duration = exam.value(QLatin1String("time")).toInt(); // minutes from here on
    mark = exam.value(QLatin1String("mark")).toInt();
    wait = exam.value(QLatin1String("wait")).toInt();
    // Any nonzero number counts as true; a missing key reads as 0, so false.
    preq = exam.value(QLatin1String("preq")).toInt() != 0;
    online = exam.value(QLatin1String("online")).toInt() != 0;
}
