#include "course/WText.h"

WText::WText(int number, const QJsonObject &item, WSegment *segment, WExam *prerequisite,
             const QDir &storage)
    : WContent(number, item, segment, prerequisite, TEXT),
      text(item.value(QLatin1String("text")).toString()),
      folder(storage.absoluteFilePath(QStringLiteral("data")))
{
    // One pass: a storage path that itself holds "/img" is not replaced again.
    text.replace(QLatin1String("/img"), folder);
}
