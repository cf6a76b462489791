#pragma once
#include "course/WSearch.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QMouseEvent;
class QVBoxLayout;
class WContent;
class WSegment;

// The clickable header of a segment: its name and the expand/collapse arrow.
class WSHead : public QWidget
{
    Q_OBJECT
public:
    WSHead(WSegment *segment, const QString &name);

    // Shows the arrow for the given state.
    void Expand(bool expanded);

    bool toggle = true; // off while a row of the segment is in use
    WSegment *segment;
    QLabel *arrow;
    QLabel *share; // finished items of all items, "3/5"
    QGraphicsOpacityEffect *opacity;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // From the keyboard: Enter or Space opens or closes the segment, the arrows move on.
    void keyPressEvent(QKeyEvent *event) override;
};

// One segment of a course: a collapsible group of content rows.
class WSegment : public WSearch
{
    Q_OBJECT
public:
    explicit WSegment(const QJsonObject &item);
    ~WSegment() override;

    // Expands (shows the body) or collapses the segment.
    void Open(bool open);

    // Appends a content row to the body.
    void Add(WContent *content);
    const QList<WContent *> &Rows() const { return rows; }
    // Counts the finished rows again for the header.
    void Progressed();

    // Filters the rows; the segment shows when a row matches or its own texts do.
    // Nobody reads the result: always false.
    bool Search(const QString &query) override;

    bool expanded = false;
    WSHead *head;
    // Joins the segment's widget tree when first opened, and its rows get their labels then:
    // creating, styling and laying out the rows of every collapsed segment is most of the
    // cost of opening a large course.
    QWidget *body;
    QLabel *descLabel = nullptr;

private:
    QVBoxLayout *box;
    QVBoxLayout *bodyBox;
    QList<WContent *> rows;
};
