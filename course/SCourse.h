#pragma once
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include "ui/WPane.h"

#include <QHash>
#include <QList>

class QLabel;
class SDownloads;
class WCaptionHit;
class WContent;
class WMedia;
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

    // Filters the rows; the query is lower case, empty shows everything. Below the rows it
    // lists the caption lines of the course's lessons that hold the query (at most HitLimit).
    void Search(const QString &query) override;

    static constexpr int HitLimit = 50;

    // What the last Course built: segments and top-level rows in order, and every content item
    // in item-list order.
    const QList<WSearch *> &Tops() const { return tops; }
    const QList<WContent *> &Contents() const { return contents; }
    // The caption lines the last search found, and what says how many more there are.
    const QList<WCaptionHit *> &Hits() const { return hitRows; }
    QLabel *HitsMore() const { return hitsMore; }

private:
    void ShowHits(const QString &query);

    QList<WSearch *> tops;
    QList<WContent *> contents;
    QHash<QByteArray, WMedia *> lessons; // by id
    QWidget *hits = nullptr;             // below the rows, hidden without caption hits
    QList<WCaptionHit *> hitRows;
    QLabel *hitsMore = nullptr;
};
