#include "course/WMedia.h"

#include "course/ISection.h"

#include <QJsonArray>

WMedia::WMedia(int number, const QJsonObject &item, WSegment *segment, WExam *prerequisite,
               const QDir &storage)
    : WContent(number, item, segment, prerequisite, MEDIA),
      audio(item.value(QLatin1String("type")).toString() == QLatin1String("aud")),
      title(item.value(QLatin1String("name")).toString()),
      img(item.value(QLatin1String("img")).toString()), storage(storage)
{
    // Through double: toInt() would turn a size past 2^31 into 0.
    const QJsonArray sizes = item.value(QLatin1String("size")).toArray();
    const QJsonArray hosts = item.value(QLatin1String("cdn")).toArray();
    for (int i = 0; i < 2; ++i) {
        size[i] = qint64(sizes.at(i).toDouble());
        cdn[i] = hosts.at(i).toInt();
    }
    for (const QJsonValue &section : item.value(QLatin1String("items")).toArray())
        if (section.isObject())
            sections.append(new ISection(section.toObject()));
}

WMedia::~WMedia()
{
    qDeleteAll(sections);
}
