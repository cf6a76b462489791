#pragma once
#include <QFrame>
#include <QString>

// Base of every row of the course contents that takes part in search: a segment or a content
// item. `name` is the primary search text and `desc` the secondary one; a content item keeps
// them in lower case, a segment exactly as written.
class WSearch : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;

    // Applies the query (already lower case; empty shows everything) and returns whether the
    // object stays visible.
    virtual bool Search(const QString &query) = 0;

    QString name;
    QString desc;
};
