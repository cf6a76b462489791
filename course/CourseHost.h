#pragma once
#include "course/SearchText.h"

#include <QByteArray>
#include <QVector>

class QSqlError;
class QString;
class QWidget;
class WContent;
class WMedia;

// What the course list and the course's rows ask of the window that shows them: the session
// controller implements it, and a row finds it through its top-level widget, so nothing in
// this folder needs the window's class.
class CourseHost
{
public:
    // The course list.
    virtual bool AddCourse(const QString &folder) = 0;
    virtual void Course(const QByteArray &lid, const QByteArray &cid) = 0;
    // Rebuilds the course list and shows it.
    virtual void Home() = 0;
    // True, after telling the learner, when the database failed.
    virtual bool DbError(const QSqlError &error) = 0;

    // The open course and its items.
    virtual const QByteArray &CourseLid() const = 0;
    virtual const QByteArray &CourseCid() const = 0;
    virtual void Start(WContent *item) = 0;
    virtual void Remove(WMedia *media) = 0;
    virtual void Download(const WMedia *media, int variant) = 0;
    // "Load Captions...": the learner picks a caption file for the lesson. A host without
    // captions offers nothing.
    virtual void LoadCaptions(WMedia *media) { (void)media; }
    // The course's caption lines that hold `query` (see CaptionIndex::Find), at most `limit`,
    // with how many there are in `total`. A host without captions finds none.
    virtual QVector<CaptionHit> FindCaptions(const QString &query, int limit, int *total)
    {
        (void)query, (void)limit;
        *total = 0;
        return {};
    }
    // Opens `media` at `seconds`: starts it unless it is in use, then jumps there.
    virtual void StartAt(WMedia *media, double seconds) { (void)media, (void)seconds; }

protected:
    ~CourseHost() = default;
};

// The host a widget is shown in; null while the widget stands outside one (tests).
CourseHost *HostOf(const QWidget *widget);
