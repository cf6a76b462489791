#pragma once
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include "ui/WPane.h"

#include <QList>

class SDownloads;
class WContent;
class WSearch;

// The course contents pane: the open course's segments and items, built anew at every opening.
class SCourse : public WSPane
{
    Q_OBJECT
public:
    // The downloads pane is not needed here; the pane is created hidden.
    explicit SCourse(SDownloads *downloads = nullptr);

    // Builds the rows from the stored pieces of a course and shows the pane. The objects of
    // the previous course are scheduled for deletion.
    void Course(const QDir &storage, const QJsonObject &document, const QJsonArray &items,
                const QJsonObject &learner);

    // Filters the rows; the query is lower case, empty shows everything.
    void Search(const QString &query) override;

    // What the last Course built: segments and top-level rows in order, and every content item
    // in item-list order.
    const QList<WSearch *> &Tops() const { return tops; }
    const QList<WContent *> &Contents() const { return contents; }

private:
    QList<WSearch *> tops;
    QList<WContent *> contents;
};
