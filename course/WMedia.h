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

    // A left click starts the item, a right click or a tap-and-hold opens Menu; a disabled
    // row ignores them.
    bool event(QEvent *event) override;
    // "Add to Download List" while the chosen file is short of its size, "Delete File" while
    // it exists, and "Load Captions...".
    void Menu(const QPoint &globalPosition);

    // 1 for the low-complexity file (chosen with "vlow" when the item has one), else 0.
    int Variant() const;
    // The path of a variant's file in the storage folder.
    QString File(int variant) const;
    // The absolute path of the chosen variant's file once it has all its bytes, else empty.
    QString WholeFile() const;

    bool audio;
    QString title; // the name as written in the document
    QString img;
    qint64 size[2]; // full-quality, low-complexity; 64-bit as a lesson file may pass 2 GiB
    int cdn[2];     // content-host masks for the same two files
    QDir storage;
    QList<ISection *> sections; // owned
};
