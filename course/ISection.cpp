/*
 * Reads a chapter mark's name and whole-second time from JSON.
 */
#include "course/ISection.h"

ISection::ISection(const QJsonObject &section)
    : name(section.value(QLatin1String("name")).toString()),
      time(section.value(QLatin1String("time")).toInt())
{
}
