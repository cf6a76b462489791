#pragma once
#include "course/WContent.h"

#include <QDir>
#include <QList>

class ISection;

// A video or audio lesson.
class WMedia : public WContent
{
    Q_OBJECT
public:
    WMedia(int number, const QJsonObject &item, WSegment *segment, WExam *prerequisite,
           const QDir &storage);
    ~WMedia() override;

    bool audio;
    QString title; // the name as written in the document
    QString img;
    qint64 size[2]; // full-quality, low-complexity; 64-bit as a lesson file may pass 2 GiB
    int cdn[2];     // content-host masks for the same two files
    QDir storage;
    QList<ISection *> sections; // owned
};
