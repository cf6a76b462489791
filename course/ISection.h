#pragma once
#include <QJsonObject>
#include <QString>

// A chapter mark of a media item.
class ISection
{
public:
    explicit ISection(const QJsonObject &section);

    QString name;
    int time; // seconds from the start of the media
};
